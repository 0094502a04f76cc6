#include "RealtimeTripwire.h"

#include <new>
#include <pthread.h>

namespace
{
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

void* operator new (std::size_t size)
{
    countAllocation();
    if (void* pointer = __real_malloc (size == 0 ? 1 : size))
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
    return __real_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new (size, tag);
}

void operator delete (void* pointer) noexcept
{
    if (pointer != nullptr)
        countRelease();
    __real_free (pointer);
}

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
    disarm();
}

Counts ScopedArm::disarm() noexcept
{
    armedOnThisThread = false;
    armed = false;
    return countsOnThisThread;
}
} // namespace tripwire
