// Channel layouts, latency and audio processing through the VST3 interface.

#include "IntegrationSupport.h"

namespace
{
using integration::BundleTest;

// Each layout is both queried and set, and both answers must match the table. After a refusal the
// instance is put back to two in and two out, so the next case starts from an accepted layout.
TEST_F (BundleTest, AcceptsStereoAndMonoButNotMonoToStereo)
{
    const auto plugin = newInstance();
    EXPECT_EQ (plugin->getNumInputChannels(), 2) << "stereo by default";
    EXPECT_EQ (plugin->getNumOutputChannels(), 2);

    struct Case
    {
        int inputs, outputs;
        bool accepted;
    };
    for (const auto& c : { Case { 2, 2, true }, Case { 1, 1, true }, Case { 1, 2, false }, Case { 2, 1, false } })
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in, " + juce::String (c.outputs) + " out");
        EXPECT_EQ (plugin->supportsChannelLayout (c.inputs, c.outputs), c.accepted);
        EXPECT_EQ (plugin->setChannelLayout (c.inputs, c.outputs), c.accepted);
        if (! c.accepted)
        {
            EXPECT_TRUE (plugin->setChannelLayout (2, 2));
        }
    }

    // Mono runs the same chain as the left channel of stereo.
    const auto stereo = newInstance();
    stereo->prepare (48000.0, 256);
    const auto stereoOut = integration::render (*stereo, integration::noiseSignal(), 9600, 256);

    const auto mono = newInstance();
    // The layout is chosen before prepare, and the test stops here if it is refused, because the
    // comparison below needs a one-channel output.
    ASSERT_TRUE (mono->setChannelLayout (1, 1));
    mono->prepare (48000.0, 256);
    EXPECT_EQ (mono->getLatencySamples(), stereo->getLatencySamples());
    const auto monoOut = integration::render (*mono, integration::noiseSignal(), 9600, 256);

    ASSERT_EQ (monoOut.getNumChannels(), 1);
    ASSERT_TRUE (integration::allFinite (monoOut));
    // Two silent outputs would also agree with each other, so the level is checked before the
    // difference.
    EXPECT_GT (monoOut.getMagnitude (0, 9600), 0.05f);
    // Only the left channel counts here, so it is copied into a buffer of the same shape as the
    // mono output.
    juce::AudioBuffer<float> stereoLeft (1, 9600);
    stereoLeft.copyFrom (0, 0, stereoOut, 0, 0, 9600);
    EXPECT_LT (integration::maxDifference (monoOut, stereoLeft), 1.0e-6);
}

/** Where the pulse in the input comes out: the lag of the largest cross-correlation between input
    and output, refined by a parabola through its neighbours. */
double arrivalLag (const float* input, const float* output, int length, int maximumLag)
{
    // Lags run from 0 to maximumLag inclusive, hence the extra entry. The inner loop stops once i
    // + lag reaches length, so output is never read past its end, and a lag of length or more
    // keeps a sum of zero.
    std::vector<double> correlation ((std::size_t) maximumLag + 1, 0.0);
    for (int lag = 0; lag <= maximumLag; ++lag)
        for (int i = 0; i + lag < length; ++i)
            correlation[(std::size_t) lag] += (double) input[i] * (double) output[i + lag];

    // The strict comparison keeps the earliest of equal maxima, and an all-zero correlation gives
    // lag 0.
    int best = 0;
    for (int lag = 1; lag <= maximumLag; ++lag)
        if (correlation[(std::size_t) lag] > correlation[(std::size_t) best])
            best = lag;
    // A maximum at either end lacks one neighbour, so the parabola cannot be fitted and the whole
    // lag is returned.
    if (best == 0 || best == maximumLag)
        return best;

    const auto before = correlation[(std::size_t) best - 1], at = correlation[(std::size_t) best],
               after = correlation[(std::size_t) best + 1];
    // With 3, 6 and 5 around lag 10, the shift is 0.5 * (3 - 5) / (3 - 12 + 5) = 0.25, giving
    // 10.25. Because best is the first maximum, its value is strictly above the one before it, so
    // for finite sums the divisor is negative, never zero, and the shift stays within half a
    // sample.
    return best + 0.5 * (before - after) / (before - 2.0 * at + after);
}

TEST_F (BundleTest, LatencyPerHostRateIsWhereAnImpulseComesOut)
{
    for (const auto rate : integration::hostRates())
    {
        SCOPED_TRACE ("rate " + juce::String (rate, 0));
        const auto plugin = newInstance();
        plugin->prepare (rate, 512);
        const auto latency = plugin->getLatencySamples();

        // From 176400 Hz upwards the plug-in must report no delay at all; below that it must
        // report some.
        if (rate >= 176400.0)
            EXPECT_EQ (latency, 0);
        else
            EXPECT_GT (latency, 0);

        // A single-sample impulse: the oversampling filters spread it over neighbouring samples,
        // so its largest output sample lies within a sample of the latency.
        auto impulse = qshost::TestSignal::parse ("impulse");
        impulse.amplitude = 0.5;
        // The length grows with the latency, so the delayed peak still falls inside the rendered
        // output.
        const auto impulseOut = integration::render (*plugin, impulse, latency + 512, 512);

        // A smooth pulse (a Hann window over 64 samples) keeps to the low frequencies: it comes out
        // delayed by the latency, to the nearest whole sample.
        plugin->reset();
        // The pulse fills samples 100 to 163, which leaves 860 samples after it for the delayed
        // copy to appear in.
        const int pulseStart = 100, pulseLength = 64, total = 1024;
        juce::AudioBuffer<float> pulse (2, total);
        pulse.clear();
        for (int i = 0; i < pulseLength; ++i)
        {
            // Dividing by pulseLength + 1 and starting at i + 1 leaves out the two zero end points
            // of the window, so all 64 samples are above zero. The peak is just under 0.5.
            const auto value = (float) (0.25 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * (i + 1) / (pulseLength + 1))));
            pulse.setSample (0, pulseStart + i, value);
            pulse.setSample (1, pulseStart + i, value);
        }
        juce::AudioBuffer<float> pulseOut;
        // Processing overwrites its buffer, so a copy goes in and the untouched pulse remains as
        // the input side of the correlation.
        pulseOut.makeCopyOf (pulse);
        plugin->processInBlocks (pulseOut, 512);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE ("channel " + juce::String (channel));
            int peak = 0;
            for (int i = 1; i < impulseOut.getNumSamples(); ++i)
                if (std::abs (impulseOut.getSample (channel, i)) > std::abs (impulseOut.getSample (channel, peak)))
                    peak = i;
            // The search runs 32 samples past the reported latency, so output that arrives
            // somewhat late shows up as a wrong lag instead of being cut off at the limit.
            const auto lag = arrivalLag (pulse.getReadPointer (channel), pulseOut.getReadPointer (channel), total, latency + 32);

            if (channel == 0)
                std::cout << "[ record ] " << rate << " Hz: latency " << latency << " samples; impulse peak at sample " << peak
                          << "; smooth pulse delayed by " << juce::String (lag, 3) << " samples\n";
            EXPECT_LE (std::abs (peak - latency), 1);
            // A silent output would leave peak at 0, which passes the check above when the latency
            // is 0; this one catches it.
            EXPECT_GT (std::abs (impulseOut.getSample (channel, peak)), 0.1f);
            // A delay of 40.3 samples passes for a latency of 40, while 40.6 rounds to 41 and
            // fails.
            EXPECT_EQ (std::lround (lag), latency) << "delay " << lag;
        }
    }
}

TEST_F (BundleTest, ProcessesEveryRateAndOddBlockSizesAlike)
{
    // Offline processing with unchanged settings: how the audio is cut into blocks must not
    // change the output.
    for (const auto rate : integration::hostRates())
    {
        const auto length = (int) (rate * 0.1);
        // The reference lives outside the block-size loop but is filled by its first pass, so 4096
        // must stay first in the list; the other sizes are compared with it.
        juce::AudioBuffer<float> reference;
        for (const auto blockSize : { 4096, 17, 1 })
        {
            SCOPED_TRACE ("rate " + juce::String (rate) + ", blocks of " + juce::String (blockSize));
            const auto plugin = newInstance();
            // Each run gets a fresh instance prepared with its own block size, so no state carries
            // over from the previous one.
            plugin->prepare (rate, blockSize);
            const auto out = integration::render (*plugin, integration::noiseSignal(), length, blockSize);

            ASSERT_TRUE (integration::allFinite (out));
            EXPECT_GT (out.getMagnitude (0, length), 0.05f);
            if (blockSize == 4096)
                reference.makeCopyOf (out);
            else
                EXPECT_LE (integration::maxDifference (out, reference), 1.0e-7);
        }
    }
}

TEST_F (BundleTest, DoublePrecisionMatchesSinglePrecision)
{
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE ("rate " + juce::String (rate));
        const auto length = (int) (rate * 0.1);

        const auto doublePlugin = newInstance();
        ASSERT_TRUE (doublePlugin->supportsDoublePrecision());
        doublePlugin->prepare (rate, 300, qshost::Precision::doubled);
        // Both instances get the same signal, rate, length and block size, so precision is the
        // only setting that differs.
        const auto wide = integration::render<double> (*doublePlugin, integration::noiseSignal(), length, 300);

        const auto floatPlugin = newInstance();
        floatPlugin->prepare (rate, 300, qshost::Precision::single);
        const auto narrow = integration::render<float> (*floatPlugin, integration::noiseSignal(), length, 300);

        ASSERT_TRUE (integration::allFinite (wide));
        EXPECT_GT (wide.getMagnitude (0, length), 0.05);
        juce::AudioBuffer<double> narrowWidened;
        // The float result is widened to double so that both buffers have the same sample type for
        // the comparison.
        narrowWidened.makeCopyOf (narrow);
        EXPECT_LT (integration::maxDifference (wide, narrowWidened), 1.0e-6);
    }
}

} // namespace
