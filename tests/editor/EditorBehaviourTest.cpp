// What the user's clicks do in the editor, and what an editor shows when it opens on a state.

#include "tests/editor/EditorTestSupport.h"
#include "processor/ParameterIds.h"

using namespace corvalin::test;

namespace
{
juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (2.0f, 2.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             position,
             now,
             clicks,
             false };
}

// Press and release inside the component, as a left click does.
void click (juce::Component& target, juce::ModifierKeys extraMods = {})
{
    const auto held = extraMods.withFlags (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEvent (target, held, 1));
    target.mouseUp (mouseEvent (target, extraMods, 1));
}

void doubleClick (juce::Component& target)
{
    click (target);
    target.mouseDoubleClick (mouseEvent (target, juce::ModifierKeys::leftButtonModifier, 2));
}

const char* const typeButtons[] = { "typeA Button", "typeB Button", "typeC Button",
                                    "typeD Button", "typeE Button", "typeF Button" };
} // namespace

class EditorBehaviour : public EditorTest
{
protected:
    float plainValue (const juce::String& id)
    {
        return processor->getValueTreeState().getRawParameterValue (id)->load();
    }

    bool isOn (const juce::String& buttonName)
    {
        return dynamic_cast<juce::Button&> (child (buttonName)).getToggleState();
    }

    // Exactly the type of index `on` is on, on its button and in its parameter.
    void expectOnlyTypeOn (int on)
    {
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE (typeButtons[i]);
            EXPECT_EQ (isOn (typeButtons[i]), i == on);
            EXPECT_EQ (plainValue (ParameterIds::typeButtons[(size_t) i]), i == on ? 1.0f : 0.0f);
        }
    }
};

// Double-click and alt-click put a knob at its value; the bias knob's value, 1, lies outside its
// range, so it stays where it is; the high-pass knob goes to the top of its range.
TEST_F (EditorBehaviour, DoubleClickPutsEachKnobAtItsValue)
{
    struct DoubleClickCase
    {
        const char* parameterId;
        float before;
        float after;
    };

    const DoubleClickCase cases[] = {
        { ParameterIds::biasKnob, 0.2f, 0.2f },         { ParameterIds::compKnob, 4.0f, 1.0f },
        { ParameterIds::crosstalkKnob, 0.3f, 1.0f },    { ParameterIds::lpfKnob, 1000.0f, 20000.0f },
        { ParameterIds::hpfKnob, 1000.0f, 20000.0f },   { ParameterIds::inputGainKnob, 6.0f, 0.0f },
        { ParameterIds::outputGainKnob, -6.0f, 0.0f },
    };

    openEditor();

    for (const auto viaAltClick : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.parameterId) + (viaAltClick ? " alt-click" : " double-click"));
            setParameter (c.parameterId, c.before);
            auto& knob = dynamic_cast<juce::Slider&> (child (c.parameterId));

            if (viaAltClick)
                click (knob, juce::ModifierKeys::altModifier);
            else
                doubleClick (knob);

            EXPECT_NEAR (knob.getValue(), c.after, 1.0e-3);
            EXPECT_NEAR (plainValue (c.parameterId), c.after, 1.0e-3);
        }
    }
}

TEST_F (EditorBehaviour, TypeButtonsKeepExactlyOneOn)
{
    openEditor();
    expectOnlyTypeOn (0);

    // Clicking the type that is on leaves it on; clicking another moves the one that is on.
    for (const auto clicked : { 0, 1, 1, 5, 2, 0 })
    {
        SCOPED_TRACE (juce::String ("clicked ") + typeButtons[clicked]);
        click (child (typeButtons[clicked]));
        expectOnlyTypeOn (clicked);
    }
}

// The attachments of A to F are made in this order, and each one that shows its button on turns
// the others of the radio group off: of several types that are on, the last one stays.
TEST_F (EditorBehaviour, OpeningWithSeveralTypesOnLeavesTheLastOne)
{
    setParameter (ParameterIds::typeBbutton, 1.0f);
    setParameter (ParameterIds::typeDbutton, 1.0f);
    ASSERT_EQ (plainValue (ParameterIds::typeAbutton), 1.0f);

    openEditor();
    expectOnlyTypeOn (3);
}

// The switches start on in the constructor; their attachments then show the parameters.
TEST_F (EditorBehaviour, SwitchesThatAreOffOpenOff)
{
    const std::pair<const char*, const char*> switches[] = { { ParameterIds::speedPower, "speed Button" },
                                                             { ParameterIds::gainlockPower, "gainlock Button" },
                                                             { ParameterIds::powerPower, "poweR Button" } };

    for (const auto& [parameterId, buttonName] : switches)
    {
        SCOPED_TRACE (buttonName);

        openEditor();
        EXPECT_TRUE (isOn (buttonName));

        setParameter (parameterId, 0.0f);
        openEditor();
        EXPECT_FALSE (isOn (buttonName));

        click (child (buttonName));
        EXPECT_EQ (plainValue (parameterId), 1.0f);
        closeEditor();
    }
}

TEST_F (EditorBehaviour, OversamplingBoxOffersTheChoicesOfItsParameter)
{
    setParameter (ParameterIds::os, 2.0f);
    openEditor();

    juce::ComboBox* box = nullptr;

    for (auto* c : editor->getChildren())
        if (auto* combo = dynamic_cast<juce::ComboBox*> (c); combo != nullptr && dynamic_cast<PresetBox*> (c) == nullptr)
            box = combo;

    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), 4);

    const char* const choices[] = { "off", "2x", "4x", "8x" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box->getItemText (i), choices[i]);
        EXPECT_EQ (box->getItemId (i), i + 1);
    }

    EXPECT_EQ (box->getText(), "4x");

    box->setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (plainValue (ParameterIds::os), 3.0f);
}

// The preset bar's buttons work the preset box: next and previous step through the folder's
// presets, delete removes the selected one. (Save opens a file dialog and is left out.)
TEST_F (EditorBehaviour, PresetButtonsStepThroughAndDeleteThePresets)
{
    const auto folder = GuipluginAudioProcessor::getPresetFolder();
    const auto defaultPreset = folder.getChildFile ("Default.vtz");
    const auto another = folder.getChildFile ("Another.vtz");
    ASSERT_TRUE (defaultPreset.existsAsFile());
    ASSERT_TRUE (defaultPreset.copyFileTo (another));

    openEditor();
    auto& box = childOfType<PresetBox>();
    ASSERT_EQ (box.getNumItems(), 2);
    ASSERT_EQ (box.getText(), "Default");
    const auto defaultIndex = box.getSelectedItemIndex();

    click (child ("Next Preset Button"));
    EXPECT_EQ (box.getSelectedItemIndex(), 1 - defaultIndex);
    click (child ("Previous Preset Button"));
    EXPECT_EQ (box.getSelectedItemIndex(), defaultIndex);

    click (child ("Delete Button"));
    EXPECT_FALSE (defaultPreset.exists());
    EXPECT_EQ (box.getNumItems(), 1);

    closeEditor();
    another.deleteFile();
}
