// The run forms of the runner against the per-sample forms, stereo and mono: every output bit
// and every state bit the same, for circuits of every size, runs of odd lengths, in place or
// not, and across crossfades that end inside a run, where both forms of the engine are held to
// a crossfade worked out in the test.

#include "engine/CircuitEngine.h"
#include "engine/PassiveEqCircuit.h"

#include "EngineTestAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Copying the bytes out shows differences that == hides: 0.0 and -0.0 count as different, and two
// NaNs with the same bits count as equal.
std::uint64_t bitsOf (double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// Deterministic inputs: mostly audio-like values, with zeros of both signs, huge and tiny values.
std::vector<double> inputs (std::size_t count, std::uint64_t seed)
{
    std::vector<double> values (count);
    std::uint64_t state = seed;
    for (auto& value : values)
    {
        // A linear congruential step. The unsigned product wraps modulo 2^64, which is defined
        // behaviour, so a seed yields the same list on each run.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto pick = state >> 60;
        // The top 53 bits scaled by 2^-53 give [0, 1), stretched to [-1, 1). pick is the top four
        // of those same bits, so it also fixes the range: pick 2 puts uniform between -0.75 and
        // -0.625, so the huge values run from -750000 to -625000, while plain values cover -0.5 to
        // 1.
        const double uniform = static_cast<double> (state >> 11) * 0x1.0p-53 * 2.0 - 1.0;
        value = pick == 0 ? 0.0 : pick == 1 ? -0.0 : pick == 2 ? uniform * 1e6 : pick == 3 ? uniform * 1e-300 : uniform;
    }
    return values;
}

// One sample through the per-sample form; 1 when the run's output differs from it in any bit.
std::size_t differsFromPerSample (RealtimeCircuit& perSample, bool stereo, double left, double right, double outLeft,
                                  double outRight)
{
    // A call moves the reference circuit on by one sample, so it must be made once per sample and
    // in order. In mono the right-hand values are ignored.
    if (! stereo)
        return bitsOf (outLeft) != bitsOf (perSample.processSample (left)) ? 1 : 0;
    const auto expected = perSample.processStereo (left, right);
    return bitsOf (outLeft) != bitsOf (expected.first) || bitsOf (outRight) != bitsOf (expected.second) ? 1 : 0;
}

// Circuits with 0, 1, 2, 5 (the equaliser) and 16 states.
std::vector<std::pair<std::string, std::unique_ptr<RealtimeCircuit>>> circuits()
{
    std::vector<std::pair<std::string, std::unique_ptr<RealtimeCircuit>>> made;
    auto start = [] (int nodes) {
        auto circuit = std::make_unique<RealtimeCircuit>();
        circuit->clear();
        circuit->prepare (96000.0);
        for (int i = 0; i < nodes; ++i)
            circuit->addNode();
        return circuit;
    };

    // Without reactive elements the output is just the input times 330 / 1330, so the run forms
    // also face a circuit with nothing to carry between samples.
    auto divider = start (2);
    divider->addResistor (1, 2, 1000.0);
    divider->addResistor (2, 0, 330.0);
    divider->compile (1, 2);
    made.emplace_back ("resistive divider", std::move (divider));

    auto rc = start (2);
    rc->addResistor (1, 2, 1000.0);
    rc->addCapacitor (2, 0, 1e-7);
    rc->compile (1, 2);
    made.emplace_back ("RC", std::move (rc));

    auto rlc = start (3);
    rlc->addResistor (1, 2, 600.0);
    rlc->addInductor (2, 3, 0.02);
    rlc->addCapacitor (3, 0, 2e-7);
    rlc->addResistor (3, 0, 10000.0);
    rlc->compile (1, 3);
    made.emplace_back ("RLC", std::move (rlc));

    auto equaliser = std::make_unique<CompiledCircuit>();
    auto settings = safePassiveEqSettings;
    settings.lowBoost = 7.0f;
    settings.highBoost = 4.0f;
    settings.highAtten = 3.0f;
    buildPassiveEqCircuit (*equaliser, 96000.0, settings);
    made.emplace_back ("equaliser", std::make_unique<RealtimeCircuit> (equaliser->circuit));

    auto ladder = start (RealtimeCircuit::maxNodes - 1);
    for (int node = 1; node < RealtimeCircuit::maxNodes; ++node)
        ladder->addResistor (node, node == RealtimeCircuit::maxNodes - 1 ? 0 : node + 1, 100.0);
    for (int k = 0; k < RealtimeCircuit::maxReactiveStates; ++k)
        ladder->addCapacitor (k + 2, 0, 1e-7);
    ladder->compile (1, 10);
    made.emplace_back ("16-state ladder", std::move (ladder));
    return made;
}

bool sameBits (std::pair<double, double> a, std::pair<double, double> b)
{
    return bitsOf (a.first) == bitsOf (b.first) && bitsOf (a.second) == bitsOf (b.second);
}

// What the engine must play, worked out here from circuits built here: the heard circuit alone,
// or during a crossfade the outgoing and the incoming circuit (its state carried over from the
// outgoing one) mixed with linearly rising gains. Mono leaves the right output at zero.
class CrossfadeReference
{
public:
    CrossfadeReference (double rate, std::uint64_t fadeLength, const PassiveEqSettings& settings)
        : sampleRate (rate), length (fadeLength), heard (built (settings))
    {
    }

    // A change before the previous fade has ended would drop that fade's incoming circuit; the
    // test below leaves 1536 samples between changes.
    void change (const PassiveEqSettings& settings)
    {
        incoming = built (settings);
        // The two circuits differ in values alone, so the transfer has to succeed; an incoming
        // circuit starting at rest would give other output.
        EXPECT_TRUE (incoming->circuit.transferStateFrom (heard->circuit));
        position = 0;
    }

    std::pair<double, double> process (bool stereo, double left, double right)
    {
        const auto old = step (*heard, stereo, left, right);
        if (incoming == nullptr)
            return old;

        const auto in = step (*incoming, stereo, left, right);
        // For a length of 480 the weight runs 0, 1/480, up to 479/480. The first sample of a fade
        // is therefore still purely the outgoing circuit, and full weight is reached by the
        // switch, not by the ramp.
        const double w = static_cast<double> (position) / static_cast<double> (length);
        // Moving leaves incoming null, which ends the fade from the next sample on. This sample is
        // still mixed, because both outputs were taken before the switch.
        if (++position == length)
            heard = std::move (incoming);
        // The form of this sum matters for bit equality: old * (1 - w) + in * w is the same on
        // paper but can round differently.
        return { old.first + (in.first - old.first) * w, old.second + (in.second - old.second) * w };
    }

private:
    std::unique_ptr<CompiledCircuit> built (const PassiveEqSettings& settings) const
    {
        auto compiled = std::make_unique<CompiledCircuit>();
        buildPassiveEqCircuit (*compiled, sampleRate, settings);
        return compiled;
    }

    static std::pair<double, double> step (CompiledCircuit& circuit, bool stereo, double left, double right)
    {
        return stereo ? circuit.processStereo (left, right) : std::make_pair (circuit.processSample (left), 0.0);
    }

    // sampleRate must stay declared before heard, because members are initialised in declaration
    // order and the constructor's call to built reads it.
    double sampleRate;
    std::uint64_t length;
    std::uint64_t position = 0;
    std::unique_ptr<CompiledCircuit> heard, incoming;
};
} // namespace

TEST (RunForm, CircuitRunsMatchPerSampleProcessingBitForBit)
{
    constexpr std::size_t total = 20000;
    const auto left = inputs (total, 1);
    const auto right = inputs (total, 2);
    // One cycle of lengths is 1327 samples, so fifteen cycles make 19905, and the last 95 are
    // split into 1, 3, 64 and a run of 257 cut short to 27.
    const std::size_t runLengths[] { 1, 3, 64, 257, 2, 1000 };

    for (const bool stereo : { true, false })
        for (auto& [circuitName, made] : circuits())
        {
            const auto name = circuitName + (stereo ? ", stereo" : ", mono");
            // Lane 1 starts away from zero, so that the mono form is seen to leave it alone.
            for (std::uint64_t k = 0; k < made->stateCount; ++k)
                made->state[k][1] = made->nextState[k][1] = 0.125 * static_cast<double> (k + 1);
            auto perSample = std::make_unique<RealtimeCircuit> (*made);
            auto runs = std::make_unique<RealtimeCircuit> (*made);
            std::vector<double> outLeft (total), outRight (total);
            // In-place runs overwrite their input, so they work on copies; left and right stay as
            // they were for the per-sample pass afterwards.
            std::vector<double> inPlaceLeft (left), inPlaceRight (right);

            std::size_t run = 0;
            for (std::size_t start = 0; start < total; ++run)
            {
                const auto length = std::min (runLengths[run % std::size (runLengths)], total - start);
                // Odd-numbered runs are in place. As the list holds six lengths, 3, 257 and 1000
                // fall there, while 1, 64 and 2 use separate buffers.
                const bool inPlace = run % 2 == 1;
                const double* inL = inPlace ? &inPlaceLeft[start] : &left[start];
                const double* inR = inPlace ? &inPlaceRight[start] : &right[start];
                double* outL = inPlace ? &inPlaceLeft[start] : &outLeft[start];
                double* outR = inPlace ? &inPlaceRight[start] : &outRight[start];
                if (stereo)
                    runs->processStereoRun (inL, inR, outL, outR, length);
                else
                    runs->processMonoRun (inL, outL, length);
                if (inPlace)
                {
                    // In-place results are collected with the others, so that one comparison loop
                    // covers both kinds. In mono the right side copied here is untouched input,
                    // which the comparison ignores.
                    std::copy_n (outL, length, &outLeft[start]);
                    std::copy_n (outR, length, &outRight[start]);
                }
                start += length;
            }

            std::size_t mismatches = 0;
            for (std::size_t n = 0; n < total; ++n)
                mismatches += differsFromPerSample (*perSample, stereo, left[n], right[n], outLeft[n], outRight[n]);
            EXPECT_EQ (mismatches, 0u) << name;

            for (std::uint64_t k = 0; k < made->stateCount; ++k)
                for (int lane = 0; lane < 2; ++lane)
                {
                    // Equal outputs alone do not prove equal state, since a difference may be too
                    // small to reach the output; both lanes of both buffers are therefore
                    // compared.
                    EXPECT_EQ (bitsOf (runs->state[k][lane]), bitsOf (perSample->state[k][lane])) << name << " state " << k;
                    EXPECT_EQ (bitsOf (runs->nextState[k][lane]), bitsOf (perSample->nextState[k][lane])) << name << " next " << k;
                }
        }
}

TEST (RunForm, UncompiledCircuitRunsSilence)
{
    RealtimeCircuit circuit;
    double left[3] { 1.0, 2.0, 3.0 }, right[3] { -1.0, -2.0, -3.0 }, mono[3] { 4.0, 5.0, 6.0 };
    // Input and output are the same arrays, so a run form that returned early without writing
    // would leave the samples in place and fail here.
    circuit.processStereoRun (left, right, left, right, 3);
    circuit.processMonoRun (mono, mono, 3);
    for (int n = 0; n < 3; ++n)
    {
        EXPECT_EQ (left[n], 0.0);
        EXPECT_EQ (right[n], 0.0);
        EXPECT_EQ (mono[n], 0.0);
    }
}

TEST (RunForm, EngineRunsMatchPerSampleProcessingAcrossCrossfades)
{
    // Offline, each change is taken over at the block start; runs of 37 samples make every
    // 480-sample crossfade (5 ms at 96 kHz) end inside a run. The run form and the per-sample
    // form of the engine are both held to a reference worked out from circuits built here, so
    // that a fault shared by the two forms shows as well.
    constexpr double rate = 96000.0;
    constexpr std::uint64_t fadeLength = 480;
    for (const bool stereo : { true, false })
    {
        const auto name = stereo ? "stereo" : "mono";
        auto perSample = std::make_unique<CircuitEngine>();
        auto runs = std::make_unique<CircuitEngine>();
        perSample->prepare (rate, safePassiveEqSettings);
        runs->prepare (rate, safePassiveEqSettings);
        // The reference divides by this length, so the test stops here if the engine's differs,
        // instead of reporting a flood of mismatches.
        ASSERT_EQ (CircuitEngineTestAccess::crossfadeLength (*runs), fadeLength);
        CrossfadeReference reference (rate, fadeLength, safePassiveEqSettings);

        // Thirteen runs of 37 cover 481 samples, so in a fading block the thirteenth holds the
        // last 36 samples of the fade and then one of the new circuit alone. The block ends with a
        // run of 31.
        constexpr std::size_t block = 512, run = 37;
        const auto left = inputs (block * 12, 3);
        const auto right = inputs (block * 12, 4);
        std::size_t runMismatches = 0, perSampleMismatches = 0, crossfadingBlocks = 0;
        std::size_t firstRunMismatch = block * 12;
        std::vector<double> outLeft (block), outRight (block);

        for (std::size_t b = 0; b < 12; ++b)
        {
            // Changes fall in blocks 1, 4, 7 and 10. A fade of 480 samples ends within its own
            // block of 512, which is why exactly 4 blocks are expected to start out crossfading.
            if (b % 3 == 1)
            {
                auto settings = safePassiveEqSettings;
                settings.highBoost = static_cast<float> (b);
                settings.lowAtten = static_cast<float> (b) * 0.5f;
                // Publishing comes before beginBlock, because that call is where a change is taken
                // over. The reference switches at once, so all three line up on the block's first
                // sample.
                perSample->publishSettings (settings);
                runs->publishSettings (settings);
                reference.change (settings);
            }
            perSample->beginBlock (true);
            runs->beginBlock (true);
            crossfadingBlocks += CircuitEngineTestAccess::crossfading (*runs) ? 1 : 0;

            const double* inLeft = &left[b * block];
            const double* inRight = &right[b * block];
            for (std::size_t start = 0; start < block; start += run)
            {
                const auto length = std::min (run, block - start);
                if (stereo)
                    runs->processStereoRun (inLeft + start, inRight + start, &outLeft[start], &outRight[start], length);
                else
                    runs->processMonoRun (inLeft + start, &outLeft[start], length);
            }
            for (std::size_t n = 0; n < block; ++n)
            {
                // The reference steps once per sample and its single result serves both
                // comparisons; a second call would advance its circuits and its fade.
                const auto expected = reference.process (stereo, inLeft[n], inRight[n]);
                // The mono run form has no right output, so zero is compared instead, which is
                // what the reference gives in mono.
                if (! sameBits ({ outLeft[n], stereo ? outRight[n] : 0.0 }, expected))
                {
                    firstRunMismatch = std::min (firstRunMismatch, b * block + n);
                    ++runMismatches;
                }
                const auto perSampleOut = stereo ? perSample->processStereo (inLeft[n], inRight[n])
                                                 : std::make_pair (perSample->processMono (inLeft[n]), 0.0);
                perSampleMismatches += sameBits (perSampleOut, expected) ? 0 : 1;
            }
        }
        EXPECT_EQ (crossfadingBlocks, 4u) << name;
        EXPECT_EQ (runMismatches, 0u) << name << ", first at sample " << firstRunMismatch;
        EXPECT_EQ (perSampleMismatches, 0u) << name;
        EXPECT_EQ (runs->getStatus().appliedSequence, perSample->getStatus().appliedSequence);
        EXPECT_EQ (runs->getStatus().appliedSequence, 10u) << name;
    }
}
