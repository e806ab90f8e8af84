// The compressor, the crosstalk mixer and the meter feed, each on a second of stereo noise.

#include "bench/BenchSupport.h"
#include "dsp/CompressorProcessor.h"
#include "dsp/CrosstalkMixer.h"
#include "dsp/LevelFollower.h"

#include <atomic>

using namespace corvalin::bench;

namespace
{
constexpr int blockSize = 512;

/** One stereo call per sample, set up as the processor does with comp 5 and input gain 0 dB. */
void BM_CompressorPerSample (benchmark::State& state)
{
    CompressorProcessor<float> compressor;
    BlockFeed feed (noise (2, (int) hostRate, 0.7f), blockSize);

    for (auto _ : state)
    {
        compressor.setSidechainEnabled (false);
        compressor.setAttackIndex (1);
        compressor.setRatioIndex (6);
        compressor.setReleaseIndex (0);
        compressor.setInputGainDb (5.0f);
        compressor.setOutputGainDb (-5.0f);

        auto& block = feed.next();
        auto* left = block.getWritePointer (0);
        auto* right = block.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
            compressor.processStereo (&left[i], &right[i], 0.0f);

        benchmark::DoNotOptimize (left);
    }

    reportRealTimeFactor (state, blockSize);
}

BENCHMARK (BM_CompressorPerSample)->Name ("Compressor/ProcessStereo");

/** A steady amount, or one that changes every block and so ramps. */
void BM_CrosstalkMixer (benchmark::State& state)
{
    const bool ramping = state.range (0) != 0;

    CrosstalkMixer mixer;
    mixer.prepare (hostRate, blockSize);
    BlockFeed feed (noise (2, (int) hostRate, 0.5f), blockSize);
    bool high = false;

    for (auto _ : state)
    {
        high = ! high;
        mixer.setAmount (ramping && high ? 0.7f : 0.5f);

        auto& block = feed.next();
        mixer.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

BENCHMARK (BM_CrosstalkMixer)->Name ("CrosstalkMixer/Process")->ArgName ("ramping")->Arg (0)->Arg (1);

/** The two followers with their atomic meter stores at "os" off: once per block with the block's
    last values, as the processor stores them, and after every sample, as it stored them before. */
void BM_LevelFollowers (benchmark::State& state)
{
    const bool storeEverySample = state.range (0) != 0;
    LevelFollower left ((float) hostRate), right ((float) hostRate);
    std::atomic<float> meterLeft { 0.0f }, meterRight { 0.0f };
    BlockFeed feed (noise (2, (int) hostRate, 0.5f), blockSize);

    for (auto _ : state)
    {
        const auto& block = feed.next();
        const auto* l = block.getReadPointer (0);
        const auto* r = block.getReadPointer (1);
        float leftLevel = 0.0f, rightLevel = 0.0f;

        for (int i = 0; i < blockSize; ++i)
        {
            leftLevel = left.process (l[i] / 1.5f);
            rightLevel = right.process (r[i] / 1.5f);

            if (storeEverySample)
            {
                meterLeft.store (leftLevel, std::memory_order_seq_cst);
                meterRight.store (rightLevel, std::memory_order_seq_cst);
            }
        }

        meterLeft.store (leftLevel, std::memory_order_seq_cst);
        meterRight.store (rightLevel, std::memory_order_seq_cst);
    }

    benchmark::DoNotOptimize (meterLeft.load());
    reportRealTimeFactor (state, blockSize);
}

BENCHMARK (BM_LevelFollowers)->Name ("LevelFollowers/MeterFeed")->ArgName ("storeEverySample")->Arg (0)->Arg (1);
} // namespace
