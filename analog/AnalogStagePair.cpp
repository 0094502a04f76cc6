/*
 * Runs one sample through a left and a right stage together, one stage per lane of SSE2 registers.
 * Filter state and coefficients are gathered from both structs, the input passes the gain,
 * coupling and band-limit filters, and three Newton steps solve the amplifier's feedback loop.
 * Noise and the DC block follow, then the filter state is scattered back. Operations keep the
 * grouping used by AnalogStageLanes, because regrouping floating-point terms can change the
 * rounding. Without SSE2, each stage goes through processSample in turn.
 */
#include "analog/AnalogStagePair.h"

#include "analog/AnalogStageConstants.h"

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    // Left undefined on other targets, where the preprocessor reads it as 0 and selects the scalar
    // fallback.
    #define QUILLSTONE_STAGE_PAIR_SSE2 1
#endif

#if QUILLSTONE_STAGE_PAIR_SSE2

using namespace analogStage;

namespace
{
// Lane 0 holds the left stage, lane 1 the right.
inline __m128d both (double left, double right) noexcept { return _mm_set_pd (right, left); }
inline __m128d splat (double value) noexcept { return _mm_set1_pd (value); }
inline double leftOf (__m128d v) noexcept { return _mm_cvtsd_f64 (v); }
// The scalar read takes the low lane, so the high lane is copied down first.
inline double rightOf (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

inline __m128d add (__m128d a, __m128d b) noexcept { return _mm_add_pd (a, b); }
inline __m128d sub (__m128d a, __m128d b) noexcept { return _mm_sub_pd (a, b); }
inline __m128d mul (__m128d a, __m128d b) noexcept { return _mm_mul_pd (a, b); }
inline __m128d div (__m128d a, __m128d b) noexcept { return _mm_div_pd (a, b); }

// y = (x + yPrev - xPrev) * coefficient
inline __m128d highPass (__m128d x, __m128d& prevIn, __m128d& prevOut, __m128d coefficient) noexcept
{
    // Needs the previous input and output, so both are overwritten after this line.
    const __m128d y = mul (sub (add (x, prevOut), prevIn), coefficient);
    prevIn = x;
    prevOut = y;
    return y;
}

// y = (x - yPrev) * coefficient + yPrev
inline __m128d lowPass (__m128d x, __m128d& prevOut, __m128d coefficient) noexcept
{
    const __m128d y = add (mul (sub (x, prevOut), coefficient), prevOut);
    prevOut = y;
    return y;
}

double noiseOf (AnalogOutputStage& stage) noexcept
{
    // A disabled stage skips the call, so its generator holds its place in the sequence.
    return stage.noiseEnabled ? stage.nextNoiseSample() * stage.noiseLevel : 0.0;
}
} // namespace

// The arguments must be two different stages: with the same one twice, both lanes would start from
// equal state and the right lane's write-back would win.
std::pair<double, double> processStagePair (AnalogOutputStage& left, AnalogOutputStage& right,
                                            double leftIn, double rightIn) noexcept
{
    auto& L = left;
    auto& R = right;

    __m128d hp1PrevIn = both (L.hp1PrevIn, R.hp1PrevIn), hp1Out = both (L.hp1Out, R.hp1Out);
    __m128d lp1Out = both (L.lp1Out, R.lp1Out);
    __m128d hp2PrevIn = both (L.hp2PrevIn, R.hp2PrevIn), hp2Out = both (L.hp2Out, R.hp2Out);
    __m128d lp2Out = both (L.lp2Out, R.lp2Out);
    __m128d dcBlockPrevIn = both (L.dcBlockPrevIn, R.dcBlockPrevIn), dcBlockOut = both (L.dcBlockOut, R.dcBlockOut);

    const __m128d six100 = splat (600.0);
    const __m128d one = splat (1.0);
    const __m128d source = both (L.sourceImpedance, R.sourceImpedance);
    const __m128d load = both (L.loadImpedance, R.loadImpedance);

    // With a 600 ohm source this is 600 / 1200 = 0.5, and the doubling below brings the gain to 1.
    __m128d u = mul (div (six100, add (source, six100)), both (leftIn, rightIn));
    u = add (u, u);

    const __m128d coupled1 = highPass (u, hp1PrevIn, hp1Out, both (L.hp1Coeff, R.hp1Coeff));
    const __m128d limited1 = lowPass (coupled1, lp1Out, both (L.lp1Coeff, R.lp1Coeff));
    const __m128d coupled2 = highPass (limited1, hp2PrevIn, hp2Out, both (L.hp2Coeff, R.hp2Coeff));
    const __m128d f = lowPass (coupled2, lp2Out, both (L.lp2Coeff, R.lp2Coeff));

    // A 600 ohm load gives 600 / 650 * 13/12, which is about 1.
    const __m128d l = mul (div (load, add (load, splat (50.0))), splat (loadScale));
    const __m128d m = mul (_mm_sqrt_pd (div (six100, load)), splat (lowBandSaturation));
    const __m128d t = mul (splat (forwardGain), f);
    // The previous low-band and smoothing outputs stay fixed through the Newton steps, since each
    // step retries the same sample.
    const __m128d lowBandPrev = both (L.lowBandOut, R.lowBandOut);
    const __m128d smoothPrev = both (L.outputSmoothOut, R.outputSmoothOut);
    const __m128d a = both (L.lowBandCoeff, R.lowBandCoeff);
    const __m128d g = both (L.outputSmoothCoeff, R.outputSmoothCoeff);
    const __m128d feedback = splat (feedbackFactor);
    const __m128d slopeFloor = splat (newtonSlopeFloor);
    const __m128d oneMinusA = sub (one, a);

    // A close first guess: for small mid-band signals the loop gain is 8 / (1 + 7) = 1 when l is
    // 1.
    __m128d v = f;
    for (int step = 0; step < 3; ++step)
    {
        // Low band for the trial v; h / r then levels off near 1 / sqrt(m), about 6.32 at m =
        // 0.025.
        const __m128d h = add (mul (sub (v, lowBandPrev), a), lowBandPrev);
        const __m128d r = _mm_sqrt_pd (add (mul (m, mul (h, h)), one));
        const __m128d shaped = add (mul (sub (add (div (h, r), sub (v, h)), smoothPrev), g), smoothPrev);
        const __m128d e = sub (t, mul (mul (shaped, l), feedback));

        // The amplifier curve and its slope, as AnalogOutputStage::amplifierCurve computes them.
        const __m128d w = _mm_sqrt_pd (add (mul (splat (0.048), mul (e, e)), one));
        const __m128d s = div (e, w);
        const __m128d c = mul (s, s);
        const __m128d d = add (mul (splat (0.256), mul (c, c)), mul (splat (0.4416), c));
        // For s = 1, d is 0.6976 and the value 1.01744.
        const __m128d value = mul (sub (mul (add (d, s), splat (1.025)), mul (sub (d, s), splat (0.975))), splat (0.5));
        // Chain rule: the derivative of s + 0.025 d in s, times ds/de = 1 / w^3.
        const __m128d slope = mul (add (mul (add (mul (mul (splat (1.024), s), c), mul (splat (0.8832), s)), splat (0.025)), one),
                                   div (one, mul (mul (w, w), w)));

        // Derivative of shaped in v: h moves by a per unit of v and h / r has slope 1 / r^3, while
        // v - h contributes 1 - a.
        const __m128d shapedSlope = mul (add (mul (div (one, mul (mul (r, r), r)), a), oneMinusA), g);
        // Derivative of v - S(e). The feedback term is added because e falls as v rises.
        __m128d j = add (mul (mul (mul (slope, feedback), shapedSlope), l), one);
        // max keeps its second operand when either is NaN, as the scalar "if (j < floor)" does.
        j = _mm_max_pd (slopeFloor, j);
        v = sub (v, div (sub (v, value), j));
    }

    // Recomputed from the final v, since the loop's h belongs to the v before the last correction.
    const __m128d z = add (mul (sub (v, lowBandPrev), a), lowBandPrev);
    const __m128d out = add (mul (sub (add (div (z, _mm_sqrt_pd (add (mul (m, mul (z, z)), one))), sub (v, z)), smoothPrev), g),
                             smoothPrev);

    // Joins after the load factor and outside the feedback loop, so neither scales it, but the DC
    // block still filters it.
    const __m128d noise = both (noiseOf (L), noiseOf (R));
    const __m128d y = add (noise, mul (out, l));
    const __m128d result = highPass (y, dcBlockPrevIn, dcBlockOut, both (L.dcBlockCoeff, R.dcBlockCoeff));

    // Generator states are absent here because noiseOf has already advanced them in the stages.
    L.hp1PrevIn = leftOf (hp1PrevIn), R.hp1PrevIn = rightOf (hp1PrevIn);
    L.hp1Out = leftOf (hp1Out), R.hp1Out = rightOf (hp1Out);
    L.lp1Out = leftOf (lp1Out), R.lp1Out = rightOf (lp1Out);
    L.hp2PrevIn = leftOf (hp2PrevIn), R.hp2PrevIn = rightOf (hp2PrevIn);
    L.hp2Out = leftOf (hp2Out), R.hp2Out = rightOf (hp2Out);
    L.lp2Out = leftOf (lp2Out), R.lp2Out = rightOf (lp2Out);
    L.lowBandOut = leftOf (z), R.lowBandOut = rightOf (z);
    L.outputSmoothOut = leftOf (out), R.outputSmoothOut = rightOf (out);
    L.dcBlockPrevIn = leftOf (dcBlockPrevIn), R.dcBlockPrevIn = rightOf (dcBlockPrevIn);
    L.dcBlockOut = leftOf (dcBlockOut), R.dcBlockOut = rightOf (dcBlockOut);

    return { leftOf (result), rightOf (result) };
}

#else

// Running the channels one after the other works because two distinct stages share no state.
std::pair<double, double> processStagePair (AnalogOutputStage& left, AnalogOutputStage& right,
                                            double leftIn, double rightIn) noexcept
{
    const double leftOut = left.processSample (leftIn);
    return { leftOut, right.processSample (rightIn) };
}

#endif
