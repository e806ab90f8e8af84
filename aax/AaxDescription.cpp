/*
 * Answers the host's request for a description: a throwaway processor is built, and the effect's
 * names, category and components are drawn from it and from the project's macros. describePlugIn
 * holds the message manager lock around describeEffect, which tries pairs of input and output
 * formats and passes each accepted pair to describeComponent. The effect joins the collection only
 * once describeEffect has succeeded, so an early error leaves it out.
 */
#include "aax/AaxDescription.h"

#include "aax/AaxLayouts.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

// The framework's build sets no AudioSuite switch: AudioSuite is offered unless a project turns it off.
#ifndef JucePlugin_AAXDisableAudioSuite
    #define JucePlugin_AAXDisableAudioSuite 0
#endif

namespace corvalin::aax
{
namespace
{
// Stops at the first property the host refuses. Both plug-in ids come from plugInIdFor, the
// formula that AaxInstance::create compares against, so the two places must keep using the same
// one.
Result describeComponent (ComponentDescriptor& component, StemFormat input, StemFormat output)
{
    const std::pair<Property, std::int32_t> properties[] = {
        { Property::manufacturerId, (std::int32_t) JucePlugin_AAXManufacturerCode },
        { Property::productId, (std::int32_t) JucePlugin_AAXProductId },
        { Property::canBypass, JucePlugin_AAXDisableBypass ? 0 : 1 },
        { Property::inputStemFormat, (std::int32_t) input },
        { Property::outputStemFormat, (std::int32_t) output },
        { Property::nativePlugInId, (std::int32_t) plugInIdFor (input, output, false) },
        { Property::audioSuitePlugInId, (std::int32_t) plugInIdFor (input, output, true) },
        { Property::multiMonoSupport, JucePlugin_AAXDisableMultiMono ? 0 : 1 },
        // The framework's client asks for the transport whenever its kit can tell it.
        { Property::observesTransportState, 1 },
    };

    for (const auto& [property, value] : properties)
    {
        if (property == Property::audioSuitePlugInId && JucePlugin_AAXDisableAudioSuite)
            continue;

        if (const auto result = component.addProperty (property, value); result != success)
            return result;
    }

    return success;
}

Result describeEffect (EffectDescriptor& effect, const HostDescription* host)
{
    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

    auto names = processor->getAlternateDisplayNames();
    // The product name goes first, and removeDuplicates keeps the first of equal strings, so an
    // alternate name that repeats it drops out. The comparison is case sensitive.
    names.insert (0, JucePlugin_Name);
    names.removeDuplicates (false);

    for (const auto& name : names)
        effect.addName (name.toRawUTF8());

    effect.addCategory (JucePlugin_AAXCategory);

    const auto formatsFor = [&] (bool isInput)
    {
        std::vector<StemFormat> formats;

        // A side without buses offers only the none format. With buses on both sides the loops
        // below try 18 x 18 = 324 pairs.
        if (processor->getBusCount (isInput) == 0)
            formats.push_back (StemFormat::none);
        else
            for (int i = 1; i <= numStemFormats; ++i)
                formats.push_back ((StemFormat) i);

        return formats;
    };

    for (const auto input : formatsFor (true))
    {
        for (const auto output : formatsFor (false))
        {
            // A refused pair is skipped and does not end the description.
            if (! hostSupports (host, input) || ! hostSupports (host, output)
                || ! layoutForMainBuses (*processor, input, output).has_value())
                continue;

            auto* component = effect.newComponentDescriptor();

            if (component == nullptr)
                return errorNullObject;

            if (const auto result = describeComponent (*component, input, output); result != success)
                return result;

            if (const auto result = effect.addComponent (component); result != success)
                return result;
        }
    }

    return success;
}
} // namespace

// JUCE_STRINGIFY expands the macro before quoting it. The result is a string literal, so the
// pointer stays valid while the module is loaded.
const char* effectIdentifier() { return JUCE_STRINGIFY (JucePlugin_AAXIdentifier); }

Result describePlugIn (Collection& collection)
{
    auto* effect = collection.newDescriptor();

    if (effect == nullptr)
        return errorNullObject;

    {
        // The processor's constructor and destructor touch what the message thread's timers use.
        const juce::MessageManagerLock lock;

        // The processor is created and destroyed inside describeEffect, so this scope's lock
        // covers both ends of its life.
        if (const auto result = describeEffect (*effect, collection.hostDescription()); result != success)
            return result;
    }

    collection.addEffect (effectIdentifier(), effect);
    collection.setManufacturerName (JucePlugin_Manufacturer);
    collection.addPackageName (JucePlugin_Desc);
    collection.addPackageName (JucePlugin_Name);
    collection.setPackageVersion (JucePlugin_VersionCode);
    return success;
}
} // namespace corvalin::aax
