/*
 * Drives a circuit engine the way a host does and checks its output sample by sample against
 * circuits built directly from the same settings. Settings go in through prepare or
 * publishSettings, a worker compiles the published ones into a queue, a block start takes the
 * queued circuit over, and processing crossfades to it before its sequence counts as applied.
 * Where the order of these steps matters, tests hold the shared worker and make its steps by hand;
 * others let the real thread run and poll with a deadline. Each prepare, and each publication that
 * is accepted, raises the requested sequence by 2, so the expected numbers are even.
 */
#include "engine/CircuitEngine.h"
#include "engine/PassiveEqCircuit.h"

#include "NoRoomForAThread.h"
#include "EngineTestAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

namespace
{
using Access = CircuitEngineTestAccess;

// Changes one field of the safe settings, so the amount identifies a record: equal amounts compare
// equal, and a test can tell from currentCircuit which publication is playing.
PassiveEqSettings boosted (float amount)
{
    auto settings = safePassiveEqSettings;
    settings.highBoost = amount;
    return settings;
}

// Builds a reference without an engine or worker. It starts with no signal history, so it matches
// an engine only if both have been fed the same samples since their state was last clear.
std::unique_ptr<CompiledCircuit> built (double fs, const PassiveEqSettings& settings)
{
    auto compiled = std::make_unique<CompiledCircuit>();
    buildPassiveEqCircuit (*compiled, fs, settings);
    return compiled;
}

// A pure function of n, so engine and reference can each ask for the same sample independently.
// The two sines keep the value within 0.75 either way.
double testSignal (int n)
{
    return 0.5 * std::sin (0.05 * n) + 0.25 * std::sin (0.71 * n + 1.0);
}

// Plays the host: block starts, each followed by 64 samples.
void playBlocks (CircuitEngine& engine, int blocks)
{
    for (int block = 0; block < blocks; ++block)
    {
        engine.beginBlock (false);
        for (int n = 0; n < 64; ++n)
            engine.processStereo (testSignal (n), -testSignal (n));
    }
}

// Long enough for the block start that takes a circuit over and its whole crossfade.
int blocksThroughACrossfade (const CircuitEngine& engine)
{
    // The division truncates, so the 2 covers the remainder and leaves a spare block: 240 samples
    // give 3 + 2 = 5 blocks, or 320 samples.
    return static_cast<int> (Access::crossfadeLength (engine) / 64) + 2;
}

// Plays the host while the background worker runs by itself: blocks until the predicate holds
// or two seconds pass.
template <typename Predicate>
bool playUntil (CircuitEngine& engine, Predicate done)
{
    // The steady clock does not jump when the system time is set, so the limit stays two seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Waiting alone would not be enough: a compiled circuit is taken over at a block start,
        // and the applied sequence moves on only as samples are processed.
        playBlocks (engine, 1);
        // Gives the worker thread time to run between blocks instead of spinning on the predicate.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

// The checks are non-fatal, so one call reports every field that differs. A failure is reported at
// the line in here, not at the caller's.
void expectStatus (const CircuitEngine& engine, std::uint64_t requested, std::uint64_t applied, std::uint64_t failed,
                   CircuitCompilerError error)
{
    const auto status = engine.getStatus();
    EXPECT_EQ (status.requestedSequence, requested);
    EXPECT_EQ (status.appliedSequence, applied);
    EXPECT_EQ (status.failedSequence, failed);
    EXPECT_EQ (status.error, error);
}
} // namespace

TEST (CircuitEngine, NeverPreparedEngineIsSilentAndInert)
{
    auto engine = std::make_unique<CircuitEngine>();
    expectStatus (*engine, 0, 0, 0, CircuitCompilerError::None);

    engine->release();
    engine->release();
    // Without a prepare the request is dropped, not kept for later: the requested sequence is
    // still 0 at the end.
    engine->publishSettings (boosted (3.0f));
    engine->beginBlock (false);
    EXPECT_EQ (engine->processStereo (1.0, -1.0), std::make_pair (0.0, 0.0));
    EXPECT_EQ (engine->processMono (1.0), 0.0);
    expectStatus (*engine, 0, 0, 0, CircuitCompilerError::None);
}

TEST (CircuitEngine, OfflineBlockStartSurvivesAWorkerThatCannotStart)
{
    // No engine has been prepared, and no thread can be started: the offline block start of an
    // engine that was never prepared starts nothing new, and the host is not terminated.
    auto engine = std::make_unique<CircuitEngine>();
    engine->publishSettings (boosted (3.0f));
    ASSERT_TRUE (withoutRoomForAThread ([&] { engine->beginBlock (true); }));
    EXPECT_EQ (engine->processMono (1.0), 0.0);
    expectStatus (*engine, 0, 0, 0, CircuitCompilerError::None);

    // With room again the worker starts.
    engine->prepare (48000.0, boosted (3.0f));
    engine->beginBlock (true);
    EXPECT_NE (engine->processMono (1.0), 0.0);
    engine->release();
}

TEST (CircuitEngine, PrepareCompilesSynchronouslyAndCountsSequences)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, boosted (4.0f));
    // The applied sequence has caught up as soon as prepare returns; no block start or crossfade
    // is needed.
    expectStatus (*engine, 2, 2, 0, CircuitCompilerError::None);
    // 240 samples at 48 kHz are 5 ms; the 960 at 192 kHz below are the same time.
    EXPECT_EQ (Access::crossfadeLength (*engine), 240u);
    EXPECT_EQ (Access::currentCircuit (*engine).settings, boosted (4.0f));

    // Preparing again with equal settings still counts, from 2 to 4, unlike publishing a repeat.
    engine->prepare (192000.0, boosted (4.0f));
    expectStatus (*engine, 4, 4, 0, CircuitCompilerError::None);
    EXPECT_EQ (Access::crossfadeLength (*engine), 960u);

    // The engine never runs below 8 kHz: 40 samples of crossfade.
    engine->prepare (1000.0, boosted (4.0f));
    EXPECT_EQ (Access::currentCircuit (*engine).sampleRate, 8000.0);
    EXPECT_EQ (Access::crossfadeLength (*engine), 40u);

    // The sound is the circuit built from those settings.
    const auto reference = built (8000.0, boosted (4.0f));
    // The comparison is exact, with no tolerance. It holds because both sides run the same
    // arithmetic from a clear state, and because the reference is built for the raised rate of
    // 8000, not the 1000 asked for.
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ (engine->processMono (testSignal (n)), reference->processSample (testSignal (n)));
}

TEST (CircuitEngine, PrepareWithInvalidSettingsPlaysTheSafeCircuit)
{
    auto settings = safePassiveEqSettings;
    settings.lowFrequency = 5;
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, settings);
    // Applied stays 0 although a circuit is playing: the safe one stands in, and it is not what
    // request 2 asked for.
    expectStatus (*engine, 2, 0, 2, CircuitCompilerError::InvalidParameters);

    const auto reference = built (48000.0, safePassiveEqSettings);
    for (int n = 0; n < 200; ++n)
    {
        const auto out = engine->processStereo (testSignal (n), 0.5 * testSignal (n));
        const auto expected = reference->processStereo (testSignal (n), 0.5 * testSignal (n));
        ASSERT_EQ (out, expected);
    }

    // A later prepare that compiles clears the failure.
    engine->prepare (48000.0, safePassiveEqSettings);
    expectStatus (*engine, 4, 4, 0, CircuitCompilerError::None);
}

// The parameter is true for stereo processing and false for mono.
class CircuitEngineCrossfade : public ::testing::TestWithParam<bool>
{
};

// In offline rendering the change published at a block start is compiled and taken over in that
// block; the crossfade then runs sample by sample against independent references.
TEST_P (CircuitEngineCrossfade, FadesLinearlyFromTheOutgoingToTheIncomingCircuit)
{
    const bool stereo = GetParam();
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, safePassiveEqSettings);

    auto outgoing = built (48000.0, safePassiveEqSettings);
    int n = 0;
    // Mono results get a second value of 0.0, so both layouts share the same pair comparisons. In
    // stereo the right input is -0.5 times the left, so exchanged channels would show.
    auto step = [&] (CompiledCircuit& circuit, int i) {
        return stereo ? circuit.processStereo (testSignal (i), -0.5 * testSignal (i))
                      : std::make_pair (circuit.processSample (testSignal (i)), 0.0);
    };
    auto stepEngine = [&] (int i) {
        return stereo ? engine->processStereo (testSignal (i), -0.5 * testSignal (i))
                      : std::make_pair (engine->processMono (testSignal (i)), 0.0);
    };

    // Runs the circuit in first, so that there is signal history to hand over when the incoming
    // circuit starts.
    for (; n < 300; ++n)
        ASSERT_EQ (stepEngine (n), step (*outgoing, n));

    engine->publishSettings (boosted (10.0f));
    engine->beginBlock (true);
    EXPECT_TRUE (Access::crossfading (*engine));
    EXPECT_EQ (Access::incomingSequence (*engine), 4u);

    auto incoming = built (48000.0, boosted (10.0f));
    // The transfer has to come after the 300 samples and before either reference takes its next
    // one, the point at which the engine took its own circuit over.
    ASSERT_TRUE (incoming->circuit.transferStateFrom (outgoing->circuit));

    const std::uint64_t length = 240;
    for (std::uint64_t i = 0; i < length; ++i, ++n)
    {
        // Read before the sample is processed, so it also shows that the sequence has not moved on
        // before the last of the 240 samples.
        EXPECT_EQ (engine->getStatus().appliedSequence, 2u);
        const auto out = stepEngine (n);
        const auto o = step (*outgoing, n);
        const auto in = step (*incoming, n);
        // The weight runs from 0 to 239/240 and is 0.5 at i = 120. It does not reach 1 in the
        // fade; the sample after it is the incoming circuit alone.
        const double w = static_cast<double> (i) / static_cast<double> (length);
        // Compared exactly, so the form of the expression matters: (1 - w) * o + w * in is equal
        // on paper but can round differently.
        ASSERT_EQ (out.first, o.first + (in.first - o.first) * w) << i;
        ASSERT_EQ (out.second, o.second + (in.second - o.second) * w) << i;
        // At weight 0 the first faded sample is the outgoing circuit's own, so the fade begins
        // without a step.
        if (i == 0)
            ASSERT_EQ (out, o);
    }

    EXPECT_EQ (engine->getStatus().appliedSequence, 4u);
    EXPECT_FALSE (Access::crossfading (*engine));
    for (int i = 0; i < 50; ++i, ++n)
        ASSERT_EQ (stepEngine (n), step (*incoming, n));
}

INSTANTIATE_TEST_SUITE_P (Layouts, CircuitEngineCrossfade, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "Stereo" : "Mono"; });

TEST (CircuitEngine, ResetDuringACrossfadeFinishesItWithClearedState)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, safePassiveEqSettings);
    for (int n = 0; n < 100; ++n)
        engine->processStereo (testSignal (n), testSignal (n));

    engine->publishSettings (boosted (7.0f));
    engine->beginBlock (true);
    for (int n = 0; n < 100; ++n)
        engine->processStereo (testSignal (n), testSignal (n));
    // Makes sure that the reset really falls inside the fade, 100 samples into 240.
    ASSERT_TRUE (Access::crossfading (*engine));

    // Reset jumps to the incoming circuit and counts it as applied, without the 140 samples that
    // were left.
    engine->reset();
    EXPECT_FALSE (Access::crossfading (*engine));
    EXPECT_EQ (engine->getStatus().appliedSequence, 4u);

    // This reference has processed nothing, so equality shows that the state carried over by the
    // crossfade is gone too.
    const auto fresh = built (48000.0, boosted (7.0f));
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (engine->processStereo (testSignal (n), 0.0), fresh->processStereo (testSignal (n), 0.0));
}

TEST (CircuitEngine, PublishingDropsRepeatsAndIdleEngines)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, safePassiveEqSettings);
    // Equal to what prepare was given, so it counts as a repeat even though nothing has been
    // published yet.
    engine->publishSettings (safePassiveEqSettings);
    EXPECT_EQ (engine->getStatus().requestedSequence, 2u);
    engine->publishSettings (boosted (1.0f));
    engine->publishSettings (boosted (1.0f));
    EXPECT_EQ (engine->getStatus().requestedSequence, 4u);

    // A NaN never equals the last record, so it is published every time (and then refused).
    auto nan = safePassiveEqSettings;
    nan.lowBoost = std::nanf ("");
    // Two publications of the same object raise the sequence from 4 to 8. The test reads the
    // requested sequence alone, because the worker is not held and compiles at a time of its own.
    engine->publishSettings (nan);
    engine->publishSettings (nan);
    EXPECT_EQ (engine->getStatus().requestedSequence, 8u);

    engine->release();
    engine->publishSettings (boosted (2.0f));
    EXPECT_EQ (engine->getStatus().requestedSequence, 8u);
}

TEST (CircuitEngine, FailedUpdateKeepsThePlayingCircuitUntilALaterOneApplies)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, boosted (3.0f));
    // The result must be named: a temporary would be destroyed at the end of this statement.
    // Declared after the engine, it is also destroyed first, so the engine goes away with the
    // worker no longer held.
    const auto worker = Access::holdWorker();

    auto invalid = boosted (3.0f);
    invalid.lowFrequency = 5;
    engine->publishSettings (invalid);
    Access::workerStep (*engine);
    // The refused request 4 is recorded as failed, while applied still names circuit 2, which goes
    // on playing.
    expectStatus (*engine, 4, 2, 4, CircuitCompilerError::InvalidParameters);
    EXPECT_EQ (Access::queuedCount (*engine), 0u);

    // The block starts that follow have nothing to take over.
    playBlocks (*engine, blocksThroughACrossfade (*engine));
    EXPECT_FALSE (Access::crossfading (*engine));
    expectStatus (*engine, 4, 2, 4, CircuitCompilerError::InvalidParameters);
    EXPECT_EQ (Access::currentCircuit (*engine).settings, boosted (3.0f));

    engine->publishSettings (boosted (6.0f));
    Access::workerStep (*engine);
    EXPECT_EQ (Access::queuedCount (*engine), 1u);
    playBlocks (*engine, blocksThroughACrossfade (*engine));
    // A later publication that applies leaves the failed sequence and its error in place; a
    // prepare that compiles clears them.
    expectStatus (*engine, 6, 6, 4, CircuitCompilerError::InvalidParameters);
    EXPECT_EQ (Access::currentCircuit (*engine).settings, boosted (6.0f));
}

TEST (CircuitEngine, SeveralPublicationsBetweenTwoPassesCompileOnce)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, safePassiveEqSettings);
    {
        const auto worker = Access::holdWorker();
        engine->publishSettings (boosted (1.0f));
        engine->publishSettings (boosted (2.0f));
        engine->publishSettings (boosted (3.0f));
        // One step sees the newest record alone: the requests were 4, 6 and 8, and the circuit
        // taken over below carries 8.
        Access::workerStep (*engine);
        EXPECT_EQ (Access::queuedCount (*engine), 1u);
        EXPECT_FALSE (Access::workerHasReady (*engine));
    }
    engine->beginBlock (false);
    EXPECT_EQ (Access::incomingSequence (*engine), 8u);
    EXPECT_EQ (Access::queuedCount (*engine), 0u);
}

TEST (CircuitEngine, FullQueueKeepsTheNewestCircuitReady)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, safePassiveEqSettings);
    const auto worker = Access::holdWorker();

    // With a step after each publication all three are compiled, as sequences 4, 6 and 8. The
    // queue holds two, so the third stays with the worker.
    for (float amount : { 1.0f, 2.0f, 3.0f })
    {
        engine->publishSettings (boosted (amount));
        Access::workerStep (*engine);
    }
    EXPECT_EQ (Access::queuedCount (*engine), 2u);
    EXPECT_TRUE (Access::workerHasReady (*engine));
    EXPECT_EQ (Access::workerReadySequence (*engine), 8u);

    // Processing resumes: the newer queued circuit is taken, the older dropped unheard.
    engine->beginBlock (false);
    EXPECT_EQ (Access::incomingSequence (*engine), 6u);
    EXPECT_EQ (Access::queuedCount (*engine), 0u);

    // Nothing new has been published; this step moves the waiting circuit 8 into the queue now
    // that there is room.
    Access::workerStep (*engine);
    EXPECT_EQ (Access::queuedCount (*engine), 1u);
    EXPECT_FALSE (Access::workerHasReady (*engine));

    // Waits while the crossfade runs, then is taken at the next block start.
    engine->beginBlock (false);
    EXPECT_EQ (Access::incomingSequence (*engine), 6u);
    // Silence serves as well as a signal here, since the crossfade advances by samples processed:
    // 240 of them end it.
    for (int n = 0; n < 240; ++n)
        engine->processStereo (0.0, 0.0);
    EXPECT_EQ (engine->getStatus().appliedSequence, 6u);
    engine->beginBlock (false);
    EXPECT_EQ (Access::incomingSequence (*engine), 8u);
    // The fade to 8 has only begun, so the current circuit is still that of sequence 6, with a
    // boost of 2.
    EXPECT_EQ (Access::currentCircuit (*engine).settings, boosted (2.0f));
}

TEST (CircuitEngine, ReleasedEngineTakesNothingOver)
{
    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (48000.0, safePassiveEqSettings);
    {
        // The hold ends with this inner scope, so release runs with the worker free.
        const auto worker = Access::holdWorker();
        engine->publishSettings (boosted (1.0f));
        Access::workerStep (*engine);
        ASSERT_EQ (Access::queuedCount (*engine), 1u);
    }
    engine->release();
    // Release discards a circuit that was compiled but not yet taken over, so the block start
    // below finds nothing.
    EXPECT_EQ (Access::queuedCount (*engine), 0u);
    engine->publishSettings (boosted (9.0f));
    EXPECT_EQ (engine->getStatus().requestedSequence, 4u);
    engine->beginBlock (false);
    EXPECT_FALSE (Access::crossfading (*engine));
}

TEST (CircuitEngine, TwoEnginesShareTheWorkerAndReleasingOneLeavesTheOther)
{
    auto first = std::make_unique<CircuitEngine>();
    auto second = std::make_unique<CircuitEngine>();
    first->prepare (48000.0, safePassiveEqSettings);
    // A different rate from the first engine's lets the sample rate check further down tell whose
    // circuit is playing.
    second->prepare (96000.0, safePassiveEqSettings);
    EXPECT_TRUE (Access::registered (*first));
    EXPECT_TRUE (Access::registered (*second));

    {
        const auto worker = Access::holdWorker();
        first->publishSettings (boosted (2.0f));
        second->publishSettings (boosted (3.0f));
        // One pass serves every registered engine, where workerStep serves the one it is given.
        Access::workerPass();
        EXPECT_EQ (Access::queuedCount (*first), 1u);
        EXPECT_EQ (Access::queuedCount (*second), 1u);
        playBlocks (*first, blocksThroughACrossfade (*first));
        playBlocks (*second, blocksThroughACrossfade (*second));
        EXPECT_EQ (first->getStatus().appliedSequence, 4u);
        EXPECT_EQ (second->getStatus().appliedSequence, 4u);
    }

    first->release();
    EXPECT_FALSE (Access::registered (*first));
    EXPECT_TRUE (Access::registered (*second));
    {
        const auto worker = Access::holdWorker();
        second->publishSettings (boosted (4.0f));
        Access::workerPass();
        EXPECT_EQ (Access::queuedCount (*second), 1u);
        playBlocks (*second, blocksThroughACrossfade (*second));
    }
    expectStatus (*second, 6, 6, 0, CircuitCompilerError::None);
    EXPECT_EQ (Access::currentCircuit (*second).settings, boosted (4.0f));
    EXPECT_EQ (Access::currentCircuit (*second).sampleRate, 96000.0);

    // Destroying a prepared engine leaves the worker too; the last to leave ends its thread, so
    // that a module unloaded afterwards has no thread of its own left to join.
    const auto registeredBefore = Access::registeredCount();
    EXPECT_TRUE (Access::workerThreadRuns());
    second.reset();
    EXPECT_EQ (Access::registeredCount(), registeredBefore - 1);
    // Compares with the count instead of expecting false: the thread runs exactly while at least
    // one engine is registered.
    EXPECT_EQ (Access::workerThreadRuns(), Access::registeredCount() > 0);

    // The next registration starts the thread again.
    first->prepare (48000.0, safePassiveEqSettings);
    EXPECT_TRUE (Access::registered (*first));
    EXPECT_TRUE (Access::workerThreadRuns());
    {
        const auto worker = Access::holdWorker();
        first->publishSettings (boosted (5.0f));
        Access::workerPass();
        playBlocks (*first, blocksThroughACrossfade (*first));
        // Sequences survive a release: 2 and 4 from the first round, 6 from the new prepare and 8
        // from this publication.
        expectStatus (*first, 8, 8, 0, CircuitCompilerError::None);
    }
    first->release();
    EXPECT_EQ (Access::workerThreadRuns(), Access::registeredCount() > 0);
}

// Engines coming and going on several threads at once, the last leaving while another arrives:
// each registration finds a running thread that compiles for it, and none waits for ever.
TEST (CircuitEngine, EnginesArrivingAsTheLastLeavesAlwaysFindAWorker)
{
    constexpr int rounds = 40;
    auto churn = [] (float boost) {
        for (int round = 0; round < rounds; ++round)
        {
            auto engine = std::make_unique<CircuitEngine>();
            engine->prepare (48000.0, safePassiveEqSettings);
            engine->publishSettings (boosted (boost));
            // Prepare was 2, so 4 is the published change, reached only if a worker thread
            // compiled it. A timeout returns false, which the main thread then checks.
            if (! playUntil (*engine, [&] { return engine->getStatus().appliedSequence == 4; }))
                return false;
            engine->release();
        }
        return true;
    };
    // The launch policy forces a real second thread; the default one could defer the call until
    // get and run the two loops one after the other.
    auto other = std::async (std::launch::async, churn, 2.0f);
    EXPECT_TRUE (churn (3.0f));
    // Waits until the other thread has finished and let go of its engines, which the count on the
    // next line relies on.
    EXPECT_TRUE (other.get());
    EXPECT_EQ (Access::workerThreadRuns(), Access::registeredCount() > 0);
}

// The background thread on its own timing, with no pass made by hand: it compiles for every
// registered engine. Here the deadline bounds how long a real thread may take.
TEST (CircuitEngine, BackgroundWorkerCompilesForEveryRegisteredEngine)
{
    auto first = std::make_unique<CircuitEngine>();
    auto second = std::make_unique<CircuitEngine>();
    first->prepare (48000.0, safePassiveEqSettings);
    second->prepare (96000.0, safePassiveEqSettings);

    first->publishSettings (boosted (2.0f));
    second->publishSettings (boosted (3.0f));
    // This plays the first engine alone. The second one's circuit is taken over only when its own
    // blocks are played on the next line.
    ASSERT_TRUE (playUntil (*first, [&] { return first->getStatus().appliedSequence == 4; }));
    ASSERT_TRUE (playUntil (*second, [&] { return second->getStatus().appliedSequence == 4; }));
    EXPECT_EQ (Access::currentCircuit (*first).settings, boosted (2.0f));
    EXPECT_EQ (Access::currentCircuit (*second).settings, boosted (3.0f));
}
