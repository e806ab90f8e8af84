#pragma once

// Our stand-in for the AAX host interface: what an AAX host passes to the module and gets back.
// The real kit is not available on this platform, so the module is built against these
// declarations instead; the names follow the kit's roles, the numbers are our own except the two
// constraint properties that hosts know by number (304, 309).
//
// Both sides are C++ built with the same compiler; the interfaces are abstract classes with
// virtual functions, the entry points have C linkage so that a host finds them by name.

#include <cstdint>

namespace corvalin::aax
{
using TypeId = std::uint32_t;

constexpr TypeId fourCharCode (const char (&code)[5])
{
    return ((TypeId) (unsigned char) code[0] << 24) | ((TypeId) (unsigned char) code[1] << 16)
           | ((TypeId) (unsigned char) code[2] << 8) | (TypeId) (unsigned char) code[3];
}

enum Result : std::int32_t
{
    success = 0,
    errorNullObject = -1,      // a required pointer was null
    errorUnknownId = -2,       // an effect, plug-in, parameter or chunk id the module does not know
    errorWrongState = -3,      // called out of order: before startup, before initialise, ...
    errorUnsupported = -4,     // a layout, channel count, block size or sample rate the instance refuses
    errorInUse = -5,           // instances are still alive
    errorIndexOutOfRange = -6, // no entry at that index
    errorBufferTooSmall = -7   // the host's buffer cannot take the answer
};

/** The version of the interface below: the kit revision it stands in for, 2.4.0, as 0xMMmmpp. */
constexpr std::uint64_t interfaceVersion = 0x020400;

/** The largest block a host passes to process, in samples. */
constexpr std::int32_t maximumBlockSize = 1024;

/** Stem formats: the channel layouts of an input or output, in the plug-in client's order. */
enum class StemFormat : std::int32_t
{
    none = 0,
    mono,
    stereo,
    lcr,
    lcrs,
    quad,
    surround5_0,
    surround5_1,
    surround6_0,
    surround6_1,
    surround7_0Sdds,
    surround7_1Sdds,
    surround7_0Dts,
    surround7_1Dts,
    surround7_0_2,
    surround7_1_2,
    ambisonics1,
    ambisonics2,
    ambisonics3
};

constexpr int numStemFormats = 18;

constexpr int channelCountOf (StemFormat format)
{
    constexpr int counts[] = { 0, 1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8, 7, 8, 9, 10, 4, 9, 16 };
    const auto index = (int) format;
    return index >= 0 && index <= numStemFormats ? counts[index] : 0;
}

enum class SupportLevel : std::int32_t
{
    unknown = 0, // the host does not say; the module decides
    supported,
    unsupported
};

/** Properties of a component (one input and output configuration of the effect). */
enum class Property : std::int32_t
{
    manufacturerId = 1,
    productId = 2,
    canBypass = 3,
    inputStemFormat = 4,
    outputStemFormat = 5,
    nativePlugInId = 6,
    audioSuitePlugInId = 7,
    multiMonoSupport = 304,      // the host may run one mono instance per channel
    observesTransportState = 309 // the instance wants the host's transport state
};

/** Id of the bypass parameter that hosts drive: the plug-in adds it when it has none of its own. */
constexpr const char* masterBypassId = "MasterBypass";

//==============================================================================
// The registration: the host hands the module a collection to describe itself into. Every
// object here belongs to the host and stays valid during ACFRegisterPlugin.

class HostDescription
{
public:
    virtual SupportLevel stemFormatSupport (StemFormat format) const = 0;

protected:
    ~HostDescription() = default;
};

class ComponentDescriptor
{
public:
    virtual Result addProperty (Property property, std::int32_t value) = 0;

protected:
    ~ComponentDescriptor() = default;
};

class EffectDescriptor
{
public:
    virtual Result addName (const char* name) = 0;
    virtual Result addCategory (std::uint32_t categoryBits) = 0;

    /** A new, empty component; it counts only once given back through addComponent. */
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual Result addComponent (ComponentDescriptor* component) = 0;

protected:
    ~EffectDescriptor() = default;
};

class Collection
{
public:
    /** What the host can run, or null when it says nothing. */
    virtual const HostDescription* hostDescription() const = 0;

    virtual EffectDescriptor* newDescriptor() = 0;
    virtual Result addEffect (const char* effectIdentifier, EffectDescriptor* effect) = 0;
    virtual Result setManufacturerName (const char* name) = 0;
    virtual Result addPackageName (const char* name) = 0;
    virtual Result setPackageVersion (std::uint32_t version) = 0;

protected:
    ~Collection() = default;
};

/** What ACFRegisterComponent tells about one class of the module. */
struct ClassInfo
{
    const char* effectIdentifier = nullptr; // owned by the module, valid until ACFShutdown
};

//==============================================================================
// Instances. The host calls everything on its main thread but process, which runs on its
// audio thread, and set/get of parameter values, which may come from either.

class Instance
{
public:
    /** Prepares for playback at this rate with blocks of up to maximumBlockSize samples. */
    virtual Result initialise (double sampleRate) = 0;
    virtual Result uninitialise() = 0;

    /** The latency of the prepared instance, in samples. */
    virtual Result getSignalLatency (std::int32_t* samples) const = 0;

    /** Processes the audio in place. numChannels is the larger of the component's input and
        output channel counts; the bypass parameter decides whether the plug-in runs. */
    virtual Result process (float* const* channels, std::int32_t numChannels, std::int32_t numSamples) = 0;

    virtual std::int32_t getNumberOfParameters() const = 0;

    /** The id of the parameter at index, or null; valid for the instance's life. */
    virtual const char* getParameterId (std::int32_t index) const = 0;
    virtual Result getParameterName (const char* parameterId, char* name, std::int32_t capacity) const = 0;
    virtual Result getParameterNormalizedValue (const char* parameterId, double* value) const = 0;
    virtual Result setParameterNormalizedValue (const char* parameterId, double value) = 0;

    virtual Result getNumberOfChunks (std::int32_t* count) const = 0;
    virtual Result getChunkIdFromIndex (std::int32_t index, TypeId* chunkId) const = 0;

    /** Takes a snapshot of the chunk and gives its size; getChunk on the same thread copies it. */
    virtual Result getChunkSize (TypeId chunkId, std::uint32_t* size) = 0;
    virtual Result getChunk (TypeId chunkId, void* data, std::uint32_t size) = 0;
    virtual Result setChunk (TypeId chunkId, const void* data, std::uint32_t size) = 0;

    /** Destroys the instance; the pointer is invalid afterwards. */
    virtual void release() = 0;

protected:
    ~Instance() = default;
};

class ClassFactory
{
public:
    /** A new instance of the component registered with this native or AudioSuite plug-in id. */
    virtual Result createInstance (TypeId plugInId, Instance** instance) = 0;

protected:
    ~ClassFactory() = default;
};

//==============================================================================
// The module's entry points, as a host finds them with dlsym (GetProcAddress on Windows).

using StartupFunction = Result (*)();
using ShutdownFunction = Result (*)();
using RegisterPluginFunction = Result (*) (Collection*);
using RegisterComponentFunction = Result (*) (std::uint32_t, ClassInfo*);
using GetClassFactoryFunction = Result (*) (const char*, ClassFactory**);
using CanUnloadNowFunction = Result (*)();
using GetSDKVersionFunction = Result (*) (std::uint64_t*);
} // namespace corvalin::aax

#if defined(_WIN32)
 #define CORVALIN_AAX_ENTRY_POINT extern "C" __declspec (dllexport)
#else
 #define CORVALIN_AAX_ENTRY_POINT extern "C" __attribute__ ((visibility ("default")))
#endif

/** Starts the module (the framework and its message thread); balanced by ACFShutdown. */
CORVALIN_AAX_ENTRY_POINT corvalin::aax::Result ACFStartup();
CORVALIN_AAX_ENTRY_POINT corvalin::aax::Result ACFShutdown();

/** Describes the plug-in into the host's collection. */
CORVALIN_AAX_ENTRY_POINT corvalin::aax::Result ACFRegisterPlugin (corvalin::aax::Collection* collection);

/** The class at index; errorIndexOutOfRange past the last one. */
CORVALIN_AAX_ENTRY_POINT corvalin::aax::Result ACFRegisterComponent (std::uint32_t index,
                                                                      corvalin::aax::ClassInfo* info);

/** The factory for the instances of an effect; valid until ACFShutdown. */
CORVALIN_AAX_ENTRY_POINT corvalin::aax::Result ACFGetClassFactory (const char* effectIdentifier,
                                                                    corvalin::aax::ClassFactory** factory);

/** success when no instance is alive, errorInUse otherwise. */
CORVALIN_AAX_ENTRY_POINT corvalin::aax::Result ACFCanUnloadNow();

CORVALIN_AAX_ENTRY_POINT corvalin::aax::Result ACFGetSDKVersion (std::uint64_t* version);
