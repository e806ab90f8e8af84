#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <limits>

/** Shows the frame of a vertical film strip that a level float selects: 0 the top frame, 1 and
    above the bottom one. Looks at the level 30 times a second once it has an image, since the
    level is written by the audio thread, which cannot ask for a repaint, and repaints only when
    the level selects another frame than the one on screen. */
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

    static constexpr size_t unknownFrame = std::numeric_limits<size_t>::max();

    const std::atomic<float>* source;
    juce::Image image;
    size_t numFrames = 1;
    float opacity;

    // The frame that the whole strip shows, as far as it knows: set by the paint that answers its
    // own repaint, and made unknown by any other paint that drew another frame (that paint may
    // have covered only part of the strip).
    size_t shownFrame = unknownFrame;
    bool repaintRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
