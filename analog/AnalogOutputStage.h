#pragma once

// One channel's amplifier output stage, run on the equaliser circuit's output at the
// oversampled rate: two coupling high-passes (2 Hz) with band-limit low-passes in front, an
// amplifier with global negative feedback (forward gain 8, feedback factor 7) whose transfer
// curve soft-limits asymmetrically, a 90 Hz low band that saturates on its own, an output
// smoothing low-pass, the load factor, the injection point of a seeded white noise and a
// final 5 Hz DC-blocking high-pass.
//
// A plain value: it owns nothing, never allocates, takes no lock and never throws. Copying it
// copies the whole state of the stage, noise generator included. All arithmetic is double
// precision and runs in a fixed order, so a given seed and input give the same output bits on
// every run.

#include <cstdint>

struct AnalogOutputStage final
{
    // Filter state: cleared to 0 by prepare and reset.
    double hp1PrevIn = 0.0;       // first coupling high-pass: previous input
    double hp1Out = 0.0;          // first coupling high-pass: previous output
    double lp1Out = 0.0;          // first band-limit low-pass: previous output
    double hp2PrevIn = 0.0;       // second coupling high-pass: previous input
    double hp2Out = 0.0;          // second coupling high-pass: previous output
    double lp2Out = 0.0;          // second band-limit low-pass: previous output
    double lowBandOut = 0.0;      // 90 Hz low-pass of the amplifier output: the saturating low band
    double outputSmoothOut = 0.0; // output smoothing low-pass: the shaped output before the load factor
    double dcBlockPrevIn = 0.0;   // DC-blocking high-pass: previous input
    double dcBlockOut = 0.0;      // DC-blocking high-pass: previous output

    // Coefficients: set by prepare for its sample rate.
    double hp1Coeff = 0.999;         // first coupling high-pass, 2 Hz
    double lp1Coeff = 0.5;           // first band-limit low-pass, 110 kHz
    double hp2Coeff = 0.999;         // second coupling high-pass, 2 Hz
    double lp2Coeff = 0.5;           // second band-limit low-pass, 150 kHz
    double lowBandCoeff = 0.01;      // low-band low-pass, 90 Hz
    double outputSmoothCoeff = 0.5;  // output smoothing low-pass, 85 kHz
    double dcBlockCoeff = 0.999;     // DC-blocking high-pass, 5 Hz

    // Ohms. Nothing changes them; the input gain, load factor and low-band saturation
    // strength are still derived from them on every sample.
    double sourceImpedance = 600.0;
    double loadImpedance = 600.0;

    // Noise.
    double noiseLevel = 1.0;             // amplitude multiplier, within [0, 8]
    std::uint32_t seed = 0x6D2B79F5u;     // the generator restarts from this; never 0
    std::uint32_t rngState = 0x6D2B79F5u; // xorshift32 state; never 0
    bool noiseEnabled = false;

    // The substitute for a zero seed, which xorshift32 would never leave.
    static constexpr std::uint32_t defaultSeed = 0x6D2B79F5u;

    // The amplifier's transfer curve at input e, and its slope dS/de.
    struct CurvePoint final
    {
        double value = 0.0;
        double slope = 0.0;
    };

    // The soft-limiting, asymmetric curve of the amplifier: s = e / sqrt(0.048 e^2 + 1) tends
    // to about +-4.564, and an even-order term 0.025 (0.256 s^4 + 0.4416 s^2) makes the
    // positive half-wave gain 1.025 and the negative 0.975. The result approaches about 7.5721
    // for large positive e and about -1.5566 for large negative e; for negative e it is not
    // monotonic (minimum about -2.4208 near e = -4.80). processSample uses exactly this.
    [[nodiscard]] static CurvePoint amplifierCurve (double e) noexcept;

    // The stage's gain for a small signal in its mid band, where the coupling high-passes, the
    // band-limit and smoothing low-passes and the DC block all pass and the curve's slope at 0 is
    // 1: the input gain, then the closed loop v = 8 f - 7 l v, then the load factor l, so
    // 2 * 600 / (source + 600) * 8 l / (1 + 7 l) * l. About 1 at the fixed impedances.
    [[nodiscard]] double smallSignalGain() const noexcept;

    // Coefficients for the sample rate (rates below 1 Hz, and NaN, count as 1 Hz), filter
    // state cleared, noise generator back to its seed.
    void prepare (double sampleRate) noexcept;

    // Filter state cleared, noise generator back to its seed; coefficients kept.
    void reset() noexcept;

    // One sample through the stage.
    double processSample (double x) noexcept;

    // Whether one sample of this input would leave the filter state and the noise generator
    // bit for bit as they are, so that every further sample of it does the same and puts out
    // the same value; that value goes to output. The stage itself does not change.
    [[nodiscard]] bool restsAt (double input, double& output) const noexcept;

    // Noise is added only while enabled; while disabled the generator does not advance.
    void setNoiseEnabled (bool enabled) noexcept;

    // Stores the level clamped to [0, 8]; NaN counts as 0.
    void setNoiseLevel (double level) noexcept;

    // Sets both seed and generator state; 0 is replaced by defaultSeed.
    void setSeed (std::uint32_t newSeed) noexcept;

    // Advances the generator by one xorshift32 step and returns the unscaled noise value, a
    // uniform value in [-7.72e-6, 7.72e-6] (before noiseLevel).
    double nextNoiseSample() noexcept;
};
