// The preset and oversampling boxes' look: no box background or outline, a light-grey menu,
// black items, and the embedded typeface at height 14.

#include "editor/PresetLookAndFeel.h"
#include "tests/editor/EditorTestSupport.h"

#include <BinaryData.h>

using namespace corvalin::test;

namespace
{
// Ignores alpha beyond the zero test, so soft glyph edges still count: a black edge pixel at half
// opacity has red, green and blue at 0 and passes. A blank image returns false, so an item that
// paints nothing fails the check.
bool everyDrawnPixelIs (const juce::Image& image, juce::Colour colour)
{
    bool anyDrawn = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (pixel.getAlpha() == 0)
                continue;

            anyDrawn = true;

            if (pixel.getRed() != colour.getRed() || pixel.getGreen() != colour.getGreen()
                || pixel.getBlue() != colour.getBlue())
                return false;
        }
    }

    return anyDrawn;
}
} // namespace

TEST (PresetLookAndFeel, BoxShowsOnlyItsTextAndArrow)
{
    PresetLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.addItemList ({ "off", "2x" }, 1);
    // Item ids start at 1, so id 2 selects "2x" and gives the box some text to draw.
    box.setSelectedId (2, juce::dontSendNotification);
    box.setBounds (0, 0, 70, 25);

    const auto picture = render (box);
    int drawn = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            drawn += picture.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    // No fill and no outline: the corners and edges stay clear, only text and arrow are drawn.
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0);
    // Halfway along the top edge, with the next probe halfway down the left one: an outline with
    // rounded corners could leave (0, 0) clear but would still cross these points.
    EXPECT_EQ (picture.getPixelAt (35, 0).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (0, 12).getAlpha(), 0);
    EXPECT_GT (drawn, 0);
    // The limit is 1750 / 4 = 437 pixels. A filled background would reach all 1750.
    EXPECT_LT (drawn, 70 * 25 / 4);

    // The box does not own its look, so the link is cut while both objects are still alive.
    box.setLookAndFeel (nullptr);
}

TEST (PresetLookAndFeel, MenuIsLightGreyWithBlackItems)
{
    PresetLookAndFeel lookAndFeel;

    const auto panel = draw (40, 30, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 40, 30); });
    EXPECT_EQ (panel.getPixelAt (1, 1), juce::Colours::lightgrey);
    EXPECT_EQ (panel.getPixelAt (20, 15), juce::Colours::lightgrey);
    EXPECT_EQ (panel.getPixelAt (38, 28), juce::Colours::lightgrey);

    // Disabled items, ticked ones and items with a colour of their own are all written in black.
    const auto red = juce::Colours::red;
    // Pairs each textColour with the flags a colour choice might depend on. The red entries would
    // show through if the item's own colour were used.
    const struct
    {
        bool isActive, isTicked;
        const juce::Colour* textColour;
    } cases[] = { { true, false, nullptr }, { false, false, nullptr }, { true, true, &red }, { false, false, &red } };

    for (const auto& c : cases)
    {
        const auto item = draw (200, 24, [&] (juce::Graphics& g)
                                { lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, c.isActive, false, c.isTicked,
                                                                 false, "No Presets In Directory", {}, nullptr,
                                                                 c.textColour); });
        EXPECT_TRUE (everyDrawnPixelIs (item, juce::Colours::black));
    }
}

TEST (PresetLookAndFeel, TextIsTheEmbeddedTypefaceAtHeight14)
{
    PresetLookAndFeel lookAndFeel;
    // Built from the same embedded bytes, so the expected name comes from the font data instead of
    // a literal here.
    const auto embedded = juce::Typeface::createSystemTypefaceFor (BinaryData::VogieSemiBoldExpanded_ttf,
                                                                    (size_t) BinaryData::VogieSemiBoldExpanded_ttfSize);

    // Heights on both sides of 14: a font scaled to the box would differ in at least one of them.
    for (const auto height : { 10, 25, 60 })
    {
        juce::ComboBox box;
        box.setSize (120, height);
        const auto font = lookAndFeel.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_EQ (font.getTypefaceName(), embedded->getName());
    }
}
