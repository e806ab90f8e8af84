#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <limits>

/** Shows the frame of a vertical film strip that a level float selects: 0 the top frame, 1 and
    above the bottom one. Looks at the level 30 times a second once it has an image, since the
    level is written by the audio thread, which cannot ask for a repaint, and repaints only the
    rows in which the newly selected frame differs from the one on screen. */
class FilmStripComponent : public juce::Component, public juce::Timer
{
public:
    FilmStripComponent (const std::atomic<float>* source, float opacity);
    ~FilmStripComponent() override;

    void setImage (juce::Image image, size_t numFrames);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    size_t frameOfLevel() const;
    juce::Rectangle<int> areaChangedBetween (size_t oldFrame, size_t newFrame) const;

    static constexpr size_t unknownFrame = std::numeric_limits<size_t>::max();

    const std::atomic<float>* source;
    juce::Image image;
    size_t numFrames = 1;
    float opacity;

    // The frame that the whole strip shows once the repaints it asked for are painted. A paint
    // that drew another frame (the window uncovered part of the strip while the level moved)
    // makes it unknown, and the next tick repaints the whole strip.
    size_t shownFrame = unknownFrame;

    // The frame that the last tick asked to be painted, until that paint: the rows repainted are
    // those that differ from this frame, so the paint draws it even if the level has moved since.
    size_t frameToPaint = unknownFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
