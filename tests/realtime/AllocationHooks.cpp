/*
 * Replaces the C allocation functions, the C++ new and delete operators and pthread_mutex_lock
 * with versions that note the call and then hand it on to the real implementation. Allocation
 * calls reach count() through allocate, allocateAligned and release, or directly, and count() adds
 * one only while the calling thread has counting switched on. All the state is thread-local, so
 * starting, stopping and reading the stack belong on the same thread. The stack of the first
 * counted call stays readable until the next start.
 */
#include "tests/realtime/AllocationHooks.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

extern "C"
{
// glibc's own entry points to its allocator. Calling malloc from inside the malloc hook would land
// in the hook again without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Plain thread-locals in the executable live in static TLS: reading them allocates nothing.
thread_local bool counting = false;
// Set while a hook captures a stack, so that any allocation or lock made by backtrace is still
// served but neither counted nor able to start another capture.
thread_local bool inHook = false;
thread_local corvalin::realtime::Counts counts;
// Return addresses of the first counted call, at most 48 frames. A depth of 0 means that nothing
// has been captured since the last start.
thread_local void* firstStack[48];
thread_local int firstStackDepth = 0;

// The argument points to a member of Counts, so one function serves all three counters.
void count (long corvalin::realtime::Counts::*which)
{
    if (! counting || inHook)
        return;

    inHook = true;
    ++(counts.*which);

    if (firstStackDepth == 0)
        firstStackDepth = backtrace (firstStack, 48);

    inHook = false;
}

void* allocate (size_t size)
{
    count (&corvalin::realtime::Counts::allocations);
    return __libc_malloc (size);
}

void* allocateAligned (size_t alignment, size_t size)
{
    count (&corvalin::realtime::Counts::allocations);
    return __libc_memalign (alignment, size);
}

// Freeing null does nothing, so it is left out of the count but still passed on.
void release (void* pointer)
{
    if (pointer != nullptr)
        count (&corvalin::realtime::Counts::frees);

    __libc_free (pointer);
}
} // namespace

namespace corvalin::realtime
{
void startCounting()
{
    // backtrace loads its unwinder on first use; that must not happen inside a hook.
    static const int warmed = []
    {
        void* frames[4];
        return backtrace (frames, 4);
    }();
    (void) warmed;

    counts = {};
    firstStackDepth = 0;
    counting = true;
}

Counts stopCounting()
{
    // The counts and the stack are kept, so the caller can build strings from them afterwards
    // without being counted.
    counting = false;
    return counts;
}

std::string firstCountedStack()
{
    std::string text;

    if (firstStackDepth == 0)
        return text;

    if (char** symbols = backtrace_symbols (firstStack, firstStackDepth))
    {
        for (int i = 0; i < firstStackDepth; ++i)
            text += std::string ("  ") + symbols[i] + "\n";

        // backtrace_symbols returns the array and its texts as one block, so a single free
        // releases both.
        free (symbols);
    }

    return text;
}
} // namespace corvalin::realtime

extern "C"
{
void* malloc (size_t size) { return allocate (size); }
void free (void* pointer) { release (pointer); }

// The parameter named count hides the function of that name, hence the :: in front of the call.
void* calloc (size_t count, size_t size)
{
    ::count (&corvalin::realtime::Counts::allocations);
    return __libc_calloc (count, size);
}

// One allocation is counted per call, whether the block grows, shrinks or moves; a move adds no
// free.
void* realloc (void* pointer, size_t size)
{
    ::count (&corvalin::realtime::Counts::allocations);
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size) { return allocateAligned (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { return allocateAligned (alignment, size); }

int posix_memalign (void** result, size_t alignment, size_t size)
{
    *result = allocateAligned (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the next definition after this one, the real lock. It is looked up once and
    // kept.
    static const Lock realLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    count (&corvalin::realtime::Counts::locks);
    return realLock (mutex);
}
}

// This form may not return null, so failure becomes bad_alloc; the nothrow forms pass the null on.
void* operator new (size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return allocate (size); }

void* operator new (size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned ((size_t) alignment, size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void* operator new (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((size_t) alignment, size);
}
void* operator new[] (size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned ((size_t) alignment, size);
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
