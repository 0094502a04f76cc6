#pragma once

// Runs the left and right output stages side by side, one sample each, in two-wide vector
// arithmetic where the machine has it. Every operation is the one AnalogOutputStage::
// processSample performs, in the same order and correctly rounded in both forms (square roots
// and divisions included, no fused multiply-adds), so each lane's result is bit-identical to
// running its stage alone.
//
// A pair takes both stages' state when it is made and keeps it (in registers, where the
// compiler can) while a run of samples goes through; the state goes back into the stages when
// the pair goes out of scope. The stages must not be used in between. The input gain, load
// factor and low-band saturation strength depend only on the impedances, which nothing changes
// while a pair exists, so they are derived once, with the same operations and the same result.

#include "analog/AnalogOutputStage.h"
#include "analog/AnalogStageConstants.h"

#include <cstdint>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define QUILLSTONE_STAGE_PAIR_SSE2 1
#endif

#if QUILLSTONE_STAGE_PAIR_SSE2

class AnalogStagePair final
{
public:
    AnalogStagePair (AnalogOutputStage& leftStage, AnalogOutputStage& rightStage) noexcept
        : left (leftStage), right (rightStage)
    {
        using namespace analogStage;
        const auto& L = left;
        const auto& R = right;

        hp1PrevIn = both (L.hp1PrevIn, R.hp1PrevIn), hp1Out = both (L.hp1Out, R.hp1Out);
        lp1Out = both (L.lp1Out, R.lp1Out);
        hp2PrevIn = both (L.hp2PrevIn, R.hp2PrevIn), hp2Out = both (L.hp2Out, R.hp2Out);
        lp2Out = both (L.lp2Out, R.lp2Out);
        lowBandOut = both (L.lowBandOut, R.lowBandOut);
        outputSmoothOut = both (L.outputSmoothOut, R.outputSmoothOut);
        dcBlockPrevIn = both (L.dcBlockPrevIn, R.dcBlockPrevIn), dcBlockOut = both (L.dcBlockOut, R.dcBlockOut);

        hp1Coeff = both (L.hp1Coeff, R.hp1Coeff), lp1Coeff = both (L.lp1Coeff, R.lp1Coeff);
        hp2Coeff = both (L.hp2Coeff, R.hp2Coeff), lp2Coeff = both (L.lp2Coeff, R.lp2Coeff);
        a = both (L.lowBandCoeff, R.lowBandCoeff);
        g = both (L.outputSmoothCoeff, R.outputSmoothCoeff);
        dcBlockCoeff = both (L.dcBlockCoeff, R.dcBlockCoeff);
        oneMinusA = sub (one(), a);

        const __m128d six100 = splat (600.0);
        const __m128d source = both (L.sourceImpedance, R.sourceImpedance);
        const __m128d load = both (L.loadImpedance, R.loadImpedance);
        inputGain = div (six100, add (source, six100));
        l = mul (div (load, add (load, splat (50.0))), splat (loadScale));
        m = mul (_mm_sqrt_pd (div (six100, load)), splat (lowBandSaturation));

        rngState[0] = L.rngState, rngState[1] = R.rngState;
        noiseLevel[0] = L.noiseLevel, noiseLevel[1] = R.noiseLevel;
        noiseEnabled[0] = L.noiseEnabled, noiseEnabled[1] = R.noiseEnabled;
    }

    ~AnalogStagePair()
    {
        auto& L = left;
        auto& R = right;
        L.hp1PrevIn = leftOf (hp1PrevIn), R.hp1PrevIn = rightOf (hp1PrevIn);
        L.hp1Out = leftOf (hp1Out), R.hp1Out = rightOf (hp1Out);
        L.lp1Out = leftOf (lp1Out), R.lp1Out = rightOf (lp1Out);
        L.hp2PrevIn = leftOf (hp2PrevIn), R.hp2PrevIn = rightOf (hp2PrevIn);
        L.hp2Out = leftOf (hp2Out), R.hp2Out = rightOf (hp2Out);
        L.lp2Out = leftOf (lp2Out), R.lp2Out = rightOf (lp2Out);
        L.lowBandOut = leftOf (lowBandOut), R.lowBandOut = rightOf (lowBandOut);
        L.outputSmoothOut = leftOf (outputSmoothOut), R.outputSmoothOut = rightOf (outputSmoothOut);
        L.dcBlockPrevIn = leftOf (dcBlockPrevIn), R.dcBlockPrevIn = rightOf (dcBlockPrevIn);
        L.dcBlockOut = leftOf (dcBlockOut), R.dcBlockOut = rightOf (dcBlockOut);
        L.rngState = rngState[0], R.rngState = rngState[1];
    }

    AnalogStagePair (const AnalogStagePair&) = delete;
    AnalogStagePair& operator= (const AnalogStagePair&) = delete;

    // One sample through each stage.
    std::pair<double, double> process (double leftIn, double rightIn) noexcept
    {
        using namespace analogStage;

        __m128d u = mul (inputGain, both (leftIn, rightIn));
        u = add (u, u);

        const __m128d coupled1 = highPass (u, hp1PrevIn, hp1Out, hp1Coeff);
        const __m128d limited1 = lowPass (coupled1, lp1Out, lp1Coeff);
        const __m128d coupled2 = highPass (limited1, hp2PrevIn, hp2Out, hp2Coeff);
        const __m128d f = lowPass (coupled2, lp2Out, lp2Coeff);

        const __m128d t = mul (splat (forwardGain), f);
        const __m128d lowBandPrev = lowBandOut;
        const __m128d smoothPrev = outputSmoothOut;
        const __m128d feedback = splat (feedbackFactor);

        __m128d v = f;
        for (int step = 0; step < 3; ++step)
        {
            const __m128d h = add (mul (sub (v, lowBandPrev), a), lowBandPrev);
            const __m128d r = _mm_sqrt_pd (add (mul (m, mul (h, h)), one()));
            const __m128d shaped = add (mul (sub (add (div (h, r), sub (v, h)), smoothPrev), g), smoothPrev);
            const __m128d e = sub (t, mul (mul (shaped, l), feedback));

            // The amplifier curve and its slope, as AnalogOutputStage::amplifierCurve computes them.
            const __m128d w = _mm_sqrt_pd (add (mul (splat (0.048), mul (e, e)), one()));
            const __m128d s = div (e, w);
            const __m128d c = mul (s, s);
            const __m128d d = add (mul (splat (0.256), mul (c, c)), mul (splat (0.4416), c));
            const __m128d value = mul (sub (mul (add (d, s), splat (1.025)), mul (sub (d, s), splat (0.975))), splat (0.5));
            const __m128d slope = mul (add (mul (add (mul (mul (splat (1.024), s), c), mul (splat (0.8832), s)), splat (0.025)), one()),
                                       div (one(), mul (mul (w, w), w)));

            const __m128d shapedSlope = mul (add (mul (div (one(), mul (mul (r, r), r)), a), oneMinusA), g);
            __m128d j = add (mul (mul (mul (slope, feedback), shapedSlope), l), one());
            // max keeps its second operand when either is NaN, as the scalar "if (j < floor)" does.
            j = _mm_max_pd (splat (newtonSlopeFloor), j);
            v = sub (v, div (sub (v, value), j));
        }

        const __m128d z = add (mul (sub (v, lowBandPrev), a), lowBandPrev);
        lowBandOut = z;
        const __m128d out = add (mul (sub (add (div (z, _mm_sqrt_pd (add (mul (m, mul (z, z)), one()))), sub (v, z)), smoothPrev), g),
                                 smoothPrev);
        outputSmoothOut = out;

        const __m128d noise = both (noiseOf (0), noiseOf (1));
        const __m128d y = add (noise, mul (out, l));
        const __m128d result = highPass (y, dcBlockPrevIn, dcBlockOut, dcBlockCoeff);
        return { leftOf (result), rightOf (result) };
    }

private:
    // Lane 0 holds the left stage, lane 1 the right.
    static __m128d both (double leftValue, double rightValue) noexcept { return _mm_set_pd (rightValue, leftValue); }
    static __m128d splat (double value) noexcept { return _mm_set1_pd (value); }
    static __m128d one() noexcept { return _mm_set1_pd (1.0); }
    static double leftOf (__m128d v) noexcept { return _mm_cvtsd_f64 (v); }
    static double rightOf (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    static __m128d add (__m128d x, __m128d y) noexcept { return _mm_add_pd (x, y); }
    static __m128d sub (__m128d x, __m128d y) noexcept { return _mm_sub_pd (x, y); }
    static __m128d mul (__m128d x, __m128d y) noexcept { return _mm_mul_pd (x, y); }
    static __m128d div (__m128d x, __m128d y) noexcept { return _mm_div_pd (x, y); }

    // y = (x + yPrev - xPrev) * coefficient
    static __m128d highPass (__m128d x, __m128d& prevIn, __m128d& prevOut, __m128d coefficient) noexcept
    {
        const __m128d y = mul (sub (add (x, prevOut), prevIn), coefficient);
        prevIn = x;
        prevOut = y;
        return y;
    }

    // y = (x - yPrev) * coefficient + yPrev
    static __m128d lowPass (__m128d x, __m128d& prevOut, __m128d coefficient) noexcept
    {
        const __m128d y = add (mul (sub (x, prevOut), coefficient), prevOut);
        prevOut = y;
        return y;
    }

    // AnalogOutputStage::nextNoiseSample times the level, on this pair's copy of the generator.
    double noiseOf (int lane) noexcept
    {
        if (! noiseEnabled[lane])
            return 0.0;
        std::uint32_t x = rngState[lane];
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rngState[lane] = x;
        return ((static_cast<double> (x) / 4294967295.0) * 2.0 - 1.0) * analogStage::noisePeak * noiseLevel[lane];
    }

    AnalogOutputStage& left;
    AnalogOutputStage& right;

    __m128d hp1PrevIn, hp1Out, lp1Out, hp2PrevIn, hp2Out, lp2Out;
    __m128d lowBandOut, outputSmoothOut, dcBlockPrevIn, dcBlockOut;
    __m128d hp1Coeff, lp1Coeff, hp2Coeff, lp2Coeff, a, g, dcBlockCoeff, oneMinusA;
    __m128d inputGain, l, m;
    std::uint32_t rngState[2];
    double noiseLevel[2];
    bool noiseEnabled[2];
};

#else

// Without two-wide vector arithmetic: each stage alone, in the stage's own state.
class AnalogStagePair final
{
public:
    AnalogStagePair (AnalogOutputStage& leftStage, AnalogOutputStage& rightStage) noexcept
        : left (leftStage), right (rightStage)
    {
    }

    AnalogStagePair (const AnalogStagePair&) = delete;
    AnalogStagePair& operator= (const AnalogStagePair&) = delete;

    std::pair<double, double> process (double leftIn, double rightIn) noexcept
    {
        const double leftOut = left.processSample (leftIn);
        return { leftOut, right.processSample (rightIn) };
    }

private:
    AnalogOutputStage& left;
    AnalogOutputStage& right;
};

#endif

// One sample through both stages, their state read and written back.
inline std::pair<double, double> processStagePair (AnalogOutputStage& left, AnalogOutputStage& right,
                                                   double leftIn, double rightIn) noexcept
{
    AnalogStagePair pair (left, right);
    return pair.process (leftIn, rightIn);
}
