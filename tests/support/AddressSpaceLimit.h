#pragma once

// Runs code while the address space has no room left for another thread's stack, so that a
// thread started inside cannot start. Only meaningful in a process that has not yet started the
// thread in question, and never under a sanitizer, whose shadow memory needs the room.

#include <fstream>
#include <string>
#include <sys/resource.h>

inline rlim_t currentAddressSpace()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmSize:", 0) == 0)
            return static_cast<rlim_t> (std::stoull (line.substr (7))) * 1024;
    return 0;
}

// False when the limit could not be set or restored.
template <typename Work>
bool withoutRoomForAThread (Work&& work)
{
    rlimit previous {};
    if (getrlimit (RLIMIT_AS, &previous) != 0)
        return false;
    const rlimit tight { currentAddressSpace() + 4 * 1024 * 1024, previous.rlim_max };
    if (setrlimit (RLIMIT_AS, &tight) != 0)
        return false;
    work();
    return setrlimit (RLIMIT_AS, &previous) == 0;
}
