/*
 * Measures levels, harmonics and noise spectra of recorded samples, all in decibels against a
 * full-scale sine. measureLevel works on the samples directly, measureHarmonics fits one sine per
 * harmonic, and measureSpectrum averages windowed transforms and reads bands from the average. The
 * functions keep no state between calls, and silence comes out as minus infinity rather than as an
 * error.
 */
#include "SignalAnalysis.h"

#include "FrequencyResponse.h"
#include "HostError.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace qshost
{

namespace
{
constexpr double pi = 3.14159265358979323846;

/** A full-scale sine's mean power, the 0 dB of every level here. */
constexpr double fullScalePower = 0.5;

// A mean power of 0.5 gives 0 dB and 0.005 gives -20 dB. Zero is handled apart, since its
// logarithm has no finite value.
double powerDb (double power)
{
    return power > 0.0 ? 10.0 * std::log10 (power / fullScalePower) : -std::numeric_limits<double>::infinity();
}

/** In-place iterative radix-2 FFT; the size is a power of two. */
void fft (std::vector<std::complex<double>>& data)
{
    const auto size = data.size();
    // Puts the data into bit-reversed order. j counts along with i but carries from the top bit
    // downwards, so with 8 values index 1 pairs with 4; the test i < j swaps each pair once
    // instead of swapping it back.
    for (std::size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    // Joins transforms of half the length into longer ones, doubling until the whole size is
    // covered. Nothing is scaled here; measureSpectrum divides the powers itself.
    for (std::size_t length = 2; length <= size; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / (double) length);
        for (std::size_t start = 0; start < size; start += length)
        {
            std::complex<double> twiddle (1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}
} // namespace

SignalLevel measureLevel (const float* samples, int count)
{
    double sum = 0.0, peak = 0.0;
    for (int i = 0; i < count; ++i)
    {
        sum += (double) samples[i] * samples[i];
        peak = std::max (peak, std::abs ((double) samples[i]));
    }
    // With no samples both levels become minus infinity instead of a division by zero.
    const auto meanPower = count > 0 ? sum / count : 0.0;
    // The peak is taken as the power of a sine of that height, so a full-scale sine reads 0 dB in
    // both values. A full-scale square wave has a peak of 0 dB and a mean level of about 3 dB.
    return { powerDb (meanPower), powerDb (0.5 * peak * peak) };
}

std::vector<HarmonicLevel> measureHarmonics (const float* samples, int count, double sampleRate, double fundamental, int harmonics)
{
    const auto cycles = std::floor ((double) count * fundamental / sampleRate);
    if (cycles < 1.0)
        throw HostError ("the signal is shorter than one cycle of " + std::to_string (fundamental) + " Hz");
    // Whole cycles keep the fits of different harmonics from leaking into each other.
    const auto length = std::min (count, (int) std::round (cycles * sampleRate / fundamental));

    std::vector<HarmonicLevel> levels;
    // Harmonics at or above half the sample rate are left out, so the list can be shorter than
    // asked for: 10 kHz at 48 kHz yields the first two.
    for (int number = 1; number <= harmonics && number * fundamental < 0.5 * sampleRate; ++number)
    {
        SineFitter fitter (number * fundamental, sampleRate);
        for (int i = 0; i < length; ++i)
            fitter.add (i, samples[i]);
        const auto amplitude = fitter.solve().amplitude;
        HarmonicLevel level;
        level.number = number;
        level.frequency = number * fundamental;
        // An amplitude of 1 is 0 dB, the same reference that powerDb uses.
        level.levelDb = amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity();
        // The list is still empty for the fundamental, which is compared with itself and gets 0;
        // later entries are relative to it.
        level.relativeDb = level.levelDb - (levels.empty() ? level.levelDb : levels.front().levelDb);
        levels.push_back (level);
    }
    return levels;
}

std::vector<SpectrumPoint> measureSpectrum (const float* samples, int count, double sampleRate,
                                            const std::vector<double>& frequencies, int pointsPerOctave, int fftSize)
{
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 1024 passes,
    // 1000 leaves 992 and is refused.
    if (fftSize < 16 || (fftSize & (fftSize - 1)) != 0)
        throw HostError ("the FFT size must be a power of two of at least 16");
    if (count < fftSize)
        throw HostError ("the signal is shorter than one analysis window of " + std::to_string (fftSize) + " samples");

    std::vector<double> window ((std::size_t) fftSize);
    double windowPower = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        // A Hann window that divides by the size, not by the size less one, which suits the
        // overlapping segments. The sum of its squares, 1536 for a size of 4096, later makes up
        // for the power the window removes.
        window[(std::size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * i / fftSize);
        windowPower += window[(std::size_t) i] * window[(std::size_t) i];
    }

    // One-sided power spectral density, averaged over half-overlapping windows.
    const auto bins = (std::size_t) fftSize / 2 + 1;
    std::vector<double> density (bins, 0.0);
    std::vector<std::complex<double>> data ((std::size_t) fftSize);
    int segments = 0;
    // With 10000 samples and a size of 4096, segments start at 0, 2048 and 4096, and the last 1808
    // samples go unused. The length check above guarantees at least one segment for the division
    // that follows.
    for (int start = 0; start + fftSize <= count; start += fftSize / 2, ++segments)
    {
        for (int i = 0; i < fftSize; ++i)
            data[(std::size_t) i] = { samples[start + i] * window[(std::size_t) i], 0.0 };
        fft (data);
        // Inner bins count double because they also stand for the mirrored negative frequencies;
        // the first and last bins have no mirror image.
        for (std::size_t k = 0; k < bins; ++k)
            density[k] += (k == 0 || k == bins - 1 ? 1.0 : 2.0) * std::norm (data[k]) / (sampleRate * windowPower);
    }
    for (auto& value : density)
        value /= segments;

    const auto binWidth = sampleRate / fftSize;
    // Each band reaches half a point spacing to either side. With 12 points per octave, 1000 Hz
    // covers about 971.5 to 1029.3 Hz, which at 48 kHz and a size of 4096 is bins 83 to 87.
    const auto halfBand = std::pow (2.0, 0.5 / pointsPerOctave);
    std::vector<SpectrumPoint> spectrum;
    for (const auto frequency : frequencies)
    {
        const auto first = (std::size_t) std::ceil (frequency / halfBand / binWidth);
        const auto last = std::min (bins - 1, (std::size_t) std::floor (frequency * halfBand / binWidth));
        double sum = 0.0;
        if (first <= last)
        {
            for (auto k = first; k <= last; ++k)
                sum += density[k];
            sum /= (double) (last - first + 1);
        }
        else
        {
            // At low frequencies a band can fall between two bins, as at 20 Hz with bins 11.7 Hz
            // apart, so the nearest bin is used. Frequencies beyond the last bin end up on that
            // bin.
            sum = density[std::min (bins - 1, (std::size_t) std::round (frequency / binWidth))];
        }
        // The value is the band's mean density per hertz, not its total power, so white noise
        // reads level although higher bands hold more bins.
        spectrum.push_back ({ frequency, powerDb (sum) });
    }
    return spectrum;
}

} // namespace qshost
