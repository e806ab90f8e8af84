#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A momentary button drawn from a two-face image: the upper half at rest, the lower half only
    while it is held down. */
class RetroCircuitSimpleButton : public juce::Button
{
public:
    explicit RetroCircuitSimpleButton (const juce::String& name);
    ~RetroCircuitSimpleButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Assigned by the owner after construction; a null image draws nothing. */
    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetroCircuitSimpleButton)
};
