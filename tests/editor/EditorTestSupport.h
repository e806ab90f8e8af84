#pragma once

// Shared pieces of the editor tests: an editor on a real processor with the settings file
// guarded, lookup of the editor's children, and rendering and comparing of pictures.

#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/GuipluginAudioProcessor.h"
#include "tests/support/SettingsFileGuard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace corvalin::test
{
/** Pixels count as equal when no channel differs by more than this, out of 255. Expected
    pictures are drawn with the same framework calls and match exactly; the one level of margin
    absorbs the renderer's rounding where a clip edge cuts through a resampled picture. */
constexpr int pixelTolerance = 1;

/** A processor and, on demand, its editor, with the machine-wide settings file set aside. */
class EditorTest : public testing::Test
{
protected:
    void TearDown() override { closeEditor(); }

    GuipluginAudioProcessorEditor& openEditor();
    void closeEditor();

    juce::RangedAudioParameter& parameter (const juce::String& id);
    void setParameter (const juce::String& id, float plainValue);

    /** The editor's child with this component name, or its only child of the type T. */
    juce::Component& child (const juce::String& name);
    template <class T>
    T& childOfType()
    {
        for (auto* c : editor->getChildren())
            if (auto* typed = dynamic_cast<T*> (c))
                return *typed;

        throw std::runtime_error ("the editor has no such child");
    }

    // Declared first so that it goes last, after the editor has saved its file.
    SettingsFileGuard settingsFile;
    std::unique_ptr<GuipluginAudioProcessor> processor = std::make_unique<GuipluginAudioProcessor>();
    std::unique_ptr<GuipluginAudioProcessorEditor> editor;
};

/** The component alone, in its own coordinates, on a transparent image. */
juce::Image render (juce::Component& component, float scale = 1.0f);

/** A transparent image of the given size with one drawing on it. */
juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& painter);

/** The largest difference of any channel of any pixel; images of different sizes differ by 256. */
int maxDifference (const juce::Image& a, const juce::Image& b);

/** Sum of every channel's difference, to rank near misses. */
long long totalDifference (const juce::Image& a, const juce::Image& b);

/** Of the frames that drawFrame paints, the one closest to the picture, with its largest
    difference, and the largest difference of the next closest frame: above the tolerance, it
    shows that the picture tells its frame from every other. */
struct FrameMatch
{
    int frame = -1;
    int maxDifference = 256;
    int runnerUpMaxDifference = 256;
};

FrameMatch closestFrame (const juce::Image& picture, int numFrames,
                         const std::function<juce::Image (int frame)>& drawFrame);

/** The rectangle that a child occupies in the editor, through its transform. */
juce::Rectangle<float> onScreenBounds (const juce::Component& editor, const juce::Component& child);
} // namespace corvalin::test
