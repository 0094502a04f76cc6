// Automation as a busy host sends it: many parameter changes between short sub-blocks, and every
// parameter set from another thread while the audio thread processes.

#include "HostileSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace hostile;

class HostileAutomation : public integration::BundleTest
{
};


// Up to ten random parameters (the wrapper's bypass among them) change between 32-sample
// sub-blocks, at three rates.
TEST_F (HostileAutomation, TenChangesEveryThirtyTwoSamples)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        const auto plugin = newInstance();
        plugin->prepare (rate, 512, qshost::Precision::single, false);
        auto parameters = plugin->getInstance().getParameters();
        ASSERT_GE (parameters.size(), 11);

        std::mt19937 random ((unsigned) rate);
        std::uniform_int_distribution<int> howMany (0, 10);
        std::uniform_int_distribution<int> which (0, parameters.size() - 1);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        const auto channels = channelsOf (*plugin);
        juce::AudioBuffer<float> block (channels, 512);
        OutputFaults faults;
        int badFlags = 0, changes = 0;
        double peak = 0.0;
        for (int round = 0; round < 200; ++round)
        {
            fillNoise (block, random, 0.25);
            for (int start = 0; start < 512; start += 32)
            {
                for (int n = howMany (random); n > 0; --n, ++changes)
                    parameters[which (random)]->setValue (unit (random));
                juce::AudioBuffer<float> sub (block.getArrayOfWritePointers(), channels, start, 32);
                badFlags |= processWatchingFlags (*plugin, sub) & forbiddenExceptions;
            }
            faults.add (inspect (block, channels));
            peak = std::max (peak, (double) block.getMagnitude (0, 512));
        }
        EXPECT_EQ (faults.nonFinite + faults.subnormal, 0) << faults;
        EXPECT_EQ (badFlags, 0) << "raised:" << describeFlags (badFlags);
        // Up to +10 dB of boosts, +12 dB of trim and the amplifier's limits: nothing explodes.
        EXPECT_LT (peak, 32.0) << "output peak";
        EXPECT_GT (changes, 10000);
    }
}

// An automation thread sets every parameter over and over while the audio thread processes in
// real time and the message thread dispatches; at the end the plug-in holds the last values.
TEST_F (HostileAutomation, EveryParameterSetFromAnotherThreadWhileProcessing)
{
    const auto plugin = newInstance();
    plugin->prepare (48000.0, 256, qshost::Precision::single, false);
    const auto& parameters = plugin->getParameters();

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, rounds { 0 };
    OutputFaults faults;
    int badFlags = 0;

    std::thread audio ([&] {
        std::mt19937 random (3);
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

    std::vector<float> lastSet (parameters.size());
    std::thread automation ([&] {
        std::mt19937 random (4);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        while (running.load())
        {
            for (std::size_t i = 0; i < parameters.size(); ++i)
            {
                lastSet[i] = unit (random);
                plugin->setParameterNormalised (parameters[i].identifier, lastSet[i]);
            }
            ++rounds;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Both threads go on until each has done its 500 rounds, however slow the machine (or its
    // emulator) is; the message thread dispatches meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    while ((blocks.load() <= 500 || rounds.load() <= 500) && std::chrono::steady_clock::now() < deadline)
        qshost::pumpMessages (50);
    running = false;
    audio.join();
    automation.join();

    // One more block delivers the last changes to the plug-in's processor; then its state shows them.
    juce::AudioBuffer<float> block (channelsOf (*plugin), 256);
    block.clear();
    plugin->processBlock (block);
    qshost::pumpMessages (50);

    EXPECT_EQ (faults.nonFinite + faults.subnormal, 0) << faults;
    EXPECT_EQ (badFlags, 0) << "raised:" << describeFlags (badFlags);
    EXPECT_GT (blocks.load(), 500);
    EXPECT_GT (rounds.load(), 500);

    // The host holds the last values set; the plug-in's own state carries them too: a fresh
    // instance given that state shows every parameter as the value last set would read.
    const auto fresh = newInstance();
    fresh->loadState (plugin->saveState());
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& p = parameters[i];
        EXPECT_FLOAT_EQ (plugin->getParameterNormalised (p.identifier), lastSet[i]) << p.identifier;
        const auto& hosted = plugin->getParameterObject (p.identifier);
        EXPECT_EQ (fresh->getParameterText (p.identifier), hosted.getText (lastSet[i], 1024)) << p.identifier;
    }
}
} // namespace
