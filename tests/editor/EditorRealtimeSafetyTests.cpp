// The audio thread stays real-time safe while the editor window opens and closes over and over,
// another thread automates every parameter and a third restores saved states.

#include "EditorTestSupport.h"
#include "RealtimeTripwire.h"

#include "processor/ParameterIds.h"

#include <atomic>
#include <iostream>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using namespace editortest;

// Four threads share one processor. The audio thread sets the length of the run: it renders a
// fixed number of blocks, its end stops the editor loop on the calling thread, and only then are
// the automation and restore threads told to stop. The plain variables the audio thread writes are
// read after its join.
template <typename Sample>
void checkAudioThreadWithEditor()
{
    // Skipping returns from this function only, so the tests call it as their last statement.
    QUILLSTONE_REQUIRE_DISPLAY();
    QuillstoneAudioProcessor processor;
    processor.setNonRealtime (false);
    // The precision has to be chosen before prepareToPlay and has to match the sample type of the
    // buffers passed to processBlock.
    processor.setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                      : juce::AudioProcessor::singlePrecision);
    processor.prepareToPlay (48000.0, 256);
    ASSERT_FALSE (processor.isDspBypassed());

    // Two saved states to restore alternately: the defaults and one with every amount turned up.
    juce::MemoryBlock defaults, turnedUp;
    // Captured before the amounts are raised. Restoring it afterwards makes the run start from the
    // defaults.
    processor.getStateInformation (defaults);
    for (const char* id : { parameterIds::lowBoost, parameterIds::highBoost, parameterIds::highAtten })
        setParameter (processor, id, 7.0f);
    processor.getStateInformation (turnedUp);
    processor.setStateInformation (defaults.getData(), (int) defaults.getSize());

    auto& desktop = juce::Desktop::getInstance();
    // Taken before the first editor opens, so that the last check can tell whether a window was
    // left behind.
    const int windowsBefore = desktop.getNumComponents();

    std::atomic<bool> playing { true };
    std::atomic<long> automationRounds { 0 }, stateRestores { 0 };

    std::thread automation ([&] {
        // The fixed seed repeats the same values in every run; how they interleave with the other
        // threads still varies.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        while (playing.load())
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (unit (random));
            ++automationRounds;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    std::thread stateLoader ([&] {
        while (playing.load())
        {
            // The count starts at 0, so the first restore loads turnedUp and really changes the
            // state; 1 then gives defaults.
            const auto& state = stateRestores.load() % 2 == 0 ? turnedUp : defaults;
            processor.setStateInformation (state.getData(), (int) state.getSize());
            ++stateRestores;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    constexpr int blocks = 4000;
    tripwire::Counts counts;
    std::uint64_t appliedChanges = 0;
    bool finite = true;
    std::atomic<bool> audioDone { false };
    std::thread audio ([&] {
        juce::AudioBuffer<Sample> buffer (2, 256);
        juce::MidiBuffer midi;
        auto lastApplied = processor.getCircuitStatus().appliedSequence;
        // Armed only after the buffer exists, so its own allocation is not counted.
        tripwire::ScopedArm arm;
        for (int block = 0; block < blocks; ++block)
        {
            // The phase runs on across blocks: sample 0 of block 1 uses 256, right after 255 of
            // block 0.
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 256; ++n)
                    buffer.setSample (c, n, static_cast<Sample> (0.5 * std::sin (0.01 * (n + 256 * block) + c)));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                finite = finite && std::isfinite (buffer.getSample (c, 255));
            const auto applied = processor.getCircuitStatus().appliedSequence;
            // Counts blocks that saw a change, not sequence steps: a jump from 4 to 10 adds one.
            appliedChanges += applied != lastApplied ? 1 : 0;
            lastApplied = applied;
            // A block lasts 5.3 ms at 48 kHz, so this pause runs the audio faster than real time
            // while leaving the other threads room.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        counts = arm.disarm();
        audioDone = true;
    });

    // The message thread: open a real window, let it paint and follow the automation, close it.
    int openings = 0;
    while (! audioDone.load())
    {
        auto editor = std::make_unique<QuillstoneAudioProcessorEditor> (processor);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        EXPECT_NE (editor->getPeer(), nullptr);
        // The open time cycles through 10, 15, up to 35 ms. That is shorter than the editor's 200
        // ms timer interval, hence the tick made by hand below.
        pumpMessages (10 + 5 * (openings % 6));
        editor->timerCallback();
        editor->repaint();
        pumpMessages (2);
        editor.reset();
        // Dispatches what closing the window left in the queue.
        pumpMessages (1);
        ++openings;
    }

    audio.join();
    // The lambdas hold references to locals, so each thread must be joined before this function
    // returns, and before the processor's resources are released.
    playing = false;
    automation.join();
    stateLoader.join();
    processor.releaseResources();

    std::cout << "[          ] " << blocks << " blocks, " << appliedChanges << " circuit changes applied, " << openings
              << " editor openings, " << stateRestores.load() << " state restores, " << automationRounds.load()
              << " automation rounds\n";
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.releases, 0u);
    EXPECT_EQ (counts.mutexLocks, 0u);
    // The lower bounds guard against an empty success: zero allocations prove little if no circuit
    // changed or no editor opened.
    EXPECT_GT (appliedChanges, 20u) << "the circuit did not follow the automation";
    EXPECT_TRUE (finite);
    EXPECT_GE (openings, 20) << "the editor opened too rarely to matter";
    EXPECT_GT (stateRestores.load(), 20);
    EXPECT_GT (automationRounds.load(), 100);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
}
} // namespace

TEST (EditorRealtimeSafety, FloatAudioThreadNeitherAllocatesNorLocksWhileTheEditorComesAndGoes)
{
    checkAudioThreadWithEditor<float>();
}

TEST (EditorRealtimeSafety, DoubleAudioThreadNeitherAllocatesNorLocksWhileTheEditorComesAndGoes)
{
    checkAudioThreadWithEditor<double>();
}
