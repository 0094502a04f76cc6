#pragma once

// Lets engine tests drive the compile worker's passes by hand: with the worker's lock held the
// background thread cannot pass, so a test decides exactly when each pass happens.

#include "engine/CircuitCompileWorker.h"
#include "engine/CircuitEngine.h"

#include <mutex>

struct CircuitEngineTestAccess
{
    static std::unique_lock<std::mutex> holdWorker()
    {
        return std::unique_lock<std::mutex> (CircuitCompileWorker::instance().mutex);
    }

    // One worker pass for the engine; the caller holds the worker's lock.
    static void workerStep (CircuitEngine& engine) { engine.workerStep(); }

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
