#pragma once

// The output stage's arithmetic, written once over a lane type (numeric/Lanes.h): on a `double`
// it is one stage, on a `LanePair` the left and right stages side by side, each lane with the
// bits of its stage alone.
//
// A lane set is loaded from one stage per lane, runs any number of samples and stores its state
// back. The input gain, load factor and low-band saturation strength depend only on the
// impedances, which nothing changes while a lane set exists: they are derived once, on load.

#include "analog/AnalogOutputStage.h"
#include "analog/AnalogStageConstants.h"
#include "numeric/Lanes.h"

#include <cstddef>
#include <cstdint>

template <typename V>
struct AnalogStageLanes final
{
    static constexpr std::size_t lanes = quillstone::lanes::laneCount<V>;

    // Filter state, as in AnalogOutputStage.
    V hp1PrevIn, hp1Out, lp1Out, hp2PrevIn, hp2Out, lp2Out;
    V lowBandOut, outputSmoothOut, dcBlockPrevIn, dcBlockOut;
    // Coefficients.
    V hp1Coeff, lp1Coeff, hp2Coeff, lp2Coeff, lowBandCoeff, outputSmoothCoeff, dcBlockCoeff;
    // Derived from the impedances: input gain 600 / (source + 600), load factor l and low-band
    // saturation strength m.
    V inputGain, loadFactor, saturation;
    // Each lane's noise generator.
    std::uint32_t rngState[lanes];
    double noiseLevel[lanes];
    bool noiseEnabled[lanes];

    // stages[0 .. lanes - 1], one per lane.
    static AnalogStageLanes load (const AnalogOutputStage* const* stages) noexcept
    {
        using namespace quillstone::lanes;
        AnalogStageLanes s;
        const auto gather = [stages] (double AnalogOutputStage::* field) noexcept
        {
            double values[lanes];
            for (std::size_t lane = 0; lane < lanes; ++lane)
                values[lane] = stages[lane]->*field;
            return fromLanes<V> (values);
        };

        s.hp1PrevIn = gather (&AnalogOutputStage::hp1PrevIn);
        s.hp1Out = gather (&AnalogOutputStage::hp1Out);
        s.lp1Out = gather (&AnalogOutputStage::lp1Out);
        s.hp2PrevIn = gather (&AnalogOutputStage::hp2PrevIn);
        s.hp2Out = gather (&AnalogOutputStage::hp2Out);
        s.lp2Out = gather (&AnalogOutputStage::lp2Out);
        s.lowBandOut = gather (&AnalogOutputStage::lowBandOut);
        s.outputSmoothOut = gather (&AnalogOutputStage::outputSmoothOut);
        s.dcBlockPrevIn = gather (&AnalogOutputStage::dcBlockPrevIn);
        s.dcBlockOut = gather (&AnalogOutputStage::dcBlockOut);

        s.hp1Coeff = gather (&AnalogOutputStage::hp1Coeff);
        s.lp1Coeff = gather (&AnalogOutputStage::lp1Coeff);
        s.hp2Coeff = gather (&AnalogOutputStage::hp2Coeff);
        s.lp2Coeff = gather (&AnalogOutputStage::lp2Coeff);
        s.lowBandCoeff = gather (&AnalogOutputStage::lowBandCoeff);
        s.outputSmoothCoeff = gather (&AnalogOutputStage::outputSmoothCoeff);
        s.dcBlockCoeff = gather (&AnalogOutputStage::dcBlockCoeff);

        const V six100 = splat<V> (600.0);
        const V source = gather (&AnalogOutputStage::sourceImpedance);
        const V load = gather (&AnalogOutputStage::loadImpedance);
        s.inputGain = div (six100, add (source, six100));
        s.loadFactor = mul (div (load, add (load, splat<V> (50.0))), splat<V> (analogStage::loadScale));
        s.saturation = mul (squareRoot (div (six100, load)), splat<V> (analogStage::lowBandSaturation));

        for (std::size_t lane = 0; lane < lanes; ++lane)
        {
            s.rngState[lane] = stages[lane]->rngState;
            s.noiseLevel[lane] = stages[lane]->noiseLevel;
            s.noiseEnabled[lane] = stages[lane]->noiseEnabled;
        }
        return s;
    }

    // The filter state and the noise generators back into stages[0 .. lanes - 1].
    void store (AnalogOutputStage* const* stages) const noexcept
    {
        using namespace quillstone::lanes;
        const auto scatter = [stages] (V value, double AnalogOutputStage::* field) noexcept
        {
            for (std::size_t lane = 0; lane < lanes; ++lane)
                stages[lane]->*field = laneOf (value, lane);
        };

        scatter (hp1PrevIn, &AnalogOutputStage::hp1PrevIn);
        scatter (hp1Out, &AnalogOutputStage::hp1Out);
        scatter (lp1Out, &AnalogOutputStage::lp1Out);
        scatter (hp2PrevIn, &AnalogOutputStage::hp2PrevIn);
        scatter (hp2Out, &AnalogOutputStage::hp2Out);
        scatter (lp2Out, &AnalogOutputStage::lp2Out);
        scatter (lowBandOut, &AnalogOutputStage::lowBandOut);
        scatter (outputSmoothOut, &AnalogOutputStage::outputSmoothOut);
        scatter (dcBlockPrevIn, &AnalogOutputStage::dcBlockPrevIn);
        scatter (dcBlockOut, &AnalogOutputStage::dcBlockOut);
        for (std::size_t lane = 0; lane < lanes; ++lane)
            stages[lane]->rngState = rngState[lane];
    }

    // The amplifier's transfer curve at e and its slope: AnalogOutputStage::amplifierCurve.
    static void amplifierCurve (V e, V& value, V& slope) noexcept
    {
        using namespace quillstone::lanes;
        const V one = splat<V> (1.0);
        const V w = squareRoot (add (mul (splat<V> (0.048), mul (e, e)), one));
        const V s = div (e, w);
        const V c = mul (s, s);
        const V d = add (mul (splat<V> (0.256), mul (c, c)), mul (splat<V> (0.4416), c));
        // Equal to s + 0.025 * d: the half-wave gains are 1.025 and 0.975.
        value = mul (sub (mul (add (d, s), splat<V> (1.025)), mul (sub (d, s), splat<V> (0.975))), splat<V> (0.5));
        slope = mul (add (mul (add (mul (mul (splat<V> (1.024), s), c), mul (splat<V> (0.8832), s)), splat<V> (0.025)), one),
                     div (one, mul (mul (w, w), w)));
    }

    // One sample through each lane's stage.
    V process (V x) noexcept
    {
        using namespace quillstone::lanes;
        using namespace analogStage;
        const V one = splat<V> (1.0);

        // Input gain: 2 * 600 / (source + 600), unity at 600 ohms.
        V u = mul (inputGain, x);
        u = add (u, u);

        // Coupling and band limits: f is the amplifier's input.
        const V coupled1 = highPass (u, hp1PrevIn, hp1Out, hp1Coeff);
        const V limited1 = lowPass (coupled1, lp1Out, lp1Coeff);
        const V coupled2 = highPass (limited1, hp2PrevIn, hp2Out, hp2Coeff);
        const V f = lowPass (coupled2, lp2Out, lp2Coeff);

        const V l = loadFactor;
        const V m = saturation;
        const V feedback = splat<V> (feedbackFactor);
        const V t = mul (splat<V> (forwardGain), f);
        const V lowBandPrev = lowBandOut;
        const V smoothPrev = outputSmoothOut;
        const V a = lowBandCoeff;
        const V g = outputSmoothCoeff;

        // The amplifier output v solves v = S(t - T(v) * l * 7), where T(v) replaces the low band
        // of v by its saturated value and smooths the sum. Three Newton steps from v = f; the
        // slope is floored so that the non-monotonic part of S cannot stall or flip a step.
        V v = f;
        for (int step = 0; step < 3; ++step)
        {
            const V h = add (mul (sub (v, lowBandPrev), a), lowBandPrev);
            const V r = squareRoot (add (mul (m, mul (h, h)), one));
            const V shaped = add (mul (sub (add (div (h, r), sub (v, h)), smoothPrev), g), smoothPrev);
            const V e = sub (t, mul (mul (shaped, l), feedback));
            V curveValue, curveSlope;
            amplifierCurve (e, curveValue, curveSlope);
            const V shapedSlope = mul (add (mul (div (one, mul (mul (r, r), r)), a), sub (one, a)), g);
            const V j = atLeast (splat<V> (newtonSlopeFloor), add (mul (mul (mul (curveSlope, feedback), shapedSlope), l), one));
            v = sub (v, div (sub (v, curveValue), j));
        }

        const V z = add (mul (sub (v, lowBandPrev), a), lowBandPrev);
        lowBandOut = z;
        const V out = add (mul (sub (add (div (z, squareRoot (add (mul (m, mul (z, z)), one))), sub (v, z)), smoothPrev), g),
                           smoothPrev);
        outputSmoothOut = out;

        const V y = add (nextNoise(), mul (out, l));
        return highPass (y, dcBlockPrevIn, dcBlockOut, dcBlockCoeff);
    }

private:
    // y = (x + yPrev - xPrev) * coefficient
    static V highPass (V x, V& prevIn, V& prevOut, V coefficient) noexcept
    {
        using namespace quillstone::lanes;
        const V y = mul (sub (add (x, prevOut), prevIn), coefficient);
        prevIn = x;
        prevOut = y;
        return y;
    }

    // y = (x - yPrev) * coefficient + yPrev
    static V lowPass (V x, V& prevOut, V coefficient) noexcept
    {
        using namespace quillstone::lanes;
        const V y = add (mul (sub (x, prevOut), coefficient), prevOut);
        prevOut = y;
        return y;
    }

    // Each lane's noise times its level, 0 where noise is off (and that generator stays put).
    V nextNoise() noexcept
    {
        double values[lanes];
        for (std::size_t lane = 0; lane < lanes; ++lane)
            values[lane] = noiseEnabled[lane] ? analogStage::nextNoise (rngState[lane]) * noiseLevel[lane] : 0.0;
        return quillstone::lanes::fromLanes<V> (values);
    }
};
