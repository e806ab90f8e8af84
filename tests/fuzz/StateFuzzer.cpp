// Feeds setStateInformation with arbitrary bytes, as a damaged host project would. A blob that
// yields no tree changes no parameter; one that does restores and then saves back unchanged.
//
// CORVALIN_FUZZ_WRITE_SEEDS=dir writes the seed corpus from the real processor and exits.

#include "tests/fuzz/FuzzSupport.h"
#include "processor/ParameterIds.h"

namespace
{
corvalin::fuzz::Session* session = nullptr;

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    auto& processor = *session->processor;
    auto write = [&] (const char* name, const juce::MemoryBlock& block) { folder.getChildFile (name).replaceWithData (block.getData(), block.getSize()); };

    write ("default", session->initialState);

    corvalin::test::setPlain (processor, ParameterIds::biasKnob, 0.3f);
    corvalin::test::setPlain (processor, ParameterIds::os, 3.0f);
    corvalin::test::setPlain (processor, ParameterIds::typeDbutton, 1.0f);
    corvalin::test::flushParametersToState (processor);
    write ("moved", session->stateOf());

    auto shortened = session->initialState;
    shortened.setSize (shortened.getSize() / 3);
    write ("truncated", shortened);

    // A tree of another type with a child that is not a parameter.
    juce::ValueTree other ("Other");
    other.setProperty ("Current_Selected_Preset", "x", nullptr);
    other.appendChild (juce::ValueTree ("PARAM").setProperty ("id", ParameterIds::compKnob, nullptr), nullptr);
    juce::MemoryOutputStream stream;
    other.writeToStream (stream);
    write ("other-type", stream.getMemoryBlock());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session = new corvalin::fuzz::Session();

    if (const char* folder = std::getenv ("CORVALIN_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds (juce::File (folder));
        std::exit (0);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = *session->processor;
    session->reset();
    const auto before = corvalin::fuzz::parameterValues (processor);

    processor.setStateInformation (data, (int) size);

    // Only a blob that holds a tree may change a parameter. The processor refused it before the
    // framework's reader saw it if it was unsafe to read, so it is read again only then.
    if (corvalin::fuzz::parameterValues (processor) != before
        && ! (size > 0 && juce::ValueTree::readFromData (data, size).isValid()))
        corvalin::fuzz::fail();

    // Whatever was restored saves and restores again to the same bytes, once the framework has
    // read it back a first time (it rewrites a type name that is not valid UTF-8 on reading).
    auto saved = session->stateOf();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    saved = session->stateOf();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    if (session->stateOf() != saved)
        corvalin::fuzz::fail();

    return 0;
}
