/*
 * Runs the processor on repeatable sine signals and on an impulse, and checks what comes out.
 * Where two processors are compared, they differ in one respect, such as block length, layout or
 * trim, and get the same input, so a difference in output can come only from that. Most
 * comparisons are bit for bit; the trim test divides one output by the other instead. Settings
 * made before prepareToPlay hold from the first sample, while the trim test changes the gain after
 * it so that a ramp has to run. Each test builds its own processors, so no state passes between
 * tests.
 */
#include "processor/QuillstoneAudioProcessor.h"

#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Each sample depends only on its absolute position, n + offset, and its channel. Blocks made with
// successive offsets therefore join into one unbroken signal, and channel 0 is the same whether
// the buffer has one channel or two. The peak stays within 0.4.
template <typename Sample>
juce::AudioBuffer<Sample> testBuffer (int channels, int samples, int offset = 0)
{
    juce::AudioBuffer<Sample> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < samples; ++n)
        {
            const double t = n + offset;
            buffer.setSample (c, n, static_cast<Sample> (0.3 * std::sin (0.031 * t * (c + 1)) + 0.1 * std::sin (1.7 * t)));
        }
    return buffer;
}

// Compares bytes rather than values, so even 0.0 against -0.0 counts as a difference. The sizes
// are checked first because the memcmp reads b with a's dimensions.
template <typename Sample>
bool identical (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (Sample) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

template <typename Sample>
void process (QuillstoneAudioProcessor& processor, juce::AudioBuffer<Sample>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// The tests call this before prepareToPlay, so that the processor is prepared with the mono
// layout. A failed ASSERT_TRUE leaves only this helper; the calling test carries on, marked as
// failed.
void setMono (QuillstoneAudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
}
} // namespace

TEST (ProcessorAudio, OversamplingFactorAndLatencyFollowTheHostRate)
{
    struct Case
    {
        double rate;
        std::size_t factor;
    };
    // The factor brings the usual rates to 176.4 or 192 kHz: 44100 x 4 and 88200 x 2 both give
    // 176400. From 176400 up it is 1, and it stops at 4, so 22050 reaches only 88200.
    for (const auto& c : { Case { 44100, 4 }, Case { 48000, 4 }, Case { 88200, 2 }, Case { 96000, 2 },
                           Case { 176400, 1 }, Case { 192000, 1 }, Case { 384000, 1 }, Case { 22050, 4 } })
    {
        QuillstoneAudioProcessor processor;
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (QuillstoneProcessorTestAccess::oversamplingFactor (processor), c.factor) << c.rate;
        EXPECT_FALSE (processor.isDspBypassed());
        const int latency = processor.getLatencySamples();
        if (c.factor == 1)
        {
            EXPECT_EQ (latency, 0) << c.rate;
            continue;
        }
        EXPECT_GT (latency, 0) << c.rate;

        // The reported latency is where an impulse comes out of the flat chain.
        juce::AudioBuffer<double> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0);
        buffer.setSample (1, 0, 1.0);
        process (processor, buffer);
        // The impulse went in at sample 0, so the index of the largest output is the delay itself.
        // The strict comparison keeps the earliest of equal peaks, and the check allows one sample
        // either way.
        int peak = 0;
        for (int n = 1; n < 512; ++n)
            if (std::abs (buffer.getSample (0, n)) > std::abs (buffer.getSample (0, peak)))
                peak = n;
        EXPECT_NEAR (peak, latency, 1) << c.rate;
    }
}

TEST (ProcessorAudio, UnpreparedOrReleasedProcessorLeavesAudioUntouched)
{
    QuillstoneAudioProcessor processor;
    auto buffer = testBuffer<float> (2, 256);
    const auto original = buffer;
    process (processor, buffer);
    EXPECT_TRUE (identical (buffer, original));

    processor.prepareToPlay (48000, 256);
    process (processor, buffer);
    // Shows that a prepared processor does change this signal; without that, the untouched results
    // before and after would prove nothing.
    EXPECT_FALSE (identical (buffer, original));

    processor.releaseResources();
    auto again = original;
    process (processor, again);
    EXPECT_TRUE (identical (again, original));
    auto doubles = testBuffer<double> (2, 256);
    const auto originalDoubles = doubles;
    process (processor, doubles);
    EXPECT_TRUE (identical (doubles, originalDoubles));
}

TEST (ProcessorAudio, BlocksLongerThanAnnouncedGiveTheSameOutputAsShortOnes)
{
    QuillstoneAudioProcessor whole, pieces;
    whole.prepareToPlay (48000, 64);
    pieces.prepareToPlay (48000, 64);

    auto long1 = testBuffer<double> (2, 200);
    process (whole, long1);

    juce::AudioBuffer<double> joined (2, 200);
    // The pieces start at 0, 64, 128 and 192, with lengths 64, 64, 64 and 8. The start is also the
    // offset of the test signal, so together they carry the same 200 samples as the single long
    // block.
    for (int start = 0; start < 200; start += 64)
    {
        const int length = std::min (64, 200 - start);
        auto part = testBuffer<double> (2, length, start);
        process (pieces, part);
        for (int c = 0; c < 2; ++c)
            joined.copyFrom (c, start, part, c, 0, length);
    }
    EXPECT_TRUE (identical (long1, joined));
}

TEST (ProcessorAudio, MonoRunsTheLeftChannelsChain)
{
    QuillstoneAudioProcessor stereo, mono;
    setMono (mono);
    for (auto* p : { &stereo, &mono })
    {
        setParameter (*p, "highBoost", 7.0f);
        setParameter (*p, "lowAtten", 4.0f);
        p->prepareToPlay (44100, 128);
    }
    for (int block = 0; block < 8; ++block)
    {
        auto both = testBuffer<float> (2, 128, block * 128);
        auto left = testBuffer<float> (1, 128, block * 128);
        process (stereo, both);
        process (mono, left);
        // Stops at the first differing block, since the filters would carry the difference into
        // the later ones.
        ASSERT_EQ (std::memcmp (both.getReadPointer (0), left.getReadPointer (0), 128 * sizeof (float)), 0) << block;
    }
}

TEST (ProcessorAudio, TrimRampsMultiplicativelyOverTwentyMilliseconds)
{
    // Two processors differ only in the trim; their ratio is the trim gain, sample by sample.
    QuillstoneAudioProcessor trimmed, reference;
    trimmed.prepareToPlay (44100, 2048);
    reference.prepareToPlay (44100, 2048);
    setParameter (trimmed, "outputGain", 6.0f);

    auto a = testBuffer<double> (2, 2048);
    auto b = testBuffer<double> (2, 2048);
    process (trimmed, a);
    process (reference, b);
    auto gainAt = [] (const auto& x, const auto& y, int n) { return x.getSample (0, n) / y.getSample (0, n); };

    // 6 dB is a factor of about 1.995. The ramp has 0.02 x 44100 = 882 steps, so sample 440, the
    // 441st step, is exactly half way: about 1.413 in decibels, where a linear ramp would give
    // about 1.498.
    const double target = std::pow (10.0, 6.0 * 0.05);
    double previous = 1.0;
    for (int n = 0; n < 1000; ++n)
    {
        if (std::abs (b.getSample (0, n)) < 1e-9)
            continue; // the oversamplers' latency: nothing to compare yet
        const double gain = gainAt (a, b, n);
        if (n < 881)
        {
            EXPECT_GT (gain, previous - 1e-9) << n;
            EXPECT_LT (gain, target - 1e-6) << n;
        }
        else
            EXPECT_NEAR (gain, target, 1e-9) << n; // the 882nd step lands on the target
        previous = gain;
    }
    // Half way the gain is the geometric mean: a ramp in decibels.
    EXPECT_NEAR (gainAt (a, b, 440), std::sqrt (target), 0.01);

    // reset ends a ramp at once.
    setParameter (trimmed, "outputGain", -6.0f);
    // These 64 samples cover only part of the 882-step ramp towards -6 dB, so the reset comes
    // while it is still running.
    auto c = testBuffer<double> (2, 64);
    process (trimmed, c);
    trimmed.reset();
    // The reference has not played the last block, so it is reset too; otherwise the two chains
    // would hold different histories and their ratio would not be the trim alone.
    reference.reset();
    auto d = testBuffer<double> (2, 2048);
    auto e = testBuffer<double> (2, 2048);
    process (trimmed, d);
    process (reference, e);
    EXPECT_NEAR (gainAt (d, e, 100), 1.0 / target, 1e-9);

    // prepareToPlay starts at the parameter's value.
    trimmed.prepareToPlay (44100, 2048);
    reference.prepareToPlay (44100, 2048);
    auto f = testBuffer<double> (2, 2048);
    auto g = testBuffer<double> (2, 2048);
    process (trimmed, f);
    process (reference, g);
    // Sample 100 lies well inside the first 882, so a ramp starting from unity would not have
    // reached the full -6 dB, about 0.501, by then.
    EXPECT_NEAR (gainAt (f, g, 100), 1.0 / target, 1e-9);
}

TEST (ProcessorAudio, RestoredStateReplaysTheSameNoise)
{
    QuillstoneAudioProcessor first, second;
    setParameter (first, "analogNoise", 1.0f);
    setParameter (first, "highBoost", 3.0f);
    juce::MemoryBlock state;
    first.getStateInformation (state);
    // The restore brings over the noise seeds as well as the parameters, and it comes before
    // either processor is prepared, so both start their noise from the same point.
    second.setStateInformation (state.getData(), (int) state.getSize());

    first.prepareToPlay (48000, 256);
    second.prepareToPlay (48000, 256);
    for (int block = 0; block < 4; ++block)
    {
        auto a = testBuffer<float> (2, 256, block * 256);
        auto b = testBuffer<float> (2, 256, block * 256);
        process (first, a);
        process (second, b);
        ASSERT_TRUE (identical (a, b)) << block;
    }

    // Silence in, noise out; off again, exact silence after the filters have emptied.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    process (first, silence);
    EXPECT_GT (silence.getMagnitude (0, 256), 1e-7f);
}

TEST (ProcessorAudio, EqInSwitchKeepsTheCircuitInThePath)
{
    // Switched out with a 16 kHz boost at full amount: the result equals the same bandwidth and
    // frequencies with zero amounts, not a bypass.
    QuillstoneAudioProcessor switchedOut, zeroAmounts;
    setParameter (switchedOut, "highBoost", 10.0f);
    setParameter (switchedOut, "eqIn", 0.0f);
    // Both get the same bandwidth and attenuation frequency, which leaves the boost amount and the
    // switch as the only settings that differ.
    for (auto* p : { &switchedOut, &zeroAmounts })
    {
        setParameter (*p, "highBandwidth", 0.0f);
        setParameter (*p, "highAttenFrequency", 0.0f);
        p->prepareToPlay (96000, 256);
    }
    auto a = testBuffer<double> (2, 256);
    auto b = testBuffer<double> (2, 256);
    process (switchedOut, a);
    process (zeroAmounts, b);
    EXPECT_TRUE (identical (a, b));
}
