#pragma once

// Runs code while no new thread can start: a thread started inside asks for a stack larger than
// the whole address space, so its creation fails (pthread_create returns EAGAIN, std::thread
// throws) however much or little else the code allocates. Threads started before or after are not
// affected.

#include <cstddef>
#include <pthread.h>

// False when the threads' default attributes could not be changed or restored.
template <typename Work>
bool withoutRoomForAThread (Work&& work)
{
    constexpr std::size_t beyondTheAddressSpace = std::size_t { 1 } << 62;

    pthread_attr_t defaults;
    if (pthread_getattr_default_np (&defaults) != 0)
        return false;

    pthread_attr_t unstartable;
    bool tightened = false;
    if (pthread_getattr_default_np (&unstartable) == 0)
    {
        tightened = pthread_attr_setstacksize (&unstartable, beyondTheAddressSpace) == 0
                    && pthread_setattr_default_np (&unstartable) == 0;
        pthread_attr_destroy (&unstartable);
    }
    if (tightened)
        work();

    const bool restored = pthread_setattr_default_np (&defaults) == 0;
    pthread_attr_destroy (&defaults);
    return tightened && restored;
}
