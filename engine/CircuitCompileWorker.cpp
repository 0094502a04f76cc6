/*
 * Runs one thread that calls workerStep on each registered engine, sleeping between passes. The
 * mutex is held for a whole pass and freed only while waiting, so removal and synchronous compiles
 * wait for a running pass to end.
 */
#include "engine/CircuitCompileWorker.h"

#include "engine/CircuitEngine.h"

#include <algorithm>
#include <chrono>

CircuitCompileWorker& CircuitCompileWorker::instance()
{
    // A constructor that throws leaves the static uninitialised, so the next call tries again.
    static CircuitCompileWorker worker;
    return worker;
}

CircuitCompileWorker::CircuitCompileWorker()
    : thread ([this] { run(); })
{
}

CircuitCompileWorker::~CircuitCompileWorker()
{
    {
        // Changed under the lock so that run() cannot miss it between testing the flag and going
        // to sleep.
        const std::lock_guard<std::mutex> lock (mutex);
        keepRunning = false;
    }
    wakeUp.notify_all();
    if (thread.joinable())
        thread.join();
}

void CircuitCompileWorker::registerEngine (CircuitEngine& engine)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        engines.push_back (&engine);
    }
    wakeUp.notify_one();
}

void CircuitCompileWorker::unregisterEngine (CircuitEngine& engine)
{
    const std::lock_guard<std::mutex> lock (mutex);
    engines.erase (std::remove (engines.begin(), engines.end(), &engine), engines.end());
}

void CircuitCompileWorker::compileNow (CircuitEngine& engine)
{
    const std::lock_guard<std::mutex> lock (mutex);
    engine.compileNow();
}

void CircuitCompileWorker::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    while (keepRunning)
    {
        // Publishing settings notifies nobody, so registered engines are polled; the timed wait
        // may also end early, which merely causes an extra pass.
        if (engines.empty())
            wakeUp.wait (lock, [this] { return ! keepRunning || ! engines.empty(); });
        else
            wakeUp.wait_for (lock, std::chrono::nanoseconds (2'000'000));

        if (! keepRunning)
            break;

        for (auto* engine : engines)
            engine->workerStep();
    }
}
