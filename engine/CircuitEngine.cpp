/*
 * Carries settings from the audio thread to a compiled circuit and back. publishSettings writes
 * them under a sequence number, workerStep or compileNow builds a circuit from them and queues it,
 * and beginBlock takes it over and starts the crossfade. The sequence number travels with the
 * circuit, which is how getStatus can tell requested, applied and failed settings apart. prepare
 * must succeed before settings are accepted, and release must detach the engine before its members
 * go away.
 */
#include "engine/CircuitEngine.h"

#include "engine/CircuitCompileWorker.h"
#include "engine/PassiveEqCircuit.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
std::uint32_t wordOf (std::int32_t value) noexcept { return static_cast<std::uint32_t> (value); }

// Copies the bit pattern, so the float comes back from fromWord exactly, without conversion or
// rounding.
std::uint32_t wordOf (float value) noexcept
{
    std::uint32_t word;
    std::memcpy (&word, &value, sizeof word);
    return word;
}

void fromWord (std::uint32_t word, std::int32_t& value) noexcept { value = static_cast<std::int32_t> (word); }
void fromWord (std::uint32_t word, float& value) noexcept { std::memcpy (&value, &word, sizeof value); }
} // namespace

CircuitEngine::~CircuitEngine()
{
    release();
}

void CircuitEngine::writeSettings (const PassiveEqSettings& settings) noexcept
{
    // Goes from, say, 4 to 5 here and to 6 after the words are stored; readSettings rejects a copy
    // if it meets an odd count or sees the count change.
    settingsSequence.fetch_add (1, std::memory_order_seq_cst);

    const std::uint32_t words[settingsWordCount] {
        wordOf (settings.lowFrequency),       wordOf (settings.lowBoost),  wordOf (settings.lowAtten),
        wordOf (settings.highBoostFrequency), wordOf (settings.highBoost), wordOf (settings.highBandwidth),
        wordOf (settings.highAttenFrequency), wordOf (settings.highAtten)
    };
    for (int i = 0; i < settingsWordCount; ++i)
        publishedSettings[i].store (words[i], std::memory_order_relaxed);

    settingsSequence.fetch_add (1, std::memory_order_seq_cst);
}

bool CircuitEngine::readSettings (PassiveEqSettings& settings, std::uint64_t& sequence) const noexcept
{
    // Retries only when the count moved during the copy. On false both outputs are untouched, and
    // the callers simply leave the settings for a later pass or block.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto s1 = settingsSequence.load (std::memory_order_acquire);
        if ((s1 & 1u) != 0)
            return false;

        std::uint32_t words[settingsWordCount];
        for (int i = 0; i < settingsWordCount; ++i)
            words[i] = publishedSettings[i].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto s2 = settingsSequence.load (std::memory_order_relaxed);

        if (s1 == s2)
        {
            fromWord (words[0], settings.lowFrequency);
            fromWord (words[1], settings.lowBoost);
            fromWord (words[2], settings.lowAtten);
            fromWord (words[3], settings.highBoostFrequency);
            fromWord (words[4], settings.highBoost);
            fromWord (words[5], settings.highBandwidth);
            fromWord (words[6], settings.highAttenFrequency);
            fromWord (words[7], settings.highAtten);
            sequence = s1;
            return true;
        }
    }
    return false;
}

// Turns a build's exceptions into a recorded error and false. Callers must then treat the target's
// contents as unusable.
bool CircuitEngine::tryCompile (CompiledCircuit& target, const PassiveEqSettings& settings, std::uint64_t sequence) noexcept
{
    try
    {
        buildPassiveEqCircuit (target, sampleRate, settings);
        return true;
    }
    catch (const std::invalid_argument&)
    {
        recordFailure (CircuitCompilerError::InvalidParameters, sequence);
    }
    catch (const std::out_of_range&)
    {
        recordFailure (CircuitCompilerError::InvalidParameters, sequence);
    }
    catch (const std::length_error&)
    {
        recordFailure (CircuitCompilerError::CapacityExceeded, sequence);
    }
    catch (const std::runtime_error&)
    {
        recordFailure (CircuitCompilerError::SingularMatrix, sequence);
    }
    catch (...)
    {
        // Nothing else can come out of a build today; should it ever, it must not escape the
        // worker thread (that would end the host's process).
        recordFailure (CircuitCompilerError::UnexpectedFailure, sequence);
    }
    return false;
}

void CircuitEngine::recordFailure (CircuitCompilerError error, std::uint64_t sequence) noexcept
{
    // The error goes first because getStatus reads the sequence first: whoever sees the new failed
    // sequence also sees an error at least as recent.
    lastError.store (error);
    failedSequence.store (sequence);
}

void CircuitEngine::prepare (double newSampleRate, const PassiveEqSettings& settings)
{
    // Detaches from the worker first, since everything below rewrites state that a pass would use.
    release();

    // Written so that a NaN rate also ends up at the floor.
    sampleRate = newSampleRate > RealtimeCircuit::engineSampleRateFloor ? newSampleRate
                                                                         : RealtimeCircuit::engineSampleRateFloor;
    // A fade of 5 ms, 240 samples at 48 kHz, with weights from 0/240 to 239/240 before the slots
    // swap. At least 1, because crossfadeWeight divides by it.
    const double fadeSamples = std::round (sampleRate * 0.005);
    crossfadeLength = fadeSamples > 1.0 ? static_cast<std::uint64_t> (fadeSamples) : 1u;

    currentIndex = 0;
    nextIndex = 1;
    crossfadePosition = 0;
    crossfading = false;
    handoffQueue.clear();

    lastPublishedSettings = settings;
    // Written directly, as publishSettings drops everything while the engine is not running.
    writeSettings (settings);
    const auto s = settingsSequence.load();

    // Marks this sequence as dealt with, so the worker does not build again what is compiled here.
    workerHandledSequence = s;
    workerReadySequence = s;
    workerHasReady = false;
    failedSequence.store (0);
    lastError.store (CircuitCompilerError::None);

    auto& current = activeCircuits[currentIndex];
    // Publications are numbered from 2, so an applied sequence of 0 means the safe settings are in
    // use. The failure of the requested ones stays recorded.
    if (tryCompile (current, settings, s))
        appliedSequence.store (s);
    else if (tryCompile (current, safePassiveEqSettings, s))
        appliedSequence.store (0);
    else
        throw std::runtime_error ("Could not compile either the requested or safe passive circuit");

    activeCircuits[nextIndex] = current;
    incomingSequence = appliedSequence.load();
    running = true;

    try
    {
        CircuitCompileWorker::instance().registerEngine (*this);
    }
    catch (...)
    {
        // The worker could not be started: the engine is not registered, so it is not running
        // either, and a release afterwards has nothing to undo.
        running = false;
        throw;
    }
}

void CircuitEngine::release()
{
    if (running)
        CircuitCompileWorker::instance().unregisterEngine (*this);

    // Allowed only after unregistering, when the worker can no longer be pushing.
    handoffQueue.clear();
    workerHasReady = false;
    crossfading = false;
    running = false;
}

void CircuitEngine::publishSettings (const PassiveEqSettings& settings) noexcept
{
    if (! running || settings == lastPublishedSettings)
        return;

    lastPublishedSettings = settings;
    writeSettings (settings);
}

void CircuitEngine::beginBlock (bool nonRealtime) noexcept
{
    if (nonRealtime)
    {
        // A worker that cannot be started or a lock that cannot be taken leaves this block with
        // the circuit it has; the settings stay pending for the next block.
        try
        {
            CircuitCompileWorker::instance().compileNow (*this);
        }
        catch (...)
        {
        }
    }

    // During a crossfade both slots are being heard, so a finished circuit waits in the queue
    // until a block that starts after the fade.
    if (! crossfading)
        takeNewestCircuit();
}

void CircuitEngine::workerStep() noexcept
{
    PassiveEqSettings settings;
    std::uint64_t s = 0;
    if (! readSettings (settings, s))
        return;

    // If circuit 6 waits in the scratch for a free slot, a pass that reads 6 only retries the
    // push, while one that reads 8 compiles over it.
    if (s != workerHandledSequence && ! (workerHasReady && s == workerReadySequence))
    {
        if (tryCompile (workerScratch, settings, s))
        {
            workerReadySequence = s;
            workerHasReady = true;
        }
        else
        {
            // Failed settings count as handled, otherwise every pass would compile them again.
            workerHandledSequence = s;
            workerHasReady = false;
        }
    }

    if (workerHasReady && handoffQueue.push (workerScratch, workerReadySequence))
    {
        workerHandledSequence = workerReadySequence;
        workerHasReady = false;
    }
}

void CircuitEngine::compileNow() noexcept
{
    PassiveEqSettings settings;
    std::uint64_t s = 0;
    if (! readSettings (settings, s))
        return;

    // Already taken over, waiting in the queue, or failed: nothing new to compile.
    if (s == incomingSequence || s == workerHandledSequence)
        return;

    // Compiled into the worker's scratch, which the lock makes ours: nothing ready in it survives
    // this compile anyway.
    workerHasReady = false;
    workerHandledSequence = s;
    if (tryCompile (workerScratch, settings, s))
    {
        // beginBlock calls this on the consuming thread with the worker locked out, so clearing is
        // allowed. It drops older circuits and guarantees room for the push.
        handoffQueue.clear();
        handoffQueue.push (workerScratch, s);
    }
}

void CircuitEngine::takeNewestCircuit() noexcept
{
    // Popped straight into the idle slot, which nobody hears while no crossfade runs; when two
    // circuits wait, the older is overwritten unheard.
    auto& incoming = activeCircuits[nextIndex];
    bool popped = false;
    while (handoffQueue.pop (incoming, incomingSequence))
        popped = true;

    if (! popped)
        return;

    // Done before the first faded sample, so the new circuit continues from the state of the one
    // being heard.
    incoming.circuit.transferStateFrom (activeCircuits[currentIndex].circuit);
    crossfadePosition = 0;
    crossfading = true;
}

void CircuitEngine::reset() noexcept
{
    // Finishing the swap also reports the incoming circuit as applied. Circuits still queued are
    // kept for the next block.
    if (crossfading)
        completeCrossfade();

    activeCircuits[0].circuit.resetState();
    activeCircuits[1].circuit.resetState();
    crossfadePosition = 0;
    crossfading = false;
}

CircuitStatus CircuitEngine::getStatus() const noexcept
{
    CircuitStatus status;
    // Clears the write-in-progress bit: a count of 7 is reported as 6, the last complete
    // publication.
    status.requestedSequence = settingsSequence.load (std::memory_order_acquire) & ~std::uint64_t { 1 };
    status.appliedSequence = appliedSequence.load (std::memory_order_acquire);
    status.failedSequence = failedSequence.load (std::memory_order_acquire);
    status.error = lastError.load (std::memory_order_acquire);
    return status;
}
