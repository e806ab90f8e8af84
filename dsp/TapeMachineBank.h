#pragma once

#include "dsp/DoublePrecisionIIR.h"
#include "dsp/TapeMachineModel.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

/**
    The twelve tape machines, index = type + 6 x speed. The selected one processes each block;
    a change of selection crossfades linearly over one block from the machine that processed
    the last block. A 10 Hz high-pass follows to keep DC out.
*/
class TapeMachineBank
{
public:
    static constexpr int numMachines = 12;

    TapeMachineBank();

    /** Takes effect at the next process(); a pair outside the table changes nothing. */
    void selectMachine (int type, int speed);

    void setOversamplingIndex (int index);
    void setModelMode (int mode);
    void prepare (double hostRate, int blockSize);

    /** One or two channels of at most the prepared block size; further channels are left alone. */
    void process (juce::AudioBuffer<float>& buffer);

private:
    friend struct TapeMachineBankTestAccess;

    // One loader thread for every bank in the process: held before the models, let go after them.
    std::shared_ptr<ConvolutionLoader> loader = ConvolutionLoader::getShared();
    std::array<TapeMachineModel, numMachines> models;
    std::array<TapeMachineModel*, numMachines> modelTable;
    juce::int32 selectedIndex = 0;
    juce::int32 previousIndex = 0;
    juce::AudioBuffer<float> crossfadeBuffer;
    DoublePrecisionIIR dcHighPass;

    JUCE_DECLARE_NON_COPYABLE (TapeMachineBank)
};
