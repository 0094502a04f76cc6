#pragma once

// Steady-state sine measurements for circuit tests.

#include <cmath>
#include <complex>

namespace testsignals
{
inline constexpr double pi = 3.141592653589793;

// Drives process (double -> double) with a unit-amplitude sine at frequencyHz, lets it settle for
// settleSeconds, then correlates whole periods of the output with sine and cosine. Returns the
// complex gain (amplitude and phase relative to the input sine).
template <typename Process>
std::complex<double> measureSineGain (Process&& process, double sampleRate, double frequencyHz,
                                      double settleSeconds = 1.0, double amplitude = 1.0)
{
    const double step = 2.0 * pi * frequencyHz / sampleRate;
    const auto settle = static_cast<long> (settleSeconds * sampleRate);
    // Enough whole periods to cover at least 50 ms, measured over a whole number of samples close
    // to a whole number of periods.
    const double periodSamples = sampleRate / frequencyHz;
    const long periods = std::max (4L, static_cast<long> (std::ceil (0.05 * frequencyHz)));
    const auto measured = static_cast<long> (std::llround (periods * periodSamples));

    long n = 0;
    for (; n < settle; ++n)
        process (amplitude * std::sin (step * static_cast<double> (n)));

    double sumSin = 0.0, sumCos = 0.0, sumSin2 = 0.0, sumCos2 = 0.0, sumSinCos = 0.0;
    for (long i = 0; i < measured; ++i, ++n)
    {
        const double phase = step * static_cast<double> (n);
        const double s = std::sin (phase), c = std::cos (phase);
        const double y = process (amplitude * s);
        sumSin += y * s;
        sumCos += y * c;
        sumSin2 += s * s;
        sumCos2 += c * c;
        sumSinCos += s * c;
    }

    // Least-squares fit y = a sin + b cos (exact even when the window is not a whole number of periods).
    const double det = sumSin2 * sumCos2 - sumSinCos * sumSinCos;
    const double a = (sumSin * sumCos2 - sumCos * sumSinCos) / det;
    const double b = (sumCos * sumSin2 - sumSin * sumSinCos) / det;
    return std::complex<double> (a, b) / amplitude;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
} // namespace testsignals
