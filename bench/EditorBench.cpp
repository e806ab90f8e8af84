// The editor as a host opens it: construction and the first paint of the whole window, at the
// default size and at the largest, each from a cold image cache; beside it, decoding the editor's
// pictures alone, which is most of what opening costs.

#include "bench/BenchSupport.h"
#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/GuipluginAudioProcessor.h"
#include "tests/support/SettingsFileGuard.h"

#include <BinaryData.h>

#include <memory>
#include <string>
#include <utility>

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

void decodeEditorImages (benchmark::State& state)
{
    for (const auto& [data, size] : editorImages)
    {
        auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

        if (! image.isValid())
            state.SkipWithError ("an editor image does not decode");

        benchmark::DoNotOptimize (image.getPixelData());
    }
}

void BM_EditorDecodeImages (benchmark::State& state)
{
    // Once before timing, as the editor benchmarks open an editor first: the allocator then
    // serves these large pictures from memory it already has, as it does in steady use.
    decodeEditorImages (state);

    for (auto _ : state)
        decodeEditorImages (state);
}

BENCHMARK (BM_EditorDecodeImages)->Name ("Editor/DecodeImages")->UseRealTime()->Unit (benchmark::kMillisecond);

/** The settings file says which size the editor opens at; the guard puts the real file back. */
void runConstructAndFirstPaint (benchmark::State& state, const char* storedSizeRatio)
{
    corvalin::test::SettingsFileGuard settingsFile;
    corvalin::test::SettingsFileGuard::writeMachineWideSizeRatio (storedSizeRatio);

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

void BM_EditorDefaultSize (benchmark::State& state) { runConstructAndFirstPaint (state, "0.75"); }
void BM_EditorLargestSize (benchmark::State& state) { runConstructAndFirstPaint (state, "2"); }

BENCHMARK (BM_EditorDefaultSize)
    ->Name ("Editor/ConstructAndFirstPaint/size:default")
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorLargestSize)
    ->Name ("Editor/ConstructAndFirstPaint/size:largest")
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
} // namespace
