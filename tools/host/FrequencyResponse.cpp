/*
 * Measures gain and phase by sending sines through a plug-in and fitting a sine, a cosine and a
 * constant to the output by least squares. responseFrequencies supplies the frequencies, and
 * measureResponse prepares the plug-in once, then resets it and runs a separate sine for each of
 * them. Blocks pass through runMeasurementBlock, which hands the settled samples to one SineFitter
 * per output channel. Generator and fitters share the same sample index and angular step, so the
 * fitted phase is relative to the input sine.
 */
#include "FrequencyResponse.h"

#include "HostError.h"

#include <cmath>

namespace qshost
{

SineFitter::SineFitter (double frequency, double sampleRate)
    : omega (juce::MathConstants<double>::twoPi * frequency / sampleRate)
{
}

void SineFitter::add (long long n, double y)
{
    // n has to count from the first generated sample, not from the start of the window, because
    // the phase is measured against index 0.
    const double s = std::sin (omega * (double) n);
    const double c = std::cos (omega * (double) n);
    ss += s * s;
    sc += s * c;
    s1 += s;
    cc += c * c;
    c1 += c;
    count += 1.0;
    ys += y * s;
    yc += y * c;
    y1 += y;
}

SineFit SineFitter::solve() const
{
    // Normal equations M [a b c]^T = r, solved by Cramer's rule (M is symmetric, 3 x 3).
    const double m[3][3] = { { ss, sc, s1 }, { sc, cc, c1 }, { s1, c1, count } };
    const double r[3] = { ys, yc, y1 };

    const auto det3 = [] (const double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
             + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };

    const double determinant = det3 (m);
    // With no samples added the sums and the determinant are 0, and the default fit with amplitude
    // 0 is returned. The negated comparison also catches NaN.
    if (! (std::abs (determinant) > 0.0))
        return {};

    double solution[3] {};
    for (int column = 0; column < 3; ++column)
    {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k)
                replaced[row][k] = k == column ? r[row] : m[row][k];
        solution[column] = det3 (replaced) / determinant;
    }

    SineFit fit;
    // a sin x + b cos x equals A sin(x + phase) with a = A cos(phase) and b = A sin(phase): a = 0
    // and b = 0.1 give amplitude 0.1 and phase pi/2.
    fit.amplitude = std::hypot (solution[0], solution[1]);
    fit.phase = std::atan2 (solution[1], solution[0]);
    fit.offset = solution[2];
    return fit;
}

std::vector<double> responseFrequencies (double lowHz, double highHz, int pointsPerOctave)
{
    if (! (lowHz > 0.0) || ! (highHz > lowHz) || pointsPerOctave < 1)
        throw HostError ("a response needs 0 < low < high and at least one point per octave");

    std::vector<double> frequencies { lowHz };
    // k counts grid steps from 1 kHz. For 20 Hz and 3 points per octave, 3 * log2(0.02) is about
    // -16.9, so k starts at -17 (19.7 Hz), which the test below drops, and -16 (24.8 Hz) is the
    // first one kept.
    const auto first = (int) std::floor (pointsPerOctave * std::log2 (lowHz / 1000.0));
    const auto last = (int) std::ceil (pointsPerOctave * std::log2 (highHz / 1000.0));
    for (int k = first; k <= last; ++k)
    {
        const double f = 1000.0 * std::exp2 ((double) k / pointsPerOctave);
        // Skip grid points that crowd the end points (closer than a tenth of a step).
        const double margin = std::exp2 (0.1 / pointsPerOctave);
        if (f > lowHz * margin && f < highHz / margin)
            frequencies.push_back (f);
    }
    frequencies.push_back (highHz);
    return frequencies;
}

namespace
{
/** Feeds one block of the test sine (samples start to start + length) through the plug-in and
    adds the output samples past the skipped part to the channels' fits. */
template <typename Sample>
void runMeasurementBlock (HostedPlugin& plugin, juce::AudioBuffer<Sample>& block, long long start, int length,
                          double omega, double amplitude, long long skipped, std::vector<SineFitter>& fitters)
{
    const auto channels = block.getNumChannels();
    juce::AudioBuffer<Sample> view (block.getArrayOfWritePointers(), channels, 0, length);
    for (int i = 0; i < length; ++i)
    {
        // The angle comes from the absolute index, so the sine runs on without a jump from block
        // to block.
        const auto x = (Sample) (amplitude * std::sin (omega * (double) (start + i)));
        for (int channel = 0; channel < channels; ++channel)
            view.setSample (channel, i, x);
    }

    plugin.processBlock (view);

    for (int i = 0; i < length; ++i)
    {
        const auto n = start + i;
        if (n < skipped)
            continue;
        // The block can have more channels than the plug-in has outputs; the fitters cover the
        // outputs alone.
        for (std::size_t channel = 0; channel < fitters.size(); ++channel)
            fitters[channel].add (n, (double) view.getSample ((int) channel, i));
    }
}
} // namespace

std::vector<ResponsePoint> measureResponse (HostedPlugin& plugin, const std::vector<double>& frequencies, const ResponseSettings& settings)
{
    // All frequencies are checked before prepare, so a bad one is refused while the plug-in is
    // still untouched.
    for (const auto frequency : frequencies)
        if (! (frequency > 0.0) || frequency >= 0.5 * settings.sampleRate)
            throw HostError ("cannot measure at " + std::to_string (frequency) + " Hz with a sample rate of "
                             + std::to_string (settings.sampleRate) + " Hz");

    plugin.prepare (settings.sampleRate, settings.blockSize, settings.precision, true);

    const auto outputs = plugin.getNumOutputChannels();
    const auto channels = std::max (plugin.getNumInputChannels(), outputs);
    const auto latency = plugin.getLatencySamples();

    juce::AudioBuffer<float> floatBlock (channels, settings.blockSize);
    juce::AudioBuffer<double> doubleBlock (channels, settings.blockSize);

    std::vector<ResponsePoint> response;
    response.reserve (frequencies.size());

    for (const auto frequency : frequencies)
    {
        plugin.reset();

        const auto skipped = (long long) latency + (long long) std::ceil (settings.settleSeconds * settings.sampleRate);
        const double cycleLength = settings.sampleRate / frequency;
        // At 48 kHz with the default settings, 20 Hz has 2400 samples per cycle; 0.1 s holds 2
        // cycles, so the minimum of 10 wins and the window is 24000 samples. At 1 kHz 0.1 s holds
        // 100 cycles, or 4800 samples.
        const auto cycles = std::max ((double) settings.minimumCycles, std::ceil (settings.measureSeconds * settings.sampleRate / cycleLength));
        const auto window = (long long) std::llround (cycles * cycleLength);
        const auto total = skipped + window;
        const double omega = juce::MathConstants<double>::twoPi * frequency / settings.sampleRate;

        std::vector<SineFitter> fitters ((std::size_t) outputs, SineFitter (frequency, settings.sampleRate));

        for (long long start = 0; start < total; start += settings.blockSize)
        {
            const auto length = (int) std::min<long long> (settings.blockSize, total - start);

            if (settings.precision == Precision::doubled)
                runMeasurementBlock (plugin, doubleBlock, start, length, omega, settings.amplitude, skipped, fitters);
            else
                runMeasurementBlock (plugin, floatBlock, start, length, omega, settings.amplitude, skipped, fitters);
        }

        ResponsePoint point;
        point.frequency = frequency;
        for (int channel = 0; channel < outputs; ++channel)
        {
            const auto fit = fitters[(std::size_t) channel].solve();
            // The floor of 1e-20 turns a silent channel into -400 dB instead of minus infinity.
            point.channelGainsDb.push_back (20.0 * std::log10 (std::max (fit.amplitude / settings.amplitude, 1.0e-20)));
            if (channel == 0)
                point.phaseRadians = fit.phase;
        }
        point.gainDb = point.channelGainsDb.empty() ? 0.0 : point.channelGainsDb.front();
        response.push_back (point);
    }

    plugin.release();
    return response;
}

const ResponsePoint& nearestPoint (const std::vector<ResponsePoint>& response, double frequency)
{
    if (response.empty())
        throw HostError ("the response is empty");

    const ResponsePoint* best = &response.front();
    // Distance is the frequency ratio, not the difference: for 1000 Hz, 1600 Hz beats 500 Hz. On a
    // tie the earlier point stays.
    for (const auto& point : response)
        if (std::abs (std::log (point.frequency / frequency)) < std::abs (std::log (best->frequency / frequency)))
            best = &point;
    return *best;
}

} // namespace qshost
