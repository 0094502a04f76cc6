#pragma once

#include "HostedPlugin.h"

#include <vector>

namespace qshost
{

/** Least-squares fit of y[n] = a sin(w n') + b cos(w n') + c over a window, with n' the sample's
    index counted from the start of the generated sine. */
struct SineFit
{
    double amplitude = 0.0;   ///< sqrt(a^2 + b^2)
    double phase = 0.0;       ///< radians, relative to the generated sine
    double offset = 0.0;      ///< c
};

/** Accumulates the normal equations of the fit sample by sample. */
class SineFitter
{
public:
    SineFitter (double frequency, double sampleRate);

    /** Adds the sample y taken at index n (counted from the start of the generated sine). */
    void add (long long n, double y);

    SineFit solve() const;

private:
    double omega;
    // Sums of s*s, s*c, s, c*c, c, 1, y*s, y*c, y.
    double ss = 0, sc = 0, s1 = 0, cc = 0, c1 = 0, count = 0, ys = 0, yc = 0, y1 = 0;
};

struct ResponseSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double amplitude = 0.1;          ///< peak of the test sine
    double settleSeconds = 0.25;     ///< skipped at the start of every sine, after the latency
    double measureSeconds = 0.1;     ///< shortest measurement window
    int minimumCycles = 10;          ///< the window holds at least this many cycles
    Precision precision = Precision::single;
};

struct ResponsePoint
{
    double frequency = 0.0;
    double gainDb = 0.0;                 ///< of the first output channel
    std::vector<double> channelGainsDb;  ///< of every output channel
    double phaseRadians = 0.0;           ///< of the first output channel, latency included
};

/** The frequencies of a response: lowHz, the points of a grid with pointsPerOctave per octave
    through 1 kHz that lie strictly between, and highHz. */
std::vector<double> responseFrequencies (double lowHz, double highHz, int pointsPerOctave);

/** Measures the plug-in's steady-state gain at each frequency: the plug-in is prepared for
    offline processing at the settings' rate and block size, reset before every frequency, fed the
    same sine on every input channel, and each output channel is fitted over the measurement
    window after the latency and the settling time. The parameters are left as they are; the
    plug-in is left released.
    Throws HostError for a frequency at or above half the sample rate. */
std::vector<ResponsePoint> measureResponse (HostedPlugin& plugin, const std::vector<double>& frequencies, const ResponseSettings& settings);

/** The point whose frequency is nearest to the given one. */
const ResponsePoint& nearestPoint (const std::vector<ResponsePoint>& response, double frequency);

} // namespace qshost
