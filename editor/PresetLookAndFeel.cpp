/*
 * Styles combo boxes and their popup menus. The colours set in the constructor steer the box,
 * which LookAndFeel_V4 still draws, while the menu panel and its items are painted in full here.
 * Item text and box text both come from embeddedFont, so a change of typeface belongs there.
 */
#include "editor/PresetLookAndFeel.h"

#include <BinaryData.h>

namespace
{
// Made afresh on every call: the look-and-feel keeps no typeface of its own.
juce::Font embeddedFont()
{
    // The returned Font holds a counted reference to the typeface, which keeps it alive after this
    // call.
    return juce::Font (juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                                (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize));
}
} // namespace

PresetLookAndFeel::PresetLookAndFeel()
{
    // Zero alpha makes the outline, and the background below, invisible, so the editor's picture
    // shows through.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff3e4042));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::lightgrey);
    // With cornerSize at 0 the corners are square.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves the one-pixel line in the middle: a height of 11 drops 5 rows, draws one and
        // leaves 5.
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));

        // No colour of its own: the separator takes whatever colour the context holds.
        g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerSize);
        return;
    }

    auto r = area.reduced (1);

    // A disabled item gets no highlight even under the mouse.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), cornerSize);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // Black on the light-grey panel, disabled items and given text colours alike.
        g.setColour (juce::Colour (0xff000000));
    }

    // Side padding of 5 pixels, less in menus narrower than 100: a width of 60 gives 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = embeddedFont();
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    // Only ever shrinks the font. A 24-pixel row leaves 22 after the inset, so the limit is about
    // 16.9.
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // Taken off even without icon or tick, so that plain and ticked items start their text at the
    // same x.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // Sized from the menu font, not the shrunk item font: an ascent of 12 gives an arrow about
        // 7.2 high and 4.3 wide.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);

        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    // One line only; a minimum scale of 0 tells JUCE to use its default limit for squeezing text.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        // A copy, so the smaller height and narrower letters apply to the shortcut alone.
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return embeddedFont();
}
