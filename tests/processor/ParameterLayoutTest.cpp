/*
 * Pins down the parameters that the processor publishes: their order, identifiers, ranges,
 * defaults and labels. One table of expected rows drives the main test, which walks the
 * processor's own parameter list and the table by the same index, so the order of the rows is
 * itself under test. The other tests compare the id constants with that layout, check the skewed
 * mapping of the filter knobs and read the defaults in normalised form. Each test builds its own
 * processor and never prepares it, as parameters exist from construction on.
 */
#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Selects the concrete JUCE parameter class a row must have, and with it the extra checks made in
// the switch of the first test.
enum class Kind
{
    floating,
    toggle,
    choice
};

struct ExpectedParameter
{
    // The id is also the key under which a value is looked up in the state tree, so a changed
    // spelling would no longer match states saved earlier.
    const char* id;
    const char* name;
    Kind kind;
    // Toggle and choice rows fill in all five numbers, but only defaultValue is read for them; the
    // four range figures are compared for floating rows alone. For a choice the default is an
    // index.
    float start, end, interval, skew, defaultValue;
    const char* label;
};

// Every parameter in the order the host sees them.
const ExpectedParameter expectedParameters[] = {
    { "biasKnob", "Bias Knob", Kind::floating, 0.0f, 0.5f, 0.00001f, 1.0f, 0.0f, "biasKnob" },
    { "compKnob", "Comp Knob", Kind::floating, 0.0f, 10.0f, 0.001f, 1.0f, 0.0f, "compKnob" },
    { "crosstalkKnob", "Crosstalk Knob", Kind::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "crosstalkKnob" },
    { "lpfKnob", "Low Pass Knob", Kind::floating, 20.0f, 20000.0f, 0.001f, 0.22f, 20000.0f, "lpfKnob" },
    { "hpfKnob", "High Pass Knob", Kind::floating, 20.0f, 20000.0f, 0.001f, 0.22f, 20.0f, "hpfKnob" },
    { "inputGainKnob", "Input Gain Knob", Kind::floating, -24.0f, 24.0f, 0.001f, 1.0f, 0.0f, "inputGainKnob" },
    { "outputGainKnob", "Output Gain Knob", Kind::floating, -24.0f, 24.0f, 0.001f, 1.0f, 0.0f, "outputGainKnob" },
    { "speedPower", "Speed", Kind::toggle, 0, 1, 1, 1, 1.0f, "speedPower" },
    { "gainlockPower", "GainLock", Kind::toggle, 0, 1, 1, 1, 1.0f, "gainlockPower" },
    { "powerPower", "Main Power", Kind::toggle, 0, 1, 1, 1, 1.0f, "powerPower" },
    { "typeAbutton", "Type A", Kind::toggle, 0, 1, 1, 1, 1.0f, "typeAbutton" },
    { "typeBbutton", "Type B", Kind::toggle, 0, 1, 1, 1, 0.0f, "typeBbutton" },
    { "typeCbutton", "Type C", Kind::toggle, 0, 1, 1, 1, 0.0f, "typeCbutton" },
    { "typeDbutton", "Type D", Kind::toggle, 0, 1, 1, 1, 0.0f, "typeDbutton" },
    { "typeEbutton", "Type E", Kind::toggle, 0, 1, 1, 1, 0.0f, "typeEbutton" },
    { "typeFbutton", "Type F", Kind::toggle, 0, 1, 1, 1, 0.0f, "typeFbutton" },
    { "os", "OverSampling", Kind::choice, 0, 3, 1, 1, 0.0f, "Oversampling Factor" },
};
} // namespace

TEST (ParameterLayout, SeventeenParametersInHostOrderWithTheirRangesDefaultsAndLabels)
{
    GuipluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The loop indexes both lists with one counter, so a size mismatch has to stop the test here,
    // before a longer layout reads past the end of the table.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);

        // The processor hands out base class pointers, which carry no id or range; the cast
        // reaches the class that does, and null would mean a parameter of another family.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        // The argument is a maximum length. The longest name in the table has 16 characters, so
        // 100 never cuts one short.
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        // Compares pointers, not values: the tree must refer to the very object the host sees, or
        // the two would drift apart.
        EXPECT_EQ (processor.getValueTreeState().getParameter (expected.id), parameter);

        // The framework snaps a default to the interval counted from the start, so 0 dB on the
        // gain knobs reads back as -24 + 24000 * 0.001f, about 1.9e-6.
        const auto plainDefault = parameter->convertFrom0to1 (parameter->getDefaultValue());
        // Reads the default twice, through the normalised value a host sees and through the tree's
        // raw plain value. The tolerance only matters near zero: around 20000 neighbouring floats
        // lie about 0.002 apart, so the low pass default has to match exactly.
        EXPECT_NEAR (plainDefault, expected.defaultValue, 1.0e-5f);
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue (expected.id)->load(), expected.defaultValue,
                     1.0e-5f);

        switch (expected.kind)
        {
            case Kind::floating:
            {
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
                const auto& range = parameter->getNormalisableRange();
                // Exact comparison is right here, because the range stores the limits as given and
                // nothing is calculated from them.
                EXPECT_EQ (range.start, expected.start);
                EXPECT_EQ (range.end, expected.end);
                EXPECT_EQ (range.interval, expected.interval);
                EXPECT_EQ (range.skew, expected.skew);
                EXPECT_FALSE (range.symmetricSkew);
                break;
            }
            case Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
                break;
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                // The parameter's value is an index into this list, so the order matters as much
                // as the texts: inserting an entry in the middle would give saved indices another
                // meaning.
                EXPECT_EQ (choice->choices, juce::StringArray ({ "off", "2x", "4x", "8x" }));
                EXPECT_EQ (choice->getIndex(), 0);
                break;
            }
        }
    }
}

// The code names parameters only through these constants, so each must be a parameter of the
// layout; the table above pins down their spelling.
TEST (ParameterLayout, EveryNamedIdIsALayoutParameterInLayoutOrder)
{
    GuipluginAudioProcessor processor;
    std::vector<juce::String> layoutIds;

    // A parameter that is not ranged is left out of the list and then shows up as a size mismatch
    // below.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            layoutIds.push_back (ranged->paramID);

    ASSERT_EQ (layoutIds.size(), ParameterIds::all.size());

    // Position by position, so a constant that exists but stands in the wrong place fails as well.
    // The loop after this one relies on the same order: ten entries, 0 to 9, come before the first
    // type button.
    for (size_t i = 0; i < layoutIds.size(); ++i)
    {
        EXPECT_EQ (layoutIds[i], juce::String (ParameterIds::all[i]));
        EXPECT_NE (processor.getValueTreeState().getRawParameterValue (ParameterIds::all[i]), nullptr);
    }

    // The type buttons follow the power switch in the layout, A to F.
    for (size_t t = 0; t < ParameterIds::typeButtons.size(); ++t)
        EXPECT_STREQ (ParameterIds::typeButtons[t], ParameterIds::all[10 + t]);
}

TEST (ParameterLayout, FilterKnobsPutTheLowFrequenciesOnMostOfTheTravel)
{
    GuipluginAudioProcessor processor;

    for (const auto* id : { "lpfKnob", "hpfKnob" })
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.getValueTreeState().getParameter (id);

        // Worked through for a skew of 0.22: 0.5 to the power 1 / 0.22 is about 0.0428, and 20 +
        // 19980 * 0.0428 gives about 875.6 Hz at mid travel.
        EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), 875.6f, 0.1f);
        // The inverse direction: (1000 - 20) / 19980 is about 0.049, and raised to 0.22 that gives
        // 0.515, so everything below 1 kHz takes up half the knob.
        EXPECT_NEAR (parameter->convertTo0to1 (1000.0f), 0.515f, 0.0005f);
        EXPECT_NEAR (parameter->convertTo0to1 (5000.0f), 0.737f, 0.0005f);
    }
}

TEST (ParameterLayout, DefaultsAsNormalisedValues)
{
    GuipluginAudioProcessor processor;
    // The gain knobs sit at (0 + 24) / 48 = 0.5. The snapping error of about 1.9e-6 dB shrinks to
    // 4e-8 on this scale, which stays within the four float steps that EXPECT_FLOAT_EQ allows.
    const struct { const char* id; float normalised; } cases[] = {
        { "lpfKnob", 1.0f },       { "hpfKnob", 0.0f },  { "inputGainKnob", 0.5f }, { "outputGainKnob", 0.5f },
        { "biasKnob", 0.0f },      { "compKnob", 0.0f }, { "crosstalkKnob", 0.0f }, { "os", 0.0f },
        { "speedPower", 1.0f },    { "gainlockPower", 1.0f }, { "powerPower", 1.0f }, { "typeAbutton", 1.0f },
        { "typeBbutton", 0.0f },   { "typeFbutton", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getParameter (c.id)->getValue(), c.normalised) << c.id;
}
