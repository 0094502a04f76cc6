// In real-time mode the processor's audio path allocates nothing and locks nothing, while
// another thread automates every parameter and restores saved states. On silence, with the
// noise left off, the same holds for the blocks on which the chain rests and is left out.

#include "processor/ParameterIds.h"
#include "processor/QuillstoneAudioProcessor.h"

#include "ProcessorTestAccess.h"
#include "RealtimeTripwire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{
template <typename Sample>
void checkAudioThread (bool mono, bool silent = false)
{
    QuillstoneAudioProcessor processor;
    if (mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }
    processor.prepareToPlay (48000, 256);
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    auto* noise = processor.getValueTreeState().getParameter ("analogNoise");
    std::atomic<bool> playing { true };
    std::thread automation ([&] {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        int round = 0;
        while (playing.load())
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (silent && parameter == noise ? 0.0f : unit (random));
            if (++round % 10 == 0)
                processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    tripwire::Counts counts;
    std::uint64_t appliedChanges = 0;
    std::thread audio ([&] {
        juce::AudioBuffer<Sample> buffer (mono ? 1 : 2, 256);
        juce::MidiBuffer midi;
        auto lastApplied = processor.getCircuitStatus().appliedSequence;
        tripwire::ScopedArm arm;
        // On silence, 200 more blocks once the automation has stopped: the chain then comes to
        // rest and is left out, however the two threads were scheduled before.
        const int blocks = silent ? 800 : 600;
        for (int block = 0; block < blocks; ++block)
        {
            if (block == 600)
                playing = false;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int n = 0; n < 256; ++n)
                    buffer.setSample (c, n, silent ? Sample (0) : static_cast<Sample> (0.5 * std::sin (0.01 * (n + 256 * block))));
            processor.processBlock (buffer, midi);
            const auto applied = processor.getCircuitStatus().appliedSequence;
            appliedChanges += applied != lastApplied ? 1 : 0;
            lastApplied = applied;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        counts = arm.disarm();
    });

    audio.join();
    playing = false;
    automation.join();

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.releases, 0u);
    EXPECT_EQ (counts.mutexLocks, 0u);
    EXPECT_GT (appliedChanges, 10u); // the circuit really followed the automation
    if (silent)
        EXPECT_GT (QuillstoneProcessorTestAccess::skippedChainRuns (processor), 100u); // and rested in between
}
} // namespace

TEST (ProcessorRealtimeSafety, FloatStereo) { checkAudioThread<float> (false); }
TEST (ProcessorRealtimeSafety, DoubleStereo) { checkAudioThread<double> (false); }
TEST (ProcessorRealtimeSafety, FloatMono) { checkAudioThread<float> (true); }
TEST (ProcessorRealtimeSafety, FloatStereoSilence) { checkAudioThread<float> (false, true); }
TEST (ProcessorRealtimeSafety, DoubleMonoSilence) { checkAudioThread<double> (true, true); }
