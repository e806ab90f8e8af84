/*
 * Stretches one half of the image over the whole component, picked by the pressed flag alone.
 */
#include "editor/RetroCircuitSimpleButton.h"

RetroCircuitSimpleButton::RetroCircuitSimpleButton (const juce::String& name) : juce::Button (name) {}

RetroCircuitSimpleButton::~RetroCircuitSimpleButton() = default;

void RetroCircuitSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (! image.isValid())
        return;

    // An odd last row is not drawn: 101 rows give two halves of 50.
    const auto half = image.getHeight() / 2;

    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, shouldDrawButtonAsDown ? half : 0, image.getWidth(), half,
                 false);
}
