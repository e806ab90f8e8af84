#pragma once

// A small AAX host on our stand-in host interface: it loads the module with the platform's loader,
// reaches it only through its seven entry points, and records everything the module registers.

#include "aax/AaxHostInterface.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvalin::host
{
/** What the host says it can run: the stem formats it names, nothing else. */
class HostStemSupport final : public aax::HostDescription
{
public:
    explicit HostStemSupport (std::set<aax::StemFormat> formats);

    aax::SupportLevel stemFormatSupport (aax::StemFormat format) const override;

private:
    std::set<aax::StemFormat> supported;
};

using PropertyList = std::vector<std::pair<aax::Property, std::int32_t>>;

class RecordedComponent final : public aax::ComponentDescriptor
{
public:
    aax::Result addProperty (aax::Property property, std::int32_t value) override;

    /** The first value given for the property, or -1. */
    std::int32_t valueOf (aax::Property property) const;

    PropertyList properties;
};

class RecordedEffect final : public aax::EffectDescriptor
{
public:
    aax::Result addName (const char* name) override;
    aax::Result addCategory (std::uint32_t bits) override;
    aax::ComponentDescriptor* newComponentDescriptor() override;
    aax::Result addComponent (aax::ComponentDescriptor* component) override;

    std::vector<std::string> names;
    std::vector<std::uint32_t> categories;
    std::vector<std::unique_ptr<RecordedComponent>> created;
    std::vector<RecordedComponent*> components;
};

/** The collection the host hands to ACFRegisterPlugin; it keeps what the module adds, in order. */
class RecordedCollection final : public aax::Collection
{
public:
    explicit RecordedCollection (const aax::HostDescription* hostToDescribe);

    const aax::HostDescription* hostDescription() const override;
    aax::EffectDescriptor* newDescriptor() override;
    aax::Result addEffect (const char* identifier, aax::EffectDescriptor* effect) override;
    aax::Result setManufacturerName (const char* name) override;
    aax::Result addPackageName (const char* name) override;
    aax::Result setPackageVersion (std::uint32_t version) override;

    const aax::HostDescription* host;
    std::vector<std::unique_ptr<RecordedEffect>> created;
    std::vector<std::pair<std::string, RecordedEffect*>> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    std::uint32_t packageVersion = 0;
};

/** The module's seven entry points. */
struct EntryPoints
{
    aax::StartupFunction startup = nullptr;
    aax::ShutdownFunction shutdown = nullptr;
    aax::RegisterPluginFunction registerPlugin = nullptr;
    aax::RegisterComponentFunction registerComponent = nullptr;
    aax::GetClassFactoryFunction getClassFactory = nullptr;
    aax::CanUnloadNowFunction canUnloadNow = nullptr;
    aax::GetSDKVersionFunction getSdkVersion = nullptr;
};

/** The module library as the host holds it: loaded, and its entry points found by name. */
class AaxModuleLibrary
{
public:
    /** Loads the library; returns null and sets error when it does not load or lacks an entry point. */
    static std::unique_ptr<AaxModuleLibrary> load (const std::string& path, std::string& error);
    ~AaxModuleLibrary();

    const EntryPoints& entryPoints() const { return entries; }

private:
    AaxModuleLibrary() = default;

    void* handle = nullptr;
    EntryPoints entries;

    AaxModuleLibrary (const AaxModuleLibrary&) = delete;
    AaxModuleLibrary& operator= (const AaxModuleLibrary&) = delete;
};

struct InstanceDeleter
{
    void operator() (aax::Instance* instance) const { instance->release(); }
};

using InstancePtr = std::unique_ptr<aax::Instance, InstanceDeleter>;
} // namespace corvalin::host
