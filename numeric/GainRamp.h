#pragma once

// A gain that glides to each new target in equal ratios over a fixed number of samples: the
// behaviour of juce::SmoothedValue<double, ValueSmoothingTypes::Multiplicative>, step for step
// (the same operations in the same order), with the step's logarithms and exponential taken from
// numeric/PortableMath.h instead of the C runtime, so that a ramp gives the same bits on every
// platform. tests/processor holds it to the framework's class wherever the runtime's log and exp
// round as ours do.
//
// A target within a relative 2^-52 (or 2^-1022 absolute) of the current one is taken as the same
// and starts no ramp; a ramp of 0 samples jumps. The gain must not be 0 or change sign.

#include "numeric/PortableMath.h"

#include <cfloat>

namespace quillstone
{
class GainRamp final
{
public:
    explicit GainRamp (double initial) noexcept : currentValue (initial), target (initial) {}

    // The ramp's length becomes floor (rampSeconds * sampleRate) samples; the gain stops where it is.
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        stepsToTarget = static_cast<int> (floorOf (rampSeconds * sampleRate));
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (double value) noexcept
    {
        target = currentValue = value;
        countdown = 0;
    }

    void setTargetValue (double value) noexcept
    {
        if (nearlyEqual (value, target))
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }
        target = value;
        countdown = stepsToTarget;
        step = portable::exp ((portable::log (magnitude (target)) - portable::log (magnitude (currentValue)))
                              / static_cast<double> (countdown));
    }

    double getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;
        --countdown;
        if (countdown > 0)
            currentValue *= step;
        else
            currentValue = target;
        return currentValue;
    }

    [[nodiscard]] bool isSmoothing() const noexcept { return countdown > 0; }
    [[nodiscard]] double getCurrentValue() const noexcept { return currentValue; }
    [[nodiscard]] double getTargetValue() const noexcept { return target; }

private:
    static double magnitude (double x) noexcept { return x < 0.0 ? -x : x; }

    static bool isFinite (double x) noexcept { return portable::detail::equal (x - x, 0.0); }

    // The framework's approximatelyEqual with its default tolerances.
    static bool nearlyEqual (double a, double b) noexcept
    {
        if (! (isFinite (a) && isFinite (b)))
            return portable::detail::equal (a, b);
        const double difference = magnitude (a - b);
        const double larger = magnitude (a) < magnitude (b) ? magnitude (b) : magnitude (a);
        return difference <= DBL_MIN || difference <= DBL_EPSILON * larger;
    }

    // floor for the non-negative lengths a ramp has (a negative or NaN product gives 0 or less,
    // which makes every change jump, as the framework's does).
    static double floorOf (double x) noexcept
    {
        if (! (x >= 0.0))
            return x < 0.0 ? -1.0 : 0.0;
        if (x >= 0x1p52)
            return x;
        const double whole = portable::detail::nearestInteger (x);
        return whole > x ? whole - 1.0 : whole;
    }

    double currentValue;
    double target;
    double step = 0.0;
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace quillstone
