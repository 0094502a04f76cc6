// A host may save the state on one thread while another restores it, with audio playing. The
// state calls never race (ThreadSanitizer watches this test), every save is a whole state, and
// when they are done the state says what the processor plays.

#include "processor/QuillstoneAudioProcessor.h"

#include "StateTextBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
juce::MemoryBlock saveOf (QuillstoneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::array<std::uint32_t, 2> seedsIn (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return {};
    return { (std::uint32_t) xml->getStringAttribute ("leftNoiseSeed").getLargeIntValue(),
             (std::uint32_t) xml->getStringAttribute ("rightNoiseSeed").getLargeIntValue() };
}
} // namespace

TEST (ProcessorConcurrentState, TwoThreadsSaveAndRestoreWhileAudioPlays)
{
    QuillstoneAudioProcessor processor;
    processor.prepareToPlay (48000, 128);

    // One state brings its own seeds; the other has none, so restoring it writes the current seeds
    // into the tree.
    stateText::StateText withSeeds;
    withSeeds.values = { { "lowBoost", "7" }, { "highBoost", "3" } };
    withSeeds.rootAttributes = { { "stateVersion", "1" }, { "leftNoiseSeed", "1234" }, { "rightNoiseSeed", "5678" } };
    stateText::StateText withoutSeeds;
    withoutSeeds.values = { { "lowAtten", "4" }, { "outputGain", "-3" } };
    withoutSeeds.rootAttributes = { { "stateVersion", "1" } };
    const std::vector<stateText::Bytes> blobs { stateText::wrap (withSeeds.xml()), stateText::wrap (withoutSeeds.xml()) };

    std::atomic<bool> playing { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int block = 0; playing.load(); ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 128; ++n)
                    buffer.setSample (c, n, 0.3f * std::sin (0.02f * (float) (n + 128 * block)));
            processor.processBlock (buffer, midi);
        }
    });

    std::atomic<int> unreadableSaves { 0 };
    const auto hostThread = [&] (int first) {
        QuillstoneAudioProcessor checker;
        for (int round = 0; round < 150; ++round)
        {
            const auto& blob = blobs[(std::size_t) ((round + first) % 2)];
            processor.setStateInformation (blob.data(), (int) blob.size());
            const auto saved = saveOf (processor);
            // A whole state: another instance takes it and saves the same bytes.
            checker.setStateInformation (saved.getData(), (int) saved.getSize());
            if (saveOf (checker) != saved)
                ++unreadableSaves;
        }
    };
    std::thread first (hostThread, 0);
    std::thread second (hostThread, 1);
    first.join();
    second.join();
    playing = false;
    audio.join();

    EXPECT_EQ (unreadableSaves.load(), 0);
    EXPECT_EQ (seedsIn (saveOf (processor)), processor.getNoiseSeeds());
}
