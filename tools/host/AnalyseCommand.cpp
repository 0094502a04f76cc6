/*
 * Measures one channel of an audio file and prints its levels, with harmonics and a spectrum on
 * request. runAnalyse checks the options before reading the file, then skips the requested start
 * and hands the same remaining samples to each measurement. Text results go to standard output,
 * and the spectrum goes to a CSV file. analyseCommand ties the function to its name, help text and
 * option names.
 */
#include "AudioFiles.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "FrequencyResponse.h"
#include "HostError.h"
#include "SignalAnalysis.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace qshost
{

namespace
{
// Prints a sign and three decimals, so 0 gives +0.000 and -6.0206 gives -6.021. An infinite level,
// the logarithm of zero, is written as -inf on every platform.
std::string decibels (double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (3) << std::showpos << value;
    return std::isfinite (value) ? text.str() : "-inf";
}

int runAnalyse (const Arguments& arguments)
{
    const auto skip = numberOption (arguments, "skip").value_or (0.0);
    // The condition is a negated range so that a NaN, for which every comparison is false, is
    // refused as well.
    if (! (skip >= 0.0 && skip <= 3600.0))
        throw UsageError ("--skip must be between 0 and 3600 seconds");
    const auto fundamental = numberOption (arguments, "fundamental");
    if (fundamental && ! (*fundamental > 0.0))
        throw UsageError ("--fundamental must be above 0 Hz");
    const auto harmonics = integerOption (arguments, "harmonics").value_or (5);
    if (harmonics < 1 || harmonics > 100)
        throw UsageError ("--harmonics must be between 1 and 100");
    // By now harmonics holds 5 even when the option was absent, so its presence has to be asked
    // for separately.
    if (arguments.has ("harmonics") && ! fundamental)
        throw UsageError ("--harmonics needs --fundamental");
    const auto channel = integerOption (arguments, "channel").value_or (1);
    if (channel < 1)
        throw UsageError ("--channel must be 1 or more");
    const auto pointsPerOctave = integerOption (arguments, "points-per-octave").value_or (6);
    if (pointsPerOctave < 1 || pointsPerOctave > 96)
        throw UsageError ("--points-per-octave must be between 1 and 96");
    const auto fftSize = integerOption (arguments, "fft-size").value_or (16384);
    // A power of two shares no bit with the number below it: 16384 & 16383 is 0, while 300 & 299
    // is 296. The range test comes first and excludes zero, which would pass the bit test.
    if (fftSize < 256 || fftSize > (1 << 20) || (fftSize & (fftSize - 1)) != 0)
        throw UsageError ("--fft-size must be a power of two from 256 to 1048576");
    if (! arguments.has ("spectrum") && (arguments.has ("points-per-octave") || arguments.has ("fft-size")))
        throw UsageError ("--points-per-octave and --fft-size need --spectrum");
    // The CSV is written last, so its location is checked here, before time is spent on reading
    // and measuring.
    if (arguments.has ("spectrum"))
        requireWritableLocation (fileArgument (arguments.get ("spectrum")));

    const auto inFile = fileArgument (arguments.positional.front());
    const auto input = readAudioFile (inFile);
    // This option can be checked fully only now, because the number of channels comes from the
    // file.
    if (channel > input.audio.getNumChannels())
        throw UsageError ("--channel " + std::to_string (channel) + ": the file has "
                          + std::to_string (input.audio.getNumChannels()) + " channel(s)");
    // The minimum is taken between doubles, so a skip past the end is cut to the file's length
    // before the cast to int. At 48000 Hz, 0.5 s skips 24000 samples.
    const auto first = (int) std::min ((double) input.audio.getNumSamples(), std::round (skip * input.sampleRate));
    const auto count = input.audio.getNumSamples() - first;
    // Guarantees the measurements at least one sample. A skip equal to the file's length ends here
    // too.
    if (count < 1)
        throw HostError ("nothing is left of " + inFile.getFullPathName().toStdString() + " after skipping "
                         + std::to_string (skip) + " s");
    // Channels count from 1 on the command line and from 0 in the buffer. The pointer refers to
    // memory owned by input, which must outlive the measurements.
    const auto* samples = input.audio.getReadPointer (channel - 1) + first;

    std::cout << "Analysed channel " << channel << " of " << inFile.getFullPathName() << ": " << count << " samples at "
              << input.sampleRate << " Hz after " << first << " skipped; levels in dB relative to a full-scale sine\n";
    const auto level = measureLevel (samples, count);
    std::cout << "level rms_db " << decibels (level.rmsDb) << " peak_db " << decibels (level.peakDb) << "\n";

    if (fundamental)
    {
        std::cout << "harmonic number frequency_hz level_db relative_db\n";
        // The fundamental's frequency is passed as given; the number of harmonics only matters
        // inside this branch.
        for (const auto& harmonic : measureHarmonics (samples, count, input.sampleRate, *fundamental, harmonics))
            std::cout << "harmonic " << harmonic.number << " " << std::fixed << std::setprecision (3) << harmonic.frequency
                      << " " << decibels (harmonic.levelDb) << " " << decibels (harmonic.relativeDb) << "\n";
    }

    if (arguments.has ("spectrum"))
    {
        // Half the sample rate caps the range: a 32000 Hz file is measured up to 16000 Hz, a 44100
        // Hz file up to 20000 Hz.
        const auto highest = std::min (20000.0, 0.5 * input.sampleRate);
        // The centre frequencies and the measurement receive the same points per octave, so the
        // spacing and the width of the bands agree.
        const auto spectrum = measureSpectrum (samples, count, input.sampleRate, responseFrequencies (20.0, highest, pointsPerOctave),
                                               pointsPerOctave, fftSize);
        juce::String text ("frequency_hz,density_db\n");
        // A density that is not finite is written as nan, unlike the -inf of the printed levels.
        for (const auto& point : spectrum)
            text << juce::String (point.frequency, 3) << "," << (std::isfinite (point.densityDb) ? juce::String (point.densityDb, 4) : "nan") << "\n";
        const auto csv = fileArgument (arguments.get ("spectrum"));
        // The two false arguments keep the file free of UTF-16 and of a byte order mark, and the
        // last one fixes the line ending on all platforms.
        if (! csv.replaceWithText (text, false, false, "\n"))
            throw HostError ("cannot write " + csv.getFullPathName().toStdString());
    }
    return 0;
}
} // namespace

Command analyseCommand()
{
    // The option names listed at the end must match the strings runAnalyse asks for.
    return { "analyse",
             "IN.wav [--channel C] [--skip S] [--fundamental F [--harmonics N]]\n"
             "[--spectrum OUT.csv [--points-per-octave N] [--fft-size N]]",
             "Measure a recording (of a render, say) after skipping S seconds, on one channel (the\n"
             "first by default): its RMS and peak level; with --fundamental, the levels of the sine\n"
             "at F Hz and of its harmonics up to the N-th (default 5), each fitted by least squares;\n"
             "with --spectrum, its averaged power spectrum (Hann windows of N samples, default 16384)\n"
             "from 20 Hz to 20 kHz in bands of 1/N octave (default 6), written as CSV\n"
             "(frequency_hz,density_db, the power in a 1 Hz band). Levels are in dB relative to a\n"
             "full-scale sine; nothing is loaded but the file.",
             { "the audio file" },
             { "channel", "skip", "fundamental", "harmonics", "spectrum", "points-per-octave", "fft-size" }, {}, runAnalyse };
}

} // namespace qshost
