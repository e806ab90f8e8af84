// The two hysteresis instances of a model alone, and the floor that the model sets itself: five
// dependent tanh calls per sample and channel (one per dMdt evaluation of NR with 4 steps).

#include "bench/BenchSupport.h"
#include "tests/support/TapeTestAccess.h"

#include <cmath>

using namespace corvalin::bench;

namespace
{
constexpr int hostBlockSize = 512;

/** A second of what a model's hysteresis sees: noise after the pre-gain, up-sampled as the model does. */
juce::AudioBuffer<float> hysteresisInput (int type, int os)
{
    const auto settings = TapeMachineModel::getMachineSettings (type, 1);
    auto host = noise (2, (int) hostRate, 0.5f);
    host.applyGain (settings.preGain);

    juce::dsp::Oversampling<float> oversampler (2, (size_t) os, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                true, false);
    oversampler.setUsingIntegerLatency (true);
    oversampler.initProcessing ((size_t) hostBlockSize);

    const auto factor = 1 << os;
    juce::AudioBuffer<float> up (2, host.getNumSamples() * factor);

    for (int start = 0; start + hostBlockSize <= host.getNumSamples(); start += hostBlockSize)
    {
        juce::dsp::AudioBlock<float> block (host.getArrayOfWritePointers(), 2, (size_t) start, (size_t) hostBlockSize);
        const auto upBlock = oversampler.processSamplesUp (block);

        for (int c = 0; c < 2; ++c)
            up.copyFrom (c, start * factor, upBlock.getChannelPointer ((size_t) c), hostBlockSize * factor);
    }

    return up;
}

void runHysteresis (benchmark::State& state, int mode)
{
    const auto type = (int) state.range (0);
    const auto os = (int) state.range (1);
    const auto settings = TapeMachineModel::getMachineSettings (type, 1);

    std::array<Hysteresis, TapeMachineModel::maxChannels> instances;

    for (auto& h : instances)
    {
        h.setParameters (settings.drive, settings.width, settings.sat);
        h.setMode (mode);
        h.setSampleRate (hostRate * (1 << os));
    }

    BlockFeed feed (hysteresisInput (type, os), hostBlockSize << os);

    for (auto _ : state)
    {
        auto& block = feed.next();
        TapeMachineModelTestAccess::runHysteresis (instances, juce::dsp::AudioBlock<float> (block), 2);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeFactor (state, hostBlockSize);
}

void BM_HysteresisNR4 (benchmark::State& state) { runHysteresis (state, 2); }
void BM_HysteresisRK2 (benchmark::State& state) { runHysteresis (state, 0); }
void BM_HysteresisRK4 (benchmark::State& state) { runHysteresis (state, 1); }

BENCHMARK (BM_HysteresisNR4)->Name ("Hysteresis/NR4")->ArgNames ({ "type", "os" })->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3 } });
BENCHMARK (BM_HysteresisRK2)->Name ("Hysteresis/RK2")->ArgNames ({ "type", "os" })->ArgsProduct ({ { 0 }, { 0, 1, 2, 3 } });
BENCHMARK (BM_HysteresisRK4)->Name ("Hysteresis/RK4")->ArgNames ({ "type", "os" })->ArgsProduct ({ { 0 }, { 0, 1, 2, 3 } });

/** Five std::tanh per sample and channel, each depending on the one before and the chain on the
    previous sample, as the model's solver steps do; the two channels' chains are independent. */
void BM_TanhFloor (benchmark::State& state)
{
    const auto os = (int) state.range (0);
    BlockFeed feed (hysteresisInput (0, os), hostBlockSize << os);
    double left = 0.0, right = 0.0;

    for (auto _ : state)
    {
        auto& block = feed.next();
        auto* l = block.getWritePointer (0);
        auto* r = block.getWritePointer (1);

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto hl = (double) l[i];
            const auto hr = (double) r[i];

            for (int step = 0; step < 5; ++step)
            {
                left = std::tanh (left + hl);
                right = std::tanh (right + hr);
            }

            l[i] = (float) left;
            r[i] = (float) right;
        }

        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeFactor (state, hostBlockSize);
}

BENCHMARK (BM_TanhFloor)->Name ("TanhFloor")->ArgName ("os")->DenseRange (0, 3);
} // namespace

namespace
{
// The latencies that bound the solver's chain on this machine: one std::tanh, and one division,
// each waiting for the one before.
void BM_TanhLatency (benchmark::State& state)
{
    const auto input = hysteresisInput (0, 0);
    const auto* x = input.getReadPointer (0);
    double v = 0.0;

    for (auto _ : state)
        for (int i = 0; i < 1024; ++i)
            v = std::tanh (v + (double) x[i]);

    benchmark::DoNotOptimize (v);
    state.SetItemsProcessed ((int64_t) state.iterations() * 1024);
}

BENCHMARK (BM_TanhLatency)->Name ("Latency/DependentTanh");

void BM_DivisionLatency (benchmark::State& state)
{
    double v = 1.0;
    benchmark::DoNotOptimize (v);
    const double step = 1.0e-9;

    for (auto _ : state)
        for (int i = 0; i < 1024; ++i)
            v = 1.0 / (v + step);

    benchmark::DoNotOptimize (v);
    state.SetItemsProcessed ((int64_t) state.iterations() * 1024);
}

BENCHMARK (BM_DivisionLatency)->Name ("Latency/DependentDivision");
} // namespace
