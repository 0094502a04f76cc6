// A processor that leaves out the chain on runs where it rests must sound exactly like one that
// computes every sample: each test runs two processors on the same blocks, one with skipping
// switched off, and compares every output bit.

#include "processor/QuillstoneAudioProcessor.h"

#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Access = QuillstoneProcessorTestAccess;

constexpr int preparedBlock = 4096;

void setMono (QuillstoneAudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
}

// A 1 kHz tone at 0.5, the right channel a little lower and later, starting at sample `from`.
double toneAt (long long n, int channel, double rate)
{
    const double t = static_cast<double> (n) / rate;
    return (0.5 - 0.1 * channel) * std::sin (2.0 * 3.141592653589793 * 1000.0 * t + channel);
}

// Two processors, one computing every run, fed the same blocks; every block's output compared.
template <typename Sample>
class SkipPair
{
public:
    SkipPair (double rateToUse, int channelCount, const char* parameter, float value)
        : rate (rateToUse), channels (channelCount)
    {
        for (auto* p : { &skipping, &computing })
        {
            if (channels == 1)
                setMono (*p);
            if (parameter != nullptr)
                setParameter (*p, parameter, value);
            // New settings are compiled at the block start, so both take them at the same block.
            p->setNonRealtime (true);
        }
        // The same noise seeds in both.
        juce::MemoryBlock state;
        skipping.getStateInformation (state);
        computing.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        for (auto* p : { &skipping, &computing })
            p->prepareToPlay (rate, preparedBlock);
        Access::setChainSkipping (computing, false);
    }

    // One block of `length` samples; input(n, channel) gives the sample at absolute position n.
    // Returns whether the skipping processor left out the chain for the whole block.
    template <typename Input>
    bool block (int length, Input input)
    {
        a.setSize (channels, length, false, false, true);
        b.setSize (channels, length, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
            {
                const auto x = static_cast<Sample> (input (position + n, c));
                a.setSample (c, n, x);
                b.setSample (c, n, x);
            }
        const auto skippedBefore = Access::skippedChainRuns (skipping);
        juce::MidiBuffer midi;
        skipping.processBlock (a, midi);
        computing.processBlock (b, midi);

        for (int c = 0; c < channels; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (Sample) * (size_t) length) != 0)
            {
                ADD_FAILURE() << "output differs in the block at sample " << position << ", channel " << c;
                failed = true;
            }
        position += length;
        return Access::skippedChainRuns (skipping) > skippedBefore;
    }

    bool silentBlock (int length)
    {
        return block (length, [] (long long, int) { return 0.0; });
    }

    void both (const std::function<void (QuillstoneAudioProcessor&)>& change)
    {
        change (skipping);
        change (computing);
    }

    const double rate;
    const int channels;
    QuillstoneAudioProcessor skipping, computing;
    long long position = 0;
    bool failed = false;
    // Outputs of the last block: a from the skipping processor, b from the computing one.
    juce::AudioBuffer<Sample> a { 2, preparedBlock }, b { 2, preparedBlock };
};

struct LongSilenceCase
{
    const char* name;
    double rate;
    int channels;
    bool doublePrecision;
    const char* parameter; // nullptr: the defaults
    float value;
    std::vector<int> blockSizes; // cycled through for the whole run
};

// The tone for a quarter of a second, silence until the chain rests and a while on at every
// block size, then the tone again from the middle of a block. Returns the seconds from the end
// of the tone to the start of the first skipped block, or a negative value on failure.
template <typename Sample>
double toneSilenceTone (const LongSilenceCase& c)
{
    SkipPair<Sample> pair (c.rate, c.channels, c.parameter, c.value);
    std::size_t nextSize = 0;
    auto size = [&] { return c.blockSizes[nextSize++ % c.blockSizes.size()]; };

    const auto toneEnd = static_cast<long long> (0.25 * c.rate);
    while (pair.position < toneEnd && ! pair.failed)
        pair.block (static_cast<int> (std::min<long long> (size(), toneEnd - pair.position)),
                    [&] (long long n, int channel) { return toneAt (n, channel, c.rate); });

    // Silence: the chain must come to rest within two minutes of audio.
    const auto silenceLimit = toneEnd + static_cast<long long> (120.0 * c.rate);
    long long restStart = -1;
    while (restStart < 0 && pair.position < silenceLimit && ! pair.failed)
    {
        const auto start = pair.position;
        if (pair.silentBlock (size()))
            restStart = start;
    }
    if (restStart < 0 || pair.failed)
    {
        ADD_FAILURE() << c.name << ": no rest within 120 s of silence";
        return -1.0;
    }

    // At rest every silent block of every size is left out.
    for (const int length : { 1, 64, 512, 4096, 1, 333, 64 })
        EXPECT_TRUE (pair.silentBlock (length)) << c.name << ", block of " << length;

    // The tone comes back 37 samples on (inside a block, unless blocks are shorter), and from
    // the block it starts in on the chain is computed and sounds the same.
    const auto resume = pair.position + 37;
    while (pair.position < resume + 8192 && ! pair.failed)
    {
        const bool skipped = pair.block (size(), [&] (long long n, int channel) {
            return n < resume ? 0.0 : toneAt (n, channel, c.rate);
        });
        if (pair.position > resume)
            EXPECT_FALSE (skipped) << c.name << ", block ending at " << pair.position;
    }

    return pair.failed ? -1.0 : static_cast<double> (restStart - toneEnd) / c.rate;
}

class ChainSkippingLongSilence : public testing::TestWithParam<LongSilenceCase>
{
};

TEST_P (ChainSkippingLongSilence, ToneSilenceToneSoundsAsComputed)
{
    const auto& c = GetParam();
    const double seconds = c.doublePrecision ? toneSilenceTone<double> (c) : toneSilenceTone<float> (c);
    ASSERT_GE (seconds, 0.0);
    RecordProperty ("secondsToRest", std::to_string (seconds));
    std::printf ("%s: the chain rests %.3f s after the tone\n", c.name, seconds);
}

const std::vector<int> changing { 1, 64, 500, 4096, 17, 512, 3, 1024 };

// Every setting at two rates, every rate with both layouts and precisions, every block size at
// each rate.
INSTANTIATE_TEST_SUITE_P (
    Cases, ChainSkippingLongSilence,
    testing::Values (LongSilenceCase { "Defaults44kStereoFloat512", 44100, 2, false, nullptr, 0.0f, { 512 } },
                     LongSilenceCase { "Defaults96kMonoDouble64", 96000, 1, true, nullptr, 0.0f, { 64 } },
                     LongSilenceCase { "Defaults192kStereoDoubleChanging", 192000, 2, true, nullptr, 0.0f, changing },
                     LongSilenceCase { "LowBoost44kMonoFloat1", 44100, 1, false, "lowBoost", 10.0f, { 1 } },
                     LongSilenceCase { "LowBoost192kStereoFloat4096", 192000, 2, false, "lowBoost", 10.0f, { 4096 } },
                     LongSilenceCase { "LowAtten96kStereoFloatChanging", 96000, 2, false, "lowAtten", 10.0f, changing },
                     LongSilenceCase { "LowAtten44kStereoDouble4096", 44100, 2, true, "lowAtten", 10.0f, { 4096 } },
                     LongSilenceCase { "HighBoost192kMonoDouble512", 192000, 1, true, "highBoost", 10.0f, { 512 } },
                     LongSilenceCase { "HighBoost96kStereoDouble64", 96000, 2, true, "highBoost", 10.0f, { 64 } },
                     LongSilenceCase { "HighAtten44kStereoDoubleChanging", 44100, 2, true, "highAtten", 10.0f, changing },
                     LongSilenceCase { "HighAtten192kMonoFloat64", 192000, 1, false, "highAtten", 10.0f, { 64 } }),
    [] (const testing::TestParamInfo<LongSilenceCase>& info) { return std::string (info.param.name); });

struct ChangeAtRestCase
{
    const char* name;
    int channels;
    bool doublePrecision;
    std::function<void (QuillstoneAudioProcessor&)> change;
    bool restsAgain; // whether silent blocks are left out again once the change has played
};

// A freshly prepared chain rests at once on silence. The change comes while it rests, both
// processors get it at the same block, and everything after it sounds as computed: a change
// is heard from the same sample either way.
template <typename Sample>
void changeAtRest (const ChangeAtRestCase& c)
{
    SkipPair<Sample> pair (48000.0, c.channels, nullptr, 0.0f);
    for (int i = 0; i < 4; ++i)
        pair.silentBlock (256);
    ASSERT_TRUE (pair.silentBlock (256)) << "a prepared chain rests on silence";

    pair.both (c.change);
    bool skippedLater = false, heard = false;
    for (int i = 0; i < 40; ++i)
    {
        skippedLater = pair.silentBlock (256) || skippedLater;
        for (int ch = 0; ch < c.channels; ++ch)
            heard = heard || pair.b.getMagnitude (ch, 0, 256) > 0;
    }
    EXPECT_EQ (skippedLater, c.restsAgain);
    if (! c.restsAgain)
        EXPECT_TRUE (heard) << "the change is heard in the silence";

    for (int i = 0; i < 8; ++i)
        pair.block (256, [&] (long long n, int channel) { return toneAt (n, channel, 48000.0); });
}

class ChainSkippingChangeAtRest : public testing::TestWithParam<ChangeAtRestCase>
{
};

TEST_P (ChainSkippingChangeAtRest, IsHeardFromTheSameSample)
{
    const auto& c = GetParam();
    if (c.doublePrecision)
        changeAtRest<double> (c);
    else
        changeAtRest<float> (c);
}

void noiseOn (QuillstoneAudioProcessor& p) { setParameter (p, "analogNoise", 1.0f); }
void boostAndTrim (QuillstoneAudioProcessor& p)
{
    setParameter (p, "highBoost", 10.0f);
    setParameter (p, "lowFrequency", 0.0f);
    setParameter (p, "outputGain", -12.0f);
}
void eqOut (QuillstoneAudioProcessor& p) { setParameter (p, "eqIn", 0.0f); }
void resetIt (QuillstoneAudioProcessor& p) { p.reset(); }
void prepareAgain (QuillstoneAudioProcessor& p) { p.prepareToPlay (96000.0, preparedBlock); }

// Noise keeps the chain moving: with noise on, no block is ever left out.
INSTANTIATE_TEST_SUITE_P (
    Cases, ChainSkippingChangeAtRest,
    testing::Values (ChangeAtRestCase { "NoiseOnStereoFloat", 2, false, noiseOn, false },
                     ChangeAtRestCase { "NoiseOnMonoDouble", 1, true, noiseOn, false },
                     ChangeAtRestCase { "BoostAndTrimStereoDouble", 2, true, boostAndTrim, true },
                     ChangeAtRestCase { "EqOutMonoFloat", 1, false, eqOut, true },
                     ChangeAtRestCase { "ResetStereoFloat", 2, false, resetIt, true },
                     ChangeAtRestCase { "PrepareAgainStereoDouble", 2, true, prepareAgain, true }),
    [] (const testing::TestParamInfo<ChangeAtRestCase>& info) { return std::string (info.param.name); });
} // namespace
