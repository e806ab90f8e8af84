// Measures the tape stage from the shipping code and writes two CSV files into a folder:
//
//   responses.csv  the twelve machines' gain in dB at the fundamental of stepped sines at
//                  -20 dBFS, 48 kHz, oversampling off, as the bank runs them
//   loops.csv      magnetisation against field of one Hysteresis instance driven by a 50 Hz
//                  sine at the eight-times rate, at two drive settings
//
// tools/plot_tape_stage.py runs this tool and draws docs/tape-stage.png from the files.

#include "dsp/Hysteresis.h"
#include "dsp/TapeMachineBank.h"
#include "dsp/TapeMachineModel.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
constexpr double pi = juce::MathConstants<double>::pi;

// Gain in dB of the fundamental after `settleSeconds`, measured over whole cycles.
double measureGain (TapeMachineBank& bank, double frequency, float level)
{
    constexpr double settleSeconds = 0.15;
    const auto cycles = std::max (4, (int) std::ceil (0.1 * frequency));
    const auto measured = (int) std::lround (cycles * hostRate / frequency);
    const auto settle = (int) (settleSeconds * hostRate);
    const auto total = settle + measured;

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::complex<double> sum;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto x = level * (float) std::sin (2.0 * pi * frequency * (start + i) / hostRate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        bank.process (buffer);

        for (int i = 0; i < n; ++i)
        {
            const auto k = start + i - settle;

            if (k >= 0)
                sum += (double) buffer.getSample (0, i) * std::polar (1.0, -2.0 * pi * cycles * k / measured);
        }
    }

    const auto amplitude = 2.0 * std::abs (sum) / measured;
    return 20.0 * std::log10 (std::max (amplitude, 1e-12) / level);
}

void writeResponses (const juce::File& file)
{
    std::vector<double> frequencies;

    for (int i = 0; i <= 60; ++i)
        frequencies.push_back (20.0 * std::pow (1000.0, i / 60.0));

    std::vector<std::vector<double>> gains;

    for (int index = 0; index < TapeMachineBank::numMachines; ++index)
    {
        // A bank of its own per machine, selected before preparation, so nothing crossfades.
        auto bank = std::make_unique<TapeMachineBank>();
        bank->selectMachine (index % 6, index / 6);
        bank->setOversamplingIndex (0);
        bank->setModelMode (2);
        bank->prepare (hostRate, blockSize);

        std::vector<double> row;

        for (auto f : frequencies)
            row.push_back (measureGain (*bank, f, 0.1f));

        gains.push_back (row);
        std::cerr << "machine " << index << " measured" << std::endl;
    }

    juce::String csv ("frequency");

    for (int index = 0; index < TapeMachineBank::numMachines; ++index)
        csv << ",machine" << index;

    csv << "\n";

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        csv << juce::String (frequencies[i], 3);

        for (const auto& row : gains)
            csv << "," << juce::String (row[i], 4);

        csv << "\n";
    }

    file.replaceWithText (csv);
}

void writeLoops (const juce::File& file)
{
    constexpr double rate = 8.0 * hostRate;
    constexpr double frequency = 50.0;
    constexpr double amplitude = 1.5;
    const auto period = (int) std::lround (rate / frequency);

    juce::String csv ("drive,H,M\n");

    for (float drive : { 0.3f, 0.9f })
    {
        Hysteresis h;
        h.setParameters (drive, 0.5f, 0.5f);
        h.setMode (2);
        h.setSampleRate (rate);

        // Three cycles; the last one, after the initial magnetisation curve, is written closed.
        for (int i = 0; i <= 3 * period; ++i)
        {
            const auto H = (float) (amplitude * std::sin (2.0 * pi * frequency * i / rate));
            const auto M = TapeMachineModel::processHysteresisSample (h, H);

            if (i >= 2 * period && i % 16 == 0)
                csv << juce::String (drive, 2) << "," << juce::String (H, 6) << "," << juce::String (M, 6) << "\n";
        }
    }

    file.replaceWithText (csv);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corvalin-tape-plot <output folder>" << std::endl;
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    writeResponses (folder.getChildFile ("responses.csv"));
    writeLoops (folder.getChildFile ("loops.csv"));
    return 0;
}
