// The generated lookup of a resource's original file name hands its argument to strcmp unchecked.
// The build renames it (see CMakeLists.txt), and this one answers under its name in front of it, so
// that every caller gets null for a null name.

#include <BinaryData.h>

namespace BinaryData
{
const char* generatedNamedResourceOriginalFilename (const char* resourceNameUTF8);

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    if (resourceNameUTF8 == nullptr)
        return nullptr;

    return generatedNamedResourceOriginalFilename (resourceNameUTF8);
}
} // namespace BinaryData
