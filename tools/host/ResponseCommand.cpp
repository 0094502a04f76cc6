/*
 * Measures a plug-in's gain between 20 Hz and 20 kHz and prints it as a table, with a CSV file and
 * a plot on request. runResponse checks the options and output paths, loads the module, applies
 * channels and settings to the instance and passes it to measureResponse. The one resulting list
 * of points feeds the table, the CSV and the plot, so they show the same measurement.
 */
#include "CommandSupport.h"
#include "Commands.h"
#include "FrequencyResponse.h"
#include "PluginModule.h"
#include "ResponsePlot.h"

#include <iomanip>
#include <iostream>

namespace qshost
{

namespace
{
int runResponse (const Arguments& arguments)
{
    ResponseSettings measurement;
    // The lowest rate is 44100 Hz because a 20 kHz sine has to stay below half the rate, here
    // 22050 Hz.
    measurement.sampleRate = rateOption (arguments, 48000.0, 44100.0, " (the response runs to 20 kHz)");
    measurement.blockSize = blockSizeOption (arguments);
    measurement.amplitude = amplitudeOption (arguments, measurement.amplitude);
    measurement.precision = precisionOption (arguments);
    // The range covers just under ten octaves, so 12 points per octave means about 120 frequencies
    // to measure, and the limit of 96 nearly 960.
    const auto pointsPerOctave = integerOption (arguments, "points-per-octave").value_or (12);
    if (pointsPerOctave < 1 || pointsPerOctave > 96)
        throw UsageError ("--points-per-octave must be between 1 and 96");
    const auto channels = channelsOption (arguments).value_or (2);

    // The output paths before the measurement, which takes a while.
    const auto bundle = bundleArgument (arguments);
    for (const auto* option : { "csv", "png" })
        if (arguments.has (option))
            requireWritableLocation (fileArgument (arguments.get (option)));
    const PluginSettings settings (arguments);

    // The module is declared first so that it is destroyed after the instance it created.
    const PluginModule module (bundle);
    const auto plugin = module.createInstance (measurement.sampleRate, measurement.blockSize);
    applyChannels (*plugin, channels);
    settings.applyTo (*plugin);

    const auto response = measureResponse (*plugin, responseFrequencies (20.0, 20000.0, pointsPerOctave), measurement);

    const auto title = module.getDescription().name + " at " + juce::String (measurement.sampleRate, 0) + " Hz: " + settings.summary();
    std::cout << "Response of " << title << "\n";
    std::cout << "frequency_hz  gain_db\n";
    // The sign is switched on for the gain and off again for the next row's frequency: 1000 Hz at
    // 0.5 dB prints as 1000.0 and +0.500.
    for (const auto& point : response)
        std::cout << std::fixed << std::setprecision (1) << std::setw (12) << point.frequency << "  " << std::showpos
                  << std::setprecision (3) << point.gainDb << std::noshowpos << "\n";

    if (arguments.has ("csv"))
        writeResponseCsv (response, fileArgument (arguments.get ("csv")));
    if (arguments.has ("png"))
    {
        // Apart from the title the defaults stay, whose logarithmic axis from 20 Hz to 20 kHz
        // matches the measured range.
        PlotOptions options;
        options.title = title;
        writePng (drawResponsePlot (response, options), fileArgument (arguments.get ("png")));
    }
    return 0;
}
} // namespace

Command responseCommand()
{
    return { "response",
             "BUNDLE [--csv OUT.csv] [--png OUT.png] [--rate R] [--block B] [--channels 1|2]\n"
             "[--points-per-octave N] [--amplitude A] [--double] [--state-in FILE] [--preset FILE.vstpreset] [--set ID=VALUE ...]",
             "Measure the steady-state gain from 20 Hz to 20 kHz (N points per octave, default 12)\n"
             "with a sine per frequency (amplitude 0.1 by default) fitted by least squares after the\n"
             "latency and a settling time, and write it as CSV (frequency_hz,gain_db) and as a PNG plot.",
             { "the plug-in bundle" },
             { "csv", "png", "rate", "block", "channels", "points-per-octave", "amplitude", "state-in", "preset", "set" }, { "double" },
             runResponse };
}

} // namespace qshost
