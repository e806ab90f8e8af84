#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/*  The compressor family: a feed-forward peak compressor with a fixed 0 dB threshold, table-driven
    ratio and timing, gliding gains and a tanh saturation stage whose depth follows the reduction.

    Every class is a template over the sample type; only the float instance is built, and with it every
    computation (exp, pow, log10, tanh) runs in single precision on purpose. All timing is counted in
    processing calls at 44100 Hz from construction; prepare() re-times it, but the plug-in keeps the
    constructed timing.
*/

/** A one-pole glide toward a target that its owner keeps and hands to every step. */
template <typename SampleType>
class ParameterSmoother
{
public:
    ParameterSmoother (SampleType timeInMs, SampleType initialValue);

    virtual void setSampleRate (SampleType newSampleRate);
    void updateCoefficient();

    /** One smoothing step toward the target; returns the new current value. */
    SampleType process (SampleType target) noexcept
    {
        const auto next = (target - current) * coefficient + current;

        // When rounding stalls or alternates the glide, land exactly on the target.
        if (next == previous)
        {
            current = target;
            previous = target;
        }
        else
        {
            previous = current;
            current = next;
        }

        return current;
    }

    SampleType sampleRate = SampleType (44100);
    SampleType timeMs;
    SampleType coefficient = SampleType (0);
    SampleType current;
    SampleType previous = SampleType (0);
    SampleType timeConstantLog = SampleType (-4.605); // about ln 0.01: 1 % left after timeMs
};

/** An envelope with separate attack and release coefficients. */
template <typename SampleType>
struct AttackReleaseCoefficients
{
    AttackReleaseCoefficients (SampleType attackTimeMs, SampleType releaseTimeMs, SampleType initialState);

    /** Recomputes both coefficients for a rate; the envelope's state is kept. */
    void setSampleRate (SampleType newSampleRate);
    void setAttackMs (SampleType newAttackMs);
    void setReleaseMs (SampleType newReleaseMs);

    /** One envelope step; an input equal to the state, or not a number, leaves it unchanged.
        An infinite input would make the state infinite and the next step NaN, which no later
        input changes: a state that is not finite starts afresh from the initial state. */
    SampleType process (SampleType input) noexcept
    {
        if (input > state)
            state = (input - state) * attackCoefficient + state;
        else if (input < state)
            state = (input - state) * releaseCoefficient + state;

        if (! std::isfinite (state))
            state = freshState;

        return state;
    }

    SampleType sampleRate = SampleType (44100);
    SampleType attackMs;
    SampleType releaseMs;
    SampleType attackCoefficient = SampleType (1);
    SampleType releaseCoefficient = SampleType (1);
    SampleType state;
    SampleType freshState;
    SampleType timeConstantLog = SampleType (-1.0023935); // ln 0.367: about one time constant
};

/** Lowers a pair by as much as tanh lowers its mean level, blended in by the depth. */
template <typename SampleType>
class SaturationStage
{
public:
    SaturationStage();

    virtual void shape (SampleType& x);
    void process (SampleType* left, SampleType* right);

    SampleType depthPercent = SampleType (0);
    AttackReleaseCoefficients<SampleType> gainEnvelope;
    ParameterSmoother<SampleType> depthSmoother;
};

/** Detector, hard-knee gain computer, reduction envelope and saturation. */
template <typename SampleType>
class GainComputer
{
public:
    GainComputer();

    virtual void prepare (SampleType sampleRate);
    void process (SampleType* left, SampleType* right, SampleType sidechain);

    SampleType ratio = SampleType (1);
    SampleType thresholdDb = SampleType (0);
    SampleType saturationDepthFactor = SampleType (0);
    SampleType saturationReferenceDb = SampleType (-6);
    bool sidechainEnabled = false;
    SampleType floorDb = SampleType (-96);
    SampleType floorLevel;
    AttackReleaseCoefficients<SampleType> reductionEnvelope;
    SaturationStage<SampleType> saturation;
    ParameterSmoother<SampleType> ratioSmoother;
};

/** The gain computer between a gliding input gain and a gliding output gain. */
template <typename SampleType>
class CompressorEngine
{
public:
    CompressorEngine();
    virtual ~CompressorEngine() = default;

    virtual void processMono (SampleType* sample, SampleType sidechain);
    void processStereo (SampleType* left, SampleType* right, SampleType sidechain);

    GainComputer<SampleType> gainComputer;
    SampleType inputGainTarget = SampleType (1);
    ParameterSmoother<SampleType> inputGainSmoother;
    SampleType outputGainTarget = SampleType (1);
    ParameterSmoother<SampleType> outputGainSmoother;
    SampleType sidechainGainTarget = SampleType (1);
    ParameterSmoother<SampleType> sidechainGainSmoother;
};

template <typename SampleType>
class CompressorInterface
{
public:
    virtual ~CompressorInterface() = 0;
    virtual void prepare (SampleType sampleRate) = 0;
    virtual void processMono (SampleType* sample, SampleType sidechain) = 0;
    virtual void processStereo (SampleType* left, SampleType* right, SampleType sidechain) = 0;
    virtual void setSidechainEnabled (bool enabled) = 0;
};

/** The compressor as its owner sees it. Indices outside their tables are clamped to the tables. */
template <typename SampleType>
class CompressorProcessor : public CompressorInterface<SampleType>
{
public:
    CompressorProcessor();
    ~CompressorProcessor() override;

    void prepare (SampleType sampleRate) override;
    void processMono (SampleType* sample, SampleType sidechain) override;
    void processStereo (SampleType* left, SampleType* right, SampleType sidechain) override;
    void setSidechainEnabled (bool enabled) override;

    void setInputGainDb (SampleType gainDb);
    void setOutputGainDb (SampleType gainDb);
    void setAttackIndex (int index);
    void setReleaseIndex (int index);
    void setRatioIndex (int index);

private:
    friend struct CompressorTestAccess;

    CompressorEngine<SampleType>* engine;

    JUCE_DECLARE_NON_COPYABLE (CompressorProcessor)
};

extern template class ParameterSmoother<float>;
extern template struct AttackReleaseCoefficients<float>;
extern template class SaturationStage<float>;
extern template class GainComputer<float>;
extern template class CompressorEngine<float>;
extern template class CompressorInterface<float>;
extern template class CompressorProcessor<float>;
