// Host rates from the usual to the absurd, block lengths from zero to longer than announced, a
// second prepareToPlay without a release: the output stays finite and free of subnormals, and no
// block raises an invalid operation or a division by zero.

#include "HostileSupport.h"

namespace
{
using namespace hostile;

struct RateCase
{
    double rate;
    bool alsoDouble; // run the double-precision path at this rate too
};

const RateCase rateCases[] {
    { 22050.0, false },     { 44100.0, true },      { 48000.0, false },    { 88200.0, false },
    { 96000.0, true },      { 176400.0, false },    { 192000.0, false },   { 384000.0, true },
    { 1234.5678, true },    { 12345.678, false },   { 123456.78, false },  { 1234567.8, true },
};

constexpr int maximumBlock = 8192;

struct RunResult
{
    OutputFaults noise, silence;
    int badFlags = 0;
    long blocks = 0;
};

/** Noise in blocks of 0, 1 and random lengths up to the maximum, then silence. */
template <typename Sample>
RunResult runNoiseThenSilence (qshost::HostedPlugin& plugin, std::mt19937& random, int noiseSamples, int silentSamples)
{
    RunResult result;
    const auto channels = channelsOf (plugin);
    juce::AudioBuffer<Sample> buffer (channels, maximumBlock);
    std::uniform_int_distribution<int> length (1, maximumBlock);

    const auto run = [&] (int total, bool silent, OutputFaults& faults) {
        int done = 0;
        int round = 0;
        while (done < total)
        {
            // Every run starts with a block of nothing and a block of one sample.
            const auto size = round == 0 ? 0 : round == 1 ? 1 : std::min (length (random), total - done);
            ++round;
            juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), channels, 0, size);
            if (silent)
                block.clear();
            else
                fillNoise (block, random);
            result.badFlags |= processWatchingFlags (plugin, block) & forbiddenExceptions;
            faults.add (inspect (block, channels));
            done += size;
            ++result.blocks;
        }
    };
    run (noiseSamples, false, result.noise);
    run (silentSamples, true, result.silence);
    return result;
}

// The watch on floating-point exceptions sees an invalid operation and a division by zero even
// inside a flush-to-zero scope that restores the status register (flags included) on its way out,
// and the operations complete with their usual results.
TEST (FloatingPointWatch, CatchesWhatAFlushToZeroScopeWouldHide)
{
    volatile double zero = 0.0, one = 1.0;
    double quotient = 0.0, nan = 0.0;
    const auto divide = runWatchingFlags ([&] {
        const juce::ScopedNoDenormals noDenormals;
        quotient = one / zero;
    });
    const auto invalid = runWatchingFlags ([&] {
        const juce::ScopedNoDenormals noDenormals;
        nan = zero / zero;
    });
    const auto clean = runWatchingFlags ([&] {
        const juce::ScopedNoDenormals noDenormals;
        quotient = one / (one + one);
    });
    EXPECT_NE (divide & FE_DIVBYZERO, 0);
    EXPECT_NE (invalid & FE_INVALID, 0);
    EXPECT_EQ (clean & forbiddenExceptions, 0);
    EXPECT_TRUE (std::isnan (nan));
    EXPECT_EQ (quotient, 0.5);
}

class HostileBundle : public integration::BundleTest
{
protected:
    template <typename Sample>
    void expectOverlongBlocksGiveTheAnnouncedPieces (qshost::Precision precision);
};

class HostRates : public integration::BundleTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P (HostRates, NoiseAndSilenceInBlocksOfAnyLengthStayClean)
{
    const auto [rate, alsoDouble] = GetParam();
    std::mt19937 random ((unsigned) rate);

    for (const auto precision : { qshost::Precision::single, qshost::Precision::doubled })
    {
        if (precision == qshost::Precision::doubled && ! alsoDouble)
            continue;
        SCOPED_TRACE (precision == qshost::Precision::single ? "single precision" : "double precision");

        const auto plugin = newInstance();
        plugin->setParameter ("analogNoise", "off");
        plugin->setParameter ("lowBoost", "6");
        plugin->setParameter ("highBoost", "8");
        plugin->prepare (rate, maximumBlock, precision, false);

        // At least 40000 samples of noise and a second of silence, however low the rate.
        const auto silent = std::max (16384, (int) std::ceil (rate));
        const auto result = precision == qshost::Precision::single
                                ? runNoiseThenSilence<float> (*plugin, random, 40000, std::min (silent, 400000))
                                : runNoiseThenSilence<double> (*plugin, random, 40000, std::min (silent, 400000));

        EXPECT_EQ (result.noise.nonFinite + result.noise.subnormal, 0) << "noise in: " << result.noise;
        EXPECT_EQ (result.silence.nonFinite + result.silence.subnormal, 0) << "silence in: " << result.silence;
        EXPECT_EQ (result.badFlags, 0) << "raised:" << describeFlags (result.badFlags);
        EXPECT_GT (result.blocks, 10);
    }
}

std::string rateName (const ::testing::TestParamInfo<RateCase>& info)
{
    auto text = juce::String (info.param.rate, 4).replaceCharacter ('.', '_');
    return ("Hz" + text).toStdString();
}

INSTANTIATE_TEST_SUITE_P (Rates, HostRates, ::testing::ValuesIn (rateCases), rateName);

// A block longer than the one announced to prepareToPlay is processed in pieces of the announced
// length: bit for bit what a host that kept its promise and sent the pieces itself gets. (The
// framework's VST3 wrapper once copied such a block into a scratch buffer of the announced
// length, overrunning the heap; the mend cuts the block at the wrapper's entry.)
struct OverlongCase
{
    double rate;
    int announced, sent;
};

const OverlongCase overlongCases[] {
    { 44100.0, 512, 1553 }, { 48000.0, 256, 1024 }, { 96000.0, 64, 4096 }, { 192000.0, 1, 37 }, { 12345.678, 100, 8191 },
};

template <typename Sample>
void HostileBundle::expectOverlongBlocksGiveTheAnnouncedPieces (qshost::Precision precision)
{
    for (const auto& c : overlongCases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate) + ", announced " + std::to_string (c.announced) + ", sent "
                      + std::to_string (c.sent));
        const auto overlong = newInstance();
        const auto kept = newInstance();
        for (auto* plugin : { overlong.get(), kept.get() })
        {
            plugin->setParameter ("analogNoise", "off");
            plugin->setParameter ("highBoost", "7");
            plugin->setParameter ("lowAtten", "4");
            plugin->prepare (c.rate, c.announced, precision); // offline: no timing in the result
        }
        overlong->setAllowOverlongBlocks (true);

        std::mt19937 random (99);
        const auto channels = channelsOf (*overlong);
        juce::AudioBuffer<Sample> input (channels, c.sent * 4);
        fillNoise (input, random);
        juce::AudioBuffer<Sample> a, b;
        a.makeCopyOf (input);
        b.makeCopyOf (input);

        int badFlags = 0;
        for (int start = 0; start < a.getNumSamples(); start += c.sent)
        {
            juce::AudioBuffer<Sample> block (a.getArrayOfWritePointers(), channels, start, c.sent);
            badFlags |= processWatchingFlags (*overlong, block) & forbiddenExceptions;
        }
        kept->processInBlocks (b, c.announced);

        EXPECT_EQ (inspect (a, channels).nonFinite, 0);
        EXPECT_EQ (badFlags, 0) << "raised:" << describeFlags (badFlags);
        EXPECT_EQ (integration::maxDifference (a, b), 0.0) << "the over-long blocks were not processed like their pieces";
        EXPECT_GT (a.getMagnitude (0, a.getNumSamples()), (Sample) 0.01) << "no output at all";
    }
}

TEST_F (HostileBundle, OverlongBlocksGiveWhatTheAnnouncedPiecesGive)
{
    {
        SCOPED_TRACE ("single precision");
        expectOverlongBlocksGiveTheAnnouncedPieces<float> (qshost::Precision::single);
    }
    {
        SCOPED_TRACE ("double precision");
        expectOverlongBlocksGiveTheAnnouncedPieces<double> (qshost::Precision::doubled);
    }
}

// prepareToPlay again at another rate and block length, without releaseResources in between,
// through all the rates: the plug-in goes on cleanly each time.
TEST_F (HostileBundle, PreparedAgainAtEveryRateWithoutARelease)
{
    const auto plugin = newInstance();
    plugin->setParameter ("highBoost", "5");
    plugin->prepare (48000.0, 256, qshost::Precision::single, false);
    std::mt19937 random (5);
    const auto channels = channelsOf (*plugin);

    int blockLength = 256;
    for (const auto& c : rateCases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate));
        blockLength = blockLength == 256 ? 1000 : blockLength == 1000 ? 32 : 256;
        plugin->prepareAgain (c.rate, blockLength);
        EXPECT_GE (plugin->getLatencySamples(), 0);

        juce::AudioBuffer<float> block (channels, blockLength);
        OutputFaults faults;
        int badFlags = 0;
        for (int i = 0; i < 30; ++i)
        {
            fillNoise (block, random);
            badFlags |= processWatchingFlags (*plugin, block) & forbiddenExceptions;
            faults.add (inspect (block, channels));
        }
        EXPECT_EQ (faults.nonFinite + faults.subnormal, 0) << faults;
        EXPECT_EQ (badFlags, 0) << "raised:" << describeFlags (badFlags);
        EXPECT_GT (block.getMagnitude (0, blockLength), 0.0f) << "no output";
    }
}
} // namespace
