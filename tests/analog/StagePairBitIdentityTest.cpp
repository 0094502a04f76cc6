// The paired (two-wide) stage gives, lane by lane, exactly the bits of the single stage.

#include "analog/AnalogOutputStage.h"
#include "analog/AnalogStagePair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Feeds the same samples to two single stages and to a paired stage that starts from copies of
// them, and compares the outputs as raw bits, which tells -0.0 from 0.0 where == would not. The
// first test runs long finite sequences at four rates and then compares the stages' final state
// too; the second sends infinities and a NaN through. The copies must be taken after configuration
// and before the first sample, or the two sides start from different states.
std::uint64_t bitsOf (double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// Mostly audio-like values, with extremes mixed in.
double inputAt (std::mt19937_64& random, std::uint64_t n)
{
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    // Each extreme comes once in 97 samples. The denormal case also varies with n: n = 29 gives 4
    // times the smallest denormal, n = 126 gives 1 time, and a multiple of 5 gives plain zero.
    switch (n % 97)
    {
        case 13: return 1e6 * unit (random);
        case 29: return std::numeric_limits<double>::denorm_min() * (double) (n % 5);
        case 41: return -0.0;
        case 53: return 40.0 * unit (random);
        case 71: return 1e-300 * unit (random);
        default: return unit (random) * (n % 3 == 0 ? 12.0 : 1.0);
    }
}
} // namespace

TEST (StagePairBitIdentity, EveryOutputBitMatchesTheSingleStages)
{
    struct Case
    {
        double rate;
        bool noiseLeft, noiseRight;
        std::uint32_t seedLeft, seedRight;
    };
    for (const auto& c : { Case { 192000.0, true, true, 2727570179u, 1885522977u },
                           Case { 176400.0, false, true, 5u, 6u }, Case { 96000.0, true, false, 0u, 77u },
                           Case { 8000.0, false, false, 1u, 1u } })
    {
        AnalogOutputStage singleLeft, singleRight;
        for (auto* stage : { &singleLeft, &singleRight })
        {
            stage->prepare (c.rate);
            stage->setNoiseLevel (2.0);
        }
        singleLeft.setSeed (c.seedLeft);
        singleRight.setSeed (c.seedRight);
        singleLeft.setNoiseEnabled (c.noiseLeft);
        singleRight.setNoiseEnabled (c.noiseRight);
        AnalogOutputStage pairLeft = singleLeft, pairRight = singleRight;

        std::mt19937_64 random (static_cast<std::uint64_t> (c.rate));
        // A pair lives for a run of samples, as in the processor, and hands its state back at
        // the end of each; runs of one sample are processStagePair's case.
        std::uint64_t mismatches = 0;
        const std::uint64_t runLengths[] { 1, 2048, 7, 300, 64 };
        std::uint64_t n = 0;
        for (std::size_t run = 0; n < 400000; ++run)
        {
            AnalogStagePair pair (pairLeft, pairRight);
            // The total can cut a run short: the five lengths add up to 2420, so after 165 rounds
            // and a run of 1 the last pair stops at 699 samples.
            for (std::uint64_t k = 0; k < runLengths[run % std::size (runLengths)] && n < 400000; ++k, ++n)
            {
                const double x = inputAt (random, n);
                // The offset keeps extremes from meeting: the right lane gets its 1e6 value when n
                // % 97 is 60, where the left lane has an ordinary one.
                const double y = inputAt (random, n + 50);
                const double expectedLeft = singleLeft.processSample (x);
                const double expectedRight = singleRight.processSample (y);
                const auto paired = pair.process (x, y);
                mismatches += bitsOf (paired.first) != bitsOf (expectedLeft) ? 1 : 0;
                mismatches += bitsOf (paired.second) != bitsOf (expectedRight) ? 1 : 0;
            }
        }
        EXPECT_EQ (mismatches, 0u) << c.rate;
        // The last pair has gone out of scope here, so its state is back in the stages. The byte
        // comparison covers what lies before seed; rngState is compared by itself below.
        EXPECT_EQ (std::memcmp (&pairLeft, &singleLeft, offsetof (AnalogOutputStage, seed)), 0) << c.rate;
        EXPECT_EQ (std::memcmp (&pairRight, &singleRight, offsetof (AnalogOutputStage, seed)), 0) << c.rate;
        EXPECT_EQ (pairLeft.rngState, singleLeft.rngState);
        EXPECT_EQ (pairRight.rngState, singleRight.rngState);
    }
}

TEST (StagePairBitIdentity, NonFiniteInputPropagatesTheSameWay)
{
    AnalogOutputStage singleLeft, singleRight;
    singleLeft.prepare (48000.0);
    singleRight.prepare (48000.0);
    AnalogOutputStage pairLeft = singleLeft, pairRight = singleRight;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The finite values after each infinity show whether both sides carry its effect on in their
    // state alike.
    for (const double x : { 0.5, inf, 0.25, -inf, nan, 1.0 })
    {
        const double expectedLeft = singleLeft.processSample (x);
        const double expectedRight = singleRight.processSample (-x);
        const auto paired = processStagePair (pairLeft, pairRight, x, -x);
        // A NaN has many bit patterns, so only its presence must agree; any other result,
        // infinities included, must match bit for bit.
        EXPECT_EQ (std::isnan (paired.first), std::isnan (expectedLeft));
        EXPECT_EQ (std::isnan (paired.second), std::isnan (expectedRight));
        if (! std::isnan (expectedLeft)) {
            EXPECT_EQ (bitsOf (paired.first), bitsOf (expectedLeft)); }
        if (! std::isnan (expectedRight)) {
            EXPECT_EQ (bitsOf (paired.second), bitsOf (expectedRight)); }
    }
}
