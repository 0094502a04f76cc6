/*
 * Measures the delay from publishing a setting to the engine reporting it applied, in audio time
 * and in wall time. One thread publishes the settings and processes the blocks, paced to real time
 * by sleeping to a running deadline. At most one change is in flight: the next is published only
 * after the last was seen applied. The calling thread joins that thread before it reads the
 * collected times.
 */
#include "KnobToEar.h"

#include "engine/CircuitEngine.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    const auto index = static_cast<std::size_t> (p * static_cast<double> (values.size() - 1) + 0.5);
    return values[std::min (index, values.size() - 1)];
}
} // namespace

KnobToEarFigures measureKnobToEar (int changes)
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int factor = 4;
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration<double> (blockSize / hostRate);

    auto engine = std::make_unique<CircuitEngine>();
    engine->prepare (hostRate * factor, safePassiveEqSettings);

    std::vector<double> audioMs, wallMs;
    std::thread audio ([&] {
        auto deadline = Clock::now();
        // Negative while no change is awaited, otherwise the number of full blocks processed since
        // the publication.
        long blocksSincePublish = -1;
        std::uint64_t awaited = 0;
        Clock::time_point publishedAt;
        int gap = 0;
        auto settings = safePassiveEqSettings;

        while ((int) audioMs.size() < changes)
        {
            // The gap is counted down only while nothing is awaited: a gap of 2 lets two blocks
            // pass before the next change.
            if (blocksSincePublish < 0 && gap-- <= 0)
            {
                // The boost jumps between 2.5 and 7.5, so each publication differs from the one
                // before.
                settings.highBoost = settings.highBoost < 5.0f ? 7.5f : 2.5f;
                settings.highBandwidth = (float) (audioMs.size() % 11);
                engine->publishSettings (settings);
                // Read right after publishing; as no other thread publishes here, this is the
                // number of the change just made.
                awaited = engine->getStatus().requestedSequence;
                publishedAt = Clock::now();
                blocksSincePublish = 0;
            }

            engine->beginBlock (false);
            for (int n = 0; n < blockSize * factor; ++n)
            {
                engine->processStereo (0.1, -0.1);
                if (blocksSincePublish >= 0 && engine->getStatus().appliedSequence >= awaited)
                {
                    // Counted at the oversampled rate, including the current sample. One full
                    // block and n = 99 give 2048 + 100 = 2148 samples, or 11.19 ms at 192 kHz.
                    const double samples = (double) blocksSincePublish * blockSize * factor + n + 1;
                    audioMs.push_back (samples / (hostRate * factor) * 1000.0);
                    wallMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - publishedAt).count());
                    blocksSincePublish = -1;
                    gap = (int) (audioMs.size() % 3);
                }
            }
            if (blocksSincePublish >= 0)
                ++blocksSincePublish;

            // The deadline advances by a fixed 10.67 ms and not from the current time, so a late
            // wake-up does not shift the later blocks.
            deadline += std::chrono::duration_cast<Clock::duration> (blockDuration);
            std::this_thread::sleep_until (deadline);
        }
    });
    audio.join();

    KnobToEarFigures figures;
    figures.changes = (int) audioMs.size();
    figures.medianMs = percentile (audioMs, 0.5);
    figures.percentile99Ms = percentile (audioMs, 0.99);
    figures.wallMedianMs = percentile (wallMs, 0.5);
    figures.wallPercentile99Ms = percentile (wallMs, 0.99);
    return figures;
}
