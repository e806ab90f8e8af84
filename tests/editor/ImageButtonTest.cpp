// The two image buttons: which face of their two-face image they show, checked on pixels.

#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"
#include "tests/editor/EditorTestSupport.h"

#include <BinaryData.h>

using namespace corvalin::test;

namespace
{
enum class Face
{
    upper,
    lower
};

/** The face of the image stretched over a button of that size, as the button must draw it. */
juce::Image expectedFace (const juce::Image& image, Face face, int width, int height)
{
    const auto half = image.getHeight() / 2;
    return draw (width, height, [&] (juce::Graphics& g)
                 { g.drawImage (image, 0, 0, width, height, 0, face == Face::lower ? half : 0, image.getWidth(), half); });
}

/** Which face the button shows, or nothing (-1) when it matches neither. */
int shownFace (juce::Button& button, const juce::Image& image)
{
    const auto picture = render (button);

    for (const auto face : { Face::upper, Face::lower })
        if (maxDifference (picture, expectedFace (image, face, picture.getWidth(), picture.getHeight()))
            <= pixelTolerance)
            return (int) face;

    return -1;
}

constexpr int upper = (int) Face::upper;
constexpr int lower = (int) Face::lower;
} // namespace

// A held-down preset button shows the lower face; at rest and under the mouse the upper one.
// The 28 x 56 save image goes into a 20 x 20 button: rows 0 to 27, or 28 to 55, scaled down.
TEST (RetroCircuitSimpleButton, ShowsItsLowerFaceOnlyWhileHeldDown)
{
    RetroCircuitSimpleButton button ("Save Button");
    button.image = juce::ImageCache::getFromMemory (BinaryData::SAVE_21x21_png, BinaryData::SAVE_21x21_pngSize);
    ASSERT_EQ (button.image.getBounds(), juce::Rectangle<int> (0, 0, 28, 56));
    ASSERT_GT (maxDifference (expectedFace (button.image, Face::upper, 20, 20),
                              expectedFace (button.image, Face::lower, 20, 20)),
               pixelTolerance);
    button.setBounds (0, 0, 20, 20);

    EXPECT_EQ (shownFace (button, button.image), upper);
    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (shownFace (button, button.image), upper);
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (shownFace (button, button.image), lower);
    button.setState (juce::Button::buttonNormal);
    EXPECT_EQ (shownFace (button, button.image), upper);
}

// A toggle button's face is its state's alone: the mouse over it or holding it changes nothing.
TEST (Retrotogglebutton, ShowsItsLowerFaceExactlyWhileOn)
{
    Retrotogglebutton button ("poweR Button");
    button.image = juce::ImageCache::getFromMemory (BinaryData::Power_png, BinaryData::Power_pngSize);
    button.setBounds (0, 0, 103, 103);

    for (const auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);

        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            SCOPED_TRACE (juce::String (on ? "on" : "off") + ", state " + juce::String ((int) state));
            button.setState (state);
            EXPECT_EQ (shownFace (button, button.image), on ? lower : upper);
        }
    }
}

TEST (ImageButtons, DrawNothingWithoutAnImage)
{
    RetroCircuitSimpleButton simple ("Save Button");
    Retrotogglebutton toggle ("typeA Button");
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto nothing = draw (20, 20, [] (juce::Graphics&) {});

    for (juce::Button* button : { (juce::Button*) &simple, (juce::Button*) &toggle })
    {
        button->setBounds (0, 0, 20, 20);
        EXPECT_EQ (maxDifference (render (*button), nothing), 0);
    }
}

// Every button of the editor carries its own image and shows the face of its state.
TEST_F (EditorTest, EditorButtonsShowTheirImages)
{
    struct ButtonCase
    {
        const char* name;
        const char* data;
        int size;
        bool toggles;
    };

    const ButtonCase cases[] = {
        { "Save Button", BinaryData::SAVE_21x21_png, BinaryData::SAVE_21x21_pngSize, false },
        { "Delete Button", BinaryData::DEL_21x21_png, BinaryData::DEL_21x21_pngSize, false },
        { "Previous Preset Button", BinaryData::BACK_21x21png, BinaryData::BACK_21x21pngSize, false },
        { "Next Preset Button", BinaryData::FWD_21x21_png, BinaryData::FWD_21x21_pngSize, false },
        { "typeA Button", BinaryData::TypeA_png, BinaryData::TypeA_pngSize, true },
        { "typeB Button", BinaryData::TypeB_png, BinaryData::TypeB_pngSize, true },
        { "typeC Button", BinaryData::TypeC_png, BinaryData::TypeC_pngSize, true },
        { "typeD Button", BinaryData::TypeD_png, BinaryData::TypeD_pngSize, true },
        { "typeE Button", BinaryData::TypeE_png, BinaryData::TypeE_pngSize, true },
        { "typeF Button", BinaryData::TypeF_png, BinaryData::TypeF_pngSize, true },
        { "gainlock Button", BinaryData::Switch_png, BinaryData::Switch_pngSize, true },
        { "speed Button", BinaryData::Speed_png, BinaryData::Speed_pngSize, true },
        { "poweR Button", BinaryData::Power_png, BinaryData::Power_pngSize, true },
    };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* button = dynamic_cast<juce::Button*> (&child (c.name));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), c.name);
        EXPECT_EQ (dynamic_cast<juce::ToggleButton*> (button) != nullptr, c.toggles);

        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        EXPECT_EQ (shownFace (*button, image), button->getToggleState() ? lower : upper);
    }
}
