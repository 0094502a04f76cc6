#pragma once

// Measurements of a recorded signal, independent of what made it: its level, the levels of a
// sine's harmonics, and its averaged spectrum. Levels are in dB relative to a full-scale sine
// (a sine of peak 1.0 is 0 dB; its RMS, 1/sqrt 2, is 0 dB RMS).

#include <vector>

namespace qshost
{

/** RMS and peak of the samples, in dB relative to a full-scale sine; -inf for silence. */
struct SignalLevel
{
    double rmsDb = 0.0;
    double peakDb = 0.0;
};

SignalLevel measureLevel (const float* samples, int count);

struct HarmonicLevel
{
    int number = 1;           ///< 1 for the fundamental
    double frequency = 0.0;
    double levelDb = 0.0;     ///< the harmonic's peak, in dB relative to a full-scale sine
    double relativeDb = 0.0;  ///< relative to the fundamental
};

/** The levels of the fundamental and its harmonics 2 to count (those below half the sample
    rate), each from a least-squares sine fit over the longest whole number of the fundamental's
    cycles the samples hold. */
std::vector<HarmonicLevel> measureHarmonics (const float* samples, int count, double sampleRate, double fundamental, int harmonics);

struct SpectrumPoint
{
    double frequency = 0.0;
    double densityDb = 0.0;   ///< power in a 1 Hz band, in dB relative to a full-scale sine
};

/** Welch's averaged periodogram (Hann windows of fftSize samples, half overlapping), averaged
    again over bands of 1/pointsPerOctave octave centred on the given frequencies. A band with no
    bin in it takes the nearest bin. Needs at least fftSize samples; fftSize is a power of two. */
std::vector<SpectrumPoint> measureSpectrum (const float* samples, int count, double sampleRate,
                                            const std::vector<double>& frequencies, int pointsPerOctave, int fftSize);

} // namespace qshost
