// numeric/PortableMath.h against the slow reference (ReferenceMath: correctly rounded by other
// means), over the arguments the plug-in uses and over random sweeps of each function's range,
// with the C runtime's results beside them. Where the runtime differs from ours, the reference
// must side with ours: every such difference is the runtime's rounding error. The tests print how
// many there were.

#include "PluginArguments.h"
#include "ReferenceMath.h"

#include "numeric/FloatBits.h"
#include "numeric/PortableMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace portable = quillstone::portable;
namespace detail = quillstone::portable::detail;
using quillstone::sameBits;

// Feeds lists of arguments to our functions, the reference and the C runtime, and compares the
// results bit for bit. A Function with an x and a y describes one call, which portableOf,
// runtimeOf and referenceOf each make on their own library. The plug-in's lists and the random
// sweep become vectors of Argument; a comparison walks one, reports mismatches to GoogleTest
// without stopping, and returns a Tally to print. compareWithReference consults the reference at
// every argument, compareWithRuntime only where the runtime disagrees. The last four tests bypass
// these comparisons and check float powers, error bounds, constants and special values directly.
enum class Function
{
    exp,
    log,
    pow,
    sin,
    cos,
    tan,
    atan2
};

// The switch has no default, so a compiler can warn when a new enumerator lacks a case; the "?" is
// reached only by a value outside the enumeration.
const char* nameOf (Function f)
{
    switch (f)
    {
        case Function::exp: return "exp";
        case Function::log: return "log";
        case Function::pow: return "pow";
        case Function::sin: return "sin";
        case Function::cos: return "cos";
        case Function::tan: return "tan";
        case Function::atan2: return "atan2";
    }
    return "?";
}

// Only pow and atan2 read y. For atan2, x is the first argument, the ordinate: x = 1, y = 0 gives
// half pi. runtimeOf and referenceOf must keep the same order, or the comparisons would set
// different calls side by side.
detail::Rounded portableOf (Function f, double x, double y)
{
    switch (f)
    {
        case Function::exp: return detail::exp (x);
        case Function::log: return detail::log (x);
        case Function::pow: return detail::pow (x, y);
        case Function::sin: return detail::trig (x, detail::Trig::sine);
        case Function::cos: return detail::trig (x, detail::Trig::cosine);
        case Function::tan: return detail::trig (x, detail::Trig::tangent);
        case Function::atan2: return detail::atan2 (x, y);
    }
    return {};
}

// The C runtime's value; the arguments go through volatiles so that the compiler cannot work the
// call out at compile time with its own arithmetic.
double runtimeOf (Function f, double x, double y)
{
    volatile double vx = x;
    volatile double vy = y;
    switch (f)
    {
        case Function::exp: return std::exp (vx);
        case Function::log: return std::log (vx);
        case Function::pow: return std::pow (vx, vy);
        case Function::sin: return std::sin (vx);
        case Function::cos: return std::cos (vx);
        case Function::tan: return std::tan (vx);
        case Function::atan2: return std::atan2 (vx, vy);
    }
    return 0.0;
}

referenceMath::Result referenceOf (Function f, double x, double y)
{
    switch (f)
    {
        case Function::exp: return referenceMath::exp (x);
        case Function::log: return referenceMath::log (x);
        case Function::pow: return referenceMath::pow (x, y);
        case Function::sin: return referenceMath::sin (x);
        case Function::cos: return referenceMath::cos (x);
        case Function::tan: return referenceMath::tan (x);
        case Function::atan2: return referenceMath::atan2 (x, y);
    }
    return {};
}

struct Argument
{
    // One call to compare, with what a failure message needs to trace it back to its use.
    Function f;
    double x;
    // The exponent of pow or the second argument of atan2; the other functions ignore it, and the
    // lists pass 0 there.
    double y;
    const char* what; // where the plug-in uses it, with one or two numbers (what it is of, and at)
    // For messages only, never for the calculation. A use with a single number, such as a trim in
    // dB, leaves the second at 0, and describe still prints it.
    double of = 0.0;
    double at = 0.0;
};

// Tallies of one comparison: how many arguments, how many of them the runtime rounds otherwise.
struct Tally
{
    long arguments = 0;
    long runtimeDiffers = 0;
    std::vector<std::string> runtimeDifferences;

    void print (const char* title) const
    {
        std::printf ("%s: %ld arguments, the C runtime differs at %ld\n", title, arguments, runtimeDiffers);
        for (const auto& line : runtimeDifferences)
            std::printf ("  %s\n", line.c_str());
    }
};

std::string describe (const Argument& a, double ours, double runtime)
{
    // snprintf cuts a longer text off at 319 characters and still ends it with a null, so a long
    // description cannot overrun the array.
    char text[320];
    const bool two = a.f == Function::pow || a.f == Function::atan2;
    // x and the results are printed with %a, which shows a double exactly, so a difference in the
    // last bit is visible; y goes through to_string and has six decimals only. The temporary
    // string behind c_str() lives until the end of this whole statement, so the pointer stays
    // valid during the call.
    std::snprintf (text, sizeof text, "%s(%a%s) ours %a runtime %a  [%s %g, %g]", nameOf (a.f), a.x,
                   two ? (", " + std::to_string (a.y)).c_str() : "", ours, runtime, a.what, a.of, a.at);
    return text;
}

// Ours against the reference for every argument, and against the runtime.
Tally compareWithReference (const std::vector<Argument>& arguments)
{
    Tally tally;
    for (const auto& a : arguments)
    {
        const auto ours = portableOf (a.f, a.x, a.y);
        const auto reference = referenceOf (a.f, a.x, a.y);
        // Counted before the reference is judged, so an argument the reference cannot round is
        // still in the total.
        ++tally.arguments;
        if (! reference.certain)
        {
            // Without a certain reference there is nothing to judge ours by, so this fails the
            // test and goes on to the next argument. The 0.0 only fills the runtime's place in the
            // message.
            ADD_FAILURE() << "the reference cannot round " << describe (a, ours.value, 0.0);
            continue;
        }
        // A correct value is not enough: our own rounding test must also have been sure of it. The
        // value the message labels as the runtime's is the reference's here.
        EXPECT_TRUE (ours.certain) << "rounding test failed: " << describe (a, ours.value, reference.value);
        EXPECT_TRUE (sameBits (ours.value, reference.value))
            << describe (a, ours.value, reference.value) << " (the second is the reference's)";
        // Differing from the runtime is tallied, not failed; a test that demands agreement checks
        // runtimeDiffers itself. Every difference is kept here, without the limit of twelve that
        // compareWithRuntime has.
        const double runtime = runtimeOf (a.f, a.x, a.y);
        if (! sameBits (runtime, ours.value))
        {
            ++tally.runtimeDiffers;
            tally.runtimeDifferences.push_back (describe (a, ours.value, runtime));
        }
    }
    return tally;
}

// Ours against the runtime for every argument, and against the reference wherever the two differ.
Tally compareWithRuntime (const std::vector<Argument>& arguments)
{
    Tally tally;
    for (const auto& a : arguments)
    {
        const auto ours = portableOf (a.f, a.x, a.y);
        ++tally.arguments;
        EXPECT_TRUE (ours.certain) << describe (a, ours.value, 0.0);
        const double runtime = runtimeOf (a.f, a.x, a.y);
        // Agreement to the last bit ends the check, so the slow reference is spared for all but
        // the differing arguments. This is what makes lists built from tens of thousands of rates
        // practical.
        if (sameBits (runtime, ours.value))
            continue;
        const auto reference = referenceOf (a.f, a.x, a.y);
        if (! reference.certain)
        {
            ADD_FAILURE() << "the reference cannot round " << describe (a, ours.value, runtime);
            continue;
        }
        EXPECT_TRUE (sameBits (ours.value, reference.value))
            << describe (a, ours.value, runtime) << ": the reference says " << reference.value;
        // Reached only when the reference was certain, so a difference it could not settle shows
        // up as a failure and not in this count.
        ++tally.runtimeDiffers;
        // Only the first twelve differences are kept as text; runtimeDiffers goes on counting the
        // rest.
        if (tally.runtimeDifferences.size() < 12)
            tally.runtimeDifferences.push_back (describe (a, ours.value, runtime));
    }
    return tally;
}

// ---- the plug-in's own arguments --------------------------------------------------------------

std::vector<Argument> coefficientArgumentsAt (const std::vector<double>& hostRates)
{
    std::vector<Argument> arguments;
    for (const double hostRate : hostRates)
    {
        // The functions see the engine's rate, not the host's: 44100 Hz runs at 4x, so fs is
        // 176400 and the 110000 Hz corner gives exp an argument of about -3.918. The tangent's
        // frequency is limited to 0.45 fs, which keeps its argument at or below 0.45 pi, short of
        // the pole at half pi.
        const double fs = pluginArguments::engineRateOf (hostRate);
        for (const double hz : pluginArguments::circuitFrequencies())
            arguments.push_back ({ Function::tan, pluginArguments::tanArgument (hz, fs), 0.0, "prewarp (Hz, host rate)", hz, hostRate });
        for (const double corner : pluginArguments::stageCorners)
            arguments.push_back ({ Function::exp, pluginArguments::expArgument (corner, fs), 0.0, "stage pole (Hz, host rate)", corner, hostRate });
    }
    return arguments;
}

std::vector<Argument> trimArguments()
{
    std::vector<Argument> arguments;
    // The default 0 dB and 2401 grid points make 2402 powers of ten. Their exponents run from -0.6
    // at -12 dB to 0.6 at 12 dB, so the gains lie between about 0.251 and 3.98.
    for (const float dB : pluginArguments::trimDecibels())
        arguments.push_back ({ Function::pow, 10.0, pluginArguments::trimExponent (dB), "trim (dB)", dB });
    return arguments;
}

// The trim ramp's logarithm of every trim gain, and its steps between the gains on a 0.5 dB grid
// at each host rate's ramp length.
std::vector<Argument> rampArguments()
{
    std::vector<Argument> arguments;
    // The gain under the logarithm comes from our own pow, not the runtime's, so the argument
    // tested does not depend on the platform's rounding.
    for (const float dB : pluginArguments::trimDecibels())
        arguments.push_back ({ Function::log, portable::pow (10.0, pluginArguments::trimExponent (dB)), 0.0,
                               "ramp's log of the trim (dB)", dB });
    std::vector<double> logs;
    // 49 gains, from -12 to 12 dB in half decibels; the loop counts in whole numbers and every
    // half is exact in float, so no rounding builds up.
    for (int half = -24; half <= 24; ++half)
        logs.push_back (portable::log (portable::pow (10.0, pluginArguments::trimExponent (static_cast<float> (half) * 0.5f))));
    for (const double hostRate : pluginArguments::hostRates)
    {
        // A whole number of samples, cut and not rounded: 11025 Hz gives 220.5, so 220. It is held
        // as a double so that the division below keeps its fraction; the shortest ramp, at 8000
        // Hz, has 160 samples, so it never divides by zero.
        const double steps = pluginArguments::rampSamplesAt (hostRate);
        // Every ordered pair is taken, since a ramp up and a ramp down give exp arguments of
        // opposite sign. Leaving out equal gains makes 49 x 48 = 2352 steps at each rate, 44688
        // over the 19 rates.
        for (const double from : logs)
            for (const double to : logs)
                if (from != to)
                    arguments.push_back ({ Function::exp, (to - from) / steps, 0.0, "ramp step (samples, host rate)", steps, hostRate });
    }
    return arguments;
}

TEST (PluginArguments, EveryCoefficientAtTheHostRatesRoundsCorrectlyAndAsTheRuntimeRounds)
{
    // Where the library is not glibc, differences are only printed; with glibc a single one fails
    // the test.
    const auto tally = compareWithReference (coefficientArgumentsAt (pluginArguments::hostRates));
    tally.print ("prewarps and stage poles at the host rates");
#if defined(__GLIBC__)
    // What the saved sessions render with at these rates: glibc rounds each of them correctly, so
    // the coefficients are the bits they were.
    EXPECT_EQ (tally.runtimeDiffers, 0);
#endif
}

TEST (PluginArguments, EveryTrimGainAndRampStepRoundsCorrectly)
{
    const auto trim = compareWithReference (trimArguments());
    trim.print ("trim gains");
    // About 47000 arguments, so the runtime is asked first. It may differ without failing the test
    // as long as the reference agrees with ours.
    const auto ramp = compareWithRuntime (rampArguments());
    ramp.print ("trim ramp logarithms and steps (the reference consulted where the runtime differs)");
}

// Every rate a host might choose, in 5 Hz steps from 8 kHz to 400 kHz, and every float within 4
// units of each trim value.
TEST (PluginArguments, AtAnyRateOrTrimTheRuntimeDiffersOnlyWhereItRoundsWrongly)
{
    std::vector<double> rates;
    // Steps of 5 are exact in double, so the loop reaches 400000 itself and yields 78401 rates.
    // They cross 88200 and 176400 Hz, where the oversampling factor drops and the engine's rate
    // jumps back.
    for (double rate = 8000.0; rate <= 400000.0; rate += 5.0)
        rates.push_back (rate);
    const auto coefficients = compareWithRuntime (coefficientArgumentsAt (rates));
    coefficients.print ("prewarps and stage poles, 8 kHz to 400 kHz in 5 Hz steps");

    std::vector<Argument> trims;
    for (const float dB : pluginArguments::trimDecibels())
    {
        // Walks four floats down, then takes nine values going up: the trim itself is the fifth,
        // with four neighbours on either side. Around 0 dB these are the smallest subnormal
        // floats, and the exponent, worked out in double, does not lose them. The message shows
        // the grid value, not the neighbour.
        float v = dB;
        for (int i = 0; i < 4; ++i)
            v = std::nextafter (v, -100.0f);
        for (int i = 0; i < 9; ++i, v = std::nextafter (v, 100.0f))
            trims.push_back ({ Function::pow, 10.0, pluginArguments::trimExponent (v), "trim near (dB)", dB });
    }
    compareWithRuntime (trims).print ("trim gains within 4 floats of the grid");
}

// ---- each function over its range ---------------------------------------------------------------

struct Sweep
{
    Function f;
    double xLow, xHigh; // uniform in [xLow, xHigh], or 2^[xLow, xHigh] when logarithmic
    // Equal bounds fix y at that value instead of drawing it.
    double yLow, yHigh;
    bool logarithmic;
};

TEST (PortableMath, RandomArgumentsRoundCorrectly)
{
    // The first exp range runs from results near the smallest subnormal to results just short of
    // overflow, and the logarithmic log range takes in subnormal arguments. The first tan range
    // stops just inside half pi, where the tangent grows steeply, while the one to a million needs
    // many multiples of half pi taken off.
    const Sweep sweeps[] {
        { Function::exp, -745.0, 709.0, 0, 0, false },   { Function::exp, -1.0, 1.0, 0, 0, false },
        { Function::exp, -60.0, -1.0, 0, 0, true },      { Function::log, -1074.0, 1023.0, 0, 0, true },
        { Function::log, 0.5, 2.0, 0, 0, false },        { Function::sin, -100.0, 100.0, 0, 0, false },
        { Function::cos, -100.0, 100.0, 0, 0, false },   { Function::tan, -1.5707, 1.5707, 0, 0, false },
        { Function::tan, -1.0e6, 1.0e6, 0, 0, false },   { Function::sin, -60.0, 0.0, 0, 0, true },
        { Function::tan, -60.0, 0.0, 0, 0, true },       { Function::pow, 0.0, 20.0, -30.0, 30.0, false },
        { Function::pow, 10.0, 10.0, -1.2, 1.2, false }, { Function::atan2, -4.0, 4.0, -4.0, 4.0, false },
    };
    // The fixed seed repeats the same arguments on every run. The standard fixes the generator's
    // output but not the distributions' method, so another standard library may draw other
    // arguments.
    std::mt19937_64 random (20240611);
    for (const auto& s : sweeps)
    {
        std::uniform_real_distribution<double> xs (s.xLow, s.xHigh), ys (s.yLow, s.yHigh);
        std::vector<Argument> arguments;
        for (int i = 0; i < 1500; ++i)
        {
            double x = xs (random);
            // x is an exponent here, and a second draw picks the place between that power of two
            // and the next. floor matters for negative ones: -3.4 becomes -4, so the argument lies
            // from 1/16 up to 1/8. The arguments are all positive.
            if (s.logarithmic)
                x = std::ldexp (1.0 + std::uniform_real_distribution<double> (0.0, 1.0) (random), static_cast<int> (std::floor (x)));
            const double y = s.yLow == s.yHigh ? s.yLow : ys (random);
            // A zero base has no rounding to test, and SpecialCasesAreTheStandardOnes covers it. A
            // skipped draw is not replaced, so the tally may come out below 1500.
            if (s.f == Function::pow && x == 0.0)
                continue;
            arguments.push_back ({ s.f, x, y, "sweep" });
        }
        const auto tally = compareWithReference (arguments);
        std::printf ("%-5s over [%g, %g]%s: %ld arguments, the C runtime differs at %ld\n", nameOf (s.f), s.xLow, s.xHigh,
                     s.logarithmic ? " (powers of two)" : "", tally.arguments, tally.runtimeDiffers);
    }
}

// The single-precision power, which the oversampler's design takes for a float filter.
TEST (PortableMath, RandomFloatPowersRoundCorrectly)
{
    std::mt19937_64 random (7);
    // At these limits the powers stay between about 1e-24 and 1e24, well inside the normal float
    // range. No result is zero, infinite or NaN, so comparing values below is as strict as
    // comparing bits.
    std::uniform_real_distribution<float> bases (0.001f, 20.0f), exponents (-8.0f, 8.0f);
    long runtimeDiffers = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // Every third base is exactly 10, the base of decibel conversions, which a random draw
        // would hardly ever hit.
        const float x = i % 3 == 0 ? 10.0f : bases (random);
        const float y = exponents (random);
        const auto ours = detail::pow (x, y);
        const auto reference = referenceMath::powFloat (x, y);
        // Unlike the comparisons above, an uncertain reference ends this test at once.
        ASSERT_TRUE (reference.certain);
        EXPECT_TRUE (ours.certain) << x << " " << y;
        EXPECT_EQ (ours.value, reference.value) << std::hexfloat << x << " " << y;
        // Volatile for the same reason as in runtimeOf. Both arguments stay float, so std::pow
        // takes its single-precision overload.
        volatile float vx = x, vy = y;
        runtimeDiffers += std::pow (static_cast<float> (vx), static_cast<float> (vy)) != ours.value ? 1 : 0;
    }
    std::printf ("powf: 3000 arguments, the C runtime differs at %ld\n", runtimeDiffers);
}

// The error bounds the rounding tests rely on, against the reference's exact values.
TEST (PortableMath, EstimatesStayWithinTheirErrorBounds)
{
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    struct Worst
    {
        const char* name;
        double largest = 0.0;
    } worst[] { { "exp" }, { "log" }, { "sin" }, { "cos" }, { "tan" }, { "pow" } };
    const auto check = [] (Worst& w, const detail::Estimate& e, double error) {
        const double magnitude = std::fabs (e.value.hi);
        // Both sides are multiplied by the magnitude, so the absolute part of the bound can be
        // added without a division, which would fail for a value of zero.
        EXPECT_LE (error * magnitude, e.relativeError * magnitude + e.absoluteError) << w.name;
        w.largest = std::max (w.largest, error);
    };
    for (int i = 0; i < 400; ++i)
    {
        const double x = -745.0 + 1454.0 * unit (random);
        const auto e = detail::expEstimate ({ x, 0.0 });
        check (worst[0], e, referenceMath::relativeErrorOf (e.value.hi, e.value.lo, e.exponent, referenceMath::Function::exp, x));

        // The cast cuts towards zero, so exponents run from -1074 to 1022, and 0 turns up about
        // twice as often as the others because everything between -1 and 1 lands on it.
        const double l = std::ldexp (1.0 + unit (random), static_cast<int> (-1074.0 + 2097.0 * unit (random)));
        const auto le = detail::logEstimate (l);
        check (worst[1], le, referenceMath::relativeErrorOf (le.value.hi, le.value.lo, 0, referenceMath::Function::log, l));

        const double t = -200.0 + 400.0 * unit (random);
        const detail::Trig kinds[] { detail::Trig::sine, detail::Trig::cosine, detail::Trig::tangent };
        const referenceMath::Function functions[] { referenceMath::Function::sin, referenceMath::Function::cos, referenceMath::Function::tan };
        for (int k = 0; k < 3; ++k)
        {
            // worst[2], [3] and [4] are sin, cos and tan, so kinds, functions and the names in
            // worst must keep the same order. These estimates and the logarithm's pass 0 as the
            // exponent; those of exp and pow pass their own.
            const auto te = detail::trigEstimate (t, kinds[k]);
            check (worst[2 + k], te, referenceMath::relativeErrorOf (te.value.hi, te.value.lo, 0, functions[k], t));
        }

        // The small offset keeps the base above zero. With exponents between -40 and 40 the powers
        // stay within about 1e-120 to 1e120, far from either end of the double range.
        const double px = 20.0 * unit (random) + 1.0e-3;
        const double py = -40.0 + 80.0 * unit (random);
        bool overflow = false, underflow = false;
        const auto pe = detail::powMagnitudeEstimate (px, py, overflow, underflow);
        if (! overflow && ! underflow)
            check (worst[5], pe, referenceMath::relativeErrorOf (pe.value.hi, pe.value.lo, pe.exponent, referenceMath::Function::pow, px, py));
    }
    // Shown as a power of two to be read as bits of accuracy; a function whose error was never
    // above zero prints 2^-inf.
    for (const auto& w : worst)
        std::printf ("%s: largest relative error 2^%.1f\n", w.name, std::log2 (w.largest));
}

TEST (PortableMath, ConstantsInPartsAreTheNearestOnes)
{
    // The parts go in separately, because adding them up in double would round away the very
    // digits under test.
    EXPECT_LT (referenceMath::relativeErrorOfLn2 (detail::ln2Part1, detail::ln2Part2, detail::ln2Part3), 0x1p-140);
    EXPECT_LT (referenceMath::relativeErrorOfHalfPi (detail::halfPiPart1, detail::halfPiPart2, detail::halfPiPart3,
                                                     detail::halfPiPart4),
               0x1p-155);
    // The first argument is the multiple of pi that the pair stands for. The limit 2^-106 matches
    // what two doubles of 53 bits hold together.
    EXPECT_LT (referenceMath::relativeErrorOfPi (1.0, detail::pi.hi, detail::pi.lo), 0x1p-106);
    EXPECT_LT (referenceMath::relativeErrorOfPi (0.5, detail::halfPi.hi, detail::halfPi.lo), 0x1p-106);
    EXPECT_LT (referenceMath::relativeErrorOfPi (0.25, detail::quarterPi.hi, detail::quarterPi.lo), 0x1p-106);
    // The loop takes its length from the table, so entries added later are checked too. The index
    // is the n of 1/n!, starting with 1/0! = 1.
    for (int n = 0; n < static_cast<int> (std::size (detail::inverseFactorials)); ++n)
        EXPECT_LT (referenceMath::relativeErrorOfInverseFactorial (n, detail::inverseFactorials[n].hi, detail::inverseFactorials[n].lo),
                   0x1p-106)
            << "1/" << n << "!";
    // Entry j holds 1/(2j + 1), so entry 3 must be 1/7; a table that began at 1/3 would fail at
    // once.
    for (int j = 0; j < static_cast<int> (std::size (detail::inverseOdds)); ++j)
        EXPECT_LT (referenceMath::relativeErrorOfInverseOdd (2 * j + 1, detail::inverseOdds[j].hi, detail::inverseOdds[j].lo), 0x1p-106)
            << "1/" << 2 * j + 1;
}

// The C standard's special values (C17 F.10).
TEST (PortableMath, SpecialCasesAreTheStandardOnes)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double piD = detail::pi.hi;
    const double halfPiD = detail::halfPi.hi;
    struct Special
    {
        Function f;
        // The limits sit next to each other on purpose in pow: 2^-1074 is the smallest subnormal
        // and must come out exactly, 2^-1080 must be 0 and 2^1024 infinity. -8 to the power 1/3 is
        // NaN, because the double nearest 1/3 is not a whole number.
        double x, y, expected;
    } const cases[] {
        { Function::exp, inf, 0, inf },         { Function::exp, -inf, 0, 0.0 },        { Function::exp, 0.0, 0, 1.0 },
        { Function::exp, -0.0, 0, 1.0 },        { Function::exp, 800.0, 0, inf },       { Function::exp, -800.0, 0, 0.0 },
        { Function::exp, nan, 0, nan },         { Function::log, 1.0, 0, 0.0 },         { Function::log, 0.0, 0, -inf },
        { Function::log, -0.0, 0, -inf },       { Function::log, -1.0, 0, nan },        { Function::log, inf, 0, inf },
        { Function::log, nan, 0, nan },         { Function::sin, 0.0, 0, 0.0 },         { Function::sin, -0.0, 0, -0.0 },
        { Function::sin, inf, 0, nan },         { Function::cos, -0.0, 0, 1.0 },        { Function::cos, inf, 0, nan },
        { Function::tan, -0.0, 0, -0.0 },       { Function::tan, nan, 0, nan },         { Function::pow, nan, 0.0, 1.0 },
        { Function::pow, 1.0, nan, 1.0 },       { Function::pow, nan, 1.0, nan },       { Function::pow, -8.0, 1.0 / 3.0, nan },
        { Function::pow, -2.0, 3.0, -8.0 },     { Function::pow, -2.0, 2.0, 4.0 },      { Function::pow, -1.0, inf, 1.0 },
        { Function::pow, 0.0, -3.0, inf },      { Function::pow, -0.0, -3.0, -inf },    { Function::pow, -0.0, -2.0, inf },
        { Function::pow, -0.0, 3.0, -0.0 },     { Function::pow, -0.0, 0.5, 0.0 },      { Function::pow, 0.5, -inf, inf },
        { Function::pow, 2.0, -inf, 0.0 },      { Function::pow, 0.5, inf, 0.0 },       { Function::pow, 2.0, inf, inf },
        { Function::pow, -inf, -3.0, -0.0 },    { Function::pow, -inf, -2.0, 0.0 },     { Function::pow, -inf, 3.0, -inf },
        { Function::pow, -inf, 2.0, inf },      { Function::pow, inf, -1.0, 0.0 },      { Function::pow, inf, 0.5, inf },
        { Function::pow, 2.0, 1024.0, inf },    { Function::pow, 2.0, -1080.0, 0.0 },   { Function::pow, 2.0, -1074.0, 0x1p-1074 },
        { Function::pow, 10.0, 2.0, 100.0 },    { Function::atan2, 0.0, 1.0, 0.0 },     { Function::atan2, -0.0, 1.0, -0.0 },
        { Function::atan2, 0.0, -1.0, piD },    { Function::atan2, -0.0, -0.0, -piD },  { Function::atan2, 1.0, 0.0, halfPiD },
        { Function::atan2, -inf, 5.0, -halfPiD }, { Function::atan2, 1.0, inf, 0.0 },   { Function::atan2, 1.0, -inf, piD },
        { Function::atan2, nan, 1.0, nan },
    };
    for (const auto& c : cases)
    {
        const auto r = portableOf (c.f, c.x, c.y);
        // sameBits tells -0.0 from 0.0, which == would not, so sin of -0.0 must keep its sign. NaN
        // has many bit patterns, so any NaN will do where one is expected.
        EXPECT_TRUE (sameBits (r.value, c.expected) || (std::isnan (r.value) && std::isnan (c.expected)))
            << nameOf (c.f) << "(" << c.x << ", " << c.y << ") = " << r.value << ", not " << c.expected;
    }
}
} // namespace
