#pragma once

// How the stand-in's stem formats meet the framework's channel sets and the processor's layouts.

#include "aax/AaxHostInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace corvalin::aax
{
juce::AudioChannelSet channelSetOf (StemFormat format);

/** Whether the host runs this format; hosts that do not say are assumed to run the formats up
    to 7.1, as the framework's client assumes. */
bool hostSupports (const HostDescription* host, StemFormat format);

/** The processor's full layout for these main buses, every other bus disabled; nothing when
    the processor refuses it. */
std::optional<juce::AudioProcessor::BusesLayout> layoutForMainBuses (const juce::AudioProcessor& processor,
                                                                     StemFormat input, StemFormat output);

/** 'jc' (native) or 'jy' (AudioSuite), then one letter for the main input and one for the main
    output: the set's position in the framework's list of channel sets, mono being 'a'. Formed
    here, not asked of the processor: the framework's default counts the disabled set first and
    would give 'jcbb' and 'jccc', while hosts know this plug-in as 'jcaa' and 'jcbb'. */
TypeId plugInIdFor (StemFormat input, StemFormat output, bool audioSuite);
} // namespace corvalin::aax
