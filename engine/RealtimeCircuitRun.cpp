// The run forms of the runner: one copy of the loop per possible number of states, so the state
// lives in registers and the sums unroll in the order processSample and processStereo use.

#include "engine/RealtimeCircuit.h"

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
#endif

#include <array>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)

// Both lanes in one two-wide register: each lane's products and sums are the scalar ones, in
// the same order, correctly rounded, without fused multiply-adds.
template <std::size_t count>
void RealtimeCircuit::processStereoRunWith (const double* left, const double* right, double* leftOut,
                                            double* rightOut, std::size_t length) noexcept
{
    // The coefficients, each in both lanes, for the run. (Arrays of one when there is no state.)
    constexpr std::size_t slots = count > 0 ? count : 1;
    __m128d a[slots * slots], b[slots], c[slots], x[slots];
    for (std::size_t k = 0; k < count; ++k)
    {
        for (std::size_t j = 0; j < count; ++j)
            a[k * count + j] = _mm_set1_pd (stateMatrix[k][j]);
        b[k] = _mm_set1_pd (inputToState[k]);
        c[k] = _mm_set1_pd (stateToOutput[k]);
        x[k] = _mm_set_pd (state[k][1], state[k][0]);
    }
    const __m128d d = _mm_set1_pd (directGain);

    for (std::size_t n = 0; n < length; ++n)
    {
        const __m128d u = _mm_set_pd (right[n], left[n]);
        __m128d y = _mm_mul_pd (d, u);
        for (std::size_t i = 0; i < count; ++i)
            y = _mm_add_pd (y, _mm_mul_pd (c[i], x[i]));

        __m128d next[slots];
        for (std::size_t k = 0; k < count; ++k)
        {
            __m128d acc = _mm_mul_pd (b[k], u);
            for (std::size_t j = 0; j < count; ++j)
                acc = _mm_add_pd (acc, _mm_mul_pd (a[k * count + j], x[j]));
            next[k] = acc;
        }
        for (std::size_t k = 0; k < count; ++k)
            x[k] = next[k];

        leftOut[n] = _mm_cvtsd_f64 (y);
        rightOut[n] = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
    }

    // As the per-sample form leaves them: the last next state is the state.
    for (std::size_t k = 0; k < count; ++k)
    {
        state[k][0] = nextState[k][0] = _mm_cvtsd_f64 (x[k]);
        state[k][1] = nextState[k][1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (x[k], x[k]));
    }
}

#else

template <std::size_t count>
void RealtimeCircuit::processStereoRunWith (const double* left, const double* right, double* leftOut,
                                            double* rightOut, std::size_t length) noexcept
{
    std::array<double, count> stateL {}, stateR {};
    for (std::size_t k = 0; k < count; ++k)
    {
        stateL[k] = state[k][0];
        stateR[k] = state[k][1];
    }

    for (std::size_t n = 0; n < length; ++n)
    {
        const double u = left[n];
        const double v = right[n];
        double yL = directGain * u;
        double yR = directGain * v;
        for (std::size_t i = 0; i < count; ++i)
        {
            yL += stateToOutput[i] * stateL[i];
            yR += stateToOutput[i] * stateR[i];
        }

        std::array<double, count> nextL {}, nextR {};
        for (std::size_t k = 0; k < count; ++k)
        {
            double accL = inputToState[k] * u;
            double accR = inputToState[k] * v;
            for (std::size_t j = 0; j < count; ++j)
            {
                accL += stateMatrix[k][j] * stateL[j];
                accR += stateMatrix[k][j] * stateR[j];
            }
            nextL[k] = accL;
            nextR[k] = accR;
        }
        stateL = nextL;
        stateR = nextR;

        leftOut[n] = yL;
        rightOut[n] = yR;
    }

    for (std::size_t k = 0; k < count; ++k)
    {
        state[k][0] = nextState[k][0] = stateL[k];
        state[k][1] = nextState[k][1] = stateR[k];
    }
}

#endif

template <std::size_t count>
void RealtimeCircuit::processMonoRunWith (const double* input, double* output, std::size_t length) noexcept
{
    constexpr std::size_t slots = count > 0 ? count : 1;
    double x[slots];
    for (std::size_t k = 0; k < count; ++k)
        x[k] = state[k][0];

    for (std::size_t n = 0; n < length; ++n)
    {
        const double u = input[n];
        double y = directGain * u;
        for (std::size_t i = 0; i < count; ++i)
            y += stateToOutput[i] * x[i];

        double next[slots];
        for (std::size_t k = 0; k < count; ++k)
        {
            double acc = inputToState[k] * u;
            for (std::size_t j = 0; j < count; ++j)
                acc += stateMatrix[k][j] * x[j];
            next[k] = acc;
        }
        for (std::size_t k = 0; k < count; ++k)
            x[k] = next[k];

        output[n] = y;
    }

    for (std::size_t k = 0; k < count; ++k)
        state[k][0] = nextState[k][0] = x[k];
}

template <std::size_t... counts>
void RealtimeCircuit::dispatchMonoRun (std::index_sequence<counts...>, const double* input, double* output,
                                       std::size_t length) noexcept
{
    ((stateCount == counts ? (processMonoRunWith<counts> (input, output, length), true) : false) || ...);
}

void RealtimeCircuit::processMonoRun (const double* input, double* output, std::size_t length) noexcept
{
    if (! isRunnable() || stateCount > static_cast<std::uint64_t> (maxReactiveStates))
    {
        for (std::size_t n = 0; n < length; ++n)
            output[n] = 0.0;
        return;
    }
    dispatchMonoRun (std::make_index_sequence<maxReactiveStates + 1> {}, input, output, length);
}

template <std::size_t... counts>
void RealtimeCircuit::dispatchStereoRun (std::index_sequence<counts...>, const double* left, const double* right,
                                         double* leftOut, double* rightOut, std::size_t length) noexcept
{
    ((stateCount == counts ? (processStereoRunWith<counts> (left, right, leftOut, rightOut, length), true) : false) || ...);
}

void RealtimeCircuit::processStereoRun (const double* left, const double* right, double* leftOut, double* rightOut,
                                        std::size_t length) noexcept
{
    if (! isRunnable() || stateCount > static_cast<std::uint64_t> (maxReactiveStates))
    {
        for (std::size_t n = 0; n < length; ++n)
            leftOut[n] = rightOut[n] = 0.0;
        return;
    }
    dispatchStereoRun (std::make_index_sequence<maxReactiveStates + 1> {}, left, right, leftOut, rightOut, length);
}
