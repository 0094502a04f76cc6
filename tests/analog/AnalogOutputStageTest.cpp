/*
 * Drives an analog output stage with sines, steps and silence, and compares its output or its
 * public fields with fixed numbers. The response tests share one path: runSine runs a private copy
 * of a stage and drops the settling time, amplitudeAt picks one frequency out of the rest, and
 * toDb turns a ratio into decibels. Their measuring windows last one second, so whole-number
 * frequencies fit a whole number of periods. Other tests read the coefficients and the static
 * amplifier curve directly, or compare two stages sample by sample for exact equality.
 */
#include "analog/AnalogOutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double stageRate = 192000.0;

double toDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// A sine of `frequency` and `amplitude` through a freshly prepared copy of `prototype` (noise
// off). The first `settleSeconds` are discarded; the next `measureSeconds` are returned.
std::vector<double> runSine (double frequency, double amplitude, double settleSeconds, double measureSeconds,
                             const AnalogOutputStage& prototype = {})
{
    // The copy carries over what was set on the prototype, such as its impedances; the gain test
    // needs prepare() to leave those alone. The prototype itself is not run.
    AnalogOutputStage stage = prototype;
    stage.prepare (stageRate);

    const long settle = std::lround (settleSeconds * stageRate);
    const long total = settle + std::lround (measureSeconds * stageRate);
    std::vector<double> kept;
    kept.reserve (static_cast<std::size_t> (total - settle));
    for (long n = 0; n < total; ++n)
    {
        // The phase is computed afresh from n, not summed up, so rounding errors do not pile up
        // over the 1,344,000 samples of a 7 second run.
        const double y = stage.processSample (amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (n) / stageRate));
        if (n >= settle)
            kept.push_back (y);
    }
    return kept;
}

// Amplitude of the component at `frequency` by correlation with sine and cosine; the
// window must hold a whole number of its periods.
double amplitudeAt (const std::vector<double>& y, double frequency)
{
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < y.size(); ++n)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double> (n) / stageRate;
        re += y[n] * std::cos (phase);
        im += y[n] * std::sin (phase);
    }
    // A sine of amplitude A summed against its own reference over N samples gives A * N / 2, hence
    // the factor 2 / N. Taking hypot of both sums makes the result independent of the phase at
    // which the window starts. An empty window would give NaN.
    return 2.0 * std::hypot (re, im) / static_cast<double> (y.size());
}
} // namespace

TEST (AnalogOutputStageCoefficients, MatchTheCornersAt192kHz)
{
    AnalogOutputStage stage;
    stage.prepare (stageRate);

    // The high-pass numbers equal 1 / (1 + 2 pi f / rate): 2 Hz at 192 kHz gives 1 / 1.00006545 =
    // 0.99993455.
    EXPECT_NEAR (stage.hp1Coeff, 0.9999345544, 1e-9);
    EXPECT_NEAR (stage.hp2Coeff, 0.9999345544, 1e-9);
    EXPECT_NEAR (stage.lp1Coeff, 0.9726692157, 1e-9);
    EXPECT_NEAR (stage.lp2Coeff, 0.9926182056, 1e-9);
    // This number equals 1 - exp(-2 pi f / rate) at 90 Hz. It is small, so it gets a tighter
    // tolerance than the coefficients near 1.
    EXPECT_NEAR (stage.lowBandCoeff, 0.002940910139, 1e-12);
    EXPECT_NEAR (stage.outputSmoothCoeff, 0.9380618204, 1e-9);
    EXPECT_NEAR (stage.dcBlockCoeff, 0.9998364022, 1e-9);
}

TEST (AnalogOutputStageCoefficients, RatesBelowOneHertzCountAsOneHertz)
{
    AnalogOutputStage oneHertz;
    oneHertz.prepare (1.0);
    // At 1 Hz the 2 Hz high-pass gives 1 / (1 + 4 pi) = 0.0737. In the low-pass coefficients the
    // exponential is too small to change 1.0 in a double, so those are compared exactly.
    EXPECT_NEAR (oneHertz.hp1Coeff, 0.07371168225, 1e-11);
    EXPECT_EQ (oneHertz.lp1Coeff, 1.0);
    EXPECT_EQ (oneHertz.lp2Coeff, 1.0);
    EXPECT_EQ (oneHertz.lowBandCoeff, 1.0);
    EXPECT_EQ (oneHertz.outputSmoothCoeff, 1.0);

    // NaN needs its own case because it fails every ordered comparison: a clamp that asks whether
    // the rate is below 1 would let it through.
    for (const double rate : { 0.0, -1.0, -192000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        AnalogOutputStage stage;
        stage.prepare (rate);
        EXPECT_EQ (stage.hp1Coeff, oneHertz.hp1Coeff);
        EXPECT_EQ (stage.lp1Coeff, oneHertz.lp1Coeff);
        EXPECT_EQ (stage.hp2Coeff, oneHertz.hp2Coeff);
        EXPECT_EQ (stage.lp2Coeff, oneHertz.lp2Coeff);
        EXPECT_EQ (stage.lowBandCoeff, oneHertz.lowBandCoeff);
        EXPECT_EQ (stage.outputSmoothCoeff, oneHertz.outputSmoothCoeff);
        EXPECT_EQ (stage.dcBlockCoeff, oneHertz.dcBlockCoeff);

        // A 1 Hz stage still runs: finite output for a finite input.
        for (int n = 0; n < 16; ++n)
            ASSERT_TRUE (std::isfinite (stage.processSample (n % 2 == 0 ? 1.0 : -3.0)));
    }
}

TEST (AnalogOutputStageCurve, ReproducesItsCharacteristicPoints)
{
    struct Case
    {
        double e;
        double value;
        double slope;
    };
    // Inputs of equal size and opposite sign give different magnitudes, 0.993 against 0.960; this
    // asymmetry is what produces even harmonics and an offset.
    for (const Case c : { Case { 1.0, 0.993192, 0.974435 }, Case { -1.0, -0.960469, 0.889746 } })
    {
        const auto point = AnalogOutputStage::amplifierCurve (c.e);
        EXPECT_NEAR (point.value, c.value, 1e-6) << "e = " << c.e;
        EXPECT_NEAR (point.slope, c.slope, 1e-6) << "e = " << c.e;
    }

    EXPECT_EQ (AnalogOutputStage::amplifierCurve (0.0).value, 0.0);
    EXPECT_NEAR (AnalogOutputStage::amplifierCurve (1e9).value, 7.5721, 1e-4);
    EXPECT_NEAR (AnalogOutputStage::amplifierCurve (-1e9).value, -1.5566, 1e-4);

    // Not monotonic for negative e: a minimum below the negative limit, then a rise.
    double minimum = 0.0;
    double minimumAt = 0.0;
    // The scan starts from a minimum of 0, the curve's value at e = 0, so just negative values can
    // replace it. The curve is flat around its minimum, which is why the position gets a looser
    // tolerance than the value.
    for (double e = -10.0; e <= 0.0; e += 1e-4)
    {
        const double value = AnalogOutputStage::amplifierCurve (e).value;
        if (value < minimum)
        {
            minimum = value;
            minimumAt = e;
        }
    }
    EXPECT_NEAR (minimum, -2.4208, 1e-4);
    EXPECT_NEAR (minimumAt, -4.80, 0.01);
}

TEST (AnalogOutputStageCurve, SlopeIsTheDerivativeOfTheValue)
{
    // The points cover both signs, zero, the steep middle, the flat ends and the neighbourhood of
    // the minimum at -4.8, where the slope changes sign.
    for (const double e : { -40.0, -4.8, -2.0, -0.3, 0.0, 0.7, 3.0, 12.0 })
    {
        // A central difference has an error that shrinks with the square of the step, while
        // rounding grows as the step shrinks; at 1e-6 both stay well below the tolerance of 1e-7.
        const double step = 1e-6;
        const double numeric = (AnalogOutputStage::amplifierCurve (e + step).value
                                - AnalogOutputStage::amplifierCurve (e - step).value)
                               / (2.0 * step);
        EXPECT_NEAR (AnalogOutputStage::amplifierCurve (e).slope, numeric, 1e-7) << "e = " << e;
    }
}

TEST (AnalogOutputStageResponse, SmallSignalGainAt192kHz)
{
    struct Case
    {
        double frequency;
        double settleSeconds; // the 2 Hz coupling high-passes settle slowly
        double expectedDb;
        double toleranceDb;
    };
    // The low-frequency losses add up from the high-passes. At 10 Hz two corners at 2 Hz take 0.17
    // dB each and one at 5 Hz takes 0.97 dB, together about -1.3 dB.
    for (const Case c : { Case { 1000.0, 0.5, 0.0, 0.002 },
                          Case { 10.0, 6.0, -1.3, 0.05 },
                          Case { 20.0, 6.0, -0.35, 0.05 },
                          Case { 20000.0, 0.5, -0.08, 0.05 } })
    {
        // Small enough to stay on the nearly straight part of the curve, so that the filters alone
        // shape the result.
        const double amplitude = 0.01;
        const auto y = runSine (c.frequency, amplitude, c.settleSeconds, 1.0);
        EXPECT_NEAR (toDb (amplitudeAt (y, c.frequency) / amplitude), c.expectedDb, c.toleranceDb)
            << c.frequency << " Hz";
    }
}

TEST (AnalogOutputStageResponse, SmallSignalGainIsTheMeasuredMidBandGain)
{
    // The impedances are fixed in the plug-in; other values show that the formula follows both
    // the way the per-sample step does.
    struct Case
    {
        double source;
        double load;
    };
    for (const Case c : { Case { 600.0, 600.0 }, Case { 300.0, 600.0 }, Case { 600.0, 150.0 }, Case { 1200.0, 2400.0 } })
    {
        // This stage is never prepared, so smallSignalGain() has to be right from the impedances
        // without any rate being set.
        AnalogOutputStage prototype;
        prototype.sourceImpedance = c.source;
        prototype.loadImpedance = c.load;
        const double amplitude = 0.001;
        const auto y = runSine (1000.0, amplitude, 0.5, 1.0, prototype);
        EXPECT_NEAR (toDb (prototype.smallSignalGain()), toDb (amplitudeAt (y, 1000.0) / amplitude), 0.002)
            << "source " << c.source << " ohms, load " << c.load << " ohms";
    }
}

TEST (AnalogOutputStageResponse, HarmonicsGrowWithLevel)
{
    // Harmonic 1 is the fundamental relative to the input amplitude; the others are relative
    // to the fundamental.
    struct Case
    {
        double frequency;
        double amplitude;
        int harmonic;
        double expectedDb;
        double toleranceDb;
    };
    // From amplitude 1.0 to 0.1 the second harmonic falls by 24 dB relative to the fundamental; a
    // purely quadratic curve would give 20 dB.
    for (const Case c : { Case { 1000.0, 1.0, 1, -0.02, 0.01 },
                          Case { 1000.0, 1.0, 2, -59.0, 2.0 },
                          Case { 1000.0, 1.0, 3, -62.0, 2.0 },
                          Case { 1000.0, 0.1, 2, -83.0, 2.0 },
                          Case { 20.0, 1.0, 3, -59.0, 2.0 } })
    {
        const double settle = c.frequency < 100.0 ? 6.0 : 0.5;
        const auto y = runSine (c.frequency, c.amplitude, settle, 1.0);
        const double fundamental = amplitudeAt (y, c.frequency);
        const double measured = c.harmonic == 1 ? toDb (fundamental / c.amplitude)
                                                : toDb (amplitudeAt (y, c.harmonic * c.frequency) / fundamental);
        EXPECT_NEAR (measured, c.expectedDb, c.toleranceDb)
            << c.frequency << " Hz, amplitude " << c.amplitude << ", harmonic " << c.harmonic;
    }
}

TEST (AnalogOutputStageResponse, VeryLargeInputStaysBoundedAndLosesItsOffset)
{
    // The loop's output follows the curve, whose values lie in [-2.4208, 7.5721]. A one-pole
    // high-pass from rest turns a signal confined to [a, b] into one within
    // [a - max(b, 0), b - min(a, 0)], so the result stays within about +-(7.5721 + 2.4208);
    // the three unconverged Newton steps and the low-band saturation get 10 % margin.
    const double bound = 1.1 * (7.5721 + 2.4208);

    AnalogOutputStage stage;
    stage.prepare (stageRate);
    const long total = std::lround (4.0 * stageRate);
    // The last second starts at sample 576000 and holds 1000 whole periods, so the sine and its
    // harmonics sum to zero there and the sum keeps just the offset. The three seconds before it
    // let the high-passes settle.
    const long lastSecond = total - std::lround (stageRate);
    double amplifierMax = -1e300;
    double amplifierMin = 1e300;
    double lastSecondSum = 0.0;
    for (long n = 0; n < total; ++n)
    {
        const double y = stage.processSample (12.0 * std::sin (2.0 * pi * 1000.0 * static_cast<double> (n) / stageRate));
        ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        ASSERT_LE (std::abs (y), bound) << "sample " << n;
        amplifierMax = std::max (amplifierMax, stage.outputSmoothOut);
        amplifierMin = std::min (amplifierMin, stage.outputSmoothOut);
        if (n >= lastSecond)
            lastSecondSum += y;
    }

    // The half-waves limit at different levels: near the curve's positive limit on one side,
    // near its negative minimum on the other.
    EXPECT_GT (amplifierMax, 7.0);
    EXPECT_LT (amplifierMin, -2.0);
    EXPECT_GT (amplifierMin, -3.0);

    // That asymmetry puts a large offset into the amplifier's low band, which the final
    // high-pass removes.
    EXPECT_GT (stage.lowBandOut, 1.0);
    EXPECT_NEAR (lastSecondSum / stageRate, 0.0, 1e-6);
}

TEST (AnalogOutputStageResponse, SilenceGivesExactZeroAndDirectCurrentDecays)
{
    AnalogOutputStage stage;
    stage.prepare (stageRate);
    for (int n = 0; n < 4096; ++n)
        ASSERT_EQ (stage.processSample (0.0), 0.0) << "after prepare, sample " << n;

    for (int n = 0; n < 4096; ++n)
        stage.processSample (0.8 * std::sin (0.05 * n));
    stage.reset();
    for (int n = 0; n < 4096; ++n)
        ASSERT_EQ (stage.processSample (0.0), 0.0) << "after reset, sample " << n;

    for (const double level : { 1.0, -1.0 })
    {
        AnalogOutputStage dc;
        dc.prepare (stageRate);
        // The first sample is kept apart to show that the step gets through, so a stage that is
        // simply mute cannot pass the decay check below.
        const double first = dc.processSample (level);
        EXPECT_GT (std::abs (first), 0.5) << "a step first passes";
        double last = first;
        // Three seconds are about 38 time constants of a 2 Hz high-pass, and exp(-38) is near
        // 3e-17, far under the limit of 1e-12.
        for (long n = 1; n < std::lround (3.0 * stageRate); ++n)
            last = dc.processSample (level);
        EXPECT_LT (std::abs (last), 1e-12) << "level " << level;
    }
}

TEST (AnalogOutputStageLifecycle, ResetAndPrepareReturnToTheFreshState)
{
    enum class Restart { Reset, PrepareAgain, PrepareFromOtherRate };
    for (const Restart restart : { Restart::Reset, Restart::PrepareAgain, Restart::PrepareFromOtherRate })
    {
        SCOPED_TRACE (static_cast<int> (restart));
        AnalogOutputStage fresh;
        fresh.prepare (48000.0);
        fresh.setNoiseLevel (2.0);
        fresh.setSeed (123456789u);
        fresh.setNoiseEnabled (true);

        AnalogOutputStage used;
        used.prepare (restart == Restart::PrepareFromOtherRate ? 96000.0 : 48000.0);
        used.setNoiseLevel (2.0);
        used.setSeed (123456789u);
        used.setNoiseEnabled (true);
        // A loud run moves both the filters and the noise generator away from their starting
        // state, so a restart that forgets either one shows up below.
        for (int n = 0; n < 5000; ++n)
            used.processSample (3.0 * std::sin (0.01 * n));

        if (restart == Restart::Reset)
            used.reset();
        else
            used.prepare (48000.0);

        // The restart rewinds the generator to the seed that was set, not to the default. Noise
        // level and switch are not set again either, so the exact match below also needs them to
        // survive reset() and prepare().
        EXPECT_EQ (used.rngState, 123456789u);
        for (int n = 0; n < 5000; ++n)
        {
            const double x = 0.5 * std::sin (0.003 * n) + 0.2;
            ASSERT_EQ (used.processSample (x), fresh.processSample (x)) << "sample " << n;
        }
    }
}
