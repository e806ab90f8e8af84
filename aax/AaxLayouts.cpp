/*
 * Translates between three views of a channel layout: the host's stem formats, the framework's
 * channel sets and the letters in the plug-in ids. channelSetOf is the base: layoutForMainBuses
 * uses it to ask a processor about a pair of formats, and plugInIdFor uses it to name the pair.
 * Nothing is kept between calls but a constant table, so registration and instance creation
 * compute the same id for the same pair.
 */
#include "aax/AaxLayouts.h"

#include <algorithm>
#include <array>

namespace corvalin::aax
{
juce::AudioChannelSet channelSetOf (StemFormat format)
{
    using Set = juce::AudioChannelSet;

    switch (format)
    {
        case StemFormat::mono:            return Set::mono();
        case StemFormat::stereo:          return Set::stereo();
        case StemFormat::lcr:             return Set::createLCR();
        case StemFormat::lcrs:            return Set::createLCRS();
        case StemFormat::quad:            return Set::quadraphonic();
        case StemFormat::surround5_0:     return Set::create5point0();
        case StemFormat::surround5_1:     return Set::create5point1();
        case StemFormat::surround6_0:     return Set::create6point0();
        case StemFormat::surround6_1:     return Set::create6point1();
        case StemFormat::surround7_0Sdds: return Set::create7point0SDDS();
        case StemFormat::surround7_1Sdds: return Set::create7point1SDDS();
        case StemFormat::surround7_0Dts:  return Set::create7point0();
        case StemFormat::surround7_1Dts:  return Set::create7point1();
        case StemFormat::surround7_0_2:   return Set::create7point0point2();
        case StemFormat::surround7_1_2:   return Set::create7point1point2();
        case StemFormat::ambisonics1:     return Set::ambisonic (1);
        case StemFormat::ambisonics2:     return Set::ambisonic (2);
        case StemFormat::ambisonics3:     return Set::ambisonic (3);
        case StemFormat::none:            break;
    }

    // The none format ends here, and so does a number outside the enum.
    return Set::disabled();
}

bool hostSupports (const HostDescription* host, StemFormat format)
{
    if (format == StemFormat::none)
        return true;

    if (host != nullptr)
    {
        // Some hosts deny first-order ambisonics while running it; their answer for second order
        // stands for both, as in the framework's client.
        const auto asked = format == StemFormat::ambisonics1 ? StemFormat::ambisonics2 : format;

        switch (host->stemFormatSupport (asked))
        {
            case SupportLevel::supported:   return true;
            case SupportLevel::unsupported: return false;
            case SupportLevel::unknown:     break;
        }
    }

    // Without a clear answer the order of the enum decides: surround7_1Dts is 13, so surround7_0_2
    // (14) and everything after it, ambisonics included, need the host's explicit support.
    return (int) format <= (int) StemFormat::surround7_1Dts;
}

std::optional<juce::AudioProcessor::BusesLayout> layoutForMainBuses (const juce::AudioProcessor& processor,
                                                                     StemFormat input, StemFormat output)
{
    juce::AudioProcessor::BusesLayout layout;

    for (const auto isInput : { true, false })
    {
        auto& buses = isInput ? layout.inputBuses : layout.outputBuses;
        const auto main = channelSetOf (isInput ? input : output);

        // With a main input and a side-chain, a stereo input gives the input buses { stereo,
        // disabled }.
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
            buses.add (i == 0 ? main : juce::AudioChannelSet::disabled());

        // A processor without an input bus cannot take a mono input. An empty list carries no
        // trace of the requested format, so checkBusesLayoutSupported could not notice the
        // mismatch.
        if (buses.isEmpty() && ! main.isDisabled())
            return std::nullopt;
    }

    if (! processor.checkBusesLayoutSupported (layout))
        return std::nullopt;

    return layout;
}

TypeId plugInIdFor (StemFormat input, StemFormat output, bool audioSuite)
{
    using Set = juce::AudioChannelSet;

    // The framework's list of channel sets, in its order; a disabled bus comes before mono.
    static const std::array<Set, 19> sets {
        Set::disabled(),         Set::mono(),           Set::stereo(),
        Set::createLCR(),        Set::createLCRS(),     Set::quadraphonic(),
        Set::create5point0(),    Set::create5point1(),  Set::create6point0(),
        Set::create6point1(),    Set::create7point0(),  Set::create7point1(),
        Set::create7point0SDDS(), Set::create7point1SDDS(), Set::create7point0point2(),
        Set::create7point1point2(), Set::ambisonic (1), Set::ambisonic (2),
        Set::ambisonic (3)
    };

    // The letter follows the place in the list, not the enum value: surround7_0Dts is 12 in the
    // enum but its set stands at 10, which gives 'j'. The list must hold every set that
    // channelSetOf returns, since missing ones would all get position 19 and share the letter 's'.
    const auto letterOf = [] (StemFormat format)
    {
        const auto set = channelSetOf (format);
        const auto position = (int) std::distance (sets.begin(), std::find (sets.begin(), sets.end(), set));
        return (TypeId) ('a' - 1 + position);
    };

    const TypeId kind = audioSuite ? 'y' : 'c';
    // Mono in and stereo out give 'jcab' (0x6A636162), or 'jyab' for AudioSuite.
    return ((TypeId) 'j' << 24) | (kind << 16) | (letterOf (input) << 8) | letterOf (output);
}
} // namespace corvalin::aax
