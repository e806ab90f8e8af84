#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the preset and oversampling boxes and their menus: no box background or outline,
    a light-grey menu with black items, and the embedded typeface for all text. */
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    float cornerSize = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
