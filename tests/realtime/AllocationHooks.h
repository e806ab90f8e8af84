#pragma once

// Counts heap allocations, frees and mutex locks made by the calling thread while counting is on.
// The hooks replace malloc, free and their relatives, every operator new and delete, and
// pthread_mutex_lock in this test binary; other threads are never counted.

#include <string>

namespace corvalin::realtime
{
struct Counts
{
    long allocations = 0, frees = 0, locks = 0;
    long total() const { return allocations + frees + locks; }
};

/** Starts counting on this thread, from zero. */
void startCounting();
/** Stops counting on this thread and returns what it counted. */
Counts stopCounting();
/** The stack of the first counted call since startCounting, symbolised, or an empty string. */
std::string firstCountedStack();
} // namespace corvalin::realtime
