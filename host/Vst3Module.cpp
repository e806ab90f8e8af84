// The bundle as a host loads it: the shared library, its module entry and its factory.

#include "host/Vst3Host.h"
#include "host/Vst3HostObjects.h"
#include "vst3/PluginCompatibility.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>

namespace corvalin::host
{
using namespace Steinberg;

namespace
{
ClassId toClassId (const TUID cid)
{
    ClassId result {};
    std::memcpy (result.data(), cid, 16);
    return result;
}
} // namespace

std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;

    for (; text != nullptr && *text != 0; ++text)
    {
        const auto c = (std::uint32_t) *text;

        if (c < 0x80)
            result += (char) c;
        else if (c < 0x800)
        {
            result += (char) (0xC0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            result += (char) (0xE0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3F));
            result += (char) (0x80 | (c & 0x3F));
        }
    }

    return result;
}

std::string hexOf (const ClassId& cid)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;

    for (size_t i = 0; i < cid.size(); ++i)
    {
        if (i > 0)
            text += ' ';

        text += digits[cid[i] >> 4];
        text += digits[cid[i] & 15];
    }

    return text;
}

std::unique_ptr<Module> Module::load (const std::string& bundlePath, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path bundle (bundlePath);
    const auto library = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");

    std::unique_ptr<Module> module (new Module());
    module->handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module->handle == nullptr)
    {
        error = dlerror();
        return nullptr;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (PLUGIN_API*) ();

    auto entry = reinterpret_cast<EntryFunction> (dlsym (module->handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (module->handle, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr)
    {
        error = "the module lacks ModuleEntry or GetPluginFactory";
        return nullptr;
    }

    if (! entry (module->handle))
    {
        error = "ModuleEntry failed";
        return nullptr;
    }

    module->pluginFactory = getFactory();

    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }

    return module;
}

Module::~Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();

    if (handle != nullptr)
    {
        if (auto exitFunction = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            exitFunction();

        dlclose (handle);
    }
}

FactoryInfo Module::factoryInfo() const
{
    PFactoryInfo info {};
    pluginFactory->getFactoryInfo (&info);
    return { info.vendor, info.url, info.email, info.flags };
}

std::vector<ClassInfo> Module::classes() const
{
    std::vector<ClassInfo> result;
    FUnknownPtr<IPluginFactory2> factory2 (pluginFactory);

    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        ClassInfo entry;

        if (factory2)
        {
            PClassInfo2 info {};
            factory2->getClassInfo2 (i, &info);
            entry = { toClassId (info.cid), info.cardinality, info.category,    info.name,
                      info.classFlags,      info.subCategories, info.vendor, info.version,
                      info.sdkVersion };
        }
        else
        {
            PClassInfo info {};
            pluginFactory->getClassInfo (i, &info);
            entry.cid = toClassId (info.cid);
            entry.cardinality = info.cardinality;
            entry.category = info.category;
            entry.name = info.name;
        }

        result.push_back (entry);
    }

    return result;
}

const ClassInfo* Module::findClass (const std::string& category) const
{
    static thread_local std::vector<ClassInfo> cache;
    cache = classes();

    for (auto& entry : cache)
        if (entry.category == category)
            return &entry;

    return nullptr;
}

std::string Module::compatibilityJson() const
{
    const auto* entry = findClass (CorvalinVst3::pluginCompatibilityClass);

    if (entry == nullptr)
        return {};

    CorvalinVst3::IPluginCompatibility* compatibility = nullptr;

    if (pluginFactory->createInstance ((FIDString) entry->cid.data(), CorvalinVst3::IPluginCompatibility::iid,
                                       (void**) &compatibility)
            != kResultOk
        || compatibility == nullptr)
        return {};

    MemoryStream stream;
    compatibility->getCompatibilityJSON (&stream);
    compatibility->release();
    return std::string (stream.bytes.begin(), stream.bytes.end());
}
} // namespace corvalin::host
