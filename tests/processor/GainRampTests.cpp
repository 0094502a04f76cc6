// numeric/GainRamp against the framework's multiplicative SmoothedValue, the trim's ramp so far:
// the same gain, bit for bit, at every sample of runs of target changes, resets and jumps, but
// where the C runtime's log or exp rounds a ramp's step otherwise than ours (the run stops there;
// the test counts such runs and requires them to be rare).

#include "numeric/GainRamp.h"
#include "numeric/FloatBits.h"
#include "numeric/PortableMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
using Framework = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative>;

double trimGain (float decibels)
{
    return quillstone::portable::pow (10.0, static_cast<double> (decibels) * 0.05);
}

// Whether the runtime and we agree on the step a ramp from `current` to `target` over `steps`
// samples would take.
bool runtimeAgreesOnStep (double current, double target, int steps)
{
    namespace portable = quillstone::portable;
    volatile double c = std::fabs (current), t = std::fabs (target);
    const double logC = std::log (c), logT = std::log (t);
    if (! quillstone::sameBits (logC, portable::log (c)) || ! quillstone::sameBits (logT, portable::log (t)))
        return false;
    volatile double argument = (logT - logC) / static_cast<double> (steps);
    return quillstone::sameBits (std::exp (argument), portable::exp (argument));
}

TEST (GainRamp, FollowsTheFrameworksMultiplicativeSmoothing)
{
    std::mt19937 random (5);
    const double rates[] { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
    int runs = 0, stoppedByTheRuntime = 0;
    long samples = 0;
    for (int run = 0; run < 300; ++run)
    {
        const double rate = rates[run % std::size (rates)];
        const double rampSeconds = run % 11 == 0 ? 0.0 : 0.02;
        double start = trimGain (static_cast<float> (static_cast<int> (random() % 2401)) * 0.01f - 12.0f);
        Framework framework (1.0);
        quillstone::GainRamp ours (1.0);
        framework.reset (rate, rampSeconds);
        ours.reset (rate, rampSeconds);
        framework.setCurrentAndTargetValue (start);
        ours.setCurrentAndTargetValue (start);
        const int steps = static_cast<int> (std::floor (rampSeconds * rate));
        ++runs;

        bool stopped = false;
        for (int event = 0; event < 12 && ! stopped; ++event)
        {
            // A new target from the trim's grid, the same one again, one a hair away (taken as the
            // same), a jump, or a new ramp length.
            const auto kind = random() % 10;
            double target = trimGain (static_cast<float> (static_cast<int> (random() % 2401)) * 0.01f - 12.0f);
            if (kind == 0)
                target = ours.getTargetValue();
            else if (kind == 1)
                target = std::nextafter (ours.getTargetValue(), 10.0);
            if (kind == 2)
            {
                framework.setCurrentAndTargetValue (target);
                ours.setCurrentAndTargetValue (target);
            }
            else if (kind == 3)
            {
                framework.reset (rate, rampSeconds);
                ours.reset (rate, rampSeconds);
            }
            else
            {
                if (! runtimeAgreesOnStep (ours.getCurrentValue(), target, steps))
                {
                    ++stoppedByTheRuntime;
                    stopped = true;
                    break;
                }
                framework.setTargetValue (target);
                ours.setTargetValue (target);
            }
            ASSERT_EQ (framework.isSmoothing(), ours.isSmoothing()) << "run " << run << " event " << event;

            // Play part of the ramp, all of it, or beyond it.
            const int length = static_cast<int> (random() % static_cast<unsigned> (steps + 200 + 1));
            for (int i = 0; i < length; ++i, ++samples)
            {
                const double expected = framework.getNextValue();
                const double got = ours.getNextValue();
                ASSERT_TRUE (quillstone::sameBits (expected, got))
                    << "run " << run << " event " << event << " sample " << i << ": " << got << ", not " << expected;
            }
            ASSERT_TRUE (quillstone::sameBits (framework.getCurrentValue(), ours.getCurrentValue()));
            ASSERT_TRUE (quillstone::sameBits (framework.getTargetValue(), ours.getTargetValue()));
        }
    }
    std::printf ("%d runs, %ld samples; %d runs stopped where the runtime rounds a step otherwise\n", runs, samples,
                 stoppedByTheRuntime);
    EXPECT_LT (stoppedByTheRuntime, runs / 5);
}
} // namespace
