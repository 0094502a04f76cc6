#pragma once

// Double-double arithmetic: a value held as the unevaluated sum hi + lo of two doubles, with
// |lo| <= ulp(hi) / 2, which carries about 106 bits. Built only from IEEE additions,
// subtractions and multiplications (Dekker's product splits its factors instead of fusing a
// multiply and add), so every step gives the same bits on every machine; the library compiles
// with -ffp-contract=off, so the compiler fuses nothing either.
//
// twoSum, fastTwoSum and twoProduct are exact; the others are within a few units of 2^-106 of
// their results, relative (PortableMath.h's error bounds allow for many times that, and
// tests/numeric measures them). None of them guards against overflow, or against underflow into
// the subnormal range, where the low part loses bits: the callers keep their values well within
// range.

namespace quillstone::doubleDouble
{
struct DoubleDouble final
{
    double hi;
    double lo;
};

// a + b exactly, when |a| >= |b| (or a is 0).
constexpr DoubleDouble fastTwoSum (double a, double b) noexcept
{
    const double s = a + b;
    return { s, b - (s - a) };
}

// a + b exactly.
constexpr DoubleDouble twoSum (double a, double b) noexcept
{
    const double s = a + b;
    const double bVirtual = s - a;
    const double aVirtual = s - bVirtual;
    return { s, (a - aVirtual) + (b - bVirtual) };
}

// a as the sum of two halves of 26 significant bits each (|a| < 2^996).
constexpr DoubleDouble split (double a) noexcept
{
    const double c = 134217729.0 * a; // 2^27 + 1
    const double hi = c - (c - a);
    return { hi, a - hi };
}

// a * b exactly (Dekker), when no partial product overflows or underflows.
constexpr DoubleDouble twoProduct (double a, double b) noexcept
{
    const double p = a * b;
    const DoubleDouble as = split (a);
    const DoubleDouble bs = split (b);
    const double error = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return { p, error };
}

constexpr DoubleDouble fromDouble (double a) noexcept { return { a, 0.0 }; }

constexpr DoubleDouble negate (DoubleDouble a) noexcept { return { -a.hi, -a.lo }; }

constexpr DoubleDouble add (DoubleDouble a, DoubleDouble b) noexcept
{
    DoubleDouble s = twoSum (a.hi, b.hi);
    const DoubleDouble t = twoSum (a.lo, b.lo);
    s.lo = s.lo + t.hi;
    s = fastTwoSum (s.hi, s.lo);
    s.lo = s.lo + t.lo;
    return fastTwoSum (s.hi, s.lo);
}

constexpr DoubleDouble sub (DoubleDouble a, DoubleDouble b) noexcept { return add (a, negate (b)); }

constexpr DoubleDouble addDouble (DoubleDouble a, double b) noexcept
{
    DoubleDouble s = twoSum (a.hi, b);
    s.lo = s.lo + a.lo;
    return fastTwoSum (s.hi, s.lo);
}

constexpr DoubleDouble mul (DoubleDouble a, DoubleDouble b) noexcept
{
    DoubleDouble p = twoProduct (a.hi, b.hi);
    p.lo = p.lo + (a.hi * b.lo + a.lo * b.hi);
    return fastTwoSum (p.hi, p.lo);
}

constexpr DoubleDouble mulDouble (DoubleDouble a, double b) noexcept
{
    DoubleDouble p = twoProduct (a.hi, b);
    p.lo = p.lo + a.lo * b;
    return fastTwoSum (p.hi, p.lo);
}

// a * 2^k for a power of two given as a double: exact while the parts stay normal.
constexpr DoubleDouble scale (DoubleDouble a, double powerOfTwo) noexcept
{
    return { a.hi * powerOfTwo, a.lo * powerOfTwo };
}

// a / b by long division: three quotient digits, each remainder worked out exactly enough.
constexpr DoubleDouble divide (DoubleDouble a, DoubleDouble b) noexcept
{
    const double q1 = a.hi / b.hi;
    DoubleDouble r = sub (a, mulDouble (b, q1));
    const double q2 = r.hi / b.hi;
    r = sub (r, mulDouble (b, q2));
    const double q3 = r.hi / b.hi;
    const DoubleDouble q = fastTwoSum (q1, q2);
    return addDouble (q, q3);
}

// The value of hi + lo rounded to the nearest double.
constexpr double toDouble (DoubleDouble a) noexcept { return a.hi + a.lo; }
} // namespace quillstone::doubleDouble
