#pragma once

// Counts what the calling thread allocates and locks while armed: global operator new and
// delete are replaced, and malloc, calloc, realloc, free and pthread_mutex_lock are wrapped at
// link time (--wrap) for every object linked into the test binary. Counting is per thread, so
// other threads (the compile worker) may allocate and lock freely.
//
// quillstone_tripwire_process_wide is the same tripwire for a plug-in module loaded with dlopen,
// which --wrap cannot reach: the test binary defines and exports malloc, calloc, realloc and free
// themselves (handing them to glibc), so the module allocates through them. It counts allocations
// and releases only, not locks, and cannot be used under a sanitizer, which owns the allocator.

#include <cstdint>

namespace tripwire
{
struct Counts
{
    std::uint64_t allocations = 0; // operator new, malloc, calloc, realloc
    std::uint64_t releases = 0;    // operator delete, free
    std::uint64_t mutexLocks = 0;  // pthread_mutex_lock
};

// Arms the tripwire for the calling thread; disarming returns what was counted meanwhile.
class ScopedArm final
{
public:
    ScopedArm() noexcept;
    ~ScopedArm();
    ScopedArm (const ScopedArm&) = delete;
    ScopedArm& operator= (const ScopedArm&) = delete;

    Counts disarm() noexcept;

private:
    bool armed = true;
};
} // namespace tripwire
