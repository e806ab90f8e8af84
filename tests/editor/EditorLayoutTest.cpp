// The editor's layout: fixed base bounds in a 967 x 440 layout, each child scaled by the window's
// width over 967, and the size the window opens at.

#include "editor/MeterComponent.h"
#include "processor/ParameterIds.h"
#include "tests/editor/EditorTestSupport.h"

using namespace corvalin::test;

namespace
{
struct BaseBounds
{
    const char* name; // component name; the three unnamed children by their type below
    juce::Rectangle<int> bounds;
};

const BaseBounds namedChildren[] = {
    { ParameterIds::biasKnob, { 740, 127, 78, 77 } },
    { ParameterIds::compKnob, { 740, 245, 78, 77 } },
    { ParameterIds::crosstalkKnob, { 862, 191, 45, 60 } },
    { ParameterIds::lpfKnob, { 147, 245, 78, 77 } },
    { ParameterIds::hpfKnob, { 147, 127, 78, 77 } },
    { ParameterIds::inputGainKnob, { 272, 172, 83, 83 } },
    { ParameterIds::outputGainKnob, { 614, 172, 83, 83 } },
    { "Save Button", { 492, 405, 20, 20 } },
    { "Delete Button", { 560, 405, 20, 20 } },
    { "Previous Preset Button", { 425, 405, 20, 20 } },
    { "Next Preset Button", { 450, 405, 20, 20 } },
    { "typeA Button", { 237, 335, 82, 39 } },
    { "typeB Button", { 320, 335, 82, 39 } },
    { "typeC Button", { 402, 335, 82, 39 } },
    { "typeD Button", { 485, 335, 82, 39 } },
    { "typeE Button", { 567, 335, 82, 39 } },
    { "typeF Button", { 650, 335, 82, 39 } },
    { "speed Button", { 859, 341, 51, 26 } },
    { "gainlock Button", { 294, 275, 36, 19 } },
    { "poweR Button", { -3, 302, 103, 103 } },
};

const juce::Rectangle<int> presetBoxBounds { 225, 405, 200, 20 };
const juce::Rectangle<int> meterBounds { 395, 117, 176, 200 };
const juce::Rectangle<int> oversamplingBoxBounds { 740, 405, 70, 25 };

juce::Rectangle<float> scaled (juce::Rectangle<int> base, double scale)
{
    return { (float) (base.getX() * scale), (float) (base.getY() * scale), (float) (base.getWidth() * scale),
             (float) (base.getHeight() * scale) };
}

void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    constexpr float tolerance = 1.0e-3f;
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance);
}

juce::ComboBox& oversamplingBoxOf (juce::Component& editor)
{
    for (auto* c : editor.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (c); box != nullptr && dynamic_cast<PresetBox*> (c) == nullptr)
            return *box;

    throw std::runtime_error ("the editor has no oversampling box");
}
} // namespace

class EditorLayout : public EditorTest
{
protected:
    // Every child keeps its base bounds and shows at base bounds times width / 967.
    void expectLayoutAtWidth (int width)
    {
        const auto scale = (double) width / 967.0;
        ASSERT_EQ (editor->getWidth(), width);

        auto check = [&] (juce::Component& c, juce::Rectangle<int> base)
        {
            EXPECT_EQ (c.getBounds(), base);
            expectNear (onScreenBounds (*editor, c), scaled (base, scale));
        };

        for (const auto& entry : namedChildren)
        {
            SCOPED_TRACE (entry.name);
            check (child (entry.name), entry.bounds);
        }

        check (childOfType<PresetBox>(), presetBoxBounds);
        check (childOfType<MeterComponent>(), meterBounds);
        check (oversamplingBoxOf (*editor), oversamplingBoxBounds);
    }
};

// 0.75 x 967 = 725.25 opens 725 x 330 and stores 725 / 967 in single precision; that value
// times 440 truncates to 329, so the next window is one row lower.
TEST_F (EditorLayout, OpensAtThreeQuartersThenAtTheStoredRatio)
{
    openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 725, 330));
    expectLayoutAtWidth (725);
    closeEditor();

    openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 725, 329));
    expectLayoutAtWidth (725);
}

TEST_F (EditorLayout, LargestSizeScalesEveryChildByWidthOver967)
{
    openEditor();
    editor->setSize (1450, 660);
    EXPECT_EQ (editor->getHeight(), 660);
    expectLayoutAtWidth (1450);
}

TEST_F (EditorLayout, PowerButtonStartsLeftOfTheWindow)
{
    openEditor();
    const auto power = onScreenBounds (*editor, child ("poweR Button"));
    EXPECT_NEAR (power.getX(), -3.0 * 725.0 / 967.0, 1.0e-3);
    EXPECT_LT (power.getX(), 0.0f);
}

// The window follows the host or the corner only within 241 x 110 to 1450 x 660, at 967 : 440.
TEST_F (EditorLayout, ResizingKeepsTheAspectRatioWithinTheLimits)
{
    openEditor();
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 967.0 / 440.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 241);
    EXPECT_EQ (constrainer->getMinimumHeight(), 110);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1450);
    EXPECT_EQ (constrainer->getMaximumHeight(), 660);

    editor->setBoundsConstrained ({ 0, 0, 4000, 3000 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1450, 660));
    expectLayoutAtWidth (1450);
}

// A damaged or hand-edited file never opens the window at no size or beyond the largest one:
// not a number means the default, anything else outside 0.25 to 1450/967 the nearest limit,
// which opens it at 241 x 110 or 1450 x 659, both inside 241 x 110 to 1450 x 660.
TEST_F (EditorLayout, DamagedSizeRatioOpensWithinTheLimits)
{
    struct RatioCase
    {
        const char* stored;
        int width, height;
    };

    // A value that is not a number makes the file one the editor did not write: it is discarded and the
    // editor opens at its default scale.
    const RatioCase cases[] = {
        { "0", 241, 110 },      { "-1", 241, 110 },  { "nan", 725, 330 },   { "100", 1450, 659 },
        { "inf", 1450, 659 },   { "-inf", 241, 110 }, { "garbage", 725, 330 }, { "1", 967, 440 },
        { "0.249", 241, 110 },  { "1.5", 1450, 659 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("sizeRatio ") + c.stored);
        SettingsFileGuard::writeMachineWideSizeRatio (c.stored);
        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        expectLayoutAtWidth (c.width);
        closeEditor();
    }
}
