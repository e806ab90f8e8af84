/*
 * Checks what the plug-in writes as its saved state and what it takes back. A typical test moves
 * parameters, reads the state as a binary blob, and either decodes that blob into a tree to look
 * at its children or feeds it to a second processor and compares values. The restore cases go
 * further: they decode a blob, damage or edit the copy, encode it again and watch which parts of
 * the processor change. Parameter values and the state tree are two separate stores here, so
 * several tests check both.
 */
#include "tests/support/ProcessorHelpers.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvalin::test;

namespace
{
// Decodes a blob into a new tree that shares nothing with the processor, so callers may edit the
// result freely. Unreadable data gives an invalid tree.
juce::ValueTree treeOf (const juce::MemoryBlock& block) { return juce::ValueTree::readFromData (block.getData(), block.getSize()); }

// The counterpart of treeOf: writes a tree in the same binary form.
juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    // The stream lets the block grow in larger steps than it needs; flushing trims it to the bytes
    // written. The truncation case depends on that size, as it cuts the blob at half of it.
    stream.flush();
    return block;
}

// Finds the child by its id property, not by its type, since the parameter children all share one
// type. The result is a handle to the same node, so setting a property on it edits the root's
// tree. An unknown id gives an invalid tree, whose properties read as void and convert to 0.
juce::ValueTree paramChild (const juce::ValueTree& root, const juce::String& id)
{
    for (const auto& child : root)
        if (child.getProperty ("id").toString() == id)
            return child;

    return {};
}
} // namespace

TEST (PluginState, NewInstanceBlobHoldsEveryParameterAtItsDefaultInIdOrder)
{
    GuipluginAudioProcessor processor;
    const auto tree = treeOf (stateOf (processor));

    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "TapeMachine");

    // The rows are in alphabetical order of the id strings, which differs from the host order of
    // the layout: os, for instance, comes before outputGainKnob, because s sorts before u.
    const struct { const char* id; double value; } expected[] = {
        { ParameterIds::biasKnob, 0.0 },        { ParameterIds::compKnob, 0.0 },
        { ParameterIds::crosstalkKnob, 0.0 },   { ParameterIds::gainlockPower, 1.0 },
        { ParameterIds::hpfKnob, 20.0 },        { ParameterIds::inputGainKnob, 0.0 },
        { ParameterIds::lpfKnob, 20000.0 },     { ParameterIds::os, 0.0 },
        { ParameterIds::outputGainKnob, 0.0 },  { ParameterIds::powerPower, 1.0 },
        { ParameterIds::speedPower, 1.0 },      { ParameterIds::typeAbutton, 1.0 },
        { ParameterIds::typeBbutton, 0.0 },     { ParameterIds::typeCbutton, 0.0 },
        { ParameterIds::typeDbutton, 0.0 },     { ParameterIds::typeEbutton, 0.0 },
        { ParameterIds::typeFbutton, 0.0 },
    };

    // Stops before the loop, which uses the child's index to pick the expected row.
    ASSERT_EQ (tree.getNumChildren(), (int) std::size (expected));

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ASSERT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child.getProperty ("id").toString(), expected[i].id);
        // The binary form keeps a value's type, so a number written as text would fail here even
        // though it converts to the same figure.
        EXPECT_TRUE (child.getProperty ("value").isDouble());
        // The framework snaps 0 dB to its 0.001 grid from -24, about 1.9e-6.
        EXPECT_NEAR ((double) child.getProperty ("value"), expected[i].value, 1.0e-5);
    }
}

TEST (PluginState, WritingTwiceGivesIdenticalBytes)
{
    GuipluginAudioProcessor processor;
    EXPECT_EQ (stateOf (processor), stateOf (processor));

    // Repeats the check with a change pending: the first of the two reads may have to bring the
    // tree up to date, and doing so must not alter what the second one writes.
    setPlain (processor, ParameterIds::compKnob, 4.0f);
    EXPECT_EQ (stateOf (processor), stateOf (processor));
}

// No message-loop turn between the move and the read, so the parameter tree's timer cannot have
// copied the value; a host that saves its project right after a knob was moved keeps the move.
TEST (PluginState, StateReadRightAfterAParameterMoveHoldsTheNewValue)
{
    GuipluginAudioProcessor processor;
    // Needed only for its number of children, which shows at the end that the moves updated
    // existing children and added none.
    const auto before = stateOf (processor);

    setPlain (processor, ParameterIds::biasKnob, 0.27f);
    setPlain (processor, ParameterIds::os, 3.0f);
    setPlain (processor, ParameterIds::typeAbutton, 0.0f);
    const auto tree = treeOf (stateOf (processor));

    // Only the bias needs a tolerance, because 0.27 has no exact binary form and is snapped to the
    // knob's interval; the choice index and the toggle are whole numbers and must match exactly.
    EXPECT_NEAR ((double) paramChild (tree, ParameterIds::biasKnob).getProperty ("value"), 0.27, 1.0e-6);
    EXPECT_EQ ((double) paramChild (tree, ParameterIds::os).getProperty ("value"), 3.0);
    EXPECT_EQ ((double) paramChild (tree, ParameterIds::typeAbutton).getProperty ("value"), 0.0);
    EXPECT_EQ (tree.getNumChildren(), treeOf (before).getNumChildren());
}

// Every state the plug-in can write comes back: random parameter values and random preset names
// over the whole range a UTF-8 sequence holds, lone surrogates and code points above U+10FFFF
// included, as a file name can carry them.
TEST (PluginState, EveryStateThePluginWritesRestoresIntoANewInstance)
{
    // A fixed seed repeats the same draws on each run with a given standard library, so the round
    // number in a failure message is enough to find the case again.
    std::mt19937 random (16);
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    // Values on both sides of the points where a UTF-8 sequence gets one byte longer, around the
    // surrogate block, and at the upper ends of Unicode and of a four-byte sequence.
    const juce::juce_wchar edges[] = { 0x7f, 0x80, 0x7ff, 0x800, 0xd7ff, 0xd800, 0xdbff, 0xdc00, 0xdfff,
                                       0xfffd, 0xffff, 0x10000, 0x10ffff, 0x110000, 0x1fffff };
    // A range is picked first and a character within it second, so the small surrogate block turns
    // up far more often than an even draw over all values would allow. Zero is left out because it
    // would end the string.
    const struct { juce::juce_wchar low, high; } ranges[] = {
        { 1, 0x7f }, { 0x80, 0x7ff }, { 0x800, 0xffff },
        { 0xd800, 0xdfff }, { 0x10000, 0x10ffff }, { 0x110000, 0x1fffff },
    };

    for (int round = 0; round < 150; ++round)
    {
        SCOPED_TRACE (testing::Message() << "round " << round);
        GuipluginAudioProcessor source;

        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (normalised (random));

        juce::String name;
        // Each of the first 15 rounds gets one extra character, so there is always a place for its
        // edge value: lengths run from 1 to 12 there and from 0 to 11 later, which brings in empty
        // names too.
        const auto length = (int) (random() % 12) + (round < (int) std::size (edges) ? 1 : 0);

        for (int i = 0; i < length; ++i)
        {
            const auto& r = ranges[random() % std::size (ranges)];
            // The cast to a plain unsigned integer is needed because the standard distribution is
            // not defined for wide character types.
            std::uniform_int_distribution<juce::uint32> inRange ((juce::uint32) r.low, (juce::uint32) r.high);
            // In round 5, for example, the name starts with the sixth edge value, 0xd800, and
            // continues with random characters.
            const auto c = round < (int) std::size (edges) && i == 0 ? edges[round] : (juce::juce_wchar) inRange (random);
            name += juce::String::charToString (c);
        }

        // The preset name and the modified flag are properties of the root, not parameters, so
        // they travel through the tree alone and are compared separately below.
        auto& state = source.getValueTreeState().state;
        state.setProperty ("Current_Selected_Preset", name, nullptr);
        state.setProperty ("Preset_Has_Been_Modified", random() % 2 == 0, nullptr);
        const auto blob = stateOf (source);

        GuipluginAudioProcessor target;
        target.setStateInformation (blob.getData(), (int) blob.getSize());

        // The framework takes a restored value to its normalised form and back in single precision,
        // which may move the last bits of a value on the skewed filter ranges.
        for (auto* parameter : source.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID;
            const auto expected = raw (source, id.toRawUTF8());
            EXPECT_NEAR (raw (target, id.toRawUTF8()), expected, 1.0e-6f * std::max (1.0f, std::abs (expected))) << id;
        }

        // Taken after the restore on purpose: a restore may replace the tree, and this has to be
        // the one in force now.
        const auto& restored = target.getValueTreeState().state;
        EXPECT_EQ (restored.getProperty ("Current_Selected_Preset").toString(), name);
        EXPECT_EQ (restored.getProperty ("Preset_Has_Been_Modified"), state.getProperty ("Preset_Has_Been_Modified"));
        EXPECT_EQ (treeOf (stateOf (target)).getNumChildren(), treeOf (blob).getNumChildren());
    }
}

TEST (PluginState, RestoreIntoAnotherInstanceGivesTheSameValuesAndBlob)
{
    GuipluginAudioProcessor source;
    setPlain (source, ParameterIds::biasKnob, 0.3f);
    setPlain (source, ParameterIds::os, 2.0f);
    flushParametersToState (source);
    const auto blob = stateOf (source);

    GuipluginAudioProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_NEAR (raw (target, ParameterIds::biasKnob), 0.3f, 1.0e-6f);
    EXPECT_EQ (raw (target, ParameterIds::os), 2.0f);
    // Beyond equal values, the restored instance must write the very same bytes, so saving and
    // loading repeatedly does not change a project.
    EXPECT_EQ (stateOf (target), blob);
}

// Each case starts from a processor with known values that differ from the defaults, so a
// parameter that was kept, restored or reset can be told apart by its value alone.
TEST (PluginState, RestoreReplacesTheTreeOnlyWhenTheBlobHoldsOne)
{
    struct Case
    {
        const char* name;
        // Receives a decoded copy of the state before the restore, so its edits cannot reach the
        // processor under test.
        std::function<juce::MemoryBlock (const juce::ValueTree&)> makeBlob;
        // Runs after the restore. The second argument holds the bytes from before it, for the
        // cases in which nothing may change.
        std::function<void (GuipluginAudioProcessor&, const juce::MemoryBlock& before)> check;
    };

    const Case cases[] = {
        { "another root type still replaces the state",
          [] (const juce::ValueTree& tree)
          {
              auto other = tree.createCopy();
              // A tree's type is fixed when it is made, so renaming the root takes a new tree that
              // receives the properties and children of the old one.
              juce::ValueTree renamed ("SomethingElse");
              renamed.copyPropertiesAndChildrenFrom (other, nullptr);
              return blobOf (renamed);
          },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock&)
          { EXPECT_EQ (treeOf (stateOf (p)).getType().toString(), "SomethingElse"); } },

        { "a missing os child keeps the choice and appends a new child",
          [] (const juce::ValueTree& tree)
          {
              auto copy = tree.createCopy();
              copy.removeChild (paramChild (copy, ParameterIds::os), nullptr);
              return blobOf (copy);
          },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock&)
          {
              // The value 2 was set before the restore and the default is 0, so this tells keeping
              // apart from resetting.
              EXPECT_EQ (raw (p, ParameterIds::os), 2.0f);
              const auto tree = treeOf (stateOf (p));
              EXPECT_EQ (tree.getChild (tree.getNumChildren() - 1).getProperty ("id").toString(), ParameterIds::os);
          } },

        { "the children added after a restore follow the ids, as the framework appends them",
          [] (const juce::ValueTree& tree)
          {
              auto copy = tree.createCopy();
              // Removed in a mixed order on purpose; the check expects them back sorted by id,
              // which shows that the order of removal plays no part.
              for (const char* id : { ParameterIds::typeAbutton, ParameterIds::os, ParameterIds::biasKnob,
                                      ParameterIds::hpfKnob })
                  copy.removeChild (paramChild (copy, id), nullptr);
              return blobOf (copy);
          },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock&)
          {
              const auto tree = treeOf (stateOf (p));
              ASSERT_EQ (tree.getNumChildren(), 17);
              const char* expected[] = { ParameterIds::biasKnob, ParameterIds::hpfKnob, ParameterIds::os,
                                         ParameterIds::typeAbutton };

              // Of 17 children 13 survive at positions 0 to 12, so the four new ones stand at 13
              // to 16.
              for (int i = 0; i < 4; ++i)
                  EXPECT_EQ (tree.getChild (13 + i).getProperty ("id").toString(), expected[i]);

              EXPECT_EQ (raw (p, ParameterIds::os), 2.0f);
          } },

        { "a compKnob child without value takes the default",
          [] (const juce::ValueTree& tree)
          {
              auto copy = tree.createCopy();
              // The child itself stays, which makes the difference: a parameter whose child is
              // missing keeps its value, while one whose child has lost its value falls from 5
              // back to 0.
              paramChild (copy, ParameterIds::compKnob).removeProperty ("value", nullptr);
              return blobOf (copy);
          },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock&) { EXPECT_EQ (raw (p, ParameterIds::compKnob),
                                                                                 0.0f); } },

        { "an empty blob changes nothing", [] (const juce::ValueTree&) { return juce::MemoryBlock(); },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock& before)
          {
              EXPECT_EQ (stateOf (p), before);
              EXPECT_EQ (raw (p, ParameterIds::compKnob), 5.0f);
          } },

        { "a blob whose first byte is zero changes nothing",
          [] (const juce::ValueTree& tree)
          {
              auto blob = blobOf (tree);
              // The binary form begins with the root's type name as a zero-terminated string. A
              // zero in front makes that name empty, and the data then reads as an invalid tree.
              static_cast<char*> (blob.getData())[0] = 0;
              return blob;
          },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock& before)
          {
              EXPECT_EQ (stateOf (p), before);
              EXPECT_EQ (raw (p, ParameterIds::os), 2.0f);
          } },

        { "a truncated blob replaces what it holds and keeps the rest",
          [] (const juce::ValueTree& tree)
          {
              auto copy = tree.createCopy();
              // Both edits differ from what the processor holds, 0 for the bias and 1 for type F.
              // The bias child stands first and the type F child last, so after halving only the
              // first edit can arrive.
              paramChild (copy, ParameterIds::biasKnob).setProperty ("value", 0.25, nullptr);
              paramChild (copy, ParameterIds::typeFbutton).setProperty ("value", 0.0, nullptr);
              auto blob = blobOf (copy);
              blob.setSize (blob.getSize() / 2);
              return blob;
          },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock&)
          {
              EXPECT_NEAR (raw (p, ParameterIds::biasKnob), 0.25f, 1.0e-6f);
              EXPECT_EQ (raw (p, ParameterIds::typeFbutton), 1.0f) << "typeFbutton stands in the lost half";
          } },

        { "a blob without root properties leaves the tree without them",
          [] (const juce::ValueTree& tree)
          {
              // Clears the properties of the root only; the children keep theirs. The marker set
              // before the restore must therefore be gone afterwards.
              auto copy = tree.createCopy();
              copy.removeAllProperties (nullptr);
              return blobOf (copy);
          },
          [] (GuipluginAudioProcessor& p, const juce::MemoryBlock&)
          { EXPECT_EQ (treeOf (stateOf (p)).getNumProperties(), 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GuipluginAudioProcessor processor;
        // A root property no parameter owns: it lasts only as long as the tree does, so it shows
        // whether the tree was replaced.
        processor.getValueTreeState().state.setProperty ("marker", "kept unless replaced", nullptr);
        setPlain (processor, ParameterIds::compKnob, 5.0f);
        setPlain (processor, ParameterIds::os, 2.0f);
        setPlain (processor, ParameterIds::typeFbutton, 1.0f);
        // Writes the same three values into the tree's children, so that parameters and tree
        // already agree when the starting state is recorded.
        auto& state = processor.getValueTreeState().state;
        state.getChildWithProperty ("id", ParameterIds::typeFbutton).setProperty ("value", 1.0, nullptr);
        state.getChildWithProperty ("id", ParameterIds::compKnob).setProperty ("value", 5.0, nullptr);
        state.getChildWithProperty ("id", ParameterIds::os).setProperty ("value", 2.0, nullptr);

        // Has to come before the restore, as it is both the raw material for the blob and the
        // yardstick for the unchanged cases.
        const auto before = stateOf (processor);
        const auto blob = c.makeBlob (treeOf (before));
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        c.check (processor, before);
    }
}
