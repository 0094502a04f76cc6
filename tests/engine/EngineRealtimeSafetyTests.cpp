// The engine's audio-thread paths neither allocate nor lock in real-time mode, while the worker
// compiles in the background and another thread reads the status; offline, the worker's lock is
// the one thing taken.

#include "engine/CircuitEngine.h"

#include "RealtimeTripwire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
PassiveEqSettings settingsForBlock (int block, bool withRefusedSettings)
{
    auto settings = safePassiveEqSettings;
    settings.lowFrequency = (block / 5) % 4;
    settings.highBoost = static_cast<float> ((block / 5) % 11);
    settings.highBandwidth = static_cast<float> ((block / 7) % 11);
    settings.lowBoost = static_cast<float> (block % 3);
    if (withRefusedSettings && block % 50 == 25)
        settings.highAttenFrequency = 9; // refused by the worker: the failure path too
    return settings;
}

struct Run
{
    tripwire::Counts counts;
    std::uint64_t appliedChanges = 0;
};

Run playBlocks (CircuitEngine& engine, bool nonRealtime, int blocks, bool withRefusedSettings)
{
    Run run;
    std::uint64_t lastApplied = engine.getStatus().appliedSequence;
    tripwire::ScopedArm arm;
    for (int block = 0; block < blocks; ++block)
    {
        engine.publishSettings (settingsForBlock (block, withRefusedSettings));
        engine.beginBlock (nonRealtime);
        for (int n = 0; n < 64; ++n)
        {
            const double x = (n % 16) / 16.0 - 0.5;
            engine.processStereo (x, -x);
            engine.processMono (x);
        }
        const auto applied = engine.getStatus().appliedSequence;
        if (applied != lastApplied)
            ++run.appliedChanges;
        lastApplied = applied;
        if (block % 97 == 0)
            engine.reset();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    run.counts = arm.disarm();
    return run;
}
} // namespace

TEST (EngineRealtimeSafety, AudioThreadNeitherAllocatesNorLocks)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (192000.0, safePassiveEqSettings);

    std::atomic<bool> reading { true };
    std::thread reader ([&] {
        while (reading.load())
            (void) engine->getStatus();
    });

    const auto run = playBlocks (*engine, false, 400, true);
    reading = false;
    reader.join();

    EXPECT_EQ (run.counts.allocations, 0u);
    EXPECT_EQ (run.counts.releases, 0u);
    EXPECT_EQ (run.counts.mutexLocks, 0u);
    // The run did real work: compiled circuits were taken over many times.
    EXPECT_GT (run.appliedChanges, 10u);
}

TEST (EngineRealtimeSafety, OfflineRenderingTakesOnlyTheWorkersLock)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, safePassiveEqSettings);

    // Refused settings are left out here: offline, a refused compile raises (and so allocates)
    // on the audio thread, which rendering offline permits.
    const auto run = playBlocks (*engine, true, 100, false);
    EXPECT_EQ (run.counts.allocations, 0u);
    EXPECT_EQ (run.counts.mutexLocks, 100u); // one per block start
    EXPECT_GT (run.appliedChanges, 10u);
}

TEST (EngineRealtimeSafety, TheTripwireSeesWhatItGuards)
{
    static int* volatile sink = nullptr;
    tripwire::ScopedArm arm;
    sink = new int (7);
    delete sink;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    const auto counts = arm.disarm();
    EXPECT_EQ (counts.allocations, 1u);
    EXPECT_EQ (counts.releases, 1u);
    EXPECT_EQ (counts.mutexLocks, 1u);
}
