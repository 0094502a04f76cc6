#pragma once

// Connects the knobs to the circuit without ever making the audio thread wait. The audio thread
// publishes settings under a sequence lock; the process-wide compile worker builds and compiles
// them and hands the result over through a two-slot queue; at a block start the audio thread
// takes the newest circuit over, carries the reactive state across and crossfades to it.
// In offline rendering the compile runs synchronously at the block start instead.
//
// The engine owns no heap memory: its five compiled circuits (two queue slots, two active
// slots, the worker's scratch) live inside it. It is neither copyable nor movable because the
// worker holds its address.

#include "engine/CircuitHandoffQueue.h"
#include "engine/CompiledCircuit.h"
#include "engine/CircuitStatus.h"
#include "engine/PassiveEqSettings.h"

#include <atomic>
#include <cstdint>
#include <utility>

class CircuitEngine final
{
public:
    CircuitEngine() = default;
    ~CircuitEngine();

    CircuitEngine (const CircuitEngine&) = delete;
    CircuitEngine& operator= (const CircuitEngine&) = delete;
    CircuitEngine (CircuitEngine&&) = delete;
    CircuitEngine& operator= (CircuitEngine&&) = delete;

    // Compiles the settings (or, failing that, the safe settings) synchronously at the given rate
    // (at least 8000 Hz) and registers with the compile worker. Throws std::runtime_error when
    // neither compiles, or std::system_error when the worker cannot be started.
    void prepare (double newSampleRate, const PassiveEqSettings& settings);
    // Leaves the worker; harmless when not prepared.
    void release();

    // Audio thread, start of every block: dropped while not prepared and when equal to the last.
    void publishSettings (const PassiveEqSettings& settings) noexcept;
    // Audio thread, after publishSettings. With nonRealtime set, pending settings are compiled
    // first (this takes the worker's lock).
    void beginBlock (bool nonRealtime) noexcept;

    // Audio thread, once per engine-rate sample.
    std::pair<double, double> processStereo (double left, double right) noexcept
    {
        const auto old = activeCircuits[currentIndex].processStereo (left, right);
        if (! crossfading)
            return old;

        const auto incoming = activeCircuits[nextIndex].processStereo (left, right);
        const double w = crossfadeWeight();
        const std::pair<double, double> result { old.first + (incoming.first - old.first) * w,
                                                 old.second + (incoming.second - old.second) * w };
        finishCrossfadeIfDone();
        return result;
    }

    // processStereo over a run of samples, the same bits; inputs and outputs may be the same
    // arrays. Outside a crossfade the circuit runs the whole run at once.
    void processStereoRun (const double* left, const double* right, double* leftOut, double* rightOut,
                           std::size_t length) noexcept
    {
        if (! crossfading)
        {
            activeCircuits[currentIndex].processStereoRun (left, right, leftOut, rightOut, length);
            return;
        }
        for (std::size_t n = 0; n < length; ++n)
        {
            const auto out = processStereo (left[n], right[n]);
            leftOut[n] = out.first;
            rightOut[n] = out.second;
        }
    }

    double processMono (double x) noexcept
    {
        const double old = activeCircuits[currentIndex].processSample (x);
        if (! crossfading)
            return old;

        const double incoming = activeCircuits[nextIndex].processSample (x);
        const double w = crossfadeWeight();
        const double result = old + (incoming - old) * w;
        finishCrossfadeIfDone();
        return result;
    }

    // processMono over a run of samples, the same bits; input and output may be the same array.
    void processMonoRun (const double* input, double* output, std::size_t length) noexcept
    {
        if (! crossfading)
        {
            activeCircuits[currentIndex].processMonoRun (input, output, length);
            return;
        }
        for (std::size_t n = 0; n < length; ++n)
            output[n] = processMono (input[n]);
    }

    // The rest period of the heard circuit on zeros (RealtimeCircuit::restPeriodOnZeroInput),
    // with output the output it then gives on every sample; 0 while a crossfade runs.
    [[nodiscard]] int restPeriodOnSilence (bool stereo, std::pair<double, double>& output) noexcept
    {
        return crossfading ? 0 : activeCircuits[currentIndex].restPeriodOnZeroInput (stereo, output);
    }

    // Zeros through the heard circuit, outside a crossfade: how a resting circuit is moved on
    // by a number of samples that is not a whole number of its rest periods.
    void runSilence (bool stereo, std::size_t samples) noexcept
    {
        for (std::size_t n = 0; n < samples; ++n)
        {
            if (stereo)
                activeCircuits[currentIndex].processStereo (0.0, 0.0);
            else
                activeCircuits[currentIndex].processSample (0.0);
        }
    }

    // Completes a pending change at once and clears all circuit state.
    void reset() noexcept;

    // Any thread, lock-free.
    [[nodiscard]] CircuitStatus getStatus() const noexcept;

private:
    friend class CircuitCompileWorker;
    friend struct CircuitEngineTestAccess;

    static constexpr int settingsWordCount = 8;

    void writeSettings (const PassiveEqSettings& settings) noexcept;
    bool readSettings (PassiveEqSettings& settings, std::uint64_t& sequence) const noexcept;
    bool tryCompile (CompiledCircuit& target, const PassiveEqSettings& settings, std::uint64_t sequence) noexcept;
    void recordFailure (CircuitCompilerError error, std::uint64_t sequence) noexcept;
    void workerStep() noexcept;
    void compileNow() noexcept;
    void takeNewestCircuit() noexcept;

    double crossfadeWeight() noexcept
    {
        const double w = static_cast<double> (crossfadePosition) / static_cast<double> (crossfadeLength);
        ++crossfadePosition;
        return w;
    }

    void finishCrossfadeIfDone() noexcept
    {
        if (crossfadePosition >= crossfadeLength)
        {
            completeCrossfade();
            crossfadePosition = 0;
            crossfading = false;
        }
    }

    void completeCrossfade() noexcept
    {
        std::swap (currentIndex, nextIndex);
        appliedSequence.store (incomingSequence, std::memory_order_release);
    }

    // Sequence lock: odd while a write is in progress, +2 per publication, never reset.
    std::atomic<std::uint64_t> settingsSequence { 0 };
    std::atomic<std::uint32_t> publishedSettings[settingsWordCount] {};
    CircuitHandoffQueue handoffQueue;
    CompiledCircuit activeCircuits[2] {};
    PassiveEqSettings lastPublishedSettings = safePassiveEqSettings;
    std::atomic<std::uint64_t> appliedSequence { 0 };
    std::atomic<std::uint64_t> failedSequence { 0 };
    std::atomic<CircuitCompilerError> lastError { CircuitCompilerError::None };

    // Touched only under the worker's lock, or while the engine is not registered.
    std::uint64_t workerHandledSequence = 0; // newest sequence handed over or failed
    std::uint64_t workerReadySequence = 0;   // sequence of the circuit waiting in workerScratch
    bool workerHasReady = false;             // workerScratch waits because the queue was full
    CompiledCircuit workerScratch {};

    double sampleRate = 48000.0;
    std::uint64_t crossfadeLength = 1;
    std::uint64_t crossfadePosition = 0;
    std::uint64_t incomingSequence = 0;
    std::uint64_t currentIndex = 0;
    std::uint64_t nextIndex = 1;
    bool crossfading = false;
    bool running = false;
};
