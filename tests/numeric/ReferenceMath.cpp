/*
 * Computes elementary functions in wide integers, then either rounds them to a double or float or
 * measures how far a given hi + lo pair lies from them. Arguments enter through fromDouble, are
 * reduced to a small range with ln2() or pi(), and are summed as a power series that runs until a
 * term is exactly zero. Results too large or too small for the fixed-point range travel as a value
 * with a separate binary exponent, which roundScaled or the comparison takes in at the end. The
 * helpers that multiply, divide and shift work on magnitudes and put the sign back last. The only
 * shared state is constant: one, and the values ln2() and pi() build on their first call.
 */
#include "ReferenceMath.h"

#include <array>
#include <cmath>
#include <cstring>

// Ranges: exp for |x| <= 1100, log for any positive finite x, sin, cos and tan for
// 2^-290 <= |x| < 2^20, atan2 for finite non-zero arguments whose ratio is at least 2^-250, pow for
// x > 0 with |y log x| <= 1100 and y a multiple of 2^-300 below 2^31 in size.

namespace referenceMath
{
namespace
{
// A signed fixed-point number: a 384-bit two's complement integer N standing for N / 2^352.
constexpr int limbCount = 12;
// A whole number of limbs (11 * 32), so the top limb is the signed integer part and mul can drop
// whole limbs. Values must stay within -2^31 and 2^31; nothing checks for overflow.
constexpr int fractionBits = 352;

struct Fixed
{
    // Least significant limb first; limb 0 has weight 2^-352 and limb 11 holds the integer part.
    std::array<std::uint32_t, limbCount> limb {};
};

bool isNegative (const Fixed& a)
{
    return (a.limb[limbCount - 1] >> 31) != 0;
}

bool isZero (const Fixed& a)
{
    for (const auto l : a.limb)
        if (l != 0)
            return false;
    return true;
}

// A carry out of the top limb is dropped, which is what makes adding a negative two's complement
// number work.
Fixed add (const Fixed& a, const Fixed& b)
{
    Fixed r;
    std::uint64_t carry = 0;
    for (int i = 0; i < limbCount; ++i)
    {
        const std::uint64_t s = std::uint64_t { a.limb[i] } + b.limb[i] + carry;
        r.limb[i] = static_cast<std::uint32_t> (s);
        carry = s >> 32;
    }
    return r;
}

// Inverts every bit and adds one. Zero maps to itself because the carry runs out of the top, so
// withSign never makes a negative zero.
Fixed negate (const Fixed& a)
{
    Fixed r;
    std::uint64_t carry = 1;
    for (int i = 0; i < limbCount; ++i)
    {
        const std::uint64_t s = std::uint64_t { static_cast<std::uint32_t> (~a.limb[i]) } + carry;
        r.limb[i] = static_cast<std::uint32_t> (s);
        carry = s >> 32;
    }
    return r;
}

Fixed sub (const Fixed& a, const Fixed& b)
{
    return add (a, negate (b));
}

Fixed magnitudeOf (const Fixed& a)
{
    return isNegative (a) ? negate (a) : a;
}

Fixed withSign (const Fixed& magnitude, bool negative)
{
    return negative ? negate (magnitude) : magnitude;
}

// Only the low 32 bits of the size are kept, so |n| must be below 2^31.
Fixed fromInteger (std::int64_t n)
{
    Fixed r;
    const std::uint64_t m = n < 0 ? static_cast<std::uint64_t> (-n) : static_cast<std::uint64_t> (n);
    r.limb[11] = static_cast<std::uint32_t> (m);
    return withSign (r, n < 0);
}

const Fixed one = fromInteger (1);

// Bit i of the magnitude set, for 0 <= i < 383.
void setBit (Fixed& a, int i)
{
    a.limb[static_cast<std::size_t> (i / 32)] |= std::uint32_t { 1 } << (i % 32);
}

bool bitOf (const Fixed& a, int i)
{
    return ((a.limb[static_cast<std::size_t> (i / 32)] >> (i % 32)) & 1u) != 0;
}

// x exactly, but for bits below 2^-352, which are dropped; |x| < 2^31.
Fixed fromDouble (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int> ((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & 0x000FFFFFFFFFFFFFull;
    int exponent = biased - 1075;
    if (biased == 0)
        exponent = -1074;
    else
        mantissa |= std::uint64_t { 1 } << 52;
    Fixed r;
    // Bit j of the mantissa weighs 2^(j + exponent), which is bit j + exponent + 352 of N. For 1.0
    // the exponent is -52 and only j = 52 is set, giving bit 352, the lowest bit of the integer
    // part.
    for (int j = 0; j < 53; ++j)
        if (((mantissa >> j) & 1u) != 0 && j + exponent + fractionBits >= 0)
            setBit (r, j + exponent + fractionBits);
    return withSign (r, negative);
}

// Roughly, for seeds and for sizes.
double approximately (const Fixed& a)
{
    const Fixed m = magnitudeOf (a);
    double v = 0.0;
    for (int i = limbCount - 1; i >= 0; --i)
        v += std::ldexp (static_cast<double> (m.limb[static_cast<std::size_t> (i)]), 32 * i - fractionBits);
    return isNegative (a) ? -v : v;
}

// A carry out of the top limb is lost, so |a| * factor must stay below 2^31.
Fixed mulSmall (const Fixed& a, std::uint32_t factor)
{
    const Fixed m = magnitudeOf (a);
    Fixed r;
    std::uint64_t carry = 0;
    for (int i = 0; i < limbCount; ++i)
    {
        const std::uint64_t p = std::uint64_t { m.limb[i] } * factor + carry;
        r.limb[i] = static_cast<std::uint32_t> (p);
        carry = p >> 32;
    }
    return withSign (r, isNegative (a));
}

// Long division from the top limb down. The remainder is below the divisor, so each quotient digit
// fits 32 bits. Dividing the magnitude cuts towards zero; rounding down instead would leave
// negative terms stuck at -2^-352, and the series loops that wait for zero would not end.
Fixed divSmall (const Fixed& a, std::uint32_t divisor)
{
    const Fixed m = magnitudeOf (a);
    Fixed r;
    std::uint64_t remainder = 0;
    for (int i = limbCount - 1; i >= 0; --i)
    {
        const std::uint64_t d = (remainder << 32) | m.limb[static_cast<std::size_t> (i)];
        r.limb[static_cast<std::size_t> (i)] = static_cast<std::uint32_t> (d / divisor);
        remainder = d % divisor;
    }
    return withSign (r, isNegative (a));
}

Fixed shiftRight (const Fixed& a, int bits)
{
    const Fixed m = magnitudeOf (a);
    Fixed r;
    // Stops short of bit 383, the sign bit, which a magnitude has clear. Bits shifted below bit 0
    // are dropped.
    for (int i = 0; i + bits < limbCount * 32 - 1; ++i)
        if (bitOf (m, i + bits))
            setBit (r, i);
    return withSign (r, isNegative (a));
}

Fixed shiftLeft (const Fixed& a, int bits)
{
    const Fixed m = magnitudeOf (a);
    Fixed r;
    // Bits pushed past 382 are lost, so the caller must know that the result stays below 2^31.
    for (int i = bits; i < limbCount * 32 - 1; ++i)
        if (bitOf (m, i - bits))
            setBit (r, i);
    return withSign (r, isNegative (a));
}

// Schoolbook multiplication into 24 limbs, then a cut back to 12. The true product must be below
// 2^31 in size, since higher limbs are ignored.
Fixed mul (const Fixed& a, const Fixed& b)
{
    const Fixed x = magnitudeOf (a);
    const Fixed y = magnitudeOf (b);
    std::array<std::uint64_t, 2 * limbCount + 1> product {};
    for (int i = 0; i < limbCount; ++i)
    {
        std::uint64_t carry = 0;
        for (int j = 0; j < limbCount; ++j)
        {
            // Cannot overflow: (2^32 - 1)^2 + 2 (2^32 - 1) is exactly 2^64 - 1, and the product
            // entries read here are below 2^32.
            const std::uint64_t p = std::uint64_t { x.limb[i] } * y.limb[j] + product[i + j] + carry;
            product[i + j] = p & 0xFFFFFFFFu;
            carry = p >> 32;
        }
        product[i + limbCount] += carry;
    }
    Fixed r;
    // The full product counts in units of 2^-704; skipping its 11 lowest limbs divides by 2^352
    // and cuts towards zero.
    for (int i = 0; i < limbCount; ++i)
        r.limb[i] = static_cast<std::uint32_t> (product[i + fractionBits / 32]);
    return withSign (r, isNegative (a) != isNegative (b));
}

// 1 / d for 2^-40 <= |d| < 2^31, by Newton's iteration from a double's seed.
Fixed reciprocal (const Fixed& d)
{
    Fixed y = fromDouble (1.0 / approximately (d));
    // Each step squares the relative error, so a seed good to about 52 bits goes to 104, 208 and
    // 416, past the 352 kept, by the third step.
    for (int i = 0; i < 5; ++i)
        y = add (y, mul (y, sub (one, mul (d, y))));
    return y;
}

Fixed divide (const Fixed& a, const Fixed& d)
{
    return mul (a, reciprocal (d));
}

// Heron's iteration, y = (y + a / y) / 2. The value must be above zero, as each step divides by y;
// atan2Of passes 1 + q^2, between 1 and 2.
Fixed squareRoot (const Fixed& a)
{
    Fixed y = fromDouble (std::sqrt (approximately (a)));
    for (int i = 0; i < 5; ++i)
        y = shiftRight (add (y, divide (a, y)), 1);
    return y;
}

// atan (1 / n) by its series.
Fixed atanOfInverse (std::uint32_t n)
{
    // power holds 1 / n^(2j + 1) without the odd divisor, so that each step needs only one more
    // division by n^2. n * n must fit 32 bits, so n stays below 65536.
    Fixed power = divSmall (one, n);
    Fixed sum = power;
    for (std::uint32_t j = 1; ! isZero (power); ++j)
    {
        power = divSmall (power, n * n);
        const Fixed term = divSmall (power, 2 * j + 1);
        sum = (j & 1u) != 0 ? sub (sum, term) : add (sum, term);
    }
    return sum;
}

const Fixed& ln2()
{
    static const Fixed value = [] {
        // ln 2 = sum of 1 / (k 2^k).
        Fixed sum;
        // Terms beyond k = 352 are zero, because the single bit of one has then been shifted out.
        for (int k = 1; k < 380; ++k)
            sum = add (sum, divSmall (shiftRight (one, k), static_cast<std::uint32_t> (k)));
        return sum;
    }();
    return value;
}

const Fixed& pi()
{
    static const Fixed value = sub (mulSmall (atanOfInverse (5), 16), mulSmall (atanOfInverse (239), 4));
    return value;
}

// e^x = value 2^exponent, value in about [0.7, 1.42].
struct Scaled
{
    Fixed value;
    int exponent;
};

// Takes out the nearest multiple of ln 2, leaving r within about 0.35 of zero. For x = 10, k is
// 14, r is 0.2959 and e^r is 1.3444, and 1.3444 * 2^14 is 22026.
Scaled expOf (const Fixed& x)
{
    // k may come from double arithmetic: a quotient near a half could pick the neighbouring
    // integer, but r is then worked out from that same k, so the result still holds.
    const double k = std::nearbyint (approximately (x) / 0.6931471805599453);
    const Fixed kLn2 = withSign (mulSmall (ln2(), static_cast<std::uint32_t> (std::fabs (k))), k < 0);
    const Fixed r = sub (x, kLn2);
    Fixed term = one;
    Fixed sum = one;
    for (std::uint32_t n = 1; ! isZero (term); ++n)
    {
        term = divSmall (mul (term, r), n);
        sum = add (sum, term);
    }
    return { sum, static_cast<int> (k) };
}

// x = m 2^e, m in [1, 2).
void decompose (double x, double& m, int& e)
{
    int binary = 0;
    // frexp gives a fraction in [1/2, 1), so doubling it takes one off the exponent: 10 is 0.625 *
    // 2^4 and becomes 1.25 * 2^3.
    m = std::frexp (x, &binary) * 2.0;
    e = binary - 1;
}

Fixed logOf (double x)
{
    double m;
    int e;
    decompose (x, m, e);
    const Fixed fm = fromDouble (m);
    // log m = 2 atanh (u) with u = (m - 1) / (m + 1), which lies in [0, 1/3), so each power is
    // less than a ninth of the one before. For x = 1, u is zero and the loop ends at once.
    const Fixed u = divide (sub (fm, one), add (fm, one));
    const Fixed u2 = mul (u, u);
    Fixed power = u;
    Fixed sum = u;
    for (std::uint32_t j = 1; ! isZero (power); ++j)
    {
        power = mul (power, u2);
        sum = add (sum, divSmall (power, 2 * j + 1));
    }
    const Fixed eLn2 = withSign (mulSmall (ln2(), static_cast<std::uint32_t> (std::abs (e))), e < 0);
    return add (shiftLeft (sum, 1), eLn2);
}

// sin x and cos x.
void sinAndCosOf (double x, Fixed& s, Fixed& c)
{
    const Fixed fx = fromDouble (x);
    const Fixed halfPi = shiftRight (pi(), 1);
    // Takes out the nearest multiple of pi / 2, leaving r within about pi / 4 of zero. Any error
    // in halfPi is multiplied by k, which is below 2^20 for the arguments allowed.
    const double k = std::nearbyint (x / 1.5707963267948966);
    const Fixed r = sub (fx, withSign (mulSmall (halfPi, static_cast<std::uint32_t> (std::fabs (k))), k < 0));
    const Fixed r2 = mul (r, r);
    Fixed sinR = r;
    Fixed term = r;
    for (std::uint32_t n = 1; ! isZero (term); ++n)
    {
        // Each term comes from the last by -r^2 / (2n (2n + 1)), with divisors 6, 20, 42; the
        // cosine below uses 2, 12, 30.
        term = negate (divSmall (mul (term, r2), (2 * n) * (2 * n + 1)));
        sinR = add (sinR, term);
    }
    Fixed cosR = one;
    term = one;
    for (std::uint32_t n = 1; ! isZero (term); ++n)
    {
        term = negate (divSmall (mul (term, r2), (2 * n - 1) * (2 * n)));
        cosR = add (cosR, term);
    }
    // Masking a negative k also gives the right quadrant: -1 & 3 is 3. For x = 2, k is 1 and r is
    // 0.4292, so sin 2 = cos r = 0.9093 and cos 2 = -sin r = -0.4161.
    const auto quadrant = static_cast<std::int64_t> (k) & 3;
    switch (quadrant)
    {
        case 0: s = sinR; c = cosR; break;
        case 1: s = cosR; c = negate (sinR); break;
        case 2: s = negate (sinR); c = negate (cosR); break;
        default: s = negate (cosR); c = sinR; break;
    }
}

// The highest set bit of a positive value's integer N, or -1.
int topBit (const Fixed& a)
{
    for (int i = limbCount * 32 - 1; i >= 0; --i)
        if (bitOf (a, i))
            return i;
    return -1;
}

// 64 bits of a positive value's integer N from bit `from` up (bits below 0 read as 0).
std::uint64_t bitsFrom (const Fixed& a, int from)
{
    std::uint64_t r = 0;
    for (int j = 0; j < 64; ++j)
        if (from + j >= 0 && from + j < limbCount * 32 && bitOf (a, from + j))
            r |= std::uint64_t { 1 } << j;
    return r;
}

// A value's size as (v, e) with v in [1/2, 1): v 2^e.
Scaled normalised (const Fixed& magnitude)
{
    // Moves the top bit to bit 351, which weighs 1/2. For 3 the top bit is 353, so the shift is -2
    // and the result is 0.75 with exponent 2.
    const int shift = fractionBits - 1 - topBit (magnitude);
    return { shift >= 0 ? shiftLeft (magnitude, shift) : shiftRight (magnitude, -shift), -shift };
}

// The value v 2^exponent (v positive) rounded to `precision` bits, no lower than 2^minimumExponent
// and infinite from 2^(maximumBinade + 1). Its error, about 2^-330 of it, decides nothing unless
// the bits past the cut are within 2^-64 of a half.
Result roundScaled (const Fixed& v, int exponent, int precision, int minimumExponent, int maximumBinade)
{
    const int p = topBit (v);
    if (p < 0)
        return { 0.0, true };
    const int binade = p - fractionBits + exponent;
    if (binade > maximumBinade)
        return { HUGE_VAL, true };
    // cut is the lowest bit of N that is kept. For 1.0 as a double, p is 352 and cut is 300, which
    // leaves 53 bits.
    int cut = p - (precision - 1);
    // The bit that weighs 2^minimumExponent. Raising cut to it leaves subnormal results fewer
    // bits, so they are rounded once, at their true last place.
    const int lowest = minimumExponent + fractionBits - exponent;
    if (cut < lowest)
        cut = lowest;
    // Here the value is below half of the smallest step and rounds to zero. At cut == p + 1 it is
    // at least half a step, so it must go on: e^-745 has exponent -1075 and cut 353, keeps no
    // bits, and its guard rounds it up to 2^-1074.
    if (cut > p + 1)
        return { 0.0, true };
    const int kept = p + 1 - cut; // 0 .. precision
    std::uint64_t mantissa = kept > 0 ? (bitsFrom (v, cut) & ((std::uint64_t { 1 } << kept) - 1)) : 0;
    // The 64 bits just below the cut, compared with a half. Ties go to the even mantissa, and a
    // guard within one unit of a half is reported as not certain.
    const std::uint64_t guard = bitsFrom (v, cut - 64);
    const std::uint64_t half = std::uint64_t { 1 } << 63;
    const bool certain = guard > half + 1 || guard < half - 1;
    if (guard > half || (guard == half && (mantissa & 1u) != 0))
        ++mantissa;
    // Rounding up may carry the mantissa to 2^precision; that is still an exact power of two, so
    // no renormalising is needed.
    return { std::ldexp (static_cast<double> (mantissa), cut - fractionBits + exponent), certain };
}

Result roundToDouble (const Fixed& signedValue, int exponent = 0)
{
    const Result r = roundScaled (magnitudeOf (signedValue), exponent, 53, -1074, 1023);
    return { isNegative (signedValue) ? -r.value : r.value, r.certain };
}

// (hi + lo) 2^scaleOf as a fixed-point number, with the scale given as a shift (exact for the
// values the tests compare).
Fixed fixedOf (double hi, double lo, int shift)
{
    return add (fromDouble (std::ldexp (hi, shift)), fromDouble (std::ldexp (lo, shift)));
}

// Subtracts in fixed point before going to double, since two nearly equal doubles would cancel to
// nothing. The exact value must not be zero.
double relativeDifference (const Fixed& approximation, const Fixed& exact)
{
    return std::fabs (approximately (sub (approximation, exact)) / approximately (exact));
}

// Fixed-point values whose sizes suit the comparison: e^x and |x|^y as value 2^exponent.
Scaled powOf (double x, double y)
{
    return expOf (mul (fromDouble (y), logOf (std::fabs (x))));
}

Fixed atan2Of (double y, double x)
{
    // Scale both alike so that the larger is in [1, 2).
    int e = 0;
    std::frexp (std::fmax (std::fabs (x), std::fabs (y)), &e);
    const double ay = std::ldexp (std::fabs (y), 1 - e);
    const double ax = std::ldexp (std::fabs (x), 1 - e);
    const bool steep = ay > ax;
    // Dividing the smaller by the larger keeps q in [0, 1].
    Fixed q = steep ? divide (fromDouble (ax), fromDouble (ay)) : divide (fromDouble (ay), fromDouble (ax));
    // Halves the angle three times with tan (t / 2) = tan t / (1 + sqrt (1 + tan^2 t)). q is then
    // at most tan (pi / 32), about 0.098, so the powers shrink about a hundredfold a step; the
    // shift by 3 below multiplies the angle by 8 again.
    for (int i = 0; i < 3; ++i)
        q = divide (q, add (one, squareRoot (add (one, mul (q, q)))));
    const Fixed q2 = mul (q, q);
    Fixed power = q;
    Fixed sum = q;
    for (std::uint32_t j = 1; ! isZero (power); ++j)
    {
        power = mul (power, q2);
        const Fixed term = divSmall (power, 2 * j + 1);
        sum = (j & 1u) != 0 ? sub (sum, term) : add (sum, term);
    }
    Fixed angle = shiftLeft (sum, 3);
    // The order matters: undo the swapped quotient first, then reflect for negative x, then apply
    // the sign of y. For y = 1, x = -2, q is 0.5, the angle 0.4636 and the result pi - 0.4636 =
    // 2.6779.
    if (steep)
        angle = sub (shiftRight (pi(), 1), angle);
    if (x < 0.0)
        angle = sub (pi(), angle);
    return withSign (angle, y < 0.0);
}

Fixed tanOf (double x, int& exponent)
{
    Fixed s, c;
    sinAndCosOf (x, s, c);
    // Divide by cos x brought to [1/2, 1), so that the quotient stays small.
    const Scaled n = normalised (magnitudeOf (c));
    // Dividing by v 2^e is dividing by v and scaling by 2^-e. Near pi / 2 the plain quotient could
    // outgrow the 31 integer bits; this one stays at 2 or below.
    exponent = -n.exponent;
    return withSign (divide (magnitudeOf (s), n.value), isNegative (s) != isNegative (c));
}
} // namespace

Result exp (double x)
{
    const Scaled e = expOf (fromDouble (x));
    return roundToDouble (e.value, e.exponent);
}

Result log (double x)
{
    return roundToDouble (logOf (x));
}

Result pow (double x, double y)
{
    const Scaled e = powOf (x, y);
    return roundToDouble (e.value, e.exponent);
}

FloatResult powFloat (float x, float y)
{
    const Scaled e = powOf (x, y);
    // Rounds straight to the 24 bits of a float. Going through a double first would round twice
    // and could turn a near tie the wrong way.
    const Result r = roundScaled (e.value, e.exponent, 24, -149, 127);
    return { static_cast<float> (r.value), r.certain };
}

Result sin (double x)
{
    Fixed s, c;
    sinAndCosOf (x, s, c);
    return roundToDouble (s);
}

Result cos (double x)
{
    Fixed s, c;
    sinAndCosOf (x, s, c);
    return roundToDouble (c);
}

Result tan (double x)
{
    int exponent = 0;
    const Fixed t = tanOf (x, exponent);
    return roundToDouble (t, exponent);
}

Result atan2 (double y, double x)
{
    return roundToDouble (atan2Of (y, x));
}

double relativeErrorOf (double hi, double lo, int exponent, Function f, double x, double y)
{
    switch (f)
    {
        case Function::exp:
        case Function::pow:
        {
            const Scaled e = f == Function::exp ? expOf (fromDouble (x)) : powOf (x, y);
            // Both sides are divided by 2^e.exponent, which leaves the relative difference
            // unchanged and keeps the numbers in fixed-point range.
            return relativeDifference (fixedOf (hi, lo, exponent - e.exponent), e.value);
        }
        case Function::log: return relativeDifference (fixedOf (hi, lo, exponent), logOf (x));
        case Function::sin:
        case Function::cos:
        {
            Fixed s, c;
            sinAndCosOf (x, s, c);
            // Compared at a scale that keeps small values' bits.
            const Fixed& exact = f == Function::sin ? s : c;
            const Scaled n = normalised (magnitudeOf (exact));
            return relativeDifference (fixedOf (hi, lo, exponent - n.exponent), withSign (n.value, isNegative (exact)));
        }
        case Function::tan:
        {
            int e = 0;
            const Fixed t = tanOf (x, e);
            return relativeDifference (fixedOf (hi, lo, exponent - e), t);
        }
        // For atan2 the parameter x is the function's first argument, the ordinate, and y is the
        // second.
        case Function::atan2: return relativeDifference (fixedOf (hi, lo, exponent), atan2Of (x, y));
    }
    return 1.0;
}

double relativeErrorOfLn2 (double part1, double part2, double part3)
{
    // The parts are added in fixed point, because a sum in doubles would round away the low ones.
    return relativeDifference (add (fixedOf (part1, part2, 0), fromDouble (part3)), ln2());
}

double relativeErrorOfHalfPi (double part1, double part2, double part3, double part4)
{
    return relativeDifference (add (fixedOf (part1, part2, 0), fixedOf (part3, part4, 0)), shiftRight (pi(), 1));
}

double relativeErrorOfInverseFactorial (int n, double hi, double lo)
{
    Fixed exact = one;
    for (int k = 2; k <= n; ++k)
        exact = divSmall (exact, static_cast<std::uint32_t> (k));
    // 1/30! is about 2^-108: compare at a scale that keeps its bits.
    const Scaled s = normalised (exact);
    // The pair is scaled by the same power of two as the exact value: 1/120 is 0.5333 * 2^-6, so
    // hi and lo are multiplied by 2^6.
    return relativeDifference (fixedOf (hi, lo, -s.exponent), s.value);
}

double relativeErrorOfInverseOdd (int n, double hi, double lo)
{
    return relativeDifference (fixedOf (hi, lo, 0), divSmall (one, static_cast<std::uint32_t> (n)));
}

double relativeErrorOfPi (double scale, double hi, double lo)
{
    int e = 0;
    std::frexp (scale, &e);
    // Only the exponent of scale is used, so scale must be a positive power of two, at most 2^29
    // for the product to fit. For 0.25, e is -1 and pi is shifted right by 2.
    const Fixed exact = e - 1 >= 0 ? shiftLeft (pi(), e - 1) : shiftRight (pi(), 1 - e);
    return relativeDifference (fixedOf (hi, lo, 0), exact);
}
} // namespace referenceMath
