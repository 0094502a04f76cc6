#pragma once

// The one background thread per process that compiles new settings for every prepared engine.
// The worker is created on first use; its thread runs while at least one engine is registered,
// passing over all of them at least every 2 ms and at once after a registration. The last engine
// to leave stops and joins the thread, and the next registration starts another. So no thread of
// the module's is left when a host unloads it: on Windows, a thread joined while the module is
// being unloaded waits for the loader, which waits for the unload, and the host freezes.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CircuitEngine;

class CircuitCompileWorker final
{
public:
    // The process-wide worker.
    static CircuitCompileWorker& instance();

    ~CircuitCompileWorker();

    CircuitCompileWorker (const CircuitCompileWorker&) = delete;
    CircuitCompileWorker& operator= (const CircuitCompileWorker&) = delete;

    // Starts the thread when the engine is the first. Throws std::system_error when the thread
    // cannot be started; the engine is then not registered, and the next registration tries again.
    void registerEngine (CircuitEngine& engine);
    // Once this returns, no pass for the engine is running or will run; after the last engine,
    // the thread has ended.
    void unregisterEngine (CircuitEngine& engine);

    // Offline rendering: compiles the engine's pending settings now, serialised with the passes.
    void compileNow (CircuitEngine& engine);

private:
    friend struct CircuitEngineTestAccess;

    CircuitCompileWorker() = default;
    // The thread's loop; it ends when the thread's generation is no longer the current one.
    void run (unsigned long long generation);
    // With the lock held: ends the current thread's loop and hands the thread over to be joined.
    std::thread stopThread();

    // Serialises every worker pass with the synchronous compile of offline rendering and with
    // registration and removal. The only lock of the engine subsystem.
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::vector<CircuitEngine*> engines;
    // Each started thread has a generation of its own: a thread being stopped never takes up the
    // passes of the one started after it.
    unsigned long long generation = 0;
    std::thread thread;
};
