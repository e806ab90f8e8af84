#include "processor/StateBlobCheck.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
// A string passes when the framework's writer, which decodes it and encodes it again, gives back the
// same bytes: true of everything the framework writes (lone surrogates and code points above U+10FFFF
// included), false of a sequence cut short, a stray continuation byte or an overlong form, which
// would also come back as other bytes on the next save. text[size] is its terminating zero.
bool survivesRewriting (const char* text, size_t size)
{
    juce::HeapBlock<char> rewritten (size + 1, true);
    juce::CharPointer_UTF8 (rewritten.get()).writeWithDestByteLimit (juce::CharPointer_UTF8 (text), size + 1);
    return std::memcmp (rewritten.get(), text, size + 1) == 0;
}

class StateBlobCheck
{
public:
    StateBlobCheck (const void* data, size_t size) : in (data, size, false) {}

    bool isSafe() { return treeIsSafe (0); }

private:
    static constexpr int maximumDepth = 64;

    bool countFits (int count) { return count <= (int) in.getNumBytesRemaining(); }

    bool stringIsSafe (bool& isEmpty)
    {
        juce::MemoryOutputStream bytes;

        for (auto c = in.readByte(); c != 0; c = in.readByte())
            bytes.writeByte (c);

        isEmpty = bytes.getDataSize() == 0;
        bytes.writeByte (0);
        return survivesRewriting (static_cast<const char*> (bytes.getData()), bytes.getDataSize() - 1);
    }

    bool valueIsSafe (int depth)
    {
        const auto numBytes = in.readCompressedInt();

        if (numBytes <= 0)
            return true;

        switch (in.readByte())
        {
            case 1: in.skipNextBytes (4); return true;             // int
            case 2: case 3: return true;                           // bool
            case 4: case 6: in.skipNextBytes (8); return true;     // double, int64
            case 5:                                                // string
            {
                juce::MemoryBlock bytes;
                in.readIntoMemoryBlock (bytes, numBytes - 1);
                bytes.append ("", 1);
                const auto* text = static_cast<const char*> (bytes.getData());
                return survivesRewriting (text, std::strlen (text)); // the string ends at its first zero
            }
            case 7:                                                // array
            {
                const auto count = in.readCompressedInt();

                if (depth >= maximumDepth || ! countFits (count))
                    return false;

                for (int i = 0; i < count; ++i)
                    if (! valueIsSafe (depth + 1))
                        return false;

                return true;
            }
            case 8:                                                // binary
                if (! countFits (numBytes - 1))
                    return false;

                in.skipNextBytes (numBytes - 1);
                return true;
            default: in.skipNextBytes (numBytes - 1); return true; // unknown kinds
        }
    }

    bool treeIsSafe (int depth)
    {
        bool typeIsEmpty = false;

        if (! stringIsSafe (typeIsEmpty) || depth > maximumDepth)
            return false;

        if (typeIsEmpty)
            return true; // the reader stops here without a tree

        const auto numProperties = in.readCompressedInt();

        if (numProperties < 0)
            return true;

        if (! countFits (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            bool nameIsEmpty = false;

            if (! stringIsSafe (nameIsEmpty) || (! nameIsEmpty && ! valueIsSafe (depth)))
                return false;
        }

        const auto numChildren = in.readCompressedInt();

        if (! countFits (numChildren))
            return false;

        for (int i = 0; i < numChildren && ! in.isExhausted(); ++i)
            if (! treeIsSafe (depth + 1))
                return false;

        return true;
    }

    juce::MemoryInputStream in;
};
} // namespace

bool isSafeStateBlob (const void* data, size_t size) { return StateBlobCheck (data, size).isSafe(); }
