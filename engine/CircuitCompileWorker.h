#pragma once

// The one background thread per process that compiles new settings for every prepared engine.
// Created on first use and stopped and joined when the module is unloaded. While at least one
// engine is registered it passes over all of them at least every 2 ms, and at once after a
// registration; with none registered it sleeps without a time limit.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CircuitEngine;

class CircuitCompileWorker final
{
public:
    // The process-wide worker; starts its thread on first use. Throws std::system_error when the
    // thread cannot be started, and the next call tries again.
    static CircuitCompileWorker& instance();

    ~CircuitCompileWorker();

    CircuitCompileWorker (const CircuitCompileWorker&) = delete;
    CircuitCompileWorker& operator= (const CircuitCompileWorker&) = delete;

    void registerEngine (CircuitEngine& engine);
    // Once this returns, no pass for the engine is running or will run.
    void unregisterEngine (CircuitEngine& engine);

    // Offline rendering: compiles the engine's pending settings now, serialised with the passes.
    void compileNow (CircuitEngine& engine);

private:
    friend struct CircuitEngineTestAccess;

    CircuitCompileWorker();
    void run();

    // Serialises every worker pass with the synchronous compile of offline rendering and with
    // registration and removal. The only lock of the engine subsystem.
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::vector<CircuitEngine*> engines;
    bool keepRunning = true;
    std::thread thread;
};
