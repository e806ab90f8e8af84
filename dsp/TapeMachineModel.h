#pragma once

#include "dsp/ConvolutionLoader.h"
#include "dsp/DoublePrecisionIIR.h"
#include "dsp/Hysteresis.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

/**
    One tape machine at one tape speed: pre-gain, oversampled hysteresis, down-sampling, a
    low-shelf cut at 25 Hz, convolution with the machine's impulse response and a post-gain.

    It runs one or two channels; a buffer with more keeps the extra channels untouched.
*/
class TapeMachineModel
{
public:
    /** One row of the machine table. */
    struct MachineSettings
    {
        const char* impulseResponse = nullptr; // embedded WAV, or none
        int impulseResponseBytes = 0;
        juce::dsp::Convolution::Stereo stereo = juce::dsp::Convolution::Stereo::no;
        juce::dsp::Convolution::Trim trim = juce::dsp::Convolution::Trim::no;
        size_t maxLength = 0; // sample frames read from the file, 0 for all of them
        juce::dsp::Convolution::Normalise normalise = juce::dsp::Convolution::Normalise::no;
        float preGain = 1.0f;
        float postGain = 1.0f;
        float drive = 0.5f;
        float width = 0.5f;
        float sat = 0.5f;
    };

    /** The row of (type, speed); a pair outside the table gives the neutral last row. */
    static MachineSettings getMachineSettings (int type, int speed);

    /** The convolution queues its impulse response on the loader, which the model holds. */
    TapeMachineModel (int type, int speed,
                      std::shared_ptr<ConvolutionLoader> loader = ConvolutionLoader::getShared());

    void setOversamplingIndex (int index);
    void setMode (int mode);
    void prepare (double hostRate, int maxBlockSize);
    void process (juce::AudioBuffer<float>& buffer);

    /** One sample of one hysteresis instance at its own rate, as process() runs it: the field
        derivative, the solver, the limit and the state. Gives the magnetisation. */
    static float processHysteresisSample (Hysteresis& h, float field);

    static constexpr int numOversamplers = 5;
    static constexpr int maxChannels = 2;
    /** The largest piece the convolution is prepared for and given at once. */
    static constexpr int convolutionPieceSize = 512;

private:
    friend struct TapeMachineModelTestAccess;

    /** The per-sample part of process(): each channel's field derivative, solver call, limit
        check and state update, in place on the up-sampled block. */
    static void runHysteresis (std::array<Hysteresis, maxChannels>& instances, const juce::dsp::AudioBlock<float>& up,
                               int numChannels);

    std::array<Hysteresis, maxChannels> hysteresis;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplers> oversamplers;
    float sampleRate = 44100.0f;
    juce::int32 oversamplingRatio = 1;
    juce::int32 oversamplingIndex = 0;
    juce::int32 appliedOversamplingIndex = 0;
    DoublePrecisionIIR lowShelf;
    // Before the convolution, which pushes onto its queue until it goes.
    std::shared_ptr<ConvolutionLoader> loader;
    juce::dsp::Convolution convolution;
    float preGain = 1.0f;
    float postGain = 1.0f;
    MachineSettings machine;
    // Takes out the rate dependence of the convolution's level at the host rate; 1 at 48 kHz.
    float rateCompensation = 1.0f;
    float shelfFrequency = 25.0f;
    float shelfGain = 0.063095726f;

    // What the last full preparation was for; 0 before the first.
    double preparedRate = 0.0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (TapeMachineModel)
};
