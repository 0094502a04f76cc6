// quillstone_editor_while_audio_runs: the plug-in's editor opened and closed again and again through
// the host library under Wine, while an audio thread plays noise through the instance in real-time
// mode, as a host does when the user opens and closes the plug-in's window during playback.
//
// - Every step of a cycle ends within its deadline: a close that waits for ever (as closing did
//   before the mend vblank-fallback.patch: with no vertical blank to wait for under Wine, the
//   framework's vblank thread never ended) fails here with the step named instead of hanging.
// - Every other cycle waits until the editor has painted, then turns a knob from the host: the
//   window must show it turned (the repaints after the first paint come from the vblank thread's
//   pacing); the others close the editor at once, while it is still being set up.
// - After each close no window is left on the desktop and the process has no more threads than
//   after the first cycle (the vblank threads of the host's and the plug-in's framework end).
// - Throughout, every output sample is finite and no block waits for the editor.
// Prints a line per cycle; exits 0 when all holds, 1 when not.
#include "EditorWindow.h"
#include "HostError.h"
#include "PluginModule.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int cycles = 8;
// Generous for Wine on a loaded machine; a step that takes longer has hung.
constexpr int stepDeadlineMs = 30000;
constexpr int paintDeadlineMs = 15000;
constexpr int repaintDeadlineMs = 10000;
constexpr int threadsDeadlineMs = 10000;
// A block of 256 samples lasts 5.3 ms at 48 kHz; one that takes this long waited for something.
constexpr double longestAllowedBlockGapMs = 1000.0;

/** Ends the process, naming the step, when a step outlives its deadline. */
class Watchdog
{
public:
    Watchdog() : thread ([this] { watch(); }) {}

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    void arm (std::string what, int milliseconds)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            step = std::move (what);
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
            armed = true;
        }
        changed.notify_all();
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        armed = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! stopping)
        {
            if (! armed)
            {
                changed.wait (lock);
                continue;
            }
            if (changed.wait_until (lock, deadline) == std::cv_status::timeout && armed && std::chrono::steady_clock::now() >= deadline)
            {
                std::printf ("FAILED: %s did not end within its deadline: it hangs\n", step.c_str());
                std::fflush (stdout);
                TerminateProcess (GetCurrentProcess(), 1);
            }
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string step;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false;
    bool stopping = false;
    std::thread thread;
};

int threadCount()
{
    const auto snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof (entry);
    int count = 0;
    for (auto more = Thread32First (snapshot, &entry); more; more = Thread32Next (snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle (snapshot);
    return count;
}

/** Noise through the instance, block after block at about the pace of real time, from a thread of
    its own; counts the blocks, the non-finite samples and the longest time between two blocks. */
class AudioThread
{
public:
    explicit AudioThread (qshost::HostedPlugin& p) : plugin (p), thread ([this] { run(); }) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    long blocks() const noexcept { return blockCount.load(); }
    long nonFiniteSamples() const noexcept { return nonFinite.load(); }
    double longestGapMs() const noexcept { return longestGap.load(); }

private:
    void run()
    {
        const auto channels = std::max (plugin.getNumInputChannels(), plugin.getNumOutputChannels());
        juce::AudioBuffer<float> block (channels, 256);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
        auto last = std::chrono::steady_clock::now();
        while (running.load())
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, noise (random));
            plugin.processBlock (block);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    nonFinite += std::isfinite (block.getSample (c, i)) ? 0 : 1;
            ++blockCount;

            const auto now = std::chrono::steady_clock::now();
            const auto gap = std::chrono::duration<double, std::milli> (now - last).count();
            last = now;
            if (gap > longestGap.load())
                longestGap = gap;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    qshost::HostedPlugin& plugin;
    std::atomic<bool> running { true };
    std::atomic<long> blockCount { 0 }, nonFinite { 0 };
    std::atomic<double> longestGap { 0.0 };
    std::thread thread;
};

long differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return (long) a.getWidth() * a.getHeight();
    long count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        qshost::pumpMessages (20);
    }
    return true;
}

int run (Watchdog& watchdog)
{
    if (! qshost::hasDisplay())
    {
        std::printf ("SKIPPED: no X display (run under tools/virtual-display.sh)\n");
        return 0;
    }
    const auto bundle = juce::File (QUILLSTONE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance();
    plugin->prepare (48000.0, 256, qshost::Precision::single, false);

    std::vector<std::string> failures;
    const auto fail = [&failures] (const std::string& what)
    {
        std::printf ("FAILED: %s\n", what.c_str());
        failures.push_back (what);
    };

    AudioThread audio (*plugin);
    int threadsAfterFirstCycle = -1;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto name = "cycle " + std::to_string (cycle);
        const auto paintFirst = cycle % 2 == 0;
        const auto blocksAtOpening = audio.blocks();
        const auto opening = juce::Time::getMillisecondCounter();
        std::string summary;
        juce::uint32 closing = 0;
        int threadsWhileOpen = 0;
        {
            watchdog.arm (name + ": opening the editor", stepDeadlineMs);
            qshost::EditorWindow window (*plugin);
            const auto opened = juce::Time::getMillisecondCounter();
            if (paintFirst)
            {
                watchdog.arm (name + ": waiting for the first paint", stepDeadlineMs);
                juce::Image painted;
                try
                {
                    painted = window.waitUntilPainted (paintDeadlineMs);
                }
                catch (const qshost::HostError& error)
                {
                    fail (name + ": " + error.what());
                }

                // Each painting cycle sets the knob to the other end: the window must follow.
                watchdog.arm (name + ": waiting for the repaint", stepDeadlineMs);
                plugin->setParameter ("highBoost", cycle % 4 == 0 ? "10" : "0");
                long changed = 0;
                if (! painted.isValid())
                    summary = "never painted";
                else if (pumpUntil ([&] { return (changed = differingPixels (window.capture(), painted)) > 50; }, repaintDeadlineMs))
                    summary = "painted, then repainted the turned knob (" + std::to_string (changed) + " pixels)";
                else
                {
                    summary = "painted, never repainted";
                    fail (name + ": the window did not show the knob turned within " + std::to_string (repaintDeadlineMs)
                          + " ms (" + std::to_string (changed) + " pixels changed)");
                }
            }
            else
            {
                qshost::pumpMessages (5);
                summary = "closed at once";
            }
            summary = "opened in " + std::to_string (opened - opening) + " ms, " + summary;
            threadsWhileOpen = threadCount();
            watchdog.arm (name + ": closing the editor", stepDeadlineMs);
            closing = juce::Time::getMillisecondCounter();
        }
        watchdog.disarm();
        const auto closed = juce::Time::getMillisecondCounter();

        if (juce::Desktop::getInstance().getNumComponents() != 0)
            fail (name + ": " + std::to_string (juce::Desktop::getInstance().getNumComponents()) + " windows left on the desktop");
        if (cycle == 0)
        {
            qshost::pumpMessages (50);
            threadsAfterFirstCycle = threadCount();
        }
        else if (! pumpUntil ([&] { return threadCount() <= threadsAfterFirstCycle; }, threadsDeadlineMs))
        {
            fail (name + ": " + std::to_string (threadCount()) + " threads after closing, " + std::to_string (threadsAfterFirstCycle)
                  + " after the first cycle");
        }
        std::printf ("%s: %s, closed in %u ms; %ld blocks meanwhile; %d threads while open, %d after\n", name.c_str(),
                     summary.c_str(), (unsigned) (closed - closing), audio.blocks() - blocksAtOpening, threadsWhileOpen,
                     threadCount());
    }

    // The audio thread goes on while nothing else happens.
    const auto blocksBefore = audio.blocks();
    if (! pumpUntil ([&] { return audio.blocks() > blocksBefore + 20; }, stepDeadlineMs))
        fail ("the audio thread stopped playing");
    audio.stop();
    if (audio.nonFiniteSamples() != 0)
        fail (std::to_string (audio.nonFiniteSamples()) + " non-finite output samples");
    if (audio.longestGapMs() > longestAllowedBlockGapMs)
        fail ("a block came " + std::to_string (audio.longestGapMs()) + " ms after the one before");
    std::printf ("%ld blocks played, the longest time between two %.1f ms\n", audio.blocks(), audio.longestGapMs());
    plugin->release();
    return failures.empty() ? 0 : 1;
}
} // namespace

int main()
{
    Watchdog watchdog;
    try
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        return run (watchdog);
    }
    catch (const std::exception& error)
    {
        std::printf ("FAILED: %s\n", error.what());
        return 1;
    }
}
