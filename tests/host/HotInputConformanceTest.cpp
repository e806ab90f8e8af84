// Hot, bright and long input as users and hosts give it, through the built bundle at the defaults:
// hot noise and clicks must leave no stage stuck, a block longer than the prepared size must be
// processed like the same audio in prepared-size blocks, short blocks must not depend on the
// largest block the host prepared for, and the level must not move with the host's sample rate.

#include "tests/host/HostConformance.h"

#include <cstdio>
#include <tuple>

using namespace corvalin::conformance;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const char* const typeTitles[] = { "Type A", "Type B", "Type C", "Type D", "Type E", "Type F" };

// The framework's controller takes a "plain" value to be the normalised one, so the gain is normalised here.
void setInputGain (Plugin& plugin, double gainDb)
{
    plugin.setParameter (plugin.parameterId ("Input Gain Knob"), (gainDb + 24.0) / 48.0);
}

double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-30)); }

void selectMachine (Plugin& plugin, int type, int speed)
{
    for (int t = 0; t < 6; ++t)
        setPlain (plugin, typeTitles[t], t == type ? 1.0 : 0.0);

    setPlain (plugin, "Speed", (double) speed);
}

/** A plug-in at the defaults but for the machine, the oversampling and the input gain. */
struct Instance
{
    Instance (int type, int speed, int oversampling, double inputGainDb, double sampleRate = rate,
              int maximumBlockSize = blockSize)
        : plugin (bundle()), block (2, maximumBlockSize)
    {
        selectMachine (plugin, type, speed);
        plugin.setParameter (plugin.parameterId ("OverSampling"), oversamplingNormalised (oversampling));
        setInputGain (plugin, inputGainDb);
        started = start (plugin, 2, sampleRate, maximumBlockSize);
    }

    /** Plays `samples` samples of the signal (channel, position) -> sample, block by block, and
        hands every output block to `look` with the position of its first sample. */
    template <typename Signal, typename Look>
    bool play (long samples, Signal&& signal, Look&& look)
    {
        for (long done = 0; done < samples; done += block.numSamples)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.numSamples; ++i)
                    block.input[(size_t) c][(size_t) i] = signal (c, position + i);

            if (! block.process (plugin))
                return false;

            look (block, position);
            position += block.numSamples;
        }

        return true;
    }

    Plugin plugin;
    Block block;
    long position = 0;
    bool started = false;
};

/** What a case measured: the hot part's peak, whether everything stayed finite, and the quiet
    signal's level 1 s after the hot part against a fresh instance's. */
struct Figures
{
    double hotPeakDb = -300.0;
    bool finite = true;
    double levelDb = 0.0, freshLevelDb = 0.0;
};

double rmsOfWindow (const Block& block, long position, long from, long to, double& sum, long& count)
{
    for (int i = 0; i < block.numSamples; ++i)
        if (position + i >= from && position + i < to)
            for (const auto& channel : block.output)
            {
                sum += (double) channel[(size_t) i] * channel[(size_t) i];
                ++count;
            }

    return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
}

/** Plays `hot` for `hotSamples`, then a -40 dBFS 300 Hz sine, into one instance, and silence then
    the same sine into a fresh one; measures both over 0.1 s from 1 s after the hot part. */
template <typename Hot>
Figures runHotThenQuiet (int type, int speed, int oversampling, double inputGainDb, long hotSamples, Hot&& hot)
{
    Figures figures;
    Instance damaged (type, speed, oversampling, inputGainDb), fresh (type, speed, oversampling, inputGainDb);
    EXPECT_TRUE (damaged.started && fresh.started);

    const auto quiet = [hotSamples] (int, long n)
    {
        const auto t = (double) (n - hotSamples) / rate;
        return n < hotSamples ? 0.0f : (float) (0.01 * std::sin (2.0 * M_PI * 300.0 * t));
    };
    const long from = hotSamples + (long) rate, to = from + (long) (0.1 * rate);
    const long total = to + blockSize;

    double sum = 0.0, freshSum = 0.0;
    long count = 0, freshCount = 0;

    EXPECT_TRUE (damaged.play (total,
                               [&] (int c, long n) { return n < hotSamples ? hot (c, n) : quiet (c, n); },
                               [&] (const Block& block, long position)
                               {
                                   figures.finite = figures.finite && firstAbnormalSample (block) < 0;

                                   if (position < hotSamples)
                                       figures.hotPeakDb = std::max (figures.hotPeakDb, toDb (peakOf (block)));

                                   figures.levelDb = toDb (rmsOfWindow (block, position, from, to, sum, count));
                               }));

    EXPECT_TRUE (fresh.play (total, quiet,
                             [&] (const Block& block, long position)
                             {
                                 const auto rms = rmsOfWindow (block, position, from, to, freshSum, freshCount);
                                 figures.freshLevelDb = toDb (rms);
                             }));

    return figures;
}

void expectRecovered (const Figures& f, const std::string& name, double peakBoundDb = 30.0)
{
    std::printf ("  %-34s hot peak %8.2f dBFS, 1 s after %8.2f dB (fresh %8.2f dB, %+9.2f)%s\n", name.c_str(),
                 f.hotPeakDb, f.levelDb, f.freshLevelDb, f.levelDb - f.freshLevelDb, f.finite ? "" : ", NOT FINITE");
    EXPECT_TRUE (f.finite) << name;
    EXPECT_LE (f.hotPeakDb, peakBoundDb) << name;
    EXPECT_NEAR (f.levelDb, f.freshLevelDb, 1.0) << name;
}

/** White noise of amplitude 0.7, a fixed draw per (channel, sample). */
float hotNoise (int channel, long n)
{
    auto x = (std::uint32_t) (n * 2 + channel) * 2654435761u + 12345u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return 0.7f * ((float) (x & 0xffffff) / (float) 0x800000 - 1.0f);
}

std::string caseName (int type, int speed, int oversampling, double gainDb)
{
    return std::string (1, (char) ('A' + type)) + " speed " + std::to_string (speed) + ", os "
           + std::to_string (oversampling) + ", +" + std::to_string ((int) gainDb) + " dB";
}

class HotInputOnEveryMachine : public testing::TestWithParam<std::tuple<int, int>>
{
};
} // namespace

// 0.15 s of hot noise at every input gain, then a quiet sine: the tape stage must neither run away
// while the noise plays nor stay off its quiet level afterwards.
TEST_P (HotInputOnEveryMachine, HotNoiseThenQuietComesBackToAFreshInstancesLevel)
{
    const auto [machine, oversampling] = GetParam();
    const int type = machine % 6, speed = machine / 6;

    for (const double gainDb : { 0.0, 12.0, 24.0 })
        expectRecovered (runHotThenQuiet (type, speed, oversampling, gainDb, (long) (0.15 * rate), hotNoise),
                         caseName (type, speed, oversampling, gainDb));
}

INSTANTIATE_TEST_SUITE_P (Machines, HotInputOnEveryMachine,
                          testing::Combine (testing::Range (0, 12), testing::Values (0, 1, 2, 3)),
                          [] (const auto& test)
                          {
                              const auto machine = std::get<0> (test.param);
                              return std::string (1, (char) ('A' + machine % 6)) + "Speed"
                                     + std::to_string (machine / 6) + "Os" + std::to_string (std::get<1> (test.param));
                          });

TEST (HotInput, OneSampleOf25AtTheDefaultsLeavesNothingStuck)
{
    // The click itself stands at +28 dBFS and machine A at speed 1 has a post-gain of +24.6 dB, so
    // its answer may pass +30 dBFS for a moment; a runaway goes far beyond.
    const long click = (long) (0.05 * rate);
    const auto oneSample = [click] (int, long n) { return n == click ? 25.0f : 0.0f; };
    expectRecovered (runHotThenQuiet (0, 1, 0, 0.0, click + 1, oneSample), "one sample of 25.0, A speed 1", 36.0);
}

TEST (HotInput, AFullScaleAlternatingBurstAt24dBLeavesNothingStuck)
{
    const long burst = (long) (0.004 * rate);
    const auto alternating = [] (int, long n) { return n % 2 == 0 ? 1.0f : -1.0f; };

    for (int type = 1; type < 6; ++type)
        expectRecovered (runHotThenQuiet (type, 0, 0, 24.0, burst, alternating),
                         "4 ms +1/-1 burst, " + caseName (type, 0, 0, 24.0));
}

namespace
{
/** Half-scale hot noise with the input 12 dB up, through an instance started for `prepared` and
    played in blocks of `size`; every channel's output, end to end. */
std::vector<std::vector<float>> playHotNoise (int prepared, int size, bool everyStage, long total)
{
    Plugin plugin (bundle());
    if (everyStage)
        activateEveryStage (plugin, 2, false, 3);
    setInputGain (plugin, 12.0);
    EXPECT_TRUE (start (plugin, 2, rate, prepared));

    Block block (2, size);
    std::vector<std::vector<float>> output (2);

    for (long position = 0; position < total; position += size)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                block.input[(size_t) c][(size_t) i] = 0.5f * hotNoise (c, position + i);

        EXPECT_TRUE (block.process (plugin));

        for (int c = 0; c < 2; ++c)
            output[(size_t) c].insert (output[(size_t) c].end(), block.output[(size_t) c].begin(),
                                       block.output[(size_t) c].end());
    }

    return output;
}
} // namespace

// A host that breaks its own largest block size: set up for 256, then sending 1,024 and 4,096.
TEST (LongBlocks, LongerThanPreparedGiveTheOutputOfPreparedSizeBlocks)
{
    constexpr int prepared = 256;
    const long total = 3 * 4096;

    for (const bool everyStage : { false, true })
    {
        for (const int longBlock : { 1024, 4096 })
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << longBlock
                                             << (everyStage ? ", every stage" : ", defaults"));
            EXPECT_EQ (playHotNoise (prepared, prepared, everyStage, total),
                       playHotNoise (prepared, longBlock, everyStage, total));
        }
    }
}

// Hosts often prepare for a far larger block than they play (Steinberg's validator: 8,192, then
// blocks of 64). The largest block a host names above 512 must change no sample, so that the
// convolution, which transforms twice the block it was prepared for on every call, is not
// prepared for the host's.
TEST (LongBlocks, ShortBlocksSoundTheSameWhateverLargestBlockTheHostPreparedFor)
{
    const long total = 3 * 4096;

    for (const bool everyStage : { false, true })
    {
        for (const int block : { 64, 512 })
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << block << (everyStage ? ", every stage" : ", defaults"));
            const auto preparedFor512 = playHotNoise (512, block, everyStage, total);

            for (const int prepared : { 2048, 8192 })
                EXPECT_EQ (playHotNoise (prepared, block, everyStage, total), preparedFor512)
                    << "prepared for " << prepared;
        }
    }
}

namespace
{
class LevelAtEveryRate : public testing::TestWithParam<int>
{
};

/** The RMS level in dB of a -12 dBFS 1 kHz sine through a machine at the defaults, measured once it has settled. */
double levelAt1kHz (int type, int speed, double sampleRate)
{
    Instance instance (type, speed, 0, 0.0, sampleRate, blockSize);
    EXPECT_TRUE (instance.started);
    const auto amplitude = std::pow (10.0, -12.0 / 20.0);
    const long settle = (long) (0.1 * sampleRate), measured = (long) (0.1 * sampleRate);
    double sum = 0.0;
    long count = 0;
    double level = 0.0;

    instance.play (settle + measured + blockSize,
                   [&] (int, long n) { return (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * n / sampleRate)); },
                   [&] (const Block& block, long position)
                   { level = rmsOfWindow (block, position, settle, settle + measured, sum, count); });

    return toDb (level / (amplitude / std::sqrt (2.0)));
}
} // namespace

// A session that changes its sample rate keeps its mix: each machine's gain at 1 kHz stays within
// 0.5 dB of its gain at 48 kHz.
TEST_P (LevelAtEveryRate, EachMachinesLevelAt1kHzStaysWithinHalfADecibelOfItsLevelAt48kHz)
{
    const int machine = GetParam();
    const int type = machine % 6, speed = machine / 6;
    const auto reference = levelAt1kHz (type, speed, 48000.0);
    const double rates[] = { 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    double levels[std::size (rates)];
    std::printf ("  %c speed %d: 48 kHz %+6.2f dB;", 'A' + type, speed, reference);

    for (size_t r = 0; r < std::size (rates); ++r)
    {
        levels[r] = levelAt1kHz (type, speed, rates[r]);
        std::printf (" %.1f kHz %+6.2f", rates[r] / 1000.0, levels[r]);
    }

    std::printf ("\n");

    for (size_t r = 0; r < std::size (rates); ++r)
        EXPECT_NEAR (levels[r], reference, 0.5) << rates[r] << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Machines, LevelAtEveryRate, testing::Range (0, 12),
                          [] (const auto& test)
                          {
                              return std::string (1, (char) ('A' + test.param % 6)) + "Speed"
                                     + std::to_string (test.param / 6);
                          });
