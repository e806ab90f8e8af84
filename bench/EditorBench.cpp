// The editor as a host opens it: construction and the first paint of the whole window, at the
// default size and at the largest, each from a cold image cache; beside it, decoding the editor's
// pictures alone, which is most of what opening costs.

#include "bench/BenchSupport.h"
#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/GuipluginAudioProcessor.h"
#include "tests/support/SettingsFileGuard.h"

#include <BinaryData.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Every picture the editor and its children load.
const std::pair<const char*, int> editorImages[] = {
    { BinaryData::Tape_Machine_BG_png, BinaryData::Tape_Machine_BG_pngSize },
    { BinaryData::Bias_x129_png, BinaryData::Bias_x129_pngSize },
    { BinaryData::Comp_x129_png, BinaryData::Comp_x129_pngSize },
    { BinaryData::Crosswalk_x129_png, BinaryData::Crosswalk_x129_pngSize },
    { BinaryData::LowPass_x129_png, BinaryData::LowPass_x129_pngSize },
    { BinaryData::HighPass_x129_png, BinaryData::HighPass_x129_pngSize },
    { BinaryData::Input_129_png, BinaryData::Input_129_pngSize },
    { BinaryData::Output_129_png, BinaryData::Output_129_pngSize },
    { BinaryData::SAVE_21x21_png, BinaryData::SAVE_21x21_pngSize },
    { BinaryData::DEL_21x21_png, BinaryData::DEL_21x21_pngSize },
    { BinaryData::BACK_21x21png, BinaryData::BACK_21x21pngSize },
    { BinaryData::FWD_21x21_png, BinaryData::FWD_21x21_pngSize },
    { BinaryData::Speed_png, BinaryData::Speed_pngSize },
    { BinaryData::Switch_png, BinaryData::Switch_pngSize },
    { BinaryData::Power_png, BinaryData::Power_pngSize },
    { BinaryData::TypeA_png, BinaryData::TypeA_pngSize },
    { BinaryData::TypeB_png, BinaryData::TypeB_pngSize },
    { BinaryData::TypeC_png, BinaryData::TypeC_pngSize },
    { BinaryData::TypeD_png, BinaryData::TypeD_pngSize },
    { BinaryData::TypeE_png, BinaryData::TypeE_pngSize },
    { BinaryData::TypeF_png, BinaryData::TypeF_pngSize },
    { BinaryData::VU1_x76_png, BinaryData::VU1_x76_pngSize },
    { BinaryData::VU2_x76_png, BinaryData::VU2_x76_pngSize },
};

// The editor decodes a picture once even where two resources hold the same bytes (the input
// and output knobs' strips), so decoding alone does so too.
const std::vector<std::pair<const char*, int>>& distinctEditorImages()
{
    static const auto distinct = []
    {
        std::vector<std::pair<const char*, int>> pictures;

        for (const auto& image : editorImages)
        {
            const auto sameBytes = [&image] (const std::pair<const char*, int>& other)
            {
                return other.second == image.second
                       && std::memcmp (other.first, image.first, (size_t) image.second) == 0;
            };

            if (std::none_of (pictures.begin(), pictures.end(), sameBytes))
                pictures.push_back (image);
        }

        return pictures;
    }();

    return distinct;
}

std::vector<juce::Image> decodeEditorImages (benchmark::State& state)
{
    std::vector<juce::Image> images;

    for (const auto& [data, size] : distinctEditorImages())
    {
        images.push_back (juce::ImageFileFormat::loadFrom (data, (size_t) size));

        if (! images.back().isValid())
            state.SkipWithError ("an editor image does not decode");
    }

    return images;
}

// All the pictures are held at once, as an open editor holds them, and let go outside the timing,
// as the editor benchmarks destroy their editor: the memory they take is then fetched from the
// system in the same way (about 120 MB, mostly the film strips).
void BM_EditorDecodeImages (benchmark::State& state)
{
    auto images = decodeEditorImages (state);

    for (auto _ : state)
    {
        state.PauseTiming();
        images.clear();
        state.ResumeTiming();

        images = decodeEditorImages (state);
        benchmark::DoNotOptimize (images.data());
    }
}

BENCHMARK (BM_EditorDecodeImages)->Name ("Editor/DecodeImages")->UseRealTime()->Unit (benchmark::kMillisecond);

/** The settings file says which size the editor opens at; the guard puts the real file back.
    From the cache, every picture is already decoded: what the editor costs besides decoding. */
void runConstructAndFirstPaint (benchmark::State& state, const char* storedSizeRatio, bool fromCache)
{
    corvalin::test::SettingsFileGuard settingsFile;
    corvalin::test::SettingsFileGuard::writeMachineWideSizeRatio (storedSizeRatio);

    std::vector<juce::Image> held;

    if (fromCache)
        for (const auto& [data, size] : distinctEditorImages())
            held.push_back (juce::ImageCache::getFromMemory (data, size));

    GuipluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // The host's window surface exists before the editor paints into it.
    juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    state.counters["width"] = editor->getWidth();
    editor.reset();

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::ImageCache::releaseUnusedImages();
        window.clear (window.getBounds());
        state.ResumeTiming();

        editor.reset (processor.createEditor());

        {
            juce::Graphics g (window);
            editor->paintEntireComponent (g, true);
        }

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

void BM_EditorDefaultSize (benchmark::State& state) { runConstructAndFirstPaint (state, "0.75", false); }
void BM_EditorLargestSize (benchmark::State& state) { runConstructAndFirstPaint (state, "2", false); }
void BM_EditorDefaultSizeCached (benchmark::State& state) { runConstructAndFirstPaint (state, "0.75", true); }
void BM_EditorLargestSizeCached (benchmark::State& state) { runConstructAndFirstPaint (state, "2", true); }

BENCHMARK (BM_EditorDefaultSize)
    ->Name ("Editor/ConstructAndFirstPaint/size:default")
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorLargestSize)
    ->Name ("Editor/ConstructAndFirstPaint/size:largest")
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorDefaultSizeCached)
    ->Name ("Editor/ConstructAndFirstPaintFromTheCache/size:default")
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorLargestSizeCached)
    ->Name ("Editor/ConstructAndFirstPaintFromTheCache/size:largest")
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
} // namespace
