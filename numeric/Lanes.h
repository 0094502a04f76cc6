#pragma once

// The lane types the DSP's formulas are written over. Each formula is one function template; its
// instances are the per-channel form on a `double` and the left-and-right form on a `LanePair`,
// which holds lane 0 (left, or mono) and lane 1 (right).
//
// Every operation here is the scalar IEEE operation applied to each lane on its own, correctly
// rounded, with no fused multiply-adds: a lane of a pair computes the same bits as the `double`
// form of the same expression. Where the machine has two-wide vector arithmetic of doubles (SSE2
// on x86-64, NEON on arm64), a pair is one register; otherwise, or when the build asks for the
// portable path (QUILLSTONE_PORTABLE_LANES), it is two doubles. All three give the same bits.

#include <cmath>
#include <cstddef>

#if ! defined(QUILLSTONE_PORTABLE_LANES) && (defined(__SSE2__) || defined(_M_X64))
    #include <emmintrin.h>
    #define QUILLSTONE_SSE2_LANES 1
#elif ! defined(QUILLSTONE_PORTABLE_LANES) && defined(__aarch64__)
    #include <arm_neon.h>
    #define QUILLSTONE_NEON_LANES 1
#endif

namespace quillstone::lanes
{
// ---- one lane ---------------------------------------------------------------------------------

inline double add (double x, double y) noexcept { return x + y; }
inline double sub (double x, double y) noexcept { return x - y; }
inline double mul (double x, double y) noexcept { return x * y; }
inline double div (double x, double y) noexcept { return x / y; }
inline double squareRoot (double x) noexcept { return std::sqrt (x); }
// floor when floor > x, otherwise x: a NaN x stays NaN.
inline double atLeast (double floor, double x) noexcept { return floor > x ? floor : x; }

// ---- two lanes --------------------------------------------------------------------------------

#if QUILLSTONE_SSE2_LANES

struct LanePair final
{
    __m128d v;
};

inline LanePair pairOf (double lane0, double lane1) noexcept { return { _mm_set_pd (lane1, lane0) }; }
inline double lane0 (LanePair x) noexcept { return _mm_cvtsd_f64 (x.v); }
inline double lane1 (LanePair x) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v)); }

inline LanePair add (LanePair x, LanePair y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
inline LanePair sub (LanePair x, LanePair y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }
inline LanePair mul (LanePair x, LanePair y) noexcept { return { _mm_mul_pd (x.v, y.v) }; }
inline LanePair div (LanePair x, LanePair y) noexcept { return { _mm_div_pd (x.v, y.v) }; }
inline LanePair squareRoot (LanePair x) noexcept { return { _mm_sqrt_pd (x.v) }; }
// maxpd keeps its second operand when the first is not greater, NaN included.
inline LanePair atLeast (LanePair floor, LanePair x) noexcept { return { _mm_max_pd (floor.v, x.v) }; }

#elif QUILLSTONE_NEON_LANES

struct LanePair final
{
    float64x2_t v;
};

inline LanePair pairOf (double lane0, double lane1) noexcept { return { vsetq_lane_f64 (lane1, vdupq_n_f64 (lane0), 1) }; }
inline double lane0 (LanePair x) noexcept { return vgetq_lane_f64 (x.v, 0); }
inline double lane1 (LanePair x) noexcept { return vgetq_lane_f64 (x.v, 1); }

// Each is one correctly rounded operation per lane; none of them fuses.
inline LanePair add (LanePair x, LanePair y) noexcept { return { vaddq_f64 (x.v, y.v) }; }
inline LanePair sub (LanePair x, LanePair y) noexcept { return { vsubq_f64 (x.v, y.v) }; }
inline LanePair mul (LanePair x, LanePair y) noexcept { return { vmulq_f64 (x.v, y.v) }; }
inline LanePair div (LanePair x, LanePair y) noexcept { return { vdivq_f64 (x.v, y.v) }; }
inline LanePair squareRoot (LanePair x) noexcept { return { vsqrtq_f64 (x.v) }; }
// Not vmaxq_f64, which gives NaN when either lane is NaN: the floor only where it is greater, as
// maxpd and the one-lane form have it, so that a NaN x stays NaN and a NaN floor gives x.
inline LanePair atLeast (LanePair floor, LanePair x) noexcept
{
    return { vbslq_f64 (vcgtq_f64 (floor.v, x.v), floor.v, x.v) };
}

#else

struct LanePair final
{
    double lane[2];
};

inline LanePair pairOf (double lane0, double lane1) noexcept { return { { lane0, lane1 } }; }
inline double lane0 (LanePair x) noexcept { return x.lane[0]; }
inline double lane1 (LanePair x) noexcept { return x.lane[1]; }

inline LanePair add (LanePair x, LanePair y) noexcept { return pairOf (add (x.lane[0], y.lane[0]), add (x.lane[1], y.lane[1])); }
inline LanePair sub (LanePair x, LanePair y) noexcept { return pairOf (sub (x.lane[0], y.lane[0]), sub (x.lane[1], y.lane[1])); }
inline LanePair mul (LanePair x, LanePair y) noexcept { return pairOf (mul (x.lane[0], y.lane[0]), mul (x.lane[1], y.lane[1])); }
inline LanePair div (LanePair x, LanePair y) noexcept { return pairOf (div (x.lane[0], y.lane[0]), div (x.lane[1], y.lane[1])); }
inline LanePair squareRoot (LanePair x) noexcept { return pairOf (squareRoot (x.lane[0]), squareRoot (x.lane[1])); }
inline LanePair atLeast (LanePair floor, LanePair x) noexcept
{
    return pairOf (atLeast (floor.lane[0], x.lane[0]), atLeast (floor.lane[1], x.lane[1]));
}

#endif

// ---- both ---------------------------------------------------------------------------------------

// The same value in every lane.
template <typename V>
V splat (double value) noexcept;
template <>
inline double splat<double> (double value) noexcept { return value; }
template <>
inline LanePair splat<LanePair> (double value) noexcept { return pairOf (value, value); }

template <typename V>
inline constexpr std::size_t laneCount = 1;
template <>
inline constexpr std::size_t laneCount<LanePair> = 2;

// Lane i of x (0 or 1): a double's only lane is 0.
inline double laneOf (double x, std::size_t) noexcept { return x; }
inline double laneOf (LanePair x, std::size_t i) noexcept { return i == 0 ? lane0 (x) : lane1 (x); }

// The value with lanes taken from values[0 .. laneCount - 1].
template <typename V>
V fromLanes (const double* values) noexcept;
template <>
inline double fromLanes<double> (const double* values) noexcept { return values[0]; }
template <>
inline LanePair fromLanes<LanePair> (const double* values) noexcept { return pairOf (values[0], values[1]); }
} // namespace quillstone::lanes

