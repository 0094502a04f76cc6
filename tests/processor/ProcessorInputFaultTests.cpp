// What a bad sample or a careless host value does to the track: a NaN or an infinity sounds as a
// zero at its place, numbers no audio has are held to the input bound, every output sample is
// finite, and all other input plays bit for bit as the chain alone plays it.

#include "processor/ParameterIds.h"
#include "processor/QuillstoneAudioProcessor.h"
#include "processor/SampleGuard.h"

#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace
{
constexpr int runLength = 2400;
constexpr int faultStart = 777;
constexpr int burstLength = 150;

// What is written at the fault's places.
struct Fault
{
    const char* name;
    int length;
    double value;
    // How the guarded chain is to hear it: a NaN or an infinity as a zero, a finite number beyond
    // the bound as the bound, anything else as itself.
    double heardAs;
};

// Stands for the precision's own denormals, which differ between float and double.
constexpr double denormal = -1.0;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double floatMax = std::numeric_limits<float>::max();
constexpr double bound = sampleGuard::inputBound;

const Fault faults[] {
    { "one NaN", 1, nan, 0.0 },
    { "one +inf", 1, inf, 0.0 },
    { "one -inf", 1, -inf, 0.0 },
    { "NaN burst", burstLength, nan, 0.0 },
    { "+inf burst", burstLength, inf, 0.0 },
    { "-inf burst", burstLength, -inf, 0.0 },
    { "float max burst", burstLength, floatMax, bound },
    { "-float max burst", burstLength, -floatMax, -bound },
    { "1e30 burst", burstLength, 1e30, bound },
    { "denormal burst", burstLength, denormal, denormal },
    { "negative zero burst", burstLength, -0.0, -0.0 },
};

struct Session
{
    double rate;
    int blockSize;
    bool mono;
};

template <typename Sample>
using Channels = std::vector<std::vector<Sample>>;

template <typename Sample>
Channels<Sample> sineInput (int channels)
{
    Channels<Sample> input ((std::size_t) channels, std::vector<Sample> (runLength));
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < runLength; ++n)
            input[(std::size_t) c][(std::size_t) n] = static_cast<Sample> (0.1 * std::sin (0.13 * n + c));
    return input;
}

// Writes `value` over the fault's places on every channel; `denormal` writes denormals of the
// precision, of both signs.
template <typename Sample>
Channels<Sample> withFault (Channels<Sample> input, const Fault& fault, double value)
{
    for (auto& channel : input)
        for (int n = faultStart; n < faultStart + fault.length; ++n)
            channel[(std::size_t) n] = value == denormal
                                           ? std::numeric_limits<Sample>::min() / Sample (n % 2 == 0 ? 1024 : -3)
                                           : static_cast<Sample> (value);
    return input;
}

template <typename Sample>
Channels<Sample> render (const Session& setup, const Channels<Sample>& input, bool guarded,
                         std::uint64_t* nonFiniteEvents = nullptr)
{
    QuillstoneAudioProcessor processor;
    if (setup.mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_TRUE (processor.setBusesLayout (layout));
    }
    QuillstoneProcessorTestAccess::setSampleGuarding (processor, guarded);
    setParameter (processor, parameterIds::lowBoost, 6.0f);
    setParameter (processor, parameterIds::highBoost, 8.0f);
    processor.prepareToPlay (setup.rate, setup.blockSize);

    const int channels = (int) input.size();
    Channels<Sample> output = input;
    juce::AudioBuffer<Sample> buffer (channels, setup.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < runLength; start += setup.blockSize)
    {
        const int length = std::min (setup.blockSize, runLength - start);
        buffer.setSize (channels, length, false, false, true);
        for (int c = 0; c < channels; ++c)
            std::memcpy (buffer.getWritePointer (c), input[(std::size_t) c].data() + start, sizeof (Sample) * (std::size_t) length);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::memcpy (output[(std::size_t) c].data() + start, buffer.getReadPointer (c), sizeof (Sample) * (std::size_t) length);
    }
    if (nonFiniteEvents != nullptr)
        *nonFiniteEvents = QuillstoneProcessorTestAccess::nonFiniteOutputEvents (processor);
    return output;
}

template <typename Sample>
bool allFinite (const Channels<Sample>& signal)
{
    for (const auto& channel : signal)
        for (const auto x : channel)
            if (! std::isfinite (x))
                return false;
    return true;
}

template <typename Sample>
bool sameBits (const Channels<Sample>& a, const Channels<Sample>& b)
{
    for (std::size_t c = 0; c < a.size(); ++c)
        if (std::memcmp (a[c].data(), b[c].data(), sizeof (Sample) * a[c].size()) != 0)
            return false;
    return true;
}

template <typename Sample>
void checkEveryFault (const Session& setup)
{
    const auto context = std::string (sizeof (Sample) == 4 ? "float" : "double") + ", "
                       + std::to_string ((int) setup.rate) + " Hz, block " + std::to_string (setup.blockSize)
                       + (setup.mono ? ", mono" : ", stereo");
    const auto clean = sineInput<Sample> (setup.mono ? 1 : 2);

    // The same run with what each fault is heard as, through the chain without the guard. Faults
    // heard alike share it.
    std::map<std::pair<int, std::uint64_t>, Channels<Sample>> expectedRuns;
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (context + ", " + fault.name);
        std::uint64_t events = 0;
        const auto heard = render (setup, withFault (clean, fault, fault.value), true, &events);
        EXPECT_TRUE (allFinite (heard));
        EXPECT_EQ (events, 0u); // the input guard alone kept the chain finite

        // Every finite input below the bound plays exactly as the chain alone plays it.
        std::uint64_t heardBits = 0;
        std::memcpy (&heardBits, &fault.heardAs, sizeof heardBits);
        const auto key = std::make_pair (fault.length, heardBits);
        auto expected = expectedRuns.find (key);
        if (expected == expectedRuns.end())
            expected = expectedRuns.emplace (key, render (setup, withFault (clean, fault, fault.heardAs), false)).first;
        EXPECT_TRUE (sameBits (heard, expected->second));
    }
}

std::vector<Session> everySession()
{
    std::vector<Session> sessions;
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 97, 512 })
            for (const bool mono : { false, true })
                sessions.push_back ({ rate, blockSize, mono });
    return sessions;
}
} // namespace

// Every fault at each rate class, block size and layout, in both precisions.
TEST (ProcessorInputFaults, FloatFaultsSoundAsTheirSafeValuesAndOutputStaysFinite)
{
    for (const auto& setup : everySession())
        checkEveryFault<float> (setup);
}

TEST (ProcessorInputFaults, DoubleFaultsSoundAsTheirSafeValuesAndOutputStaysFinite)
{
    for (const auto& setup : everySession())
        checkEveryFault<double> (setup);
}

// At the bound the chain keeps a wide margin to overflow: driven with full-bound square waves
// and steps at every extreme of the settings, in float, nothing overflows and the output peaks
// stay far below the float limit.
TEST (ProcessorInputFaults, TheBoundLeavesTheChainFarFromOverflow)
{
    struct Extreme
    {
        const char* id;
        float value;
    };
    const std::vector<std::vector<Extreme>> settings {
        { { parameterIds::lowBoost, 10.0f }, { parameterIds::lowFrequency, 0.0f }, { parameterIds::highBoost, 10.0f },
          { parameterIds::highBoostFrequency, 6.0f }, { parameterIds::highBandwidth, 0.0f } },
        { { parameterIds::lowBoost, 10.0f }, { parameterIds::lowFrequency, 3.0f }, { parameterIds::highBoost, 10.0f },
          { parameterIds::highBoostFrequency, 0.0f }, { parameterIds::highBandwidth, 10.0f } },
        { { parameterIds::lowAtten, 10.0f }, { parameterIds::highAtten, 10.0f }, { parameterIds::outputGain, 12.0f } },
    };
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const auto& setting : settings)
            for (const int period : { 2, 16, 300, 100000 })
            {
                QuillstoneAudioProcessor processor;
                for (const auto& extreme : setting)
                    setParameter (processor, extreme.id, extreme.value);
                processor.prepareToPlay (rate, 512);
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                double peak = 0.0;
                for (int block = 0; block < 40; ++block)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int n = 0; n < 512; ++n)
                            buffer.setSample (c, n, ((block * 512 + n) / (period / 2)) % 2 == 0 ? (float) bound : -(float) bound);
                    processor.processBlock (buffer, midi);
                    for (int c = 0; c < 2; ++c)
                        for (int n = 0; n < 512; ++n)
                            peak = std::max (peak, (double) std::abs (buffer.getSample (c, n)));
                }
                EXPECT_EQ (QuillstoneProcessorTestAccess::nonFiniteOutputEvents (processor), 0u);
                EXPECT_TRUE (std::isfinite (peak));
                EXPECT_LT (peak, 1099511627776.0) << rate << " Hz, period " << period; // 2^40
            }
}

// Should the chain's output go non-finite all the same (here a stage's state is spoiled by hand),
// that block's non-finite samples are silenced, the event is counted, and the next block plays as
// after a reset.
TEST (ProcessorInputFaults, NonFiniteChainOutputIsSilencedAndTheChainStartsAgain)
{
    for (const bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        const Session setup { 48000, 256, mono };
        const auto input = sineInput<float> (mono ? 1 : 2);
        const int channels = (int) input.size();

        QuillstoneAudioProcessor spoiled, resetOne;
        for (auto* processor : { &spoiled, &resetOne })
        {
            if (mono)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (juce::AudioChannelSet::mono());
                layout.outputBuses.add (juce::AudioChannelSet::mono());
                ASSERT_TRUE (processor->setBusesLayout (layout));
            }
            processor->prepareToPlay (setup.rate, setup.blockSize);
        }

        juce::MidiBuffer midi;
        const auto block = [&] (QuillstoneAudioProcessor& processor, int index) {
            juce::AudioBuffer<float> buffer (channels, setup.blockSize);
            for (int c = 0; c < channels; ++c)
                std::memcpy (buffer.getWritePointer (c), input[(std::size_t) c].data() + index * setup.blockSize,
                             sizeof (float) * (std::size_t) setup.blockSize);
            processor.processBlock (buffer, midi);
            return buffer;
        };

        for (int index = 0; index < 3; ++index)
        {
            block (spoiled, index);
            block (resetOne, index);
        }
        QuillstoneProcessorTestAccess::stage (spoiled, 0).lp1Out = std::numeric_limits<double>::quiet_NaN();
        const auto silenced = block (spoiled, 3);
        bool finite = true;
        int zeros = 0;
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < setup.blockSize; ++n)
            {
                finite = finite && std::isfinite (silenced.getSample (c, n));
                zeros += silenced.getSample (c, n) == 0.0f ? 1 : 0;
            }
        EXPECT_TRUE (finite);
        EXPECT_GT (zeros, setup.blockSize / 2); // the spoiled channel fell silent
        EXPECT_EQ (QuillstoneProcessorTestAccess::nonFiniteOutputEvents (spoiled), 1u);

        resetOne.reset();
        for (int index = 4; index < 8; ++index)
        {
            const auto after = block (spoiled, index);
            const auto expected = block (resetOne, index);
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ (std::memcmp (after.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (std::size_t) setup.blockSize), 0)
                    << "block " << index << ", channel " << c;
        }
        EXPECT_EQ (QuillstoneProcessorTestAccess::nonFiniteOutputEvents (spoiled), 1u);
    }
}

// A careless host: a NaN through a parameter's API changes nothing that plays or is saved; a value
// outside the range is clamped by the framework. A switch (a choice parameter) never holds a NaN:
// the framework itself turns it into the switch's first position, which then plays.
TEST (ProcessorInputFaults, CarelessParameterValuesChangeNothing)
{
    for (const auto* id : parameterIds::all)
    {
        SCOPED_TRACE (id);
        QuillstoneAudioProcessor careless, careful;
        for (auto* processor : { &careless, &careful })
        {
            setParameter (*processor, parameterIds::lowBoost, 4.0f);
            setParameter (*processor, parameterIds::highAtten, 3.0f);
            setParameter (*processor, parameterIds::outputGain, -6.0f);
            // Offline, a new setting is compiled at the next block's start: both take it together.
            processor->setNonRealtime (true);
            processor->prepareToPlay (48000, 128);
        }

        juce::MidiBuffer midi;
        const auto playBlock = [&midi] (QuillstoneAudioProcessor& processor, int index) {
            juce::AudioBuffer<float> buffer (2, 128);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 128; ++n)
                    buffer.setSample (c, n, 0.2f * std::sin (0.05f * (float) (n + 128 * index)));
            processor.processBlock (buffer, midi);
            return buffer;
        };
        playBlock (careless, 0);
        playBlock (careful, 0);

        auto* parameter = careless.getValueTreeState().getParameter (id);
        const bool isSwitch = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
        if (isSwitch)
            setParameter (careful, id, 0.0f);
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        if (isSwitch)
            EXPECT_EQ (careless.getValueTreeState().getRawParameterValue (id)->load(), 0.0f);

        for (int index = 1; index < 20; ++index)
        {
            const auto a = playBlock (careless, index);
            const auto b = playBlock (careful, index);
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * 128), 0) << "block " << index;
        }
        EXPECT_EQ (QuillstoneProcessorTestAccess::eqSettings (careless), QuillstoneProcessorTestAccess::eqSettings (careful));
        EXPECT_EQ (careless.getCircuitStatus().failedSequence, 0u);

        // The save holds what plays, and another instance takes it.
        juce::MemoryBlock fromCareless, fromCareful;
        careless.getStateInformation (fromCareless);
        careful.getStateInformation (fromCareful);
        QuillstoneAudioProcessor restored;
        restored.setStateInformation (fromCareless.getData(), (int) fromCareless.getSize());
        juce::MemoryBlock fromRestored;
        restored.getStateInformation (fromRestored);
        const auto withoutSeeds = [] (const juce::MemoryBlock& block) {
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            xml->removeAttribute ("leftNoiseSeed");
            xml->removeAttribute ("rightNoiseSeed");
            return xml->toString();
        };
        EXPECT_EQ (withoutSeeds (fromCareless), withoutSeeds (fromCareful));
        EXPECT_EQ (withoutSeeds (fromRestored), withoutSeeds (fromCareful));
    }

    QuillstoneAudioProcessor processor;
    auto* trim = processor.getValueTreeState().getParameter (parameterIds::outputGain);
    trim->setValueNotifyingHost (7.5f);
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (parameterIds::outputGain)->load(), 12.0f);
    trim->setValueNotifyingHost (-3.0f);
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (parameterIds::outputGain)->load(), -12.0f);
}
