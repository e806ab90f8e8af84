/*
 * Gives the host's objects their common COM-style plumbing. answerQuery matches an interface id
 * and adds a reference through the count that CORVALIN_HOST_REFCOUNT declares. That count starts
 * at 1 and deletes nothing at zero, so the owner must keep the object alive while a plug-in holds
 * a pointer to it. MemoryStream uses both, and its reads and writes share one position, so reading
 * back what was just written needs a seek first.
 */
#pragma once

// What the host library's units share: answering queryInterface, the host objects' reference
// count, and the memory stream that carries states and documents between host and plug-in.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

namespace corvalin::host
{
// The first matching interface wins and the fold assigns nothing after it. FUnknown goes through
// the first listed interface, because a class with several interfaces has several FUnknown bases
// and a direct cast would be ambiguous.
template <class Self, class... Interfaces>
Steinberg::tresult answerQuery (Self* self, const Steinberg::TUID iid, void** obj)
{
    using namespace Steinberg;
    bool found = false;
    ((found = found || (FUnknownPrivate::iidEqual (iid, Interfaces::iid) && (*obj = static_cast<Interfaces*> (self), true))), ...);

    if (! found && FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<FUnknown*> (static_cast<typename std::tuple_element<0, std::tuple<Interfaces...>>::type*> (self));
        found = true;
    }

    if (! found)
    {
        *obj = nullptr;
        return kNoInterface;
    }

    self->addRef();
    return kResultOk;
}

// Host objects live on the stack or in the Plugin; their reference counts only keep plug-ins honest.
#define CORVALIN_HOST_REFCOUNT                                                              \
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refs; }  \
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --refs; } \
    std::atomic<Steinberg::int32> refs { 1 };

class MemoryStream final : public Steinberg::IBStream
{
public:
    std::vector<std::uint8_t> bytes;
    Steinberg::int64 position = 0;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        using namespace Steinberg;
        const auto available = (int64) bytes.size() - position;
        // With 10 bytes and position 8, a request for 4 yields 2. Past the end, available is
        // negative and count becomes 0. Both return kResultOk, so a caller notices the end only
        // through numBytesRead.
        const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, available));

        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        using namespace Steinberg;

        if (numBytes < 0)
            return kInvalidArgument;

        // A write within the data overwrites it in place. With 4 bytes and position 6, writing 2
        // grows the vector to 8, and resize fills bytes 4 and 5 with zeros.
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize ((size_t) (position + numBytes));

        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        using namespace Steinberg;
        // Any mode besides set and current counts from the end: pos -4 on 10 bytes lands on 6. A
        // target beyond the end is accepted and leaves the data as it is.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        const auto target = base + pos;

        if (target < 0)
            return kInvalidArgument;

        position = target;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;

        *pos = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        return answerQuery<MemoryStream, Steinberg::IBStream> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT
};
} // namespace corvalin::host
