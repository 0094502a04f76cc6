#include "analog/AnalogOutputStage.h"

#include "analog/AnalogStageConstants.h"

#include <cmath>

// Every expression below is written in the order in which it is evaluated; the library is
// built without contraction into fused multiply-adds, so the results are bit-exact.

using namespace analogStage;

namespace
{
constexpr double pi = 3.141592653589793;

constexpr double couplingCornerHz = 2.0;
constexpr double firstBandLimitHz = 110000.0;
constexpr double secondBandLimitHz = 150000.0;
constexpr double lowBandCornerHz = 90.0;
constexpr double outputSmoothCornerHz = 85000.0;
constexpr double dcBlockCornerHz = 5.0;


// One-pole high-pass y = (x + yPrev - xPrev) * coefficient.
double highPassCoefficient (double cornerHz, double rate) noexcept
{
    const double rc = 1.0 / (2.0 * pi * cornerHz);
    return rc / (rc + 1.0 / rate);
}

// One-pole low-pass y = (x - yPrev) * coefficient + yPrev. A corner above the Nyquist
// frequency is used as it is.
double lowPassCoefficient (double cornerHz, double rate) noexcept
{
    return 1.0 - std::exp (-(2.0 * pi * cornerHz) / rate);
}

double highPass (double x, double& prevIn, double& prevOut, double coefficient) noexcept
{
    const double y = (x + prevOut - prevIn) * coefficient;
    prevIn = x;
    prevOut = y;
    return y;
}

double lowPass (double x, double& prevOut, double coefficient) noexcept
{
    const double y = (x - prevOut) * coefficient + prevOut;
    prevOut = y;
    return y;
}
} // namespace

AnalogOutputStage::CurvePoint AnalogOutputStage::amplifierCurve (double e) noexcept
{
    const double w = std::sqrt (0.048 * (e * e) + 1.0);
    const double s = e / w;
    const double c = s * s;
    const double d = 0.256 * (c * c) + 0.4416 * c;

    CurvePoint point;
    // Equal to s + 0.025 * d: the half-wave gains are 1.025 and 0.975.
    point.value = ((d + s) * 1.025 - (d - s) * 0.975) * 0.5;
    point.slope = ((1.024 * s * c + 0.8832 * s) * 0.025 + 1.0) * (1.0 / (w * w * w));
    return point;
}

void AnalogOutputStage::prepare (double sampleRate) noexcept
{
    // Written so that NaN also falls back to 1 Hz.
    const double rate = sampleRate > 1.0 ? sampleRate : 1.0;

    hp1Coeff = highPassCoefficient (couplingCornerHz, rate);
    lp1Coeff = lowPassCoefficient (firstBandLimitHz, rate);
    hp2Coeff = highPassCoefficient (couplingCornerHz, rate);
    lp2Coeff = lowPassCoefficient (secondBandLimitHz, rate);
    lowBandCoeff = lowPassCoefficient (lowBandCornerHz, rate);
    outputSmoothCoeff = lowPassCoefficient (outputSmoothCornerHz, rate);
    dcBlockCoeff = highPassCoefficient (dcBlockCornerHz, rate);

    reset();
}

void AnalogOutputStage::reset() noexcept
{
    hp1PrevIn = 0.0;
    hp1Out = 0.0;
    lp1Out = 0.0;
    hp2PrevIn = 0.0;
    hp2Out = 0.0;
    lp2Out = 0.0;
    lowBandOut = 0.0;
    outputSmoothOut = 0.0;
    dcBlockPrevIn = 0.0;
    dcBlockOut = 0.0;
    rngState = seed;
}

double AnalogOutputStage::processSample (double x) noexcept
{
    // Input gain: 2 * 600 / (source + 600), unity at 600 ohms.
    double u = (600.0 / (sourceImpedance + 600.0)) * x;
    u = u + u;

    // Coupling and band limits: f is the amplifier's input.
    const double coupled1 = highPass (u, hp1PrevIn, hp1Out, hp1Coeff);
    const double limited1 = lowPass (coupled1, lp1Out, lp1Coeff);
    const double coupled2 = highPass (limited1, hp2PrevIn, hp2Out, hp2Coeff);
    const double f = lowPass (coupled2, lp2Out, lp2Coeff);

    const double l = (loadImpedance / (loadImpedance + 50.0)) * loadScale;
    const double m = std::sqrt (600.0 / loadImpedance) * lowBandSaturation;
    const double t = forwardGain * f;
    const double lowBandPrev = lowBandOut;
    const double smoothPrev = outputSmoothOut;
    const double a = lowBandCoeff;
    const double g = outputSmoothCoeff;

    // The amplifier output v solves v = S(t - T(v) * l * 7), where T(v) replaces the low band
    // of v by its saturated value and smooths the sum. Three Newton steps from v = f; the
    // slope is floored so that the non-monotonic part of S cannot stall or flip a step.
    double v = f;
    for (int step = 0; step < 3; ++step)
    {
        const double h = (v - lowBandPrev) * a + lowBandPrev;
        const double r = std::sqrt (m * (h * h) + 1.0);
        const double shaped = ((h / r + (v - h)) - smoothPrev) * g + smoothPrev;
        const double e = t - shaped * l * feedbackFactor;
        const CurvePoint curve = amplifierCurve (e);
        const double shapedSlope = ((1.0 / (r * r * r)) * a + (1.0 - a)) * g;
        double j = curve.slope * feedbackFactor * shapedSlope * l + 1.0;
        if (j < newtonSlopeFloor)
            j = newtonSlopeFloor;
        v = v - (v - curve.value) / j;
    }

    const double z = (v - lowBandPrev) * a + lowBandPrev;
    lowBandOut = z;
    const double out = ((z / std::sqrt (m * (z * z) + 1.0) + (v - z)) - smoothPrev) * g + smoothPrev;
    outputSmoothOut = out;

    const double noise = noiseEnabled ? nextNoiseSample() * noiseLevel : 0.0;
    const double y = noise + out * l;

    return highPass (y, dcBlockPrevIn, dcBlockOut, dcBlockCoeff);
}

void AnalogOutputStage::setNoiseEnabled (bool enabled) noexcept
{
    noiseEnabled = enabled;
}

void AnalogOutputStage::setNoiseLevel (double level) noexcept
{
    // Written so that NaN ends at 0.
    noiseLevel = level > 0.0 ? (level < maxNoiseLevel ? level : maxNoiseLevel) : 0.0;
}

void AnalogOutputStage::setSeed (std::uint32_t newSeed) noexcept
{
    seed = newSeed != 0 ? newSeed : defaultSeed;
    rngState = seed;
}

double AnalogOutputStage::nextNoiseSample() noexcept
{
    std::uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return ((static_cast<double> (x) / 4294967295.0) * 2.0 - 1.0) * noisePeak;
}
