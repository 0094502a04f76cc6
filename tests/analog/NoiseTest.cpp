/*
 * Checks the stage's noise generator and the source of its seeds. The generator tests set a seed
 * and a level, then follow rngState and the samples through nextNoiseSample() or processSample(),
 * mostly with exact comparisons, since the sequence is deterministic. The seed tests check how a
 * counter value becomes a pair of seeds, and that draws from a shared counter, concurrent ones
 * included, use each value once.
 */
#include "analog/AnalogOutputStage.h"
#include "analog/NoiseSeeds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Takes the place of a zero seed, because a xorshift generator that starts at zero stays at zero
// for good.
constexpr std::uint32_t fallbackSeed = 0x6D2B79F5u;
} // namespace

TEST (AnalogNoiseGenerator, FollowsTheXorshiftSequenceOfItsSeed)
{
    struct Case
    {
        std::uint32_t seed;
        std::uint32_t storedSeed;
        std::array<std::uint32_t, 3> states;
    };
    // The first two cases expect the same states, since a seed of 0 is stored as the fallback. The
    // third shows that another seed leads to another sequence.
    for (const Case c : { Case { fallbackSeed, fallbackSeed, { 1085196063u, 2447379481u, 2618286376u } },
                          Case { 0u, fallbackSeed, { 1085196063u, 2447379481u, 2618286376u } },
                          Case { 2727570179u, 2727570179u, { 832500666u, 315706766u, 1467127806u } } })
    {
        AnalogOutputStage stage;
        stage.setNoiseLevel (5.0);
        for (int n = 0; n < 7; ++n)
            stage.nextNoiseSample(); // a setSeed in mid-sequence restarts it

        stage.setSeed (c.seed);
        EXPECT_EQ (stage.seed, c.storedSeed) << "seed " << c.seed;
        EXPECT_EQ (stage.rngState, c.storedSeed) << "seed " << c.seed;
        for (const std::uint32_t expected : c.states)
        {
            stage.nextNoiseSample();
            EXPECT_EQ (stage.rngState, expected) << "seed " << c.seed;
        }
    }
}

TEST (AnalogNoiseGenerator, ValuesAreUnscaledAndExact)
{
    AnalogOutputStage stage; // a new stage holds the fallback seed
    stage.setNoiseLevel (3.0);
    // The numbers fit (state / 2^31 - 1) * 7.72e-6. The first state after the fallback seed is
    // 1085196063, which gives -0.494666 and so about -3.8188e-6. The level of 3.0 set above does
    // not enter; processSample() applies it.
    EXPECT_EQ (stage.nextNoiseSample(), -3.8188230964585266e-06);
    EXPECT_EQ (stage.nextNoiseSample(), 1.07809707296968e-06);
    EXPECT_EQ (stage.nextNoiseSample(), 1.6924911480705466e-06);
}

TEST (AnalogNoiseGenerator, LevelIsClampedToZeroToEight)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both limits are themselves allowed, infinities go to the nearer limit, and NaN counts as
    // silence instead of spreading into the output.
    const std::pair<double, double> cases[] = { { -1.0, 0.0 }, { 20.0, 8.0 }, { 0.5, 0.5 },      { 8.0, 8.0 },
                                                { 0.0, 0.0 },  { inf, 8.0 },  { -inf, 0.0 },      { nan, 0.0 },
                                                { 1.4142135623730951, 1.4142135623730951 } };
    for (const auto& [requested, stored] : cases)
    {
        AnalogOutputStage stage;
        stage.setNoiseLevel (requested);
        EXPECT_EQ (stage.noiseLevel, stored) << "requested " << requested;
    }
}

TEST (AnalogNoiseGenerator, IsScaledByTheLevelAndInjectedBeforeTheDcBlock)
{
    for (const double level : { 1.0, 1.4142135623730951, 2.0, 8.0 })
    {
        AnalogOutputStage stage;
        stage.prepare (192000.0);
        stage.setNoiseLevel (level);
        stage.setSeed (2727570179u);
        stage.setNoiseEnabled (true);

        // Drawing from a copy predicts the next noise value without advancing the stage under
        // test.
        AnalogOutputStage generator = stage;
        const double noise = generator.nextNoiseSample() * level;
        // From rest with a silent input the first output is the noise through the high-pass.
        EXPECT_EQ (stage.processSample (0.0), noise * stage.dcBlockCoeff) << "level " << level;
        // Equal states show that one processed sample draws exactly one noise value.
        EXPECT_EQ (stage.rngState, generator.rngState);
    }
}

TEST (AnalogNoiseGenerator, SilentLevelStillAdvancesTheGenerator)
{
    AnalogOutputStage stage;
    stage.prepare (192000.0);
    stage.setNoiseLevel (-1.0);
    stage.setNoiseEnabled (true);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (stage.processSample (0.0), 0.0);
    // This is the third state after the fallback seed, so three samples made three draws although
    // the level of -1 was clamped to 0.
    EXPECT_EQ (stage.rngState, 2618286376u);
}

TEST (AnalogNoiseGenerator, OffLeavesTheSignalAndTheSequenceUntouched)
{
    AnalogOutputStage plain;
    plain.prepare (96000.0);

    AnalogOutputStage switched;
    switched.prepare (96000.0);
    switched.setNoiseLevel (8.0);
    switched.setSeed (3675302440u);

    AnalogOutputStage reference = switched; // the generator as it would run without pauses
    // The 200 recorded states are more than the 120 that the enabled blocks use.
    std::vector<std::uint32_t> sequence;
    for (int n = 0; n < 200; ++n)
    {
        reference.nextNoiseSample();
        sequence.push_back (reference.rngState);
    }

    // Off, on, off, on in blocks: while off the output is that of a stage without noise and
    // the generator holds; each time it comes back on it continues where it stopped.
    const std::pair<bool, int> blocks[] = { { false, 300 }, { true, 50 }, { false, 120 }, { true, 70 } };
    std::size_t drawn = 0;
    int n = 0;
    for (const auto& [enabled, length] : blocks)
    {
        switched.setNoiseEnabled (enabled);
        // n runs on across the blocks, so the input sine has no jump when the noise is switched.
        for (int i = 0; i < length; ++i, ++n)
        {
            const double x = 0.7 * std::sin (0.02 * n);
            const double withSwitch = switched.processSample (x);
            const double without = plain.processSample (x);
            if (! enabled)
            {
                ASSERT_EQ (withSwitch, without) << "sample " << n;
            }
        }
        if (enabled)
            drawn += static_cast<std::size_t> (length);
        // Before any draw the state is still the seed, and drawn - 1 would be out of range. After
        // the blocks of 50 and 70 the state must be sequence[49] and sequence[119].
        ASSERT_EQ (switched.rngState, drawn == 0 ? 3675302440u : sequence[drawn - 1]) << "after sample " << n;
        if (enabled)
        {
            // The noise went through the DC block: give the plain stage the same filter state.
            plain = switched;
            // The assignment also copied the enabled switch, which has to go off again for this
            // stage to serve as the one without noise.
            plain.setNoiseEnabled (false);
        }
    }
    EXPECT_EQ (drawn, 120u);
}

TEST (AnalogNoiseSeeds, FollowTheCounter)
{
    struct Case
    {
        std::uint64_t counter;
        quillstone::NoiseSeeds seeds;
    };
    // In the last two cases the other seed of the pair is taken from the function itself, so those
    // cases check just the replaced side. The fourth counter relies on unsigned wrap-around:
    // adding 0x9E3779B97F4A7C15 to it gives 0xA5B3571D.
    for (const Case c : { Case { 1, { 2727570179u, 1885522977u } },
                          Case { 2, { 3675302440u, 4008773548u } },
                          // Counters whose mixed value is 0 on one side: that seed becomes 1.
                          Case { 0x6D2B79F5ull, { 1u, quillstone::noiseSeedsForCounter (0x6D2B79F5ull)[1] } },
                          Case { 0xA5B3571Dull - 0x9E3779B97F4A7C15ull,
                                 { quillstone::noiseSeedsForCounter (0xA5B3571Dull - 0x9E3779B97F4A7C15ull)[0], 1u } } })
    {
        EXPECT_EQ (quillstone::noiseSeedsForCounter (c.counter), c.seeds) << "counter " << c.counter;
    }
    EXPECT_EQ (quillstone::mix (0), 0u);
    // The expectation above could not tell whether both sides had become 1; this shows that the
    // replacement leaves the other side alone.
    EXPECT_NE (quillstone::noiseSeedsForCounter (0x6D2B79F5ull)[1], 1u);
}

TEST (AnalogNoiseSeeds, EveryDrawTakesTheNextCounter)
{
    // The counter is shared by the whole process and other draws may have moved it, so the test
    // works from its current value.
    const std::uint64_t before = quillstone::instanceCounter.load();
    const auto first = quillstone::makeNoiseSeeds();
    const auto second = quillstone::makeNoiseSeeds();
    EXPECT_EQ (quillstone::instanceCounter.load(), before + 2);
    EXPECT_EQ (first, quillstone::noiseSeedsForCounter (before));
    EXPECT_EQ (second, quillstone::noiseSeedsForCounter (before + 1));

    // Concurrent draws never share a counter value.
    constexpr int threadCount = 4;
    constexpr int drawsPerThread = 2000;
    const std::uint64_t start = quillstone::instanceCounter.load();
    // The outer vector gets its full size before any thread starts, so the references stay valid.
    // Each thread appends to its own list, which needs no lock, and the lists are read after the
    // joins.
    std::vector<std::vector<quillstone::NoiseSeeds>> drawn (threadCount);
    std::vector<std::thread> threads;
    for (auto& list : drawn)
        threads.emplace_back ([&list] {
            for (int i = 0; i < drawsPerThread; ++i)
                list.push_back (quillstone::makeNoiseSeeds());
        });
    for (auto& thread : threads)
        thread.join();

    std::set<quillstone::NoiseSeeds> expected;
    for (std::uint64_t c = start; c < start + threadCount * drawsPerThread; ++c)
        expected.insert (quillstone::noiseSeedsForCounter (c));
    // A multiset keeps duplicates, so a counter value handed out twice would show as an extra
    // entry. Sorting makes the order in which the threads ran irrelevant to the comparison of the
    // 8000 pairs.
    std::multiset<quillstone::NoiseSeeds> received;
    for (const auto& list : drawn)
        received.insert (list.begin(), list.end());
    EXPECT_EQ (quillstone::instanceCounter.load(), start + threadCount * drawsPerThread);
    EXPECT_EQ (received, std::multiset<quillstone::NoiseSeeds> (expected.begin(), expected.end()));
}
