// On the audio thread, in real-time operation, the Windows module allocates nothing, frees nothing
// and waits for nothing, counted in the module itself as our host loads it under Wine
// (RealtimeImportCounter.h counts what the module's code asks of the C runtime and the system on
// the audio thread). Three seconds of audio at 44.1, 96 and 192 kHz, in single and double
// precision, in blocks of 1 to 512 samples, the analog noise on, and with every block the host
// hands the plug-in new values for six parameters (three more on every eighth block) through JUCE's
// VST3 hosting, which sends them with the block as a host sends automation.
//
// The only locks are the framework's, counted exactly: its VST3 wrapper takes the processor's
// callback lock around every block, and each value that arrives with a block passes through the
// parameter's listener lock and the value tree's listener list. None is held by another thread
// here (that would count as a wait); any other lock, a std::mutex included, fails the test.
//
// The first block on each new audio thread is held apart: there the wrapper first touches its
// thread-local flag, and MinGW's emulated thread-local storage allocates the thread's storage
// (__emutls_get_address, and winpthreads' record of a thread it did not start). It may allocate
// for that and for nothing else, and free, wait for and signal nothing.
//
// Two controls come first, so that a run cannot pass by counting nothing: on the main thread, a
// preparation and a state restore allocate, reallocate, free and lock in the module, and all of it
// is counted; offline, the plug-in compiles each block's settings on the audio thread under the
// compile worker's lock (a std::mutex), which it may there, and that lock is counted on every block.

#include "RealtimeImportCounter.h"

#include "ModuleFactory.h"
#include "PluginModule.h"
#include "PluginStateBlob.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// libgcc's emulated thread-local storage, which this program links as the module does.
extern "C" void* __emutls_get_address (void*);

namespace
{
using realtime::Kind;

constexpr int maximumBlock = 512;
constexpr int blockSizes[] { 512, 1, 64, 333, 256, 17, 480, 2, 128, 511, 7, 200, 100, 31 };
constexpr double secondsPerRun = 3.0;

struct Run
{
    double rate;
    qshost::Precision precision;

    std::string name() const
    {
        return std::to_string ((int) rate) + " Hz, " + (precision == qshost::Precision::doubled ? "double" : "float");
    }
};

std::vector<std::string> failures;

void check (bool condition, const std::string& message)
{
    if (! condition)
        failures.push_back (message);
}

std::string describe (const realtime::Counts& counts)
{
    std::string text;
    for (int k = 0; k < realtime::kindCount; ++k)
        text += (k == 0 ? "" : ", ") + std::to_string (counts.byKind[(std::size_t) k]) + " " + realtime::nameOf ((Kind) k);
    return text;
}

// The call sites of one kind, each with the module's frames on its stack.
std::string describeSites (const realtime::ImportCounter& counter, const std::vector<realtime::CallSite>& sites, Kind kind)
{
    std::string text;
    int shown = 0;
    for (const auto& site : sites)
    {
        if (site.kind != kind)
            continue;
        if (shown++ == 6)
        {
            text += "\n    ...";
            break;
        }
        text += "\n    " + std::to_string (site.calls) + " x " + site.function + ", called from";
        for (int f = 0; f < site.frameCount; ++f)
            if (counter.isInModule (site.frames[(std::size_t) f]))
                text += "\n      " + counter.describeAddress (site.frames[(std::size_t) f]);
    }
    return text;
}

std::uint64_t callsOf (const std::vector<realtime::CallSite>& sites, const char* function)
{
    std::uint64_t calls = 0;
    for (const auto& site : sites)
        calls += std::strcmp (site.function, function) == 0 ? site.calls : 0;
    return calls;
}

// The parameters the host changes, each through JUCE's hosted parameter, whose value JUCE's VST3
// host hands the plug-in with the next block.
class Automation
{
public:
    explicit Automation (qshost::HostedPlugin& plugin)
    {
        for (const auto* id : { "lowBoost", "lowAtten", "highBoost", "highBandwidth", "highAtten" })
            knobs.push_back (&plugin.getParameterObject (id));
        trim = &plugin.getParameterObject ("outputGain");
        for (const auto* id : { "lowFrequency", "highBoostFrequency", "highAttenFrequency" })
            choices.push_back ({ &plugin.getParameterObject (id), plugin.findParameter (id).numSteps });
    }

    // Sets this block's values, each unlike the last block's by more than a step of the parameter;
    // returns how many values the block carries. The trim sits near +12 dB while `loud`, else near
    // -12 dB.
    int apply (int block, bool loud)
    {
        const double golden = 0.6180339887498949;
        for (std::size_t k = 0; k < knobs.size(); ++k)
        {
            const double phase = std::fmod ((block + 1) * golden + 0.13 * (double) k, 1.0);
            knobs[k]->setValue ((float) (0.15 + 0.25 * phase));
        }
        const float nudge = block % 2 == 0 ? 0.0f : 0.025f;
        trim->setValue (loud ? 1.0f - nudge : nudge);
        int values = (int) knobs.size() + 1;
        if (block % 8 == 0)
        {
            for (std::size_t c = 0; c < choices.size(); ++c)
            {
                const auto [parameter, steps] = choices[c];
                parameter->setValue ((float) ((block / 8 + (int) c) % steps) / (float) (steps - 1));
            }
            values += (int) choices.size();
        }
        return values;
    }

private:
    std::vector<juce::AudioProcessorParameter*> knobs;
    juce::AudioProcessorParameter* trim = nullptr;
    std::vector<std::pair<juce::AudioProcessorParameter*, int>> choices;
};

struct RunResult
{
    int blocks = 0;
    realtime::Counts firstBlock, afterFirst;
    std::vector<realtime::CallSite> firstBlockSites, sitesAfterFirst;
    std::uint64_t frameworkLocks = 0; // what the framework's wrapper takes in the blocks after the first
    std::string firstLockMismatch;
    double loudRms = 0.0, quietRms = 0.0;
    bool finite = true;
};

// Plays one run on a new audio thread, as a host's audio callback would.
template <typename Sample>
RunResult play (qshost::HostedPlugin& plugin, realtime::ImportCounter& counter, Automation& automation, const Run& run,
                double seconds = secondsPerRun)
{
    RunResult result;
    std::thread audio ([&] {
        juce::AudioBuffer<Sample> buffer (2, maximumBlock);
        const auto total = (long long) (seconds * run.rate);
        const auto half = total / 2;
        double loudSum = 0.0, quietSum = 0.0;
        long long loudCount = 0, quietCount = 0;

        counter.countThisThread();
        auto before = counter.counts();
        for (long long position = 0; position < total; ++result.blocks)
        {
            const int block = result.blocks;
            const int size = (int) std::min<long long> (blockSizes[(std::size_t) block % std::size (blockSizes)], total - position);
            const int values = automation.apply (block, position < half);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < size; ++n)
                    buffer.setSample (c, n, (Sample) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                        * (double) (position + n) / run.rate)));
            juce::AudioBuffer<Sample> part (buffer.getArrayOfWritePointers(), 2, 0, size);
            plugin.processBlock (part);

            const auto now = counter.counts();
            const auto made = now - before;
            before = now;
            if (block == 0)
            {
                result.firstBlock = made;
                result.firstBlockSites = counter.callSites();
                counter.countThisThread();
                before = counter.counts();
            }
            else
            {
                // The callback lock, and for each value the parameter's and the value tree's.
                const auto expected = 1 + 2 * (std::uint64_t) values;
                result.frameworkLocks += expected;
                if (made[Kind::lock] != expected && result.firstLockMismatch.empty())
                    result.firstLockMismatch = "block " + std::to_string (block) + ", " + std::to_string (size) + " samples and "
                                             + std::to_string (values) + " values, took " + std::to_string (made[Kind::lock])
                                             + " locks where the framework's wrapper takes " + std::to_string (expected);
            }

            // The level over the last quarter of each half, where the trim has long arrived.
            for (int n = 0; n < size; ++n)
            {
                const auto at = position + n;
                const double sample = (double) part.getSample (0, n);
                result.finite = result.finite && std::isfinite (sample);
                if (at >= half * 3 / 4 && at < half)
                {
                    loudSum += sample * sample;
                    ++loudCount;
                }
                else if (at >= half + half * 3 / 4)
                {
                    quietSum += sample * sample;
                    ++quietCount;
                }
            }
            position += size;
        }
        counter.stop();
        result.afterFirst = counter.counts();
        result.sitesAfterFirst = counter.callSites();
        result.loudRms = std::sqrt (loudSum / (double) std::max (1LL, loudCount));
        result.quietRms = std::sqrt (quietSum / (double) std::max (1LL, quietCount));
    });
    audio.join();
    return result;
}

void judge (const Run& run, const RunResult& result, const realtime::ImportCounter& counter, const realtime::FunctionRange& threadStorage)
{
    const auto& counts = result.afterFirst;
    const auto name = run.name();
    std::printf ("%s: %d blocks; the first on the thread: %s\n", name.c_str(), result.blocks, describe (result.firstBlock).c_str());
    std::printf ("  the others: %s (the framework's wrapper's: %llu); trim +12 -> -12 dB: %.1f dB\n", describe (counts).c_str(),
                 (unsigned long long) result.frameworkLocks, 20.0 * std::log10 (result.quietRms / result.loudRms));

    for (const auto kind : { Kind::allocation, Kind::reallocation, Kind::release, Kind::wait, Kind::signal })
        check (counts[kind] == 0, name + ": the audio thread made " + std::to_string (counts[kind]) + " " + realtime::nameOf (kind)
                                      + " in the module in real time, after its first block:"
                                      + describeSites (counter, result.sitesAfterFirst, kind));
    check (counts[Kind::lock] == result.frameworkLocks && result.firstLockMismatch.empty(),
           name + ": the audio thread took " + std::to_string (counts[Kind::lock]) + " locks in the module where the framework's wrapper takes "
               + std::to_string (result.frameworkLocks) + (result.firstLockMismatch.empty() ? "" : "; first, " + result.firstLockMismatch)
               + ". The lock calls:" + describeSites (counter, result.sitesAfterFirst, Kind::lock));

    for (const auto kind : { Kind::release, Kind::wait, Kind::signal })
        check (result.firstBlock[kind] == 0, name + ": the audio thread's first block made " + std::to_string (result.firstBlock[kind])
                                                 + " " + realtime::nameOf (kind) + " in the module:"
                                                 + describeSites (counter, result.firstBlockSites, kind));
    for (const auto& site : result.firstBlockSites)
    {
        if (site.kind != Kind::allocation && site.kind != Kind::reallocation)
            continue;
        bool forThreadStorage = false;
        for (int f = 0; f < site.frameCount; ++f)
            forThreadStorage = forThreadStorage || threadStorage.contains (site.frames[(std::size_t) f]);
        check (forThreadStorage, name + ": the audio thread's first block allocates in the module for more than its thread-local storage:"
                                     + describeSites (counter, { site }, site.kind));
    }

    check (result.finite, name + ": the output is not finite");
    // The plug-in played, and followed the values that came with the blocks: the trim's fall by
    // 24 dB shows in the output (the knobs move the level at 1 kHz by a few dB at most).
    check (result.loudRms > 0.05 && result.quietRms < result.loudRms / 4.0,
           name + ": the output does not follow the trim sent with the blocks (RMS " + std::to_string (result.loudRms) + ", then "
               + std::to_string (result.quietRms) + ")");
}

// On the main thread, a preparation and a state restore allocate, reallocate, free and lock in the
// module: the counter counts all of it, each call at a return address in the module's code.
void positiveControl (qshost::HostedPlugin& plugin, realtime::ImportCounter& counter, const Run& first)
{
    const auto state = plugin.saveState();
    counter.countThisThread();
    plugin.prepare (first.rate, maximumBlock, first.precision, false);
    plugin.loadState (state);
    counter.stop();
    const auto counts = counter.counts();
    std::printf ("control, a preparation and a state restore on the main thread: %s\n", describe (counts).c_str());
    for (const auto kind : { Kind::allocation, Kind::reallocation, Kind::release, Kind::lock })
        check (counts[kind] > 0, std::string ("control: no ") + realtime::nameOf (kind)
                                     + " counted in a preparation and a state restore: the counter does not see them");
    for (const auto& site : counter.callSites())
        check (site.frameCount > 0 && counter.isInModule (site.frames[0]),
               std::string ("control: a call of ") + site.function + " is not seen at the module's code");
}

// Offline, the plug-in compiles each block's new settings on the audio thread under the compile
// worker's lock, a std::mutex, which no call through the import table shows.
void offlineControl (qshost::HostedPlugin& plugin, realtime::ImportCounter& counter, Automation& automation)
{
    const Run run { 44100.0, qshost::Precision::single };
    plugin.prepare (run.rate, maximumBlock, run.precision, true);
    const auto result = play<float> (plugin, counter, automation, run, 1.0);
    const auto workerLocks = callsOf (result.sitesAfterFirst, realtime::stdMutexLock);
    std::printf ("control, offline at %s: %d blocks; after the first: %s, %llu of them of a std::mutex\n", run.name().c_str(),
                 result.blocks, describe (result.afterFirst).c_str(), (unsigned long long) workerLocks);
    check (workerLocks >= (std::uint64_t) result.blocks - 1,
           "control: " + std::to_string (workerLocks) + " std::mutex locks counted in " + std::to_string (result.blocks - 1)
               + " offline blocks, each of which takes the compile worker's lock: the counter does not see them");
}
} // namespace

int main()
{
    const auto started = std::chrono::steady_clock::now();
    try
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        const auto bundle = juce::File (QUILLSTONE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
        qshost::PluginModule module (bundle);
        auto plugin = module.createInstance (44100.0, maximumBlock);
        const auto binary = qshost::moduleBinaryOfBundle (bundle).getFullPathName();
        const auto handle = GetModuleHandleW (binary.toWideCharPointer());
        if (handle == nullptr)
            throw std::runtime_error ("the module " + binary.toStdString() + " is not loaded");
        {
            // Counting until the instance goes: its end unloads the module.
            realtime::ImportCounter counter (handle);
            std::printf ("counting in %s:", binary.toRawUTF8());
            for (const auto& import : counter.patchedImports())
                std::printf (" %s", import.c_str());
            std::printf ("\n");
            const auto threadStorage = counter.moduleCopyOf (reinterpret_cast<const void*> (&__emutls_get_address),
                                                             "__emutls_get_address");

            const Run runs[] { { 44100.0, qshost::Precision::single }, { 96000.0, qshost::Precision::single },
                               { 192000.0, qshost::Precision::single }, { 44100.0, qshost::Precision::doubled },
                               { 96000.0, qshost::Precision::doubled }, { 192000.0, qshost::Precision::doubled } };
            plugin->setParameter ("analogNoise", "on");
            plugin->setParameter ("eqIn", "on");
            positiveControl (*plugin, counter, runs[0]);
            Automation automation (*plugin);
            offlineControl (*plugin, counter, automation);

            for (const auto& run : runs)
            {
                plugin->prepare (run.rate, maximumBlock, run.precision, false);
                const auto result = run.precision == qshost::Precision::doubled ? play<double> (*plugin, counter, automation, run)
                                                                               : play<float> (*plugin, counter, automation, run);
                judge (run, result, counter, threadStorage);
            }
            plugin->release();
            const auto state = qshost::parseStateXml (plugin->saveState());
            check (state != nullptr && qshost::readParamValues (*state)["analogNoise"].getDoubleValue() == 1.0,
                   "the analog noise was not on while the module played");
        }
        plugin.reset();
    }
    catch (const std::exception& error)
    {
        failures.push_back (std::string ("error: ") + error.what());
    }

    for (const auto& failure : failures)
        std::printf ("FAILED: %s\n", failure.c_str());
    if (! failures.empty())
        std::printf ("(The addresses in parentheses are at the module's own image base: x86_64-w64-mingw32-addr2line -f -C -e MODULE "
                     "ADDRESS names them in the module linked without -s.)\n");
    std::printf ("%s in %.1f s\n", failures.empty() ? "passed" : "FAILED",
                 std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    return failures.empty() ? 0 : 1;
}
