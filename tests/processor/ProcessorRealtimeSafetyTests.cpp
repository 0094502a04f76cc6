// In real-time mode the processor's audio path allocates nothing and locks nothing, while
// another thread automates every parameter and restores saved states. On silence, with the
// noise left off, the same holds for the blocks on which the chain rests and is left out; on
// input full of NaNs, infinities and huge numbers, for the guards that keep them from the chain
// and for silencing a chain whose output went non-finite. In the LV2 wrapper, the announcements
// of the values on the first runs after a prepare or a restore do neither.

#include "processor/ParameterIds.h"
#include "processor/QuillstoneAudioProcessor.h"

#include "ProcessorTestAccess.h"
#include "RealtimeTripwire.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>

namespace
{
enum class Input
{
    music,
    silence,
    faults
};

template <typename Sample>
Sample inputSample (Input input, int n, int block)
{
    if (input == Input::silence)
        return Sample (0);
    if (input == Input::faults)
    {
        switch (n % 97)
        {
            case 5: return std::numeric_limits<Sample>::quiet_NaN();
            case 23: return std::numeric_limits<Sample>::infinity();
            case 41: return -std::numeric_limits<Sample>::infinity();
            case 59: return std::numeric_limits<Sample>::max();
            case 77: return std::numeric_limits<Sample>::denorm_min();
            default: break;
        }
    }
    return static_cast<Sample> (0.5 * std::sin (0.01 * (n + 256 * block)));
}

// Stands in for the LV2 wrapper's listener: counts the values it is told of, by parameter.
struct CountingListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index >= 0 && index < (int) perParameter.size())
            ++perParameter[(std::size_t) index];
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::uint64_t total() const
    {
        std::uint64_t sum = 0;
        for (const auto& count : perParameter)
            sum += count.load();
        return sum;
    }
    void clear()
    {
        for (auto& count : perParameter)
            count = 0;
    }

    std::array<std::atomic<std::uint64_t>, 32> perParameter {};
};

// A processor made as the LV2 wrapper makes it.
std::unique_ptr<QuillstoneAudioProcessor> makeLv2Processor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<QuillstoneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// asLv2: the processor is made as the LV2 wrapper makes it, with a listener in the wrapper's place,
// so every restore starts a while of announcements on the audio thread.
template <typename Sample>
void checkAudioThread (bool mono, Input input = Input::music, bool asLv2 = false)
{
    const bool silent = input == Input::silence;
    auto made = asLv2 ? makeLv2Processor() : std::make_unique<QuillstoneAudioProcessor>();
    auto& processor = *made;
    CountingListener wrapper;
    if (asLv2)
        processor.addListener (&wrapper);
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
                    buffer.setSample (c, n, inputSample<Sample> (input, n, block));
            // Now and then the chain's output goes non-finite all the same.
            if (input == Input::faults && block % 100 == 50)
                QuillstoneProcessorTestAccess::stage (processor, 0).lp1Out = std::numeric_limits<double>::quiet_NaN();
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
    if (input == Input::faults)
        EXPECT_EQ (QuillstoneProcessorTestAccess::nonFiniteOutputEvents (processor), 6u); // each spoiled block, once
    if (asLv2)
        processor.removeListener (&wrapper);
}
} // namespace

TEST (ProcessorRealtimeSafety, FloatStereo) { checkAudioThread<float> (false); }
TEST (ProcessorRealtimeSafety, DoubleStereo) { checkAudioThread<double> (false); }
TEST (ProcessorRealtimeSafety, FloatMono) { checkAudioThread<float> (true); }
TEST (ProcessorRealtimeSafety, FloatStereoSilence) { checkAudioThread<float> (false, Input::silence); }
TEST (ProcessorRealtimeSafety, DoubleMonoSilence) { checkAudioThread<double> (true, Input::silence); }
TEST (ProcessorRealtimeSafety, FloatStereoFaults) { checkAudioThread<float> (false, Input::faults); }
TEST (ProcessorRealtimeSafety, DoubleMonoFaults) { checkAudioThread<double> (true, Input::faults); }
TEST (ProcessorRealtimeSafety, FloatStereoAsLv2) { checkAudioThread<float> (false, Input::music, true); }

// In the LV2 wrapper the first runs after a prepare and after a restore tell the wrapper's listener
// every value again, and a parameter changed meanwhile no longer; none of it allocates or locks.
TEST (ProcessorRealtimeSafety, Lv2AnnouncementsOnTheFirstRunsAllocateAndLockNothing)
{
    auto processor = makeLv2Processor();
    CountingListener wrapper;
    processor->addListener (&wrapper);
    processor->prepareToPlay (48000, 256);
    const auto numParameters = (std::size_t) processor->getParameters().size();
    auto* highBoost = processor->getValueTreeState().getParameter (parameterIds::highBoost);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto runs = [&] (int count)
    {
        wrapper.clear();
        tripwire::ScopedArm arm;
        for (int run = 0; run < count; ++run)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
        return arm.disarm();
    };
    const auto expectNothingCounted = [] (const tripwire::Counts& counts)
    {
        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_EQ (counts.releases, 0u);
        EXPECT_EQ (counts.mutexLocks, 0u);
    };

    // After the prepare: every value on each of the first runs, then nothing.
    expectNothingCounted (runs (Lv2ValueAnnouncer::announcingRuns));
    EXPECT_EQ (wrapper.total(), numParameters * Lv2ValueAnnouncer::announcingRuns);
    expectNothingCounted (runs (3));
    EXPECT_EQ (wrapper.total(), 0u);

    // After a restore, the same; a value the host sets meanwhile is no longer announced, even when
    // set back.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    expectNothingCounted (runs (2));
    EXPECT_EQ (wrapper.total(), numParameters * 2);
    highBoost->setValueNotifyingHost (0.5f);
    expectNothingCounted (runs (1));
    highBoost->setValueNotifyingHost (0.0f);
    expectNothingCounted (runs (Lv2ValueAnnouncer::announcingRuns));
    EXPECT_EQ (wrapper.perParameter[(std::size_t) highBoost->getParameterIndex()].load(), 0u);
    EXPECT_EQ (wrapper.total(), (numParameters - 1) * (Lv2ValueAnnouncer::announcingRuns - 3));

    processor->removeListener (&wrapper);
}
