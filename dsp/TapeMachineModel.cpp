#include "dsp/TapeMachineModel.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
using Stereo = juce::dsp::Convolution::Stereo;
using Trim = juce::dsp::Convolution::Trim;
using Normalise = juce::dsp::Convolution::Normalise;

// Derivative of the alpha transform: 1 would be the bilinear transform, 0.8 damps its ringing at Nyquist.
constexpr double dAlpha = 0.8;

/** A solver result into the sample and the state. NaN and results beyond the limit on either side
    (infinities among them) are dropped: after a large field step the solver can run off to a large
    negative magnetisation, which the state would otherwise feed to every later sample. */
inline void store (Hysteresis& h, float& sample, double H, double H_d, double M)
{
    if (std::isnan (M) || std::abs (M) > h.magnetisationLimit)
        M = 0.0;

    h.M_n1 = M;
    h.H_n1 = H;
    h.H_d_n1 = H_d;
    sample = (float) M;
}

/** One sample of one channel: the field derivative, the solver, the limit and the state. */
inline void step (Hysteresis& h, float& sample, double derivativeGain)
{
    const auto H = (double) sample;
    const auto H_d = derivativeGain * (H - h.H_n1) - dAlpha * h.H_d_n1;

    // A non-finite field would stay in the state for good; starting afresh lets the
    // machine recover at the next finite sample. (The up-sampling filters clear a
    // non-finite state themselves at the end of the block.)
    if (! std::isfinite (H) || ! std::isfinite (H_d))
    {
        h.M_n1 = 0.0;
        h.H_n1 = 0.0;
        h.H_d_n1 = 0.0;
        sample = 0.0f;
        return;
    }

    auto M = (h.*h.solver) (H, H_d);
    store (h, sample, H, H_d, M);
}

/** The machine's response as the convolution builds it for a host rate, from the framework's
    public parts in the order it takes them: the file's first frames and one or two of its
    channels, leading and trailing silence (below -80 dB) cut, resampled to the host rate. Also
    gives the file's rate. */
juce::AudioBuffer<float> responseAtRate (const TapeMachineModel::MachineSettings& machine, double hostRate,
                                         double& fileRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::MemoryInputStream (machine.impulseResponse, (size_t) machine.impulseResponseBytes, false), true));

    if (reader == nullptr)
        return {};

    fileRate = reader->sampleRate;
    const auto fileFrames = (int) reader->lengthInSamples;
    const auto frames = machine.maxLength == 0 ? fileFrames : juce::jmin ((int) machine.maxLength, fileFrames);
    const auto channels = juce::jmin (juce::jlimit (1, 2, (int) reader->numChannels),
                                      machine.stereo == juce::dsp::Convolution::Stereo::yes ? 2 : 1);
    juce::AudioBuffer<float> file (juce::jlimit (1, 2, (int) reader->numChannels), juce::jmax (1, frames));
    file.clear();
    reader->read (file.getArrayOfWritePointers(), file.getNumChannels(), 0, frames);

    int first = 0, end = file.getNumSamples();

    if (machine.trim == juce::dsp::Convolution::Trim::yes)
    {
        const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
        auto audible = [&] (int i)
        {
            for (int c = 0; c < channels; ++c)
                if (std::abs (file.getSample (c, i)) >= threshold)
                    return true;
            return false;
        };

        while (first < end && ! audible (first))
            ++first;
        while (end > first && ! audible (end - 1))
            --end;
    }

    juce::AudioBuffer<float> trimmed (channels, juce::jmax (1, end - first));
    trimmed.clear();

    for (int c = 0; c < channels; ++c)
        trimmed.copyFrom (c, 0, file, c, first, end - first);

    if (fileRate == hostRate)
        return trimmed;

    const auto ratio = fileRate / hostRate;
    juce::MemoryAudioSource source (trimmed, false);
    juce::ResamplingAudioSource resampler (&source, false, channels);
    juce::AudioBuffer<float> resampled (channels, juce::roundToInt (juce::jmax (1.0, trimmed.getNumSamples() / ratio)));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (resampled.getNumSamples(), fileRate);
    resampler.getNextAudioBlock ({ &resampled, 0, resampled.getNumSamples() });
    return resampled;
}

/** The convolution's gain at 1 kHz for a host rate: the RMS over channels of the response's
    magnitude there, after the normalising or the rate scaling the framework applies. */
double convolutionGainAt1kHz (const TapeMachineModel::MachineSettings& machine, double hostRate)
{
    double fileRate = hostRate;
    const auto response = responseAtRate (machine, hostRate, fileRate);

    if (response.getNumChannels() == 0)
        return 1.0;

    double power = 0.0, largestEnergy = 0.0;

    for (int c = 0; c < response.getNumChannels(); ++c)
    {
        double re = 0.0, im = 0.0, energy = 0.0;

        for (int i = 0; i < response.getNumSamples(); ++i)
        {
            const auto x = (double) response.getSample (c, i);
            const auto phase = juce::MathConstants<double>::twoPi * 1000.0 * i / hostRate;
            re += x * std::cos (phase);
            im -= x * std::sin (phase);
            energy += x * x;
        }

        power += re * re + im * im;
        largestEnergy = juce::jmax (largestEnergy, energy);
    }

    const auto magnitude = std::sqrt (power / response.getNumChannels());

    // Normalising fixes the energy of the resampled response, which grows with the host rate.
    if (machine.normalise == juce::dsp::Convolution::Normalise::yes)
        return largestEnergy < 1.0e-8 ? magnitude : magnitude / std::sqrt (largestEnergy);

    return magnitude * fileRate / hostRate;
}

/** The factor that brings the machine's convolution at the host rate to its level at 48 kHz,
    the rate its levels were set at. */
float rateCompensationFor (const TapeMachineModel::MachineSettings& machine, double hostRate)
{
    constexpr double referenceRate = 48000.0;

    if (machine.impulseResponse == nullptr || hostRate == referenceRate || hostRate <= 0.0)
        return 1.0f;

    const auto gain = convolutionGainAt1kHz (machine, hostRate);
    const auto reference = convolutionGainAt1kHz (machine, referenceRate);
    return gain > 0.0 && reference > 0.0 ? (float) (reference / gain) : 1.0f;
}
} // namespace

TapeMachineModel::MachineSettings TapeMachineModel::getMachineSettings (int type, int speed)
{
    using namespace BinaryData;

    if (type < 0 || type > 5 || (speed != 0 && speed != 1))
        return {};

    // The maximum lengths of 2 and 10 frames keep only the start of those machines' long responses.
    // Machine F takes its faster (7.5) response at speed 0, the other way round from the other machines.
    // clang-format off
    switch (type * 2 + speed)
    {
        case 0:  return { typeA_75_ir_wav, typeA_75_ir_wavSize, Stereo::yes, Trim::no, 0, Normalise::no, 0.18f, 3.9f, 0.82f, 0.8f, 0.7f };
        case 1:  return { typeA_15_ir_wav, typeA_15_ir_wavSize, Stereo::yes, Trim::yes, 0, Normalise::yes, 0.9f, 17.0f, 0.3f, 0.2f, 0.2f };
        case 2:  return { studerA812_gain4_2_wav, studerA812_gain4_2_wavSize, Stereo::no, Trim::yes, 0, Normalise::yes, 1.8f, 8.0f, 0.3f, 0.1f, 0.2f };
        case 3:  return { studerA812_gain1_2_wav, studerA812_gain1_2_wavSize, Stereo::no, Trim::yes, 0, Normalise::no, 1.5f, 3.8f, 0.3f, 0.65f, 0.2f };
        case 4:  return { Studer_A80_IR_7_5_wav, Studer_A80_IR_7_5_wavSize, Stereo::yes, Trim::yes, 2, Normalise::yes, 4.5f, 5.5f, 0.2f, 0.8f, 0.5f };
        case 5:  return { Studer_A80_IR_15a_wav, Studer_A80_IR_15a_wavSize, Stereo::no, Trim::yes, 2, Normalise::yes, 1.5f, 15.0f, 0.2f, 0.1f, 0.3f };
        case 6:  return { Teac_3_34_ips_2_wav, Teac_3_34_ips_2_wavSize, Stereo::yes, Trim::yes, 0, Normalise::yes, 1.5f, 7.0f, 0.3f, 0.9f, 0.2f };
        case 7:  return { Teac_7_12_ips_2_wav, Teac_7_12_ips_2_wavSize, Stereo::yes, Trim::yes, 0, Normalise::yes, 1.5f, 6.0f, 0.3f, 0.1f, 0.2f };
        case 8:  return { telefunken_m20_6_dc_96_wav, telefunken_m20_6_dc_96_wavSize, Stereo::no, Trim::yes, 2, Normalise::yes, 1.5f, 8.0f, 0.5f, 0.8f, 0.5f };
        case 9:  return { telefunken_m20_6_dc_96_30ips_wav, telefunken_m20_6_dc_96_30ips_wavSize, Stereo::no, Trim::yes, 2, Normalise::yes, 1.5f, 3.5f, 0.9f, 0.3f, 0.3f };
        case 10: return { B77_7_5__96_wav, B77_7_5__96_wavSize, Stereo::yes, Trim::no, 10, Normalise::yes, 3.0f, 3.5f, 0.3f, 0.8f, 0.5f };
        case 11: return { B77_3_75_96_wav, B77_3_75_96_wavSize, Stereo::yes, Trim::yes, 10, Normalise::yes, 1.5f, 4.0f, 0.6f, 0.5f, 0.2f };
        default: break;
    }
    // clang-format on

    return {};
}

TapeMachineModel::TapeMachineModel (int type, int speed, std::shared_ptr<ConvolutionLoader> loaderToUse)
    : loader (std::move (loaderToUse)), convolution (juce::dsp::Convolution::Latency { 0 }, loader->getQueue())
{
    const auto settings = getMachineSettings (type, speed);

    // Only queues the decoding: the convolution's loader thread does it in the background.
    if (settings.impulseResponse != nullptr)
        loader->loadImpulseResponse (convolution, settings.impulseResponse, (size_t) settings.impulseResponseBytes,
                                     settings.stereo, settings.trim, settings.maxLength, settings.normalise);

    preGain = settings.preGain;
    postGain = settings.postGain;
    machine = settings;

    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        oversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) maxChannels, i, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[i]->setUsingIntegerLatency (true);
    }

    for (auto& h : hysteresis)
    {
        h.setParameters (settings.drive, settings.width, settings.sat);
        h.setMode (2);
    }
}

void TapeMachineModel::setOversamplingIndex (int index)
{
    oversamplingIndex = index;

    if (index == appliedOversamplingIndex)
        return;

    oversamplingRatio = 1 << index;
    appliedOversamplingIndex = index;

    // The product is formed in single precision, as the stored host rate is.
    const auto rate = (double) ((float) oversamplingRatio * sampleRate);

    for (auto& h : hysteresis)
        h.setSampleRate (rate);
}

void TapeMachineModel::setMode (int mode)
{
    for (auto& h : hysteresis)
        h.setMode (mode);
}

void TapeMachineModel::prepare (double hostRate, int maxBlockSize)
{
    sampleRate = (float) hostRate;
    oversamplingRatio = 1 << oversamplingIndex;

    // Prepared again for the rate and block size it already has (a host's reactivation, or the
    // processor's re-preparation on the audio thread after an oversampling change), the model only
    // resets: the framework's reset leaves the oversamplers, the convolution and the shelf exactly
    // as preparing them again would (the same filters and transformed response, cleared state),
    // without designing or transforming anything again and without allocating.
    const bool sameSpec = preparedRate == hostRate && preparedBlockSize == maxBlockSize;

    // Every factor stays ready, so a later change of index only re-times the hysteresis.
    for (auto& oversampler : oversamplers)
    {
        if (sameSpec)
            oversampler->reset();
        else
            oversampler->initProcessing ((size_t) maxBlockSize);
    }

    appliedOversamplingIndex = oversamplingIndex;

    for (auto& h : hysteresis)
        h.setSampleRate ((double) oversamplingRatio * hostRate);

    if (sameSpec)
    {
        loader->reset (convolution);
        lowShelf.reset();
        return;
    }

    const juce::dsp::ProcessSpec spec { hostRate, (juce::uint32) maxBlockSize, (juce::uint32) maxChannels };
    // The framework's convolution transforms twice its prepared block size on every call, however
    // short the call: prepared for a host's 8192, each block of 64 would cost a transform of 16384.
    // It is prepared for pieces of at most convolutionPieceSize and given no longer ones.
    auto convolutionSpec = spec;
    convolutionSpec.maximumBlockSize = (juce::uint32) juce::jmin (maxBlockSize, convolutionPieceSize);
    // Runs whatever the shared queue holds, other instances' loads too, under the framework's own
    // lock; it pushes nothing, so it need not go through the loader.
    convolution.prepare (convolutionSpec);

    // It depends on the rate alone, and finding it decodes and resamples the response twice.
    if (preparedRate != hostRate)
        rateCompensation = rateCompensationFor (machine, hostRate);

    lowShelf.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeLowShelf (hostRate, shelfFrequency, 0.70710677f, shelfGain));
    lowShelf.prepare (spec);

    preparedRate = hostRate;
    preparedBlockSize = maxBlockSize;
}

void TapeMachineModel::process (juce::AudioBuffer<float>& buffer)
{
    // Two hysteresis instances and two-channel oversamplers, filters and convolution:
    // any further channel is left as it came.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);
    const auto numSamples = buffer.getNumSamples();

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.applyGain (channel, 0, numSamples, preGain);

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels);
    auto& oversampler = *oversamplers[(size_t) oversamplingIndex];
    auto up = oversampler.processSamplesUp (block);

    runHysteresis (hysteresis, up, numChannels);

    oversampler.processSamplesDown (block);

    lowShelf.process (block);

    for (size_t start = 0; start < block.getNumSamples(); start += (size_t) convolutionPieceSize)
    {
        auto piece = block.getSubBlock (start, juce::jmin ((size_t) convolutionPieceSize, block.getNumSamples() - start));
        juce::dsp::ProcessContextReplacing<float> context (piece);
        convolution.process (context);
    }

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.applyGain (channel, 0, numSamples, postGain * rateCompensation);
}

float TapeMachineModel::processHysteresisSample (Hysteresis& h, float field)
{
    step (h, field, (1.0 + dAlpha) / h.T);
    return field;
}

void TapeMachineModel::runHysteresis (std::array<Hysteresis, maxChannels>& instances,
                                      const juce::dsp::AudioBlock<float>& up, int numChannels)
{
    const auto numSamples = up.getNumSamples();

    if (numChannels == 2 && Hysteresis::canSolveAsPair (instances[0], instances[1]))
    {
        // The channels are independent, so their solver chains run side by side, sample by sample.
        auto& h0 = instances[0];
        auto& h1 = instances[1];
        auto* samples0 = up.getChannelPointer (0);
        auto* samples1 = up.getChannelPointer (1);
        const auto derivativeGain0 = (1.0 + dAlpha) / h0.T;
        const auto derivativeGain1 = (1.0 + dAlpha) / h1.T;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto H0 = (double) samples0[i];
            const auto H1 = (double) samples1[i];
            const auto H_d0 = derivativeGain0 * (H0 - h0.H_n1) - dAlpha * h0.H_d_n1;
            const auto H_d1 = derivativeGain1 * (H1 - h1.H_n1) - dAlpha * h1.H_d_n1;

            if (! std::isfinite (H0) || ! std::isfinite (H_d0) || ! std::isfinite (H1) || ! std::isfinite (H_d1))
            {
                step (h0, samples0[i], derivativeGain0);
                step (h1, samples1[i], derivativeGain1);
                continue;
            }

            double M0, M1;
            Hysteresis::NRPair (h0, h1, H0, H_d0, H1, H_d1, M0, M1);
            store (h0, samples0[i], H0, H_d0, M0);
            store (h1, samples1[i], H1, H_d1, M1);
        }

        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& h = instances[(size_t) channel];
        auto* samples = up.getChannelPointer ((size_t) channel);
        const auto derivativeGain = (1.0 + dAlpha) / h.T;

        for (size_t i = 0; i < numSamples; ++i)
            step (h, samples[i], derivativeGain);
    }
}
