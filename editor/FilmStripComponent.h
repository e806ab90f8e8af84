#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>

/** Shows the frame of a vertical film strip that a level float selects: 0 the top frame, 1 and
    above the bottom one. Repaints itself 30 times a second once it has an image, since the level
    is written by the audio thread, which cannot ask for a repaint. */
class FilmStripComponent : public juce::Component, public juce::Timer
{
public:
    FilmStripComponent (const std::atomic<float>* source, float opacity);
    ~FilmStripComponent() override;

    void setImage (juce::Image image, size_t numFrames);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    const std::atomic<float>* source;
    juce::Image image;
    size_t numFrames = 1;
    float opacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
