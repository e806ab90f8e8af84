#include "host/AaxHost.h"
#include "host/SharedLibrary.h"

#include <type_traits>

namespace corvalin::host
{
using namespace corvalin::aax;

HostStemSupport::HostStemSupport (std::set<StemFormat> formats) : supported (std::move (formats)) {}

SupportLevel HostStemSupport::stemFormatSupport (StemFormat format) const
{
    return supported.count (format) > 0 ? SupportLevel::supported : SupportLevel::unsupported;
}

//==============================================================================
Result RecordedComponent::addProperty (Property property, std::int32_t value)
{
    properties.emplace_back (property, value);
    return success;
}

std::int32_t RecordedComponent::valueOf (Property property) const
{
    for (const auto& [key, value] : properties)
        if (key == property)
            return value;

    return -1;
}

//==============================================================================
Result RecordedEffect::addName (const char* name)
{
    names.emplace_back (name);
    return success;
}

Result RecordedEffect::addCategory (std::uint32_t bits)
{
    categories.push_back (bits);
    return success;
}

ComponentDescriptor* RecordedEffect::newComponentDescriptor()
{
    created.push_back (std::make_unique<RecordedComponent>());
    return created.back().get();
}

Result RecordedEffect::addComponent (ComponentDescriptor* component)
{
    components.push_back (static_cast<RecordedComponent*> (component));
    return success;
}

//==============================================================================
RecordedCollection::RecordedCollection (const HostDescription* hostToDescribe) : host (hostToDescribe) {}

const HostDescription* RecordedCollection::hostDescription() const { return host; }

EffectDescriptor* RecordedCollection::newDescriptor()
{
    created.push_back (std::make_unique<RecordedEffect>());
    return created.back().get();
}

Result RecordedCollection::addEffect (const char* identifier, EffectDescriptor* effect)
{
    effects.emplace_back (identifier, static_cast<RecordedEffect*> (effect));
    return success;
}

Result RecordedCollection::setManufacturerName (const char* name)
{
    manufacturer = name;
    return success;
}

Result RecordedCollection::addPackageName (const char* name)
{
    packageNames.emplace_back (name);
    return success;
}

Result RecordedCollection::setPackageVersion (std::uint32_t version)
{
    packageVersion = version;
    return success;
}

//==============================================================================
std::unique_ptr<AaxModuleLibrary> AaxModuleLibrary::load (const std::string& path, std::string& error)
{
    std::unique_ptr<AaxModuleLibrary> library (new AaxModuleLibrary());
    library->handle = openLibrary (path, error);

    if (library->handle == nullptr)
        return nullptr;

    bool complete = true;

    const auto find = [&] (auto& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (findSymbol (library->handle, name));

        if (function == nullptr)
        {
            error += (error.empty() ? "the module lacks " : ", ") + std::string (name);
            complete = false;
        }
    };

    auto& entries = library->entries;
    find (entries.startup, "ACFStartup");
    find (entries.shutdown, "ACFShutdown");
    find (entries.registerPlugin, "ACFRegisterPlugin");
    find (entries.registerComponent, "ACFRegisterComponent");
    find (entries.getClassFactory, "ACFGetClassFactory");
    find (entries.canUnloadNow, "ACFCanUnloadNow");
    find (entries.getSdkVersion, "ACFGetSDKVersion");

    return complete ? std::move (library) : nullptr;
}

AaxModuleLibrary::~AaxModuleLibrary()
{
    if (handle != nullptr)
        closeLibrary (handle);
}
} // namespace corvalin::host
