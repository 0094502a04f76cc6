#pragma once

// Shared pieces of the integration tests: the built bundle, opening it through the host library,
// and rendering test signals through an instance.

#include "HostError.h"
#include "PluginModule.h"
#include "PluginStateBlob.h"
#include "StateSeeds.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace stateseeds
{
inline void PrintTo (const NoiseSeeds& seeds, std::ostream* out)
{
    *out << "{ left " << seeds.left << ", right " << seeds.right << " }";
}
} // namespace stateseeds

namespace integration
{

/** The bundle that this build made: the binary's directory is Contents/<machine>-linux. */
inline juce::File builtBundle()
{
    return juce::File (QUILLSTONE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** Host rates that the plug-in supports. */
inline const std::vector<double>& hostRates()
{
    static const std::vector<double> rates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    return rates;
}

/** The seeds that the first and the second instance created in a freshly loaded module draw. */
inline constexpr stateseeds::NoiseSeeds firstInstanceSeeds { 2727570179u, 1885522977u };
inline constexpr stateseeds::NoiseSeeds secondInstanceSeeds { 3675302440u, 4008773548u };

/** Renders a generated signal of the given length through a prepared instance, in blocks. */
template <typename Sample = float>
juce::AudioBuffer<Sample> render (qshost::HostedPlugin& plugin, const qshost::TestSignal& signal, int numSamples, int blockSize)
{
    const auto channels = std::max (plugin.getNumInputChannels(), plugin.getNumOutputChannels());
    juce::AudioBuffer<Sample> audio (channels, numSamples);
    qshost::generateSignal (signal, plugin.getSampleRate(), audio);
    plugin.processInBlocks (audio, blockSize);
    return audio;
}

inline qshost::TestSignal noiseSignal (double amplitude = 0.25)
{
    auto signal = qshost::TestSignal::parse ("noise");
    signal.amplitude = amplitude;
    return signal;
}

template <typename Sample>
bool allFinite (const juce::AudioBuffer<Sample>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return false;
    return true;
}

/** The largest difference between two buffers of the same shape. */
template <typename Sample>
double maxDifference (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b)
{
    double largest = 0.0;
    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs ((double) a.getSample (channel, i) - (double) b.getSample (channel, i)));
    return largest;
}

/** Whether two buffers hold the same samples, bit for bit. */
inline bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** The parsed XML of the plug-in's current state. */
inline std::unique_ptr<juce::XmlElement> currentStateXml (qshost::HostedPlugin& plugin)
{
    auto xml = qshost::parseStateXml (plugin.saveState());
    EXPECT_NE (xml, nullptr) << "the plug-in's state is not readable";
    return xml;
}

/** A parameter's value as the plug-in's own state records it (in the parameter's own units). */
inline double stateValue (qshost::HostedPlugin& plugin, const juce::String& parameterId)
{
    const auto xml = currentStateXml (plugin);
    if (xml == nullptr)
        return std::nan ("");
    const auto text = qshost::readParamValues (*xml)[parameterId];
    EXPECT_TRUE (text.isNotEmpty()) << "the state has no value for " << parameterId;
    return text.getDoubleValue();
}

/** A module opened once per test, on the message thread that the test main set up. */
class BundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (builtBundle().isDirectory()) << "no bundle at " << builtBundle().getFullPathName();
        module = std::make_unique<qshost::PluginModule> (builtBundle());
    }

    std::unique_ptr<qshost::HostedPlugin> newInstance() { return module->createInstance(); }

    std::unique_ptr<qshost::PluginModule> module;
};

} // namespace integration
