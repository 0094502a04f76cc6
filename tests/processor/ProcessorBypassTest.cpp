// A processor whose circuit engine cannot be prepared passes audio through untouched and reports
// no latency. The failure is real: the compile worker's thread cannot be started because the
// address space has no room left for its stack. This runs in a process of its own, before
// anything else has started the worker.

#include "processor/QuillstoneAudioProcessor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/resource.h>

namespace
{
rlim_t currentAddressSpace()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmSize:", 0) == 0)
            return static_cast<rlim_t> (std::stoull (line.substr (7))) * 1024;
    return 0;
}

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
#if defined(QUILLSTONE_SANITIZED_BUILD)
    GTEST_SKIP() << "needs a tight address-space limit, which sanitizers cannot run under";
#endif
    QuillstoneAudioProcessor processor;
    juce::AudioBuffer<float> original (2, 256);
    for (int n = 0; n < 256; ++n)
        for (int c = 0; c < 2; ++c)
            original.setSample (c, n, 0.25f * std::sin (0.02f * (float) n * (float) (c + 1)));

    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &previous), 0);
    const rlimit tight { currentAddressSpace() + 4 * 1024 * 1024, previous.rlim_max };
    ASSERT_EQ (setrlimit (RLIMIT_AS, &tight), 0);
    processor.prepareToPlay (48000, 256);
    ASSERT_EQ (setrlimit (RLIMIT_AS, &previous), 0);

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
