// Compares the C++ solvers sample by sample with the reference script resources/hysteresis.py.
//
// The golden file tests/dsp/golden/hysteresis_reference.bin holds the script's magnetisation
// for a 20 Hz to 20 kHz exponential sweep of two seconds in five level steps, at 48 kHz and at
// 384 kHz, through each solver. Regenerate it after a deliberate change of the model with
//
//     /usr/bin/python3 tools/make_hysteresis_golden.py
//
// which also documents the file's layout. The sweep below must stay the same expression as the
// generator's test_signal().

#include "dsp/Hysteresis.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
struct GoldenCase
{
    double sampleRate = 0.0;
    float drive = 0.0f, width = 0.0f, sat = 0.0f;
    int mode = 0;
    int numSamples = 0;
    int stride = 1;
    std::vector<double> kept;
};

std::vector<GoldenCase> readGoldenFile()
{
    const juce::File file (juce::String (CORVALIN_SOURCE_DIR) + "/tests/dsp/golden/hysteresis_reference.bin");
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() < 12 || std::memcmp (data.getData(), "CVHYST01", 8) != 0)
        return {};

    juce::MemoryInputStream in (data, false);
    in.skipNextBytes (8);
    std::vector<GoldenCase> cases ((size_t) in.readInt());

    for (auto& c : cases)
    {
        c.sampleRate = in.readDouble();
        c.drive = in.readFloat();
        c.width = in.readFloat();
        c.sat = in.readFloat();
        c.mode = in.readInt();
        c.numSamples = in.readInt();
        c.stride = in.readInt();
        c.kept.resize ((size_t) in.readInt());

        for (auto& value : c.kept)
            value = in.readDouble();
    }

    return in.isExhausted() ? cases : std::vector<GoldenCase> {};
}

double sweepSample (int i, int numSamples, double fs)
{
    constexpr double duration = 2.0, sweepStart = 20.0, sweepEnd = 20000.0;
    constexpr double levels[] = { 0.1, 0.5, 2.0, 5.0, 1.0 };
    const auto rate = std::log (sweepEnd / sweepStart);
    const auto t = i / fs;
    const auto phase = 2.0 * juce::MathConstants<double>::pi * sweepStart * duration / rate * (std::exp (rate * t / duration) - 1.0);
    return levels[(i * 5) / numSamples] * std::sin (phase);
}

// The tape machine's per-sample step on one instance: the derivative, the solver, the
// replacement of NaN and over-limit results, the state written back.
std::vector<double> runSolver (const GoldenCase& c)
{
    Hysteresis h;
    h.setParameters (c.drive, c.width, c.sat);
    h.setMode (c.mode);
    h.setSampleRate (c.sampleRate);

    std::vector<double> out ((size_t) c.numSamples);

    for (int i = 0; i < c.numSamples; ++i)
    {
        const auto H = sweepSample (i, c.numSamples, c.sampleRate);
        const auto H_d = (1.8 / h.T) * (H - h.H_n1) - 0.8 * h.H_d_n1;
        auto M = (h.*h.solver) (H, H_d);

        if (std::isnan (M) || std::abs (M) > h.magnetisationLimit)
            M = 0.0;

        h.M_n1 = M;
        h.H_n1 = H;
        h.H_d_n1 = H_d;
        out[(size_t) i] = M;
    }

    return out;
}

const char* solverName (int mode)
{
    switch (mode)
    {
        case 1:  return "RK4";
        case 2:  return "NR4";
        case 3:  return "NR8";
        default: return "RK2";
    }
}
} // namespace

class HysteresisReference : public testing::TestWithParam<int>
{
};

TEST_P (HysteresisReference, SolverMatchesReferenceScriptSampleBySample)
{
    static const auto golden = readGoldenFile();
    ASSERT_EQ (golden.size(), 8u) << "missing or malformed golden file";

    const auto& c = golden[(size_t) GetParam()];
    ASSERT_EQ ((int) c.kept.size(), (c.numSamples + c.stride - 1) / c.stride);

    const auto ours = runSolver (c);

    // At 48 kHz the explicit solvers go unstable in the loudest step (level 5, from 1.2 s on):
    // past that their output only amplifies rounding, so the comparison ends there.
    const auto isExplicit = c.mode != 2 && c.mode != 3;
    const auto compared = isExplicit && c.sampleRate < 100000.0 ? (size_t) (c.numSamples * 3 / 5 / c.stride) : c.kept.size();

    // Relative to the sample's size, with M's scale (1) as the floor near zero crossings.
    constexpr double tolerance = 1e-9;
    double worst = 0.0;
    int mismatches = 0;

    for (size_t j = 0; j < compared; ++j)
    {
        const auto expected = c.kept[j];
        const auto actual = ours[j * (size_t) c.stride];
        const auto error = std::abs (actual - expected) / std::max (1.0, std::abs (expected));
        worst = std::max (worst, error);

        if (! (error <= tolerance) && mismatches++ < 5)
            ADD_FAILURE() << solverName (c.mode) << " at " << c.sampleRate << " Hz, sample " << j * (size_t) c.stride
                          << ": " << actual << " vs " << expected;
    }

    EXPECT_EQ (mismatches, 0);
    RecordProperty ("worstRelativeError", juce::String (worst, 3, true).toStdString());
    std::cout << solverName (c.mode) << " at " << c.sampleRate << " Hz: worst relative error " << worst << std::endl;
}

INSTANTIATE_TEST_SUITE_P (Solvers, HysteresisReference, testing::Range (0, 8));
