#include "analog/AnalogOutputStage.h"
#include "analog/AnalogStageConstants.h"

double AnalogOutputStage::smallSignalGain() const noexcept
{
    // The same expressions as the per-sample step: its input gain u = g x, u = u + u, and its
    // load factor.
    const double inputGain = 600.0 / (sourceImpedance + 600.0);
    const double load = (loadImpedance / (loadImpedance + 50.0)) * analogStage::loadScale;
    const double closedLoop = analogStage::forwardGain / (1.0 + analogStage::feedbackFactor * load);
    return (inputGain + inputGain) * closedLoop * load;
}
