#pragma once

// A slow reference for the portable functions: the same functions worked out in 384-bit
// fixed-point integer arithmetic (352 bits after the point) by other methods (plain Taylor and
// atanh series, Machin's formula for pi, Newton's iterations for quotients and square roots), with
// no floating-point arithmetic in the value except the seeds of the iterations. Its results are
// within 2^-300 of the exact values, so its rounding to a double is correct wherever the exact
// value is not within that of a midpoint (it says when it is: certain is false then).
//
// It also gives the difference between a double-double value and the exact one, so that the
// tests can hold the portable functions' error bounds to it.

#include <cstdint>

namespace referenceMath
{
struct Result final
{
    double value;
    bool certain;
};

struct FloatResult final
{
    float value;
    bool certain;
};

// Correctly rounded, for finite arguments in the portable functions' ranges (see the .cpp).
Result exp (double x);
Result log (double x);
Result pow (double x, double y);
FloatResult powFloat (float x, float y);
Result sin (double x);
Result cos (double x);
Result tan (double x);
Result atan2 (double y, double x);

enum class Function
{
    exp,
    log,
    sin,
    cos,
    tan,
    atan2,
    pow
};

// |(hi + lo) 2^exponent - f (x, y)| / |f (x, y)|, to about 2^-300 (y only for atan2 and pow).
double relativeErrorOf (double hi, double lo, int exponent, Function f, double x, double y = 0.0);

// |(hi + lo) - c| / |c| for the constants the portable functions keep in parts.
double relativeErrorOfLn2 (double part1, double part2, double part3);
double relativeErrorOfHalfPi (double part1, double part2, double part3, double part4);
double relativeErrorOfInverseFactorial (int n, double hi, double lo);
double relativeErrorOfInverseOdd (int n, double hi, double lo);
double relativeErrorOfPi (double scale, double hi, double lo); // c = scale * pi
} // namespace referenceMath
