#pragma once

// Lets engine tests drive the compile worker's passes by hand: with the worker's lock held the
// background thread cannot pass, so a test decides exactly when each pass happens.

#include "engine/CircuitCompileWorker.h"
#include "engine/CircuitEngine.h"

#include <algorithm>
#include <mutex>

struct CircuitEngineTestAccess
{
    static std::unique_lock<std::mutex> holdWorker()
    {
        return std::unique_lock<std::mutex> (CircuitCompileWorker::instance().mutex);
    }

    // One worker pass for the engine; the caller holds the worker's lock.
    static void workerStep (CircuitEngine& engine) { engine.workerStep(); }

    // One worker pass over every registered engine, as the background thread makes it; the
    // caller holds the worker's lock.
    static void workerPass()
    {
        for (auto* engine : CircuitCompileWorker::instance().engines)
            engine->workerStep();
    }

    // Takes the worker's lock: not while holding it.
    static bool registered (const CircuitEngine& engine)
    {
        auto& worker = CircuitCompileWorker::instance();
        const std::lock_guard<std::mutex> lock (worker.mutex);
        return std::find (worker.engines.begin(), worker.engines.end(), &engine) != worker.engines.end();
    }

    // Takes the worker's lock: not while holding it.
    static bool workerThreadRuns()
    {
        auto& worker = CircuitCompileWorker::instance();
        const std::lock_guard<std::mutex> lock (worker.mutex);
        return worker.thread.joinable();
    }

    // Takes the worker's lock: not while holding it.
    static std::size_t registeredCount()
    {
        auto& worker = CircuitCompileWorker::instance();
        const std::lock_guard<std::mutex> lock (worker.mutex);
        return worker.engines.size();
    }

    static std::uint64_t queuedCount (const CircuitEngine& engine)
    {
        return engine.handoffQueue.writeCount.load() - engine.handoffQueue.readCount.load();
    }

    static bool workerHasReady (const CircuitEngine& engine) { return engine.workerHasReady; }
    static std::uint64_t workerReadySequence (const CircuitEngine& engine) { return engine.workerReadySequence; }
    static bool crossfading (const CircuitEngine& engine) { return engine.crossfading; }
    static std::uint64_t incomingSequence (const CircuitEngine& engine) { return engine.incomingSequence; }
    static std::uint64_t crossfadeLength (const CircuitEngine& engine) { return engine.crossfadeLength; }

    static const CompiledCircuit& currentCircuit (const CircuitEngine& engine)
    {
        return engine.activeCircuits[engine.currentIndex];
    }
};
