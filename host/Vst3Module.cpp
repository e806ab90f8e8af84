// The bundle as a host loads it: the shared library, its module entry and its factory.

#include "host/Vst3Host.h"
#include "host/Vst3HostObjects.h"
#include "vst3/PluginCompatibility.h"

#include "host/SharedLibrary.h"
#if defined(_WIN32)
 #include "host/HostWindow.h"
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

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

    // A null text gives an empty string. Each unit becomes one to three bytes: 0xB5 turns into C2
    // B5, and 0x221E into E2 88 9E.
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

        // High half first, so 0x4F becomes "4F"; 16 bytes with their separating spaces make 47
        // characters.
        text += digits[cid[i] >> 4];
        text += digits[cid[i] & 15];
    }

    return text;
}

// Checks done() before the first wait, so a condition that already holds costs nothing. There is
// no time limit: a caller that needs one must build it into done().
void serveMessagesUntil (const std::function<bool()>& done)
{
    while (! done())
    {
#if defined(_WIN32)
        HostWindow::pumpMessages (2);
#else
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
#endif
    }
}

// Goes from library to entry function to factory to class list, and hands out a module only when
// all of them are there. For a bundle named Foo.vst3 the Linux library is
// Contents/x86_64-linux/Foo.so.
std::unique_ptr<Module> Module::load (const std::string& bundlePath, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path bundle (bundlePath);
#if defined(_WIN32)
    const auto library = bundle / "Contents" / "x86_64-win" / (bundle.stem().string() + ".vst3");
#else
    const auto library = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
#endif

    // Owned from the start, so every early return below runs the destructor, which unloads the
    // library. The private constructor rules out make_unique.
    std::unique_ptr<Module> module (new Module());
    module->handle = openLibrary (library.string(), error);

    if (module->handle == nullptr)
        return nullptr;

    using FactoryFunction = IPluginFactory* (PLUGIN_API*) ();
    // Only looked up here; it is called after the entry function, which has to initialise the
    // module first.
    auto getFactory = reinterpret_cast<FactoryFunction> (findSymbol (module->handle, "GetPluginFactory"));

    // Windows modules may leave out InitDll; Linux modules must have ModuleEntry.
#if defined(_WIN32)
    using EntryFunction = bool (PLUGIN_API*) ();
    auto entry = reinterpret_cast<EntryFunction> (findSymbol (module->handle, "InitDll"));
    const auto entered = [&] { return entry == nullptr || entry(); };
#else
    using EntryFunction = bool (*) (void*);
    auto entry = reinterpret_cast<EntryFunction> (findSymbol (module->handle, "ModuleEntry"));
    const auto entered = [&] { return entry != nullptr && entry (module->handle); };
#endif

    if (getFactory == nullptr)
    {
        error = "the module lacks GetPluginFactory";
        return nullptr;
    }

    if (! entered())
    {
        error = "the module's entry function is missing or failed";
        return nullptr;
    }

    module->pluginFactory = getFactory();

    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }

    // Read once, so that threads creating instances at once only read it.
    module->knownClasses = module->classes();
    return module;
}

// The order is fixed: the factory's code lives in the library, so it is released before the
// module's exit function runs, and the library is unloaded last.
Module::~Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();

    if (handle != nullptr)
    {
#if defined(_WIN32)
        if (auto exitFunction = reinterpret_cast<bool (PLUGIN_API*) ()> (findSymbol (handle, "ExitDll")))
#else
        if (auto exitFunction = reinterpret_cast<bool (*)()> (findSymbol (handle, "ModuleExit")))
#endif
            exitFunction();

        closeLibrary (handle);
    }
}

// Needs no null check, since load() returns no module without a factory.
FactoryInfo Module::factoryInfo() const
{
    PFactoryInfo info {};
    pluginFactory->getFactoryInfo (&info);
    return { info.vendor, info.url, info.email, info.flags };
}

// Asks the factory anew on each call, while findClass() searches the copy that load() stored.
std::vector<ClassInfo> Module::classes() const
{
    std::vector<ClassInfo> result;
    // Empty when the factory offers only the first interface version; then the flags,
    // subcategories, vendor and version strings keep their defaults.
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

// The first class of the category wins. The pointer refers into knownClasses, which does not
// change after load(), so it is valid as long as the module is.
const ClassInfo* Module::findClass (const std::string& category) const
{
    for (auto& entry : knownClasses)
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

    // The class id is passed as its 16 raw bytes; the FIDString cast does not make it text.
    if (pluginFactory->createInstance ((FIDString) entry->cid.data(), CorvalinVst3::IPluginCompatibility::iid,
                                       (void**) &compatibility)
            != kResultOk
        || compatibility == nullptr)
        return {};

    // The stream stays on the stack and the bytes are copied out after the plug-in's object has
    // been released. A document without content looks the same to the caller as a missing class.
    MemoryStream stream;
    compatibility->getCompatibilityJSON (&stream);
    compatibility->release();
    return std::string (stream.bytes.begin(), stream.bytes.end());
}
} // namespace corvalin::host
