/*
 * Compresses audio one sample pair per call: gliding input gain, level detection and gain
 * reduction, saturation, then gliding output gain. The outer processor's setters only write
 * targets, ratios or envelope coefficients into the engine, and the next processing call picks
 * them up. Every smoother and envelope advances one step per call, so the number of calls is the
 * clock for all timing. Setters, preparation and processing share these plain fields without a
 * lock, so their calls must not overlap.
 */
#include "dsp/CompressorProcessor.h"

#include <cmath>
#include <iterator>

namespace
{
// Milliseconds by index, slowest first. The closing 0.0 in both time tables makes the envelope
// follow its input at once.
constexpr double attackTimesMs[] = { 10.0, 0.8, 0.67, 0.54, 0.41, 0.28, 0.15, 0.02, 0.0 };
constexpr double releaseTimesMs[] = { 1100.0, 925.0, 750.0, 575.0, 400.0, 225.0, 50.0, 0.0 };

// Index 6 repeats a ratio below index 5's on purpose: it is the one index with the saturation on.
constexpr double ratios[] = { 1.0, 2.0, 4.0, 8.0, 12.0, 20.0, 16.0 };
// Read with the same index as the ratios, so both tables must keep the same length and order.
constexpr double saturationDepthPercents[] = { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 100.0 };

// The table's length is deduced from the array, so the clamp follows when entries are added. Index
// -3 reads the first entry; index 12 into the eight release times reads the last, 0.0 ms.
template <typename SampleType, size_t size>
SampleType tableEntry (const double (&table)[size], int index)
{
    return static_cast<SampleType> (table[(size_t) juce::jlimit (0, (int) size - 1, index)]);
}

int clampedRatioIndex (int index) { return juce::jlimit (0, (int) std::size (ratios) - 1, index); }

/** Share of the distance taken per step so that exp (timeConstantLog) of it is left after timeMs. */
template <typename SampleType>
SampleType timeCoefficient (SampleType timeMs, SampleType sampleRate, SampleType timeConstantLog)
{
    // A coefficient of 1 covers the whole distance in a single step, and returning here keeps the
    // division below away from zero steps.
    if (timeMs == SampleType (0))
        return SampleType (1);

    // 20 ms at 44100 Hz are 882 steps; with a log of -4.605 the coefficient is 1 - exp (-4.605 /
    // 882), about 0.0052.
    const auto steps = (timeMs * SampleType (0.001)) * sampleRate;
    return SampleType (1) - std::exp (timeConstantLog / steps);
}
} // namespace

//==============================================================================
template <typename SampleType>
ParameterSmoother<SampleType>::ParameterSmoother (SampleType timeInMs, SampleType initialValue)
    : timeMs (timeInMs), current (initialValue)
{
    // The default member initialisers have already set the rate and the time constant, so the
    // smoother is usable without a call to setSampleRate.
    updateCoefficient();
}

template <typename SampleType>
void ParameterSmoother<SampleType>::setSampleRate (SampleType newSampleRate)
{
    sampleRate = newSampleRate;
    updateCoefficient();
}

// The current value is kept, so a glide under way continues from where it stands at the new speed.
template <typename SampleType>
void ParameterSmoother<SampleType>::updateCoefficient()
{
    coefficient = timeCoefficient (timeMs, sampleRate, timeConstantLog);

    // previous must differ from current, or the first step would count as stalled.
    previous = current == SampleType (0) ? SampleType (1) : -current;
}

//==============================================================================
template <typename SampleType>
AttackReleaseCoefficients<SampleType>::AttackReleaseCoefficients (SampleType attackTimeMs, SampleType releaseTimeMs,
                                                                  SampleType initialState)
    : attackMs (attackTimeMs), releaseMs (releaseTimeMs), state (initialState), freshState (initialState)
{
    setSampleRate (sampleRate);
}

template <typename SampleType>
void AttackReleaseCoefficients<SampleType>::setSampleRate (SampleType newSampleRate)
{
    sampleRate = newSampleRate;
    setAttackMs (attackMs);
    setReleaseMs (releaseMs);
}

// Only the speed of rising input changes; the state stays, so a change in mid-envelope causes no
// jump. Whoever writes attackMs directly leaves the coefficient stale.
template <typename SampleType>
void AttackReleaseCoefficients<SampleType>::setAttackMs (SampleType newAttackMs)
{
    attackMs = newAttackMs;
    attackCoefficient = timeCoefficient (attackMs, sampleRate, timeConstantLog);
}

template <typename SampleType>
void AttackReleaseCoefficients<SampleType>::setReleaseMs (SampleType newReleaseMs)
{
    releaseMs = newReleaseMs;
    releaseCoefficient = timeCoefficient (releaseMs, sampleRate, timeConstantLog);
}

//==============================================================================
template <typename SampleType>
SaturationStage<SampleType>::SaturationStage()
    : gainEnvelope (SampleType (0), SampleType (1), SampleType (1)), depthSmoother (SampleType (20), SampleType (0))
{
}

template <typename SampleType>
void SaturationStage<SampleType>::shape (SampleType& x)
{
    x = std::tanh (x);
}

template <typename SampleType>
void SaturationStage<SampleType>::process (SampleType* left, SampleType* right)
{
    // One gain is derived from the mean magnitude and applied to both channels, which keeps their
    // balance.
    const auto mean = (std::abs (*left) + std::abs (*right)) * SampleType (0.5);
    const auto depth = depthSmoother.process (depthPercent / SampleType (100));
    // The square root brings the effect in early: a depth of 0.25 already gives half wet. The
    // depth must not be negative, or pow returns NaN; GainComputer keeps it between 0 and 1.
    const auto wet = std::pow (depth, SampleType (0.5));

    // A mean of 1.0 becomes tanh (1), about 0.76, and so does the gain; for small means the gain
    // approaches 1.
    auto shaped = mean;
    shape (shaped);

    // For a silent pair this is 0 / 0; the envelope step ignores the NaN and keeps its state.
    const auto shapingGain = shaped / mean;
    // This envelope was built with attack 0 and release 1 ms: the gain returns upward at once but
    // falls gradually.
    const auto envelope = gainEnvelope.process (shapingGain);

    *left = (*left * envelope) * wet + (SampleType (1) - wet) * *left;
    *right = (*right * envelope) * wet + (SampleType (1) - wet) * *right;
}

//==============================================================================
template <typename SampleType>
GainComputer<SampleType>::GainComputer()
    : floorLevel (std::pow (SampleType (10), SampleType (-4.8))),
      reductionEnvelope (SampleType (0), SampleType (0), SampleType (0)),
      ratioSmoother (SampleType (20), SampleType (1))
{
}

// The saturation stage has no prepare of its own, so its two time-dependent parts are re-timed
// here. A smoother or envelope added to either class needs a line here too.
template <typename SampleType>
void GainComputer<SampleType>::prepare (SampleType sampleRate)
{
    reductionEnvelope.setSampleRate (sampleRate);
    saturation.gainEnvelope.setSampleRate (sampleRate);
    saturation.depthSmoother.setSampleRate (sampleRate);
    ratioSmoother.setSampleRate (sampleRate);
}

template <typename SampleType>
void GainComputer<SampleType>::process (SampleType* left, SampleType* right, SampleType sidechain)
{
    // One pair at a time: the detector does not average over time.
    const auto level = sidechainEnabled ? std::abs (sidechain)
                                        : (std::abs (*left) + std::abs (*right)) * SampleType (0.5);

    // The floor keeps log10 away from zero. floorLevel is 10^-4.8, which is -96 dB, so the curve
    // has no step where floorDb takes over.
    const auto levelDb = level < floorLevel ? floorDb : SampleType (20) * std::log10 (level);
    const auto smoothedRatio = ratioSmoother.process (ratio);
    // With the threshold at 0 dB, a level of 6 dB and a ratio of 4, this is -6 * 0.75 = -4.5, a
    // reduction of 4.5 dB. Below the threshold the result is positive and the reduction 0. A NaN
    // level fails the comparison and also gives 0.
    const auto computedGain = (thresholdDb - levelDb) * (SampleType (1) - SampleType (1) / smoothedRatio);
    const auto reduction = computedGain <= SampleType (0) ? -computedGain : SampleType (0);
    // The envelope runs on the reduction in dB, a positive number, so attack applies while the
    // reduction grows and release while it shrinks.
    const auto gainDb = -reductionEnvelope.process (reduction);

    // Caps the gain at the reference of -6 dB: a gain of -3 dB gives half of the depth factor, and
    // -10 dB counts as -6 and gives all of it.
    const auto limitedGainDb = saturationReferenceDb > gainDb ? saturationReferenceDb : gainDb;
    saturation.depthPercent = (limitedGainDb / saturationReferenceDb) * SampleType (100) * saturationDepthFactor;
    // Saturation comes before the gain below, so tanh sees the pair at its uncompressed level.
    saturation.process (left, right);

    const auto gain = std::pow (SampleType (10), gainDb / SampleType (20));
    *left = gain * *left;
    *right = gain * *right;
}

//==============================================================================
template <typename SampleType>
CompressorEngine<SampleType>::CompressorEngine()
    : inputGainSmoother (SampleType (20), SampleType (1)),
      outputGainSmoother (SampleType (20), SampleType (1)),
      sidechainGainSmoother (SampleType (20), SampleType (1))
{
}

// The copy stands in as the right channel, so the detector's mean equals the sample's own
// magnitude; its result is discarded. Calling this once per channel of a stereo signal would
// advance the shared glides and envelopes twice per frame.
template <typename SampleType>
void CompressorEngine<SampleType>::processMono (SampleType* sample, SampleType sidechain)
{
    auto copy = *sample;
    processStereo (sample, &copy, sidechain);
}

template <typename SampleType>
void CompressorEngine<SampleType>::processStereo (SampleType* left, SampleType* right, SampleType sidechain)
{
    // This glide moves only while the sidechain is enabled; after a pause it resumes from the
    // value it had reached.
    if (gainComputer.sidechainEnabled)
        sidechain = sidechain * sidechainGainSmoother.process (sidechainGainTarget);

    // Applied ahead of the detector: as the threshold is fixed, raising the input gain is what
    // drives the signal into compression.
    const auto inputGainNow = inputGainSmoother.process (inputGainTarget);
    *left = inputGainNow * *left;
    *right = inputGainNow * *right;

    gainComputer.process (left, right, sidechain);

    const auto outputGainNow = outputGainSmoother.process (outputGainTarget);
    *left = outputGainNow * *left;
    *right = outputGainNow * *right;
}

//==============================================================================
template <typename SampleType>
CompressorInterface<SampleType>::~CompressorInterface() = default;

//==============================================================================
template <typename SampleType>
CompressorProcessor<SampleType>::CompressorProcessor() : engine (new CompressorEngine<SampleType>())
{
}

// The processor is the engine's sole owner, which is why the class must stay non-copyable: a
// copied pointer would be deleted twice.
template <typename SampleType>
CompressorProcessor<SampleType>::~CompressorProcessor()
{
    delete engine;
}

// Re-times the glides and envelopes without resetting them, so levels from earlier audio carry
// over.
template <typename SampleType>
void CompressorProcessor<SampleType>::prepare (SampleType sampleRate)
{
    engine->inputGainSmoother.setSampleRate (sampleRate);
    engine->gainComputer.prepare (sampleRate);
    engine->outputGainSmoother.setSampleRate (sampleRate);
    engine->sidechainGainSmoother.setSampleRate (sampleRate);
}

template <typename SampleType>
void CompressorProcessor<SampleType>::processMono (SampleType* sample, SampleType sidechain)
{
    engine->processMono (sample, sidechain);
}

template <typename SampleType>
void CompressorProcessor<SampleType>::processStereo (SampleType* left, SampleType* right, SampleType sidechain)
{
    engine->processStereo (left, right, sidechain);
}

template <typename SampleType>
void CompressorProcessor<SampleType>::setSidechainEnabled (bool enabled)
{
    engine->gainComputer.sidechainEnabled = enabled;
}

// Both targets get the same gain, so an external sidechain meets the threshold with the same drive
// as the signal. 6 dB gives about 1.995.
template <typename SampleType>
void CompressorProcessor<SampleType>::setInputGainDb (SampleType gainDb)
{
    const auto gain = std::pow (SampleType (10), gainDb / SampleType (20));
    engine->inputGainTarget = gain;
    engine->sidechainGainTarget = gain;
}

template <typename SampleType>
void CompressorProcessor<SampleType>::setOutputGainDb (SampleType gainDb)
{
    engine->outputGainTarget = std::pow (SampleType (10), gainDb / SampleType (20));
}

// Takes effect on the next step without a glide, unlike the gains and the ratio.
template <typename SampleType>
void CompressorProcessor<SampleType>::setAttackIndex (int index)
{
    engine->gainComputer.reductionEnvelope.setAttackMs (tableEntry<SampleType> (attackTimesMs, index));
}

template <typename SampleType>
void CompressorProcessor<SampleType>::setReleaseIndex (int index)
{
    engine->gainComputer.reductionEnvelope.setReleaseMs (tableEntry<SampleType> (releaseTimesMs, index));
}

// Clamped once for both tables, so ratio and saturation stay paired: index 9 becomes 6, ratio 16
// with a depth factor of 1.
template <typename SampleType>
void CompressorProcessor<SampleType>::setRatioIndex (int index)
{
    const auto clamped = clampedRatioIndex (index);
    engine->gainComputer.ratio = tableEntry<SampleType> (ratios, clamped);
    engine->gainComputer.saturationDepthFactor =
        tableEntry<SampleType> (saturationDepthPercents, clamped) / SampleType (100);
}

// The member definitions live in this source, so another sample type needs its own lines here and
// in the header's matching extern list.
template class ParameterSmoother<float>;
template struct AttackReleaseCoefficients<float>;
template class SaturationStage<float>;
template class GainComputer<float>;
template class CompressorEngine<float>;
template class CompressorInterface<float>;
template class CompressorProcessor<float>;
