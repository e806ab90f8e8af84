/*
 * Stretches the image half that matches the toggle state over the button's bounds.
 */
#include "editor/Retrotogglebutton.h"

Retrotogglebutton::Retrotogglebutton (const juce::String& name) : juce::ToggleButton (name) {}

Retrotogglebutton::~Retrotogglebutton() = default;

void Retrotogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    if (! image.isValid())
        return;

    const auto half = image.getHeight() / 2;

    // With 80 rows, the on state draws source rows 40 to 79.
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, getToggleState() ? half : 0, image.getWidth(), half,
                 false);
}
