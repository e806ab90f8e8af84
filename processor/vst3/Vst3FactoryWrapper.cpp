// The module's VST3 entry point. The framework's factory is reached under a renamed entry
// point; this one puts the plug-in compatibility class in front of the framework's classes.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#define CORVALIN_DEFINE_COMPATIBILITY_IID 1
#include "processor/vst3/PluginCompatibility.h"

// The framework's plug-in message thread needs its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

extern "C" Steinberg::IPluginFactory* PLUGIN_API juceFrameworkGetPluginFactory();

namespace
{
using namespace Steinberg;

// The framework's scheme for class identifiers: two fixed words, then the two plug-in codes.
const FUID compatibilityClassId (0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

PClassInfo2 compatibilityClassInfo()
{
    TUID cid;
    compatibilityClassId.toTUID (cid);
    return PClassInfo2 (cid, PClassInfo::kManyInstances, CorvalinVst3::pluginCompatibilityClass, JucePlugin_Name,
                        0, "", JucePlugin_Manufacturer, JucePlugin_VersionString, kVstVersionString);
}

template <typename Interface>
bool answers (const TUID requested, const FUID& iid, Interface* self, void** obj)
{
    if (! FUnknownPrivate::iidEqual (requested, iid))
        return false;

    self->addRef();
    *obj = self;
    return true;
}

// Created with one reference; deletes itself at the last release.
template <class Derived, class Interface>
class RefCounted : public Interface
{
public:
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;

        if (remaining == 0)
            delete static_cast<Derived*> (this);

        return (uint32) remaining;
    }

private:
    std::atomic<int32> refCount { 1 };
};

class CompatibilityObject final : public RefCounted<CompatibilityObject, CorvalinVst3::IPluginCompatibility>
{
public:
    explicit CompatibilityObject (std::string json) : document (std::move (json)) {}

    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        int32 written = 0;
        return stream->write (const_cast<char*> (document.data()), (int32) document.size(), &written);
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (answers (requested, CorvalinVst3::IPluginCompatibility::iid, this, obj)
            || answers (requested, FUnknown::iid, this, obj))
            return kResultOk;

        *obj = nullptr;
        return kNoInterface;
    }

private:
    std::string document;
};

class FactoryWrapper final : public RefCounted<FactoryWrapper, IPluginFactory3>
{
public:
    explicit FactoryWrapper (IPluginFactory* frameworkFactory) : framework (frameworkFactory)
    {
        framework->queryInterface (IPluginFactory2::iid, (void**) &framework2);
        framework->queryInterface (IPluginFactory3::iid, (void**) &framework3);
    }

    ~FactoryWrapper()
    {
        if (framework3 != nullptr)
            framework3->release();

        if (framework2 != nullptr)
            framework2->release();

        framework->release();
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return framework->getFactoryInfo (info); }

    int32 PLUGIN_API countClasses() override { return framework->countClasses() + 1; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            const auto info2 = compatibilityClassInfo();
            *info = PClassInfo (info2.cid, info2.cardinality, info2.category, info2.name);
            return kResultOk;
        }

        return framework->getClassInfo (index - 1, info);
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            *info = compatibilityClassInfo();
            return kResultOk;
        }

        return framework2 != nullptr ? framework2->getClassInfo2 (index - 1, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            info->fromAscii (compatibilityClassInfo());
            return kResultOk;
        }

        return framework3 != nullptr ? framework3->getClassInfoUnicode (index - 1, info) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString requested, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (FUnknownPrivate::iidEqual (cid, compatibilityClassId.toTUID()))
        {
            auto* object = new CompatibilityObject (compatibilityJson());
            const auto result = object->queryInterface (requested, obj);
            object->release();
            return result;
        }

        const std::lock_guard<std::mutex> creating (creationLock);
        return framework->createInstance (cid, requested, obj);
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return framework3 != nullptr ? framework3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (answers (requested, IPluginFactory3::iid, static_cast<IPluginFactory3*> (this), obj)
            || answers (requested, IPluginFactory2::iid, static_cast<IPluginFactory2*> (this), obj)
            || answers (requested, IPluginFactory::iid, static_cast<IPluginFactory*> (this), obj)
            || answers (requested, FUnknown::iid, static_cast<FUnknown*> (this), obj))
            return kResultOk;

        *obj = nullptr;
        return kNoInterface;
    }

private:
    // This class replaces no earlier one. An entry needs at least one old class identifier, so the
    // list of entries is empty.
    static std::string compatibilityJson() { return "[]"; }

    // Hosts may create and release instances on several threads at once, which the framework's
    // instance creation does not expect: its library initialiser count, the message manager it builds
    // when that count is zero and its wrapper-type global are unguarded. Creations take turns, and
    // the factory holds the framework and its message thread for its own life, so that an instance
    // released on one thread cannot tear them down under a creation on another.
    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
    std::mutex creationLock;

    IPluginFactory* framework = nullptr;
    IPluginFactory2* framework2 = nullptr;
    IPluginFactory3* framework3 = nullptr;
};
} // namespace

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* frameworkFactory = juceFrameworkGetPluginFactory();

    if (frameworkFactory == nullptr)
        return nullptr;

    return new FactoryWrapper (frameworkFactory);
}
