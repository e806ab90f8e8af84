#pragma once

#include <cstddef>

/** False for a state blob that the framework's stream reader must not be handed. That reader trusts a blob:
    it reserves room for as many children and as many bytes of a binary value as the blob claims, and loops
    over as many properties. Its string functions step over a character by the length that the first byte
    announces, while its decoder stops at the first byte that does not continue the character, so a sequence
    cut short leads them past the end of the string. A blob that would lead the framework there was not
    written by this plug-in and is refused like one that holds no tree. This walk follows the reader's own
    steps. */
bool isSafeStateBlob (const void* data, size_t size);
