/*
 * Counts the heap allocations, releases and mutex locks of a thread while it is armed.
 * Replacements for the allocation functions note a call in the calling thread's own counters and
 * pass it on to the real allocator. A ScopedArm clears and starts the counters, and its disarm
 * stops them and returns the totals, so both have to happen on the thread being watched.
 */
#include "RealtimeTripwire.h"

#include <new>
#include <pthread.h>

namespace
{
// One flag per thread, so other threads may allocate and lock freely meanwhile, and the counters
// need no synchronisation.
thread_local bool armedOnThisThread = false;
thread_local tripwire::Counts countsOnThisThread;

void countAllocation() noexcept
{
    if (armedOnThisThread)
        ++countsOnThisThread.allocations;
}

void countRelease() noexcept
{
    if (armedOnThisThread)
        ++countsOnThisThread.releases;
}
} // namespace

#if QUILLSTONE_TRIPWIRE_INTERPOSE
// The process-wide form: the test binary defines the C allocator itself and exports it, so that
// every module in the process, a plug-in loaded with dlopen included, allocates through it. It
// hands each call to glibc's own allocator. Locks are not counted in this form.
extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* pointer, std::size_t size);
void __libc_free (void* pointer);

void* malloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

// Counts as one allocation whether the block grows, shrinks or moves; the old block is not counted
// as a release.
void* realloc (void* pointer, std::size_t size) noexcept
{
    countAllocation();
    return __libc_realloc (pointer, size);
}

void free (void* pointer) noexcept
{
    if (pointer != nullptr)
        countRelease();
    __libc_free (pointer);
}
}

namespace
{
// Goes straight to glibc because operator new has already counted; through the malloc above, one
// allocation would count twice.
void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size); }
void rawFree (void* pointer) noexcept { __libc_free (pointer); }
} // namespace
#else
// These names belong to the linker's wrap option: a call to malloc in the objects being linked
// arrives at __wrap_malloc, and __real_malloc leads to the original.
extern "C"
{
void* __real_malloc (std::size_t size);
void* __real_calloc (std::size_t count, std::size_t size);
void* __real_realloc (void* pointer, std::size_t size);
void __real_free (void* pointer);
int __real_pthread_mutex_lock (pthread_mutex_t* mutex);

void* __wrap_malloc (std::size_t size)
{
    countAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    countAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* pointer, std::size_t size)
{
    countAllocation();
    return __real_realloc (pointer, size);
}

void __wrap_free (void* pointer)
{
    // Freeing a null pointer releases nothing, so it is not counted.
    if (pointer != nullptr)
        countRelease();
    __real_free (pointer);
}

int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armedOnThisThread)
        ++countsOnThisThread.mutexLocks;
    return __real_pthread_mutex_lock (mutex);
}
}

namespace
{
void* rawAllocate (std::size_t size) noexcept { return __real_malloc (size); }
void rawFree (void* pointer) noexcept { __real_free (pointer); }
} // namespace
#endif

void* operator new (std::size_t size)
{
    countAllocation();
    // malloc may answer a size of 0 with a null pointer, which would be taken here for a lack of
    // memory; asking for 1 byte avoids that.
    if (void* pointer = rawAllocate (size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return ::operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return rawAllocate (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new (size, tag);
}

void operator delete (void* pointer) noexcept
{
    if (pointer != nullptr)
        countRelease();
    rawFree (pointer);
}

// These forms forward to the single-object operator, so each release is counted once.
void operator delete[] (void* pointer) noexcept { ::operator delete (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { ::operator delete (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { ::operator delete (pointer); }

namespace tripwire
{
ScopedArm::ScopedArm() noexcept
{
    countsOnThisThread = {};
    armedOnThisThread = true;
}

ScopedArm::~ScopedArm()
{
    // Needed when the scope is left early, or the thread would stay armed; after an explicit
    // disarm it changes nothing.
    disarm();
}

// Returns a copy; the thread's counters keep their values until the next ScopedArm clears them.
Counts ScopedArm::disarm() noexcept
{
    armedOnThisThread = false;
    armed = false;
    return countsOnThisThread;
}
} // namespace tripwire
