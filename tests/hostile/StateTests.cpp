// State as a careless host handles it: saved and restored from a background thread while audio
// runs and the editor opens and closes; each parameter changed and the previous state restored;
// a restored state saved again.

#include "HostileSupport.h"

#include "StateTextBuilder.h"

#include <atomic>
#include <thread>

namespace
{
using namespace hostile;

class HostileState : public integration::BundleTest
{
};

/** Two different settings of every parameter, as saved states of the given instance. */
std::pair<juce::MemoryBlock, juce::MemoryBlock> twoStates (qshost::HostedPlugin& plugin)
{
    plugin.setParameter ("highBoost", "9");
    plugin.setParameter ("lowFrequency", "#0");
    plugin.setParameter ("outputGain", "-6");
    plugin.setParameter ("analogNoise", "on");
    auto first = plugin.saveState();
    plugin.setParameter ("highBoost", "1");
    plugin.setParameter ("lowFrequency", "#3");
    plugin.setParameter ("outputGain", "4");
    plugin.setParameter ("analogNoise", "off");
    auto second = plugin.saveState();
    return { first, second };
}

TEST_F (HostileState, SavedAndRestoredFromABackgroundThreadWhileProcessingAndWhileTheEditorOpens)
{
    const auto plugin = newInstance();
    const auto [first, second] = twoStates (*plugin);
    plugin->prepare (48000.0, 256, qshost::Precision::single, false);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, stateCalls { 0 }, unreadable { 0 };
    OutputFaults faults;
    int badFlags = 0;

    std::thread audio ([&] {
        std::mt19937 random (8);
        const auto channels = channelsOf (*plugin);
        juce::AudioBuffer<float> block (channels, 256);
        while (running.load())
        {
            fillNoise (block, random, 0.25);
            badFlags |= processWatchingFlags (*plugin, block) & forbiddenExceptions;
            faults.add (inspect (block, channels));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // JUCE's VST3 host makes these calls wait for the message thread's lock.
    std::atomic<bool> stateThreadDone { false };
    std::thread stateThread ([&] {
        while (running.load())
        {
            plugin->loadState (stateCalls.load() % 2 == 0 ? first : second);
            if (qshost::parseStateXml (plugin->saveState()) == nullptr)
                ++unreadable;
            ++stateCalls;
        }
        stateThreadDone = true;
    });

    // Until each thread has done its share, however slow the machine; the deadline only ends a hang.
    int openings = 0;
    const auto sharesDone = [&] {
        return blocks.load() > 500 && stateCalls.load() > 50 && (openings > 20 || ! qshost::hasDisplay());
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    while (! sharesDone() && juce::Time::getMillisecondCounter() < deadline)
    {
        if (qshost::hasDisplay())
        {
            qshost::EditorWindow window (*plugin);
            qshost::pumpMessages (30 + 10 * (openings % 4));
            ++openings;
        }
        else
        {
            qshost::pumpMessages (50);
        }
    }
    running = false;
    audio.join();
    // The state thread may be waiting for the message thread: keep dispatching until it ends.
    while (! stateThreadDone.load())
        qshost::pumpMessages (1);
    stateThread.join();

    EXPECT_EQ (faults.nonFinite + faults.subnormal, 0) << faults;
    EXPECT_EQ (badFlags, 0) << "raised:" << describeFlags (badFlags);
    EXPECT_EQ (unreadable.load(), 0);
    EXPECT_GT (blocks.load(), 500);
    EXPECT_GT (stateCalls.load(), 50);
    if (qshost::hasDisplay())
    {
        EXPECT_GT (openings, 20);
    }
    std::cout << "[          ] " << blocks.load() << " blocks, " << stateCalls.load() << " state loads and saves, "
              << openings << " editor openings\n";

    // Quiet again, each state still loads exactly.
    for (const auto* state : { &first, &second })
    {
        plugin->loadState (*state);
        EXPECT_EQ (plugin->saveState(), *state);
    }
}

// For every parameter, many times: note the state, move the parameter to a random other value,
// restore the state, and the parameter reads as before (in the host and in the plug-in's state).
TEST_F (HostileState, RestoringTheStateUndoesAnyOneParameterChange)
{
    const auto plugin = newInstance();
    plugin->prepare (44100.0, 512, qshost::Precision::single, false);
    std::mt19937 random (21);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    int checks = 0;
    for (int round = 0; round < 8; ++round)
    {
        for (const auto& p : plugin->getParameters())
        {
            SCOPED_TRACE (p.identifier + " in round " + juce::String (round));
            // A random starting point, so that restoring is tested from everywhere.
            plugin->setParameterNormalised (p.identifier, unit (random));
            juce::AudioBuffer<float> block (channelsOf (*plugin), 64);
            block.clear();
            plugin->processBlock (block);
            const auto saved = plugin->saveState();
            // The host keeps the value as it was sent; after a load it holds the plug-in's own.
            plugin->loadState (saved);
            const auto before = plugin->getParameterNormalised (p.identifier);
            const auto textBefore = plugin->getParameterText (p.identifier);

            float other = before;
            for (int attempt = 0; attempt < 20 && plugin->getParameterObject (p.identifier).getText (other, 1024) == textBefore; ++attempt)
                other = unit (random);
            plugin->setParameterNormalised (p.identifier, other);
            plugin->processBlock (block);
            ASSERT_NE (plugin->saveState(), saved) << "the change did not reach the plug-in";

            plugin->loadState (saved);
            EXPECT_EQ (plugin->getParameterText (p.identifier), textBefore);
            if (p.numSteps >= 2)
            {
                // For a switch the host may go on showing the unsnapped value it sent last
                // (JUCE's edit controller keeps it); the step is what counts.
                const auto step = [&] (float v) { return (int) std::lround (v * (float) (p.numSteps - 1)); };
                EXPECT_EQ (step (plugin->getParameterNormalised (p.identifier)), step (before));
            }
            else
            {
                EXPECT_NEAR (plugin->getParameterNormalised (p.identifier), before, 1e-6);
            }
            EXPECT_EQ (plugin->saveState(), saved);
            ++checks;
        }
    }
    EXPECT_EQ (checks, 8 * (int) plugin->getParameters().size());
}

// A state restored and saved again is the same bytes: in the same instance, and in a fresh one
// (whose own noise seeds the state replaces).
TEST_F (HostileState, ARestoredStateSavesByteIdentical)
{
    std::mt19937 random (34);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto source = newInstance();

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        for (const auto& p : source->getParameters())
            source->setParameterNormalised (p.identifier, unit (random));
        const auto state = source->saveState();

        source->loadState (state);
        EXPECT_EQ (source->saveState(), state);

        const auto fresh = newInstance();
        ASSERT_NE (fresh->saveState(), state);
        fresh->loadState (state);
        const auto again = fresh->saveState();
        EXPECT_EQ (again.getSize(), state.getSize());
        EXPECT_EQ (again, state);
    }
}
} // namespace

TEST (HostileStateFiles, CommandLineHostReadsEachShapeInBoundedTimeWithoutCrashing)
{
    // The host reads a state file itself (to report whether the plug-in took it) before and after
    // the plug-in does: it must survive every shape the plug-in survives.
    using namespace stateText;
    struct Case
    {
        const char* name;
        std::string xml;
        bool taken;
    };
    const auto withChildren = [] (std::string children) {
        StateText state;
        state.values["lowBoost"] = "7";
        state.extraChildren = std::move (children);
        return state.xml();
    };
    StateText manyAttributes;
    manyAttributes.tag += attributes (100000);

    const std::vector<Case> cases {
        { "300,000 levels", withChildren (nested (300000)), false },
        { "100,000 attributes on the root", manyAttributes.xml(), false },
        { "50,000 children", withChildren (repeated ("<PARAM id=\"other\" value=\"1\"/>", 50000)), true },
        { "a 4 MB value of references", withChildren ("<NOTE text=\"" + repeated ("&amp;", 800000) + "\"/>"), false },
    };

    const juce::TemporaryFile file (".state");
    for (const auto& c : cases)
    {
        const auto blob = wrap (c.xml);
        ASSERT_TRUE (file.getFile().replaceWithData (blob.data(), blob.size())) << c.name;

        juce::ChildProcess host;
        juce::StringArray command { QUILLSTONE_HOST_BINARY, "load-state", integration::builtBundle().getFullPathName(),
                                    file.getFile().getFullPathName() };
        if (juce::String (QUILLSTONE_HOST_EMULATOR).isNotEmpty())
            command.insert (0, QUILLSTONE_HOST_EMULATOR);
        ASSERT_TRUE (host.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            << c.name;
        const auto output = host.readAllProcessOutput();
        ASSERT_TRUE (host.waitForProcessToFinish (60000)) << c.name;
        // Taken: the summary; not taken: the host's own refusal, never a crash.
        if (c.taken)
            EXPECT_TRUE (output.contains ("Loaded ") && host.getExitCode() == 0) << c.name << ": " << output;
        else
            EXPECT_TRUE ((output.contains ("rejected the state") || output.contains ("is not a plug-in state"))
                         && host.getExitCode() == 1)
                << c.name << ": " << output;
    }
}
