#pragma once

// Transcendental functions of the project's own, for the coefficients the DSP works out (the
// bilinear prewarp, the output stage's poles, the output trim and its ramp, the oversampler's
// design): the same bits on every machine and C runtime by construction, because they are built
// only from IEEE basic operations (+ - * / and sqrt, each correctly rounded), exact scaling by
// powers of two and integer operations, in double precision, with no fused multiply-adds (the
// library compiles with -ffp-contract=off).
//
// Each function works its value out in double-double arithmetic (numeric/DoubleDouble.h) together
// with a bound on that value's error, and rounds it to the nearest double only when its rounding
// test passes: when every value within the bound rounds to the same double. The result is then the
// correctly rounded one (to nearest, ties to even). The bounds, relative to the value: exp, sin,
// cos and tan 2^-95, log 2^-98, atan2 2^-93, pow 2^-95 + |y log x| 2^-97.9 (at most 2^-87.7, for
// the largest exponents); the errors measured against a 352-bit reference stay below 2^-98 (pow)
// and 2^-104 (the others), and tests/numeric holds the bounds to that reference. So the test
// fails only for an argument whose exact result lies that close to the middle between two
// doubles: about once in 2^40 random arguments (2^33 for pow's largest exponents), and for none
// of the arguments the plug-in uses. Such arguments do exist: x within a few units in the last
// place of 1 is one for log (log(1 - 2^-52) lies 2^-157 from a midpoint), and an exact power
// that falls on a midpoint (3^34) one for pow. When the test fails, the double nearest the
// double-double value is returned: within 0.5 + 2^-34 units in the last place, and still the same
// on every machine. The detail:: forms also say whether the test passed.
//
// The functions follow the C standard's special cases (NaN, infinities, zeros, signs). sin, cos
// and tan take |x| < 2^20 and give NaN beyond (their argument reduction is the Cody-Waite kind).

#include "numeric/DoubleDouble.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillstone::portable
{
namespace detail
{
using doubleDouble::DoubleDouble;
namespace dd = doubleDouble;

// ---- bits -------------------------------------------------------------------------------------

inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline double doubleOfBits (std::uint64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

inline std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline float floatOfBits (std::uint32_t bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// a == b, written so that no compiler's warning about comparing floating-point values for
// equality fires in the code that includes this (NaN equals nothing, -0 equals +0).
constexpr bool equal (double a, double b) noexcept
{
    return a <= b && a >= b;
}

inline bool isNaN (double x) noexcept
{
    return (bitsOf (x) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

inline bool isInfinite (double x) noexcept
{
    return (bitsOf (x) & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull;
}

inline double magnitude (double x) noexcept
{
    return doubleOfBits (bitsOf (x) & 0x7FFFFFFFFFFFFFFFull);
}

inline double withSignOf (double value, bool negative) noexcept
{
    return negative ? -value : value;
}

// 2^k, for -1022 <= k <= 1023.
inline double powerOfTwo (int k) noexcept
{
    return doubleOfBits (static_cast<std::uint64_t> (k + 1023) << 52);
}

// The exponent of a positive normal double: x in [2^e, 2^(e + 1)).
inline int binadeOf (double x) noexcept
{
    return static_cast<int> (bitsOf (x) >> 52) - 1023;
}

// x * 2^k for a result in the normal range (or beyond it, which gives infinity), in two exact
// steps so that no intermediate leaves the range.
inline double timesPowerOfTwo (double x, int k) noexcept
{
    if (k > 1000)
        return (x * powerOfTwo (k - 100)) * 0x1p100;
    if (k < -1000)
        return (x * powerOfTwo (k + 100)) * 0x1p-100;
    return x * powerOfTwo (k);
}

// The integer nearest x (ties to even), for |x| <= 2^51.
constexpr double nearestInteger (double x) noexcept
{
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
    return (x + shifter) - shifter;
}

inline bool isInteger (double x) noexcept
{
    return magnitude (x) >= 0x1p52 || equal (nearestInteger (x), x);
}

inline bool isOddInteger (double x) noexcept
{
    return magnitude (x) < 0x1p53 && isInteger (x) && (static_cast<std::int64_t> (x) & 1) != 0;
}

inline DoubleDouble squareRoot (DoubleDouble a) noexcept
{
    const double s = std::sqrt (a.hi);
    const DoubleDouble e = dd::sub (a, dd::twoProduct (s, s));
    return dd::fastTwoSum (s, e.hi / (s + s));
}

// ---- constants --------------------------------------------------------------------------------

// ln 2 in three parts; the first two have 42 significant bits, so k times either is exact for
// |k| < 2^11.
inline constexpr double ln2Part1 = 0x1.62e42fefa38p-1;
inline constexpr double ln2Part2 = 0x1.ef35793c768p-45;
inline constexpr double ln2Part3 = -0x1.9ff0342542fc3p-90;
inline constexpr double inverseLn2 = 0x1.71547652b82fep+0;

// pi / 2 in four parts; the first three have at most 33 significant bits, so k times each is
// exact for |k| < 2^20.
inline constexpr double halfPiPart1 = 0x1.921fb544p+0;
inline constexpr double halfPiPart2 = 0x1.0b4611a6p-34;
inline constexpr double halfPiPart3 = 0x1.3198a2ep-69;
inline constexpr double halfPiPart4 = 0x1.b839a252049c1p-104;
inline constexpr double twoOverPi = 0x1.45f306dc9c883p-1;

inline constexpr DoubleDouble halfPi { 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54 };
inline constexpr DoubleDouble pi { 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53 };
inline constexpr DoubleDouble quarterPi { 0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55 };

inline constexpr double squareRootOfTwo = 0x1.6a09e667f3bcdp+0;

// 1 / n! for n = 0 .. 30, each the double-double nearest it.
inline constexpr DoubleDouble inverseFactorials[] {
    { 0x1p+0, 0x0p+0 },
    { 0x1p+0, 0x0p+0 },
    { 0x1p-1, 0x0p+0 },
    { 0x1.5555555555555p-3, 0x1.5555555555555p-57 },
    { 0x1.5555555555555p-5, 0x1.5555555555555p-59 },
    { 0x1.1111111111111p-7, 0x1.1111111111111p-63 },
    { 0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65 },
    { 0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73 },
    { 0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76 },
    { 0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73 },
    { 0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76 },
    { 0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80 },
    { 0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83 },
    { 0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87 },
    { 0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92 },
    { 0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97 },
    { 0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101 },
    { 0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103 },
    { 0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107 },
    { 0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112 },
    { 0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120 },
    { 0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120 },
    { 0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124 },
    { 0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130 },
    { 0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135 },
    { 0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139 },
    { 0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd1654p-143 },
    { 0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149 },
    { 0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153 },
    { 0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157 },
    { 0x1.3932c5047d60ep-108, 0x1.832b7b530a627p-162 },
};

// 1 / (2j + 1) for j = 0 .. 22, each the double-double nearest it.
inline constexpr DoubleDouble inverseOdds[] {
    { 0x1p+0, 0x0p+0 },
    { 0x1.5555555555555p-2, 0x1.5555555555555p-56 },
    { 0x1.999999999999ap-3, -0x1.999999999999ap-57 },
    { 0x1.2492492492492p-3, 0x1.2492492492492p-57 },
    { 0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58 },
    { 0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59 },
    { 0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58 },
    { 0x1.1111111111111p-4, 0x1.1111111111111p-60 },
    { 0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61 },
    { 0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59 },
    { 0x1.8618618618618p-5, 0x1.8618618618618p-59 },
    { 0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60 },
    { 0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61 },
    { 0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59 },
    { 0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61 },
    { 0x1.0842108421084p-5, 0x1.0842108421084p-60 },
    { 0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61 },
    { 0x1.d41d41d41d41dp-6, 0x1.075075075075p-60 },
    { 0x1.bacf914c1badp-6, -0x1.bacf914c1badp-60 },
    { 0x1.a41a41a41a41ap-6, 0x1.069069069069p-60 },
    { 0x1.8f9c18f9c18fap-6, -0x1.f3831f3831f38p-61 },
    { 0x1.7d05f417d05f4p-6, 0x1.7d05f417d05f4p-62 },
    { 0x1.6c16c16c16c17p-6, -0x1.f49f49f49f49fp-61 },
};

// ---- rounding ---------------------------------------------------------------------------------

// A value worked out: (value.hi + value.lo) * 2^exponent, within relativeError of it (and,
// where absoluteError is not 0, within that much more, in the units of value).
struct Estimate final
{
    DoubleDouble value;
    int exponent;
    double relativeError;
    double absoluteError;
};

// A result and whether it is proven to be the correctly rounded one.
struct Rounded final
{
    double value;
    bool certain;
};

struct RoundedFloat final
{
    float value;
    bool certain;
};

// The error bound of an estimate, in the units of its value, widened to cover the rounding of the
// rounding test's own two additions.
inline double errorOf (const Estimate& e, double magnitudeOfValue) noexcept
{
    return (e.relativeError + 0x1p-100) * magnitudeOfValue + e.absoluteError;
}

// The double nearest the exact value of a positive estimate (whose value is in [1/4, 4] where
// the result is subnormal).
inline Rounded roundPositive (const Estimate& e) noexcept
{
    const DoubleDouble v = e.value;
    const double error = errorOf (e, v.hi);
    const int binade = binadeOf (v.hi) + e.exponent;
    if (binade > 1023)
        return { doubleOfBits (0x7FF0000000000000ull), true };

    if (binade >= -1022)
    {
        // Rounding is monotonic: when both ends of the interval round to the same double, so does
        // every value in it.
        const double value = v.hi + v.lo;
        const double below = v.hi + (v.lo - error);
        const double above = v.hi + (v.lo + error);
        return { timesPowerOfTwo (value, e.exponent), equal (below, value) && equal (above, value) };
    }

    // Subnormal: the result is a whole number n of 2^-1074, the one nearest z = v * 2^shift.
    const int shift = e.exponent + 1074;
    if (shift < -2)
        return { 0.0, true };
    const double scaleToGrid = shift >= 0 ? static_cast<double> (std::uint64_t { 1 } << shift)
                                          : (shift == -1 ? 0.5 : 0.25);
    const DoubleDouble z = dd::scale (v, scaleToGrid);
    const double whole = nearestInteger (z.hi);
    const double fraction = (z.hi - whole) + z.lo;
    const double zError = error * scaleToGrid + 0x1p-50;
    double n = whole;
    if (fraction > 0.5)
        n = whole + 1.0;
    else if (fraction < -0.5)
        n = whole - 1.0;
    const double distance = magnitude (fraction);
    const bool certain = distance + zError < 0.5 || distance - zError > 0.5;
    return { n * 0x1p-1074, certain };
}

inline Rounded roundEstimate (const Estimate& e) noexcept
{
    if (e.value.hi < 0.0)
    {
        const Rounded r = roundPositive ({ dd::negate (e.value), e.exponent, e.relativeError, e.absoluteError });
        return { -r.value, r.certain };
    }
    if (equal (e.value.hi, 0.0))
        return { 0.0, equal (e.absoluteError, 0.0) };
    return roundPositive (e);
}

// The float nearest the exact value of a positive estimate whose value is in [1/4, 4].
inline RoundedFloat roundPositiveToFloat (const Estimate& e) noexcept
{
    const int binade = binadeOf (e.value.hi) + e.exponent;
    if (binade > 127)
        return { floatOfBits (0x7F800000u), true };
    if (binade < -151)
        return { 0.0f, true };

    // In this range every value and every bound is a normal double, and so is every point
    // halfway between two floats.
    const DoubleDouble v = e.value;
    const double error = errorOf (e, v.hi);
    const double s = powerOfTwo (e.exponent);
    const double value = (v.hi + v.lo) * s;
    const double below = (v.hi + (v.lo - error)) * s;
    const double above = (v.hi + (v.lo + error)) * s;
    const float rounded = static_cast<float> (value);
    const std::uint32_t bits = bitsOf (rounded);
    if (bits == 0x7F800000u)
        return { rounded, below >= 0x1p128 - 0x1p103 };

    // The points halfway to the floats on either side; the one beyond the largest float is
    // 2^128, which rounds to infinity.
    const double down = bits == 0 ? -0x1p-149 : static_cast<double> (floatOfBits (bits - 1));
    const double up = bits == 0x7F7FFFFFu ? 0x1p128 : static_cast<double> (floatOfBits (bits + 1));
    const double self = static_cast<double> (rounded);
    const double lowerEdge = (self + down) * 0.5;
    const double upperEdge = (self + up) * 0.5;
    return { rounded, lowerEdge < below && above < upperEdge };
}

// ---- kernels ----------------------------------------------------------------------------------

// e^x for a double-double x with |x.hi| <= 1100. x = k ln 2 + r, |r| <= ln 2 / 2, and
// e^r = (1 + t)^256 for t = e^(r / 256) - 1, from its Taylor series to the 11th power, each
// squaring done as t <- 2t + t^2, which keeps t's relative accuracy.
inline Estimate expEstimate (DoubleDouble x) noexcept
{
    const double k = nearestInteger (x.hi * inverseLn2);
    DoubleDouble r = dd::twoSum (x.hi - k * ln2Part1, -(k * ln2Part2));
    r = dd::add (r, dd::twoProduct (-k, ln2Part3));
    r = dd::addDouble (r, x.lo);

    const DoubleDouble s = dd::scale (r, 0x1p-8);
    DoubleDouble t = inverseFactorials[11];
    for (int n = 10; n >= 1; --n)
        t = dd::add (dd::mul (t, s), inverseFactorials[n]);
    t = dd::mul (t, s);
    for (int i = 0; i < 8; ++i)
        t = dd::add (dd::scale (t, 2.0), dd::mul (t, t));

    return { dd::addDouble (t, 1.0), static_cast<int> (k), 0x1p-95, 0.0 };
}

// log x for a positive finite double x: x = m 2^e with m in [1/sqrt 2, sqrt 2], and
// log m = 2 atanh u for u = (m - 1) / (m + 1), |u| <= 0.1716, from its series to u^45.
inline Estimate logEstimate (double x) noexcept
{
    int e = 0;
    if (x < 0x1p-1022)
    {
        x *= 0x1p54;
        e = -54;
    }
    const std::uint64_t bits = bitsOf (x);
    e += static_cast<int> (bits >> 52) - 1023;
    double m = doubleOfBits ((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > squareRootOfTwo)
    {
        m *= 0.5;
        ++e;
    }

    const DoubleDouble u = dd::divide (dd::fromDouble (m - 1.0), dd::twoSum (m, 1.0));
    const DoubleDouble w = dd::mul (u, u);
    DoubleDouble series = inverseOdds[22];
    for (int j = 21; j >= 0; --j)
        series = dd::add (dd::mul (series, w), inverseOdds[j]);
    const DoubleDouble logM = dd::scale (dd::mul (series, u), 2.0);

    // e ln 2: |e| < 2^11, so the first two products are exact.
    const double ed = e;
    DoubleDouble eLn2 = dd::twoSum (ed * ln2Part1, ed * ln2Part2);
    eLn2 = dd::add (eLn2, dd::twoProduct (ed, ln2Part3));
    return { dd::add (eLn2, logM), 0, 0x1p-98, 0.0 };
}

// x - k pi / 2 for |x| < 2^20, k the integer nearest x 2 / pi, and k mod 4.
struct ReducedArgument final
{
    DoubleDouble r;
    int quadrant;
    double absoluteError;
};

inline ReducedArgument reduceByHalfPi (double x) noexcept
{
    const double k = nearestInteger (x * twoOverPi);
    // k halfPiPart1 is within a factor of 2 of x (Sterbenz), so the first difference is exact.
    DoubleDouble r = dd::twoSum (x - k * halfPiPart1, -(k * halfPiPart2));
    r = dd::addDouble (r, -(k * halfPiPart3));
    r = dd::add (r, dd::twoProduct (-k, halfPiPart4));
    const double kMagnitude = magnitude (k);
    const double error = 0x1p-102 * (magnitude (r.hi) + kMagnitude * 0x1p-68) + kMagnitude * 0x1p-150;
    return { r, static_cast<int> (static_cast<std::int64_t> (k) & 3), error };
}

// sin r and cos r for |r| <= pi/4 (and a little beyond), from their Taylor series to r^29 and r^30.
inline DoubleDouble sinOfReduced (DoubleDouble r) noexcept
{
    const DoubleDouble w = dd::mul (r, r);
    DoubleDouble s = dd::negate (inverseFactorials[29]);
    for (int j = 13; j >= 0; --j)
    {
        const DoubleDouble c = (j & 1) != 0 ? dd::negate (inverseFactorials[2 * j + 1]) : inverseFactorials[2 * j + 1];
        s = dd::add (dd::mul (s, w), c);
    }
    return dd::mul (s, r);
}

inline DoubleDouble cosOfReduced (DoubleDouble r) noexcept
{
    const DoubleDouble w = dd::mul (r, r);
    DoubleDouble s = dd::negate (inverseFactorials[30]);
    for (int j = 14; j >= 0; --j)
    {
        const DoubleDouble c = (j & 1) != 0 ? dd::negate (inverseFactorials[2 * j]) : inverseFactorials[2 * j];
        s = dd::add (dd::mul (s, w), c);
    }
    return s;
}

inline constexpr double trigArgumentLimit = 0x1p20;

enum class Trig
{
    sine,
    cosine,
    tangent
};

inline Estimate trigEstimate (double x, Trig which) noexcept
{
    const ReducedArgument a = reduceByHalfPi (x);
    const DoubleDouble s = sinOfReduced (a.r);
    const DoubleDouble c = cosOfReduced (a.r);
    DoubleDouble v;
    double derivativeBound = 1.0;
    switch (which)
    {
        case Trig::sine:
            v = (a.quadrant & 1) == 0 ? s : c;
            if ((a.quadrant & 2) != 0)
                v = dd::negate (v);
            break;
        case Trig::cosine:
            v = (a.quadrant & 1) == 0 ? c : s;
            if (((a.quadrant + 1) & 2) != 0)
                v = dd::negate (v);
            break;
        case Trig::tangent:
            v = (a.quadrant & 1) == 0 ? dd::divide (s, c) : dd::negate (dd::divide (c, s));
            derivativeBound = 1.0 + v.hi * v.hi * 1.0000001;
            break;
    }
    return { v, 0, 0x1p-95, a.absoluteError * derivativeBound };
}

// atan q for q in [0, 1]: the argument halved three times (tan(a / 2) = q / (1 + sqrt(1 + q^2))),
// which leaves |q| <= tan(pi / 32), then the series to q^35.
inline DoubleDouble atanOfRatio (DoubleDouble q) noexcept
{
    for (int i = 0; i < 3; ++i)
        q = dd::divide (q, dd::addDouble (squareRoot (dd::addDouble (dd::mul (q, q), 1.0)), 1.0));
    const DoubleDouble w = dd::mul (q, q);
    DoubleDouble s = dd::negate (inverseOdds[17]);
    for (int j = 16; j >= 0; --j)
    {
        const DoubleDouble c = (j & 1) != 0 ? dd::negate (inverseOdds[j]) : inverseOdds[j];
        s = dd::add (dd::mul (s, w), c);
    }
    return dd::scale (dd::mul (s, q), 8.0);
}

// ---- the functions, with their rounding tests --------------------------------------------------

inline Rounded exp (double x) noexcept
{
    if (isNaN (x))
        return { x + x, true };
    if (x > 710.0)
        return { doubleOfBits (0x7FF0000000000000ull), true };
    if (x < -746.0)
        return { 0.0, true };
    // e^x rounds to 1 for |x| < 2^-54; the kernel would too, but its split needs normal numbers.
    if (magnitude (x) < 0x1p-54)
        return { 1.0, true };
    return roundEstimate (expEstimate (dd::fromDouble (x)));
}

inline Rounded log (double x) noexcept
{
    if (isNaN (x))
        return { x + x, true };
    if (x < 0.0)
        return { doubleOfBits (0x7FF8000000000000ull), true };
    if (equal (x, 0.0))
        return { -doubleOfBits (0x7FF0000000000000ull), true };
    if (isInfinite (x))
        return { x, true };
    if (equal (x, 1.0))
        return { 0.0, true };
    return roundEstimate (logEstimate (x));
}

// |x|^y as an estimate, for finite x != 0 and finite y; overflow and underflow give infinity and
// zero. The exponent y log|x| carries log's relative error times its size.
inline Estimate powMagnitudeEstimate (double x, double y, bool& overflow, bool& underflow) noexcept
{
    const Estimate logX = logEstimate (magnitude (x));
    const DoubleDouble exponent = dd::mulDouble (logX.value, y);
    overflow = exponent.hi > 1000.0;
    underflow = exponent.hi < -1100.0;
    if (overflow || underflow)
        return { dd::fromDouble (1.0), 0, 0.0, 0.0 };
    Estimate e = expEstimate (exponent);
    e.relativeError = e.relativeError + (logX.relativeError + 0x1p-102) * magnitude (exponent.hi) * 1.01;
    return e;
}

// The special cases of pow (x, y) in the C standard's order; false when none applies.
inline bool powSpecialCase (double x, double y, double& result) noexcept
{
    const double inf = doubleOfBits (0x7FF0000000000000ull);
    if (equal (y, 0.0) || equal (x, 1.0))
    {
        result = 1.0;
        return true;
    }
    if (isNaN (x) || isNaN (y))
    {
        result = x + y;
        return true;
    }
    const bool yOdd = isOddInteger (y);
    if (equal (x, 0.0))
    {
        const bool negativeZero = (bitsOf (x) >> 63) != 0;
        result = withSignOf (y < 0.0 ? inf : 0.0, negativeZero && yOdd);
        return true;
    }
    if (isInfinite (y))
    {
        const double ax = magnitude (x);
        result = equal (ax, 1.0) ? 1.0 : ((ax < 1.0) == (y < 0.0) ? inf : 0.0);
        return true;
    }
    if (isInfinite (x))
    {
        result = withSignOf (y < 0.0 ? 0.0 : inf, x < 0.0 && yOdd);
        return true;
    }
    if (x < 0.0 && ! isInteger (y))
    {
        result = doubleOfBits (0x7FF8000000000000ull);
        return true;
    }
    return false;
}

inline Rounded pow (double x, double y) noexcept
{
    double special;
    if (powSpecialCase (x, y, special))
        return { special, true };
    const bool negative = x < 0.0 && isOddInteger (y);
    bool overflow, underflow;
    const Estimate e = powMagnitudeEstimate (x, y, overflow, underflow);
    if (overflow)
        return { withSignOf (doubleOfBits (0x7FF0000000000000ull), negative), true };
    if (underflow)
        return { withSignOf (0.0, negative), true };
    const Rounded r = roundPositive (e);
    return { withSignOf (r.value, negative), r.certain };
}

inline RoundedFloat pow (float x, float y) noexcept
{
    const double xd = x;
    const double yd = y;
    double special;
    if (powSpecialCase (xd, yd, special))
        return { static_cast<float> (special), true };
    const bool negative = xd < 0.0 && isOddInteger (yd);
    bool overflow, underflow;
    const Estimate e = powMagnitudeEstimate (xd, yd, overflow, underflow);
    if (overflow)
        return { negative ? -floatOfBits (0x7F800000u) : floatOfBits (0x7F800000u), true };
    if (underflow)
        return { negative ? -0.0f : 0.0f, true };
    const RoundedFloat r = roundPositiveToFloat (e);
    return { negative ? -r.value : r.value, r.certain };
}

inline Rounded trig (double x, Trig which) noexcept
{
    if (isNaN (x))
        return { x + x, true };
    if (! (magnitude (x) < trigArgumentLimit))
        return { doubleOfBits (0x7FF8000000000000ull), true };
    // For |x| < 2^-27, sin x and tan x round to x and cos x to 1: x^2 / 6, x^2 / 3 and x^2 / 2
    // are below half a unit in the last place, also on the side of a power of two.
    if (magnitude (x) < 0x1p-27)
        return { which == Trig::cosine ? 1.0 : x, true };
    return roundEstimate (trigEstimate (x, which));
}

inline Rounded atan2 (double y, double x) noexcept
{
    if (isNaN (x) || isNaN (y))
        return { x + y, true };
    const bool yNegative = (bitsOf (y) >> 63) != 0;
    const bool xNegative = (bitsOf (x) >> 63) != 0;
    const auto signedResult = [yNegative] (double value) noexcept { return withSignOf (value, yNegative); };
    const double piHi = pi.hi + pi.lo;
    const double halfPiHi = halfPi.hi + halfPi.lo;
    if (equal (y, 0.0))
        return { signedResult (xNegative ? piHi : 0.0), true };
    if (equal (x, 0.0))
        return { signedResult (halfPiHi), true };
    if (isInfinite (y))
    {
        if (isInfinite (x))
            return { signedResult (roundEstimate ({ xNegative ? dd::mulDouble (quarterPi, 3.0) : quarterPi, 0, 0x1p-104, 0.0 }).value), true };
        return { signedResult (halfPiHi), true };
    }
    if (isInfinite (x))
        return { signedResult (xNegative ? piHi : 0.0), true };

    // The angle does not change when both sides are scaled alike; keep them away from the ends
    // of the range, so that the divisions below work on normal numbers.
    double ay = magnitude (y);
    double ax = magnitude (x);
    if (ax > 0x1p500 || ay > 0x1p500)
    {
        ax *= 0x1p-600;
        ay *= 0x1p-600;
    }
    else if (ax < 0x1p-500 && ay < 0x1p-500)
    {
        ax *= 0x1p600;
        ay *= 0x1p600;
    }

    const bool steep = ay > ax;
    const double ratio = steep ? ax / ay : ay / ax;
    if (ratio < 0x1p-900)
    {
        // atan q = q (1 - q^2 / 3 ...): the division alone rounds as the angle would, except where
        // the quotient falls on the subnormal grid, whose halfway points a quotient can hit.
        const bool subnormal = ratio < 0x1p-1022;
        if (! steep && ! xNegative)
            return { signedResult (ratio), ! subnormal };
        const DoubleDouble base = steep ? halfPi : pi;
        const DoubleDouble angle = (steep == xNegative) ? dd::addDouble (base, ratio) : dd::addDouble (base, -ratio);
        const Rounded r = roundEstimate ({ angle, 0, 0x1p-100, 0.0 });
        return { signedResult (r.value), r.certain };
    }

    const DoubleDouble q = steep ? dd::divide (dd::fromDouble (ax), dd::fromDouble (ay))
                                 : dd::divide (dd::fromDouble (ay), dd::fromDouble (ax));
    DoubleDouble angle = atanOfRatio (q);
    if (steep)
        angle = dd::sub (halfPi, angle);
    if (xNegative)
        angle = dd::sub (pi, angle);
    const Rounded r = roundEstimate ({ angle, 0, 0x1p-93, 0.0 });
    return { signedResult (r.value), r.certain };
}
} // namespace detail

// ---- the functions ------------------------------------------------------------------------------

// e^x.
inline double exp (double x) noexcept { return detail::exp (x).value; }

// The natural logarithm.
inline double log (double x) noexcept { return detail::log (x).value; }

// x^y, in double and in single precision (the single one rounds the exact power to a float
// once, as a correctly rounded powf does).
inline double pow (double x, double y) noexcept { return detail::pow (x, y).value; }
inline float pow (float x, float y) noexcept { return detail::pow (x, y).value; }

// For |x| < 2^20; NaN beyond.
inline double sin (double x) noexcept { return detail::trig (x, detail::Trig::sine).value; }
inline double cos (double x) noexcept { return detail::trig (x, detail::Trig::cosine).value; }
inline double tan (double x) noexcept { return detail::trig (x, detail::Trig::tangent).value; }

// The angle of (x, y), in [-pi, pi].
inline double atan2 (double y, double x) noexcept { return detail::atan2 (y, x).value; }
} // namespace quillstone::portable
