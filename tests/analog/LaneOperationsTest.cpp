// Each operation on a pair of lanes gives, lane by lane, the bits of the same operation on one
// double, whichever lanes the build has (vector registers or two plain doubles), for the values
// where machines tend to differ: NaN in either operand, infinities, signed zeros, subnormals.

#include "numeric/Lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
namespace lanes = quillstone::lanes;

std::uint64_t bitsOf (double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// A NaN is a NaN: which NaN comes out is the machine's own choice and not part of the result.
bool sameResult (double a, double b)
{
    return (a != a && b != b) || bitsOf (a) == bitsOf (b);
}

std::vector<double> operands()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    return { 0.0, -0.0, 1.0, -1.0, 0.1, -3.5, 1e300, -1e-300, tiny, -tiny * 3.0,
             std::numeric_limits<double>::min(), inf, -inf, nan, -nan };
}
} // namespace

TEST (LaneOperations, EveryLaneGivesTheOneLaneResult)
{
    using Pair = lanes::LanePair;
    struct Operation
    {
        const char* name;
        double (*one) (double, double);
        Pair (*two) (Pair, Pair);
    };
    const Operation operations[] {
        { "add", [] (double x, double y) { return lanes::add (x, y); }, [] (Pair x, Pair y) { return lanes::add (x, y); } },
        { "sub", [] (double x, double y) { return lanes::sub (x, y); }, [] (Pair x, Pair y) { return lanes::sub (x, y); } },
        { "mul", [] (double x, double y) { return lanes::mul (x, y); }, [] (Pair x, Pair y) { return lanes::mul (x, y); } },
        { "div", [] (double x, double y) { return lanes::div (x, y); }, [] (Pair x, Pair y) { return lanes::div (x, y); } },
        { "atLeast", [] (double x, double y) { return lanes::atLeast (x, y); },
          [] (Pair x, Pair y) { return lanes::atLeast (x, y); } },
        { "squareRoot", [] (double x, double) { return lanes::squareRoot (x); },
          [] (Pair x, Pair) { return lanes::squareRoot (x); } },
    };
    const auto values = operands();
    for (const auto& operation : operations)
        for (const double x : values)
            for (const double y : values)
            {
                // Lane 1 gets the operands the other way round, so each lane sees every pairing.
                const Pair result = operation.two (lanes::pairOf (x, y), lanes::pairOf (y, x));
                EXPECT_TRUE (sameResult (lanes::lane0 (result), operation.one (x, y)))
                    << operation.name << " (" << x << ", " << y << ") lane 0";
                EXPECT_TRUE (sameResult (lanes::lane1 (result), operation.one (y, x)))
                    << operation.name << " (" << y << ", " << x << ") lane 1";
            }
}

TEST (LaneOperations, TheFloorKeepsANaNValueAndGivesWayToOne)
{
    // The floor is taken only where it is greater: a NaN value stays NaN rather than becoming the
    // floor (the output stage's Newton step relies on it), and equal values keep the second.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto result = lanes::atLeast (lanes::pairOf (0.5, nan), lanes::pairOf (nan, 2.0));
    EXPECT_TRUE (lanes::lane0 (result) != lanes::lane0 (result));
    EXPECT_EQ (lanes::lane1 (result), 2.0);
    EXPECT_EQ (lanes::atLeast (0.5, 0.25), 0.5);
    EXPECT_EQ (bitsOf (lanes::lane0 (lanes::atLeast (lanes::pairOf (0.0, 0.0), lanes::pairOf (-0.0, 0.0)))),
               bitsOf (-0.0));
}
