/*
 * Holds one tape machine for each pairing of six types and two speeds, runs the selected one on
 * each block and then applies a 10 Hz high-pass to the result. Settings and preparation go to
 * every machine, so a switch only changes an index. Processing compares that index with the one it
 * last ran and, when they differ, runs both machines on the same input and fades between them over
 * that one block.
 */
#include "dsp/TapeMachineBank.h"

// All of speed 0 comes before speed 1, to match type + 6 * speed: type 2 at speed 1 is entry 8.
TapeMachineBank::TapeMachineBank()
    : models { { TapeMachineModel (0, 0, loader), TapeMachineModel (1, 0, loader),
                 TapeMachineModel (2, 0, loader), TapeMachineModel (3, 0, loader),
                 TapeMachineModel (4, 0, loader), TapeMachineModel (5, 0, loader),
                 TapeMachineModel (0, 1, loader), TapeMachineModel (1, 1, loader),
                 TapeMachineModel (2, 1, loader), TapeMachineModel (3, 1, loader),
                 TapeMachineModel (4, 1, loader), TapeMachineModel (5, 1, loader) } }
{
    for (size_t i = 0; i < models.size(); ++i)
        modelTable[i] = &models[i];
}

void TapeMachineBank::selectMachine (int type, int speed)
{
    // An out-of-range type or speed leaves the selection as it was, so only 0 to 11 is ever stored
    // here.
    if (type >= 0 && type <= 5 && (speed == 0 || speed == 1))
        selectedIndex = type + 6 * speed;
}

void TapeMachineBank::setOversamplingIndex (int index)
{
    for (auto* model : modelTable)
        model->setOversamplingIndex (index);
}

void TapeMachineBank::setModelMode (int mode)
{
    for (auto* model : modelTable)
        model->setMode (mode);
}

void TapeMachineBank::prepare (double hostRate, int blockSize)
{
    for (auto* model : modelTable)
        model->prepare (hostRate, blockSize);

    // The first block after a preparation is not crossfaded.
    previousIndex = selectedIndex;

    // Room for two channels of the largest block, so a switch never allocates.
    crossfadeBuffer.setSize (TapeMachineModel::maxChannels, blockSize, false, false, false);

    dcHighPass.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeHighPass (hostRate, 10.0f));
    dcHighPass.prepare ({ hostRate, (juce::uint32) blockSize, (juce::uint32) TapeMachineModel::maxChannels });
}

void TapeMachineBank::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), TapeMachineModel::maxChannels);
    const auto numSamples = buffer.getNumSamples();

    if (selectedIndex == previousIndex)
    {
        modelTable[(size_t) selectedIndex]->process (buffer);
    }
    else
    {
        // A copy of the block as it arrived, for the machine being left; within the prepared
        // size this reuses the buffer's allocation.
        crossfadeBuffer.setSize (numChannels, numSamples, false, false, true);

        for (int channel = 0; channel < numChannels; ++channel)
            crossfadeBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);

        modelTable[(size_t) selectedIndex]->process (buffer);
        modelTable[(size_t) previousIndex]->process (crossfadeBuffer);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // The two linear gains add up to 1 at every sample, so where both machines give the
            // same output the level stays constant.
            buffer.applyGainRamp (channel, 0, numSamples, 0.0f, 1.0f);
            crossfadeBuffer.applyGainRamp (channel, 0, numSamples, 1.0f, 0.0f);
            buffer.addFrom (channel, 0, crossfadeBuffer, channel, 0, numSamples);
        }

        // Ends the fade: the next block runs one machine unless the selection has changed again.
        previousIndex = selectedIndex;
    }

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels);
    dcHighPass.process (block);
}
