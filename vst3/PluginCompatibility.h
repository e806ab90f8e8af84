#pragma once

// The bundled VST3 headers predate the plug-in compatibility class, so its interface is
// declared here with the identifier that hosts query for it.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

namespace CorvalinVst3
{
inline constexpr const char* pluginCompatibilityClass = "Plugin Compatibility Class";

class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    /** Writes a JSON array that maps this plug-in's audio module class to the classes it replaces. */
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;

    static const Steinberg::FUID iid;
};

#ifdef CORVALIN_DEFINE_COMPATIBILITY_IID
const Steinberg::FUID IPluginCompatibility::iid (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
#endif
} // namespace CorvalinVst3
