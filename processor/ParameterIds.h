#pragma once

#include <array>

/** The host parameters' ids, written once: a mistyped id does not compile. They are also the ids
    in saved states and preset files, so they never change. */
namespace ParameterIds
{
inline constexpr const char* biasKnob = "biasKnob";
inline constexpr const char* compKnob = "compKnob";
inline constexpr const char* crosstalkKnob = "crosstalkKnob";
inline constexpr const char* lpfKnob = "lpfKnob";
inline constexpr const char* hpfKnob = "hpfKnob";
inline constexpr const char* inputGainKnob = "inputGainKnob";
inline constexpr const char* outputGainKnob = "outputGainKnob";
inline constexpr const char* speedPower = "speedPower";
inline constexpr const char* gainlockPower = "gainlockPower";
inline constexpr const char* powerPower = "powerPower";
inline constexpr const char* typeAbutton = "typeAbutton";
inline constexpr const char* typeBbutton = "typeBbutton";
inline constexpr const char* typeCbutton = "typeCbutton";
inline constexpr const char* typeDbutton = "typeDbutton";
inline constexpr const char* typeEbutton = "typeEbutton";
inline constexpr const char* typeFbutton = "typeFbutton";
inline constexpr const char* os = "os";

/** Every id, in the order the layout adds the parameters. */
inline constexpr std::array<const char*, 17> all {
    biasKnob,   compKnob,    crosstalkKnob, lpfKnob,     hpfKnob,     inputGainKnob,
    outputGainKnob, speedPower, gainlockPower, powerPower, typeAbutton, typeBbutton,
    typeCbutton, typeDbutton, typeEbutton, typeFbutton, os
};

/** The six machine-type buttons, A to F. */
inline constexpr std::array<const char*, 6> typeButtons { typeAbutton, typeBbutton, typeCbutton,
                                                          typeDbutton, typeEbutton, typeFbutton };
} // namespace ParameterIds
