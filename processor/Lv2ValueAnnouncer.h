#pragma once

// Tells an LV2 host every parameter's value on each of the first runs after a prepare or a
// restore. The LV2 wrapper writes a value to the host only in the run after it learned of it, and
// some hosts run the plug-in privately right after instantiating it and after restoring a state
// (to measure its latency), throwing that run's output away: an announcement made once is used
// up there. So it is repeated on every run for a while, on the audio thread, without allocating,
// locking or waiting. A parameter that changes during that while (the host set it, or the editor,
// whose changes the wrapper reports itself) is no longer announced, so that the host never hears
// its own setting echoed back.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class Lv2ValueAnnouncer final
{
public:
    // How many runs after a prepare or a restore announce the values.
    static constexpr int announcingRuns = 8;

    // In prepareToPlay, with no run at the same time. For a processor in the LV2 wrapper, takes
    // note of its parameters and of the listeners the wrapper has registered on it (the wrapper
    // learns of parameter changes as one of them), and opens the first while of announcements.
    // Elsewhere it does nothing, and so do the other calls.
    void prepare (juce::AudioProcessor& processor);

    // After a state was restored, on any thread: announce again, from the next run on.
    void restarted() noexcept;

    // At the start of every block, on the audio thread, after the host's own settings of this run
    // have arrived.
    void announceOnRun() noexcept;

private:
    static constexpr std::size_t maxParameters = 16;
    static constexpr std::size_t maxListeners = 8;

    juce::AudioProcessor* owner = nullptr;
    std::array<juce::AudioProcessorParameter*, maxParameters> parameters {};
    std::size_t numParameters = 0;
    std::array<juce::AudioProcessorListener*, maxListeners> listeners {};
    std::size_t numListeners = 0;

    // Each parameter's value when the while began; a different value on a run means it changed.
    std::array<std::atomic<float>, maxParameters> valuesAtStart {};
    // Counts the prepares and restores; the audio thread starts a new while when it moves.
    std::atomic<std::uint32_t> starts { 0 };

    // The audio thread's own.
    std::uint32_t startsSeen = 0;
    int runsLeft = 0;
    std::array<bool, maxParameters> changedMeanwhile {};
};
