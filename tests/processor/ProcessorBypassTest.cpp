// A processor whose circuit engine cannot be prepared passes audio through untouched and reports
// no latency. The failure is real: the compile worker's thread cannot be started because the
// stack it asks for is larger than the address space. This runs in a process of its own, before
// anything else has started the worker.

#include "processor/QuillstoneAudioProcessor.h"

#include <gtest/gtest.h>

#include "FailedPreparation.h"

namespace
{
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (ProcessorBypass, FailedEnginePreparationBypassesUntilAPrepareSucceeds)
{
    QuillstoneAudioProcessor processor;
    juce::AudioBuffer<float> original (2, 256);
    for (int n = 0; n < 256; ++n)
        for (int c = 0; c < 2; ++c)
            original.setSample (c, n, 0.25f * std::sin (0.02f * (float) n * (float) (c + 1)));

    ASSERT_TRUE (prepareWithoutRoomForAThread (processor, 48000, 256));

    EXPECT_TRUE (processor.isDspBypassed());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    auto buffer = original;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (sameAudio (buffer, original));

    // Released while bypassed, it stays bypassed.
    processor.releaseResources();
    EXPECT_TRUE (processor.isDspBypassed());

    processor.prepareToPlay (48000, 256);
    EXPECT_FALSE (processor.isDspBypassed());
    EXPECT_GT (processor.getLatencySamples(), 0);
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (sameAudio (buffer, original));
}
