#include "analog/AnalogOutputStage.h"

#include "analog/AnalogStageConstants.h"
#include "analog/AnalogStageLanes.h"
#include "numeric/PortableMath.h"

// The coefficients and the noise settings; the per-sample arithmetic is AnalogStageLanes's.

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
// frequency is used as it is. The exponential is our own, correctly rounded: the C runtime's
// differs between platforms.
double lowPassCoefficient (double cornerHz, double rate) noexcept
{
    return 1.0 - quillstone::portable::exp (-(2.0 * pi * cornerHz) / rate);
}

} // namespace

AnalogOutputStage::CurvePoint AnalogOutputStage::amplifierCurve (double e) noexcept
{
    CurvePoint point;
    AnalogStageLanes<double>::amplifierCurve (e, point.value, point.slope);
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
    AnalogOutputStage* const self[] { this };
    auto lanes = AnalogStageLanes<double>::load (self);
    const double y = lanes.process (x);
    lanes.store (self);
    return y;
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
    return nextNoise (rngState);
}
