/*
 * Loops over the registered engines under one mutex, which the loop gives up while it waits, so
 * registration, removal and synchronous compiles fall between passes. Stopping takes two steps:
 * the thread is retired under the lock, then joined after its release.
 */
#include "engine/CircuitCompileWorker.h"

#include "engine/CircuitEngine.h"

#include <algorithm>
#include <chrono>

CircuitCompileWorker& CircuitCompileWorker::instance()
{
    static CircuitCompileWorker worker;
    return worker;
}

CircuitCompileWorker::~CircuitCompileWorker()
{
    std::thread finished;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = stopThread();
    }
    wakeUp.notify_all();
    if (finished.joinable())
        finished.join();
}

std::thread CircuitCompileWorker::stopThread()
{
    ++generation;
    // The move leaves the member non-joinable, which is how registerEngine knows to start a new
    // thread.
    return std::move (thread);
}

void CircuitCompileWorker::registerEngine (CircuitEngine& engine)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        engines.push_back (&engine);
        if (! thread.joinable())
        {
            try
            {
                // The first thread runs as 1; stopping it makes the count 2, and the next runs as
                // 3.
                const auto started = ++generation;
                thread = std::thread ([this, started] { run (started); });
            }
            catch (...)
            {
                engines.pop_back();
                throw;
            }
        }
    }
    wakeUp.notify_all();
}

void CircuitCompileWorker::unregisterEngine (CircuitEngine& engine)
{
    std::thread finished;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        engines.erase (std::remove (engines.begin(), engines.end(), &engine), engines.end());
        if (engines.empty())
            finished = stopThread();
    }
    wakeUp.notify_all();
    // Joining under the lock would deadlock, since the loop must retake the mutex to return from
    // its wait.
    if (finished.joinable())
        finished.join();
}

void CircuitCompileWorker::compileNow (CircuitEngine& engine)
{
    const std::lock_guard<std::mutex> lock (mutex);
    engine.compileNow();
}

void CircuitCompileWorker::run (unsigned long long ownGeneration)
{
    std::unique_lock<std::mutex> lock (mutex);

    while (generation == ownGeneration)
    {
        wakeUp.wait_for (lock, std::chrono::nanoseconds (2'000'000));

        // The wait frees the lock, so a stop may have come meanwhile.
        if (generation != ownGeneration)
            break;

        for (auto* engine : engines)
            engine->workerStep();
    }
}
