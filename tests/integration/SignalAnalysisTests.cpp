// The host's measurements of a recording, on signals whose levels are known exactly: a sine with
// two harmonics, and white noise of known power. They judge the plug-in's output stage in the
// guide, so their scale must be right.

#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

std::vector<float> sineWithHarmonics (int length)
{
    // 0.5 at 100 Hz (-6.02 dB), 0.005 at 300 Hz (-40 dB below it), 0.0005 at 200 Hz (-60 dB).
    std::vector<float> samples ((std::size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        samples[(std::size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * 100.0 * t + 0.3) + 0.005 * std::sin (2.0 * M_PI * 300.0 * t + 1.0)
                                            + 0.0005 * std::cos (2.0 * M_PI * 200.0 * t));
    }
    return samples;
}

TEST (SignalAnalysisTest, HarmonicsAndLevelOfASineAreMeasuredOnTheFullScaleSineScale)
{
    // A length that is not a whole number of cycles: the fit keeps to whole ones.
    const auto samples = sineWithHarmonics (24000 + 137);
    const auto harmonics = qshost::measureHarmonics (samples.data(), (int) samples.size(), rate, 100.0, 4);
    ASSERT_EQ (harmonics.size(), 4u);
    EXPECT_NEAR (harmonics[0].levelDb, 20.0 * std::log10 (0.5), 1.0e-3);
    EXPECT_NEAR (harmonics[0].relativeDb, 0.0, 1.0e-9);
    EXPECT_NEAR (harmonics[1].frequency, 200.0, 1.0e-9);
    EXPECT_NEAR (harmonics[1].relativeDb, -60.0, 0.01);
    EXPECT_NEAR (harmonics[2].relativeDb, -40.0, 0.01);
    EXPECT_LT (harmonics[3].relativeDb, -110.0); // not there: float rounding only

    const auto level = qshost::measureLevel (samples.data(), (int) samples.size());
    EXPECT_NEAR (level.rmsDb, 20.0 * std::log10 (0.5), 0.01);  // a sine's RMS reads as its peak
    // The peak: the sine's, moved by at most the harmonics' sum.
    EXPECT_GT (level.peakDb, 20.0 * std::log10 (0.4945));
    EXPECT_LT (level.peakDb, 20.0 * std::log10 (0.5055));

    // Harmonics at or above half the rate are left out.
    EXPECT_EQ (qshost::measureHarmonics (samples.data(), (int) samples.size(), rate, 10000.0, 5).size(), 2u);
}

TEST (SignalAnalysisTest, SpectrumOfWhiteNoiseIsFlatAtItsPowerPerHertzAndASineFillsItsBand)
{
    // Uniform noise in [-1, 1]: power 1/3, spread evenly over 24 kHz.
    std::vector<float> samples (48000 * 4);
    std::uint32_t state = 12345u;
    for (auto& sample : samples)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sample = (float) ((double) state / 4294967295.0 * 2.0 - 1.0);
    }
    const std::vector<double> frequencies { 100.0, 1000.0, 10000.0 };
    const auto expected = 10.0 * std::log10 ((1.0 / 3.0) / (rate / 2.0) / 0.5);
    for (const auto& point : qshost::measureSpectrum (samples.data(), (int) samples.size(), rate, frequencies, 3, 8192))
        EXPECT_NEAR (point.densityDb, expected, 1.0) << point.frequency << " Hz";

    // A sine's power, 0.125 for a peak of 0.5, spread over the bins of its band.
    const auto sine = sineWithHarmonics (48000 * 2);
    const auto band = qshost::measureSpectrum (sine.data(), (int) sine.size(), rate, { 100.0 }, 1, 16384);
    const auto bandWidth = 100.0 * (std::sqrt (2.0) - 1.0 / std::sqrt (2.0));
    EXPECT_NEAR (band[0].densityDb, 10.0 * std::log10 (0.125 / 0.5 / bandWidth), 0.5);
}
} // namespace
