#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle button drawn from a two-face image: the upper half while off, the lower half while
    on. The face follows the toggle state alone, not the mouse. */
class Retrotogglebutton : public juce::ToggleButton
{
public:
    explicit Retrotogglebutton (const juce::String& name);
    ~Retrotogglebutton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Assigned by the owner after construction; a null image draws nothing. */
    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Retrotogglebutton)
};
