// quillstone-host: loads a VST3 bundle by path and examines it, renders audio through it, saves and
// loads its state, and measures its frequency response. Run without arguments for the usage.

#include "AudioFiles.h"
#include "EditorWindow.h"
#include "FrequencyResponse.h"
#include "HostError.h"
#include "PluginModule.h"
#include "PluginStateBlob.h"
#include "ResponsePlot.h"
#include "TestSignals.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace
{

using qshost::HostError;

constexpr const char* usageText = R"(usage: quillstone-host COMMAND BUNDLE [OPTIONS]

commands:
  info BUNDLE
      Print the module's factory and class identity, the channel layouts it accepts and its
      parameters (index, identifier, name, range, steps, default, choices); the wrapper's own
      bypass parameter is listed separately.

  render BUNDLE --out OUT.wav [--in IN.wav | --signal sine:FREQ|noise|impulse|sweep]
         [--seconds S] [--rate R] [--block B] [--channels 1|2] [--amplitude A] [--double]
         [--bits 16|24|32] [--compensate-latency] [--realtime]
         [--state-in FILE] [--set ID=VALUE ...] [--state-out FILE]
      Render audio through the plug-in. Without --in the input is a generated signal (default
      sine:1000, amplitude 0.25, 2 seconds, 48000 Hz, stereo). With --in the rate and channel
      count default to the file's; the file is not resampled. The output is a 32-bit float WAV
      unless --bits says otherwise. --compensate-latency drops the plug-in's latency from the
      start (and renders as much more at the end) so that output lines up with input.
      Processing is offline (non-real-time) unless --realtime is given.

  save-state BUNDLE --out FILE [--state-in FILE] [--set ID=VALUE ...]
      Write the state of a new instance, after loading FILE and setting parameters.

  load-state BUNDLE FILE
      Load a state file into a new instance and print the parameters and noise seeds it gives;
      fails if the plug-in did not take the state.

  response BUNDLE [--csv OUT.csv] [--png OUT.png] [--rate R] [--block B] [--channels 1|2]
         [--points-per-octave N] [--amplitude A] [--double] [--state-in FILE] [--set ID=VALUE ...]
      Measure the steady-state gain from 20 Hz to 20 kHz (N points per octave, default 12)
      with a sine per frequency (amplitude 0.1 by default) fitted by least squares after the
      latency and a settling time, and write it as CSV (frequency_hz,gain_db) and as a PNG plot.

  screenshot BUNDLE --out FILE.png [--state-in FILE] [--set ID=VALUE ...] [--timeout MS]
      Open the plug-in's editor in a window, wait until it has painted (at most MS
      milliseconds, default 10000), and write what the window shows as a PNG. Needs an X
      display (under xvfb-run, for example).

parameters (--set ID=VALUE, repeatable, applied after --state-in):
  ID     the parameter's identifier (e.g. highBoost), its display name, or its index in 'info'
  VALUE  in the parameter's own terms: a number in its range for a continuous parameter
         (highBoost=10, outputGain=-3.5); a choice's text for a choice (lowFrequency=60,
         highBoostFrequency=8, both as labelled); on/off for a switch (eqIn=off); or #N for
         the N-th step of a stepped parameter, counting from 0 (highBoostFrequency=#3)

exit status: 0 on success, 1 on an error (one line on stderr), 2 on a usage error.
)";

class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The command line after the command word: the positional arguments and the options. */
struct Arguments
{
    std::vector<juce::String> positional;
    std::map<juce::String, juce::String> values;
    std::vector<juce::String> assignments; // --set, in order
    std::set<juce::String> flags;

    bool has (const juce::String& name) const { return values.count (name) != 0; }

    juce::String get (const juce::String& name, const juce::String& fallback = {}) const
    {
        const auto found = values.find (name);
        return found != values.end() ? found->second : fallback;
    }

    double getNumber (const juce::String& name, double fallback) const
    {
        if (! has (name))
            return fallback;
        const auto text = get (name).trim();
        char* end = nullptr;
        const auto value = std::strtod (text.toRawUTF8(), &end);
        if (text.isEmpty() || *end != 0 || ! std::isfinite (value))
            throw UsageError ("option --" + name.toStdString() + " needs a number, got '" + text.toStdString() + "'");
        return value;
    }

    int getInteger (const juce::String& name, int fallback) const
    {
        const auto value = getNumber (name, fallback);
        if (value != std::floor (value) || std::abs (value) > 1.0e9)
            throw UsageError ("option --" + name.toStdString() + " needs a whole number");
        return (int) value;
    }
};

Arguments parseArguments (const std::vector<juce::String>& words,
                          const std::set<juce::String>& valueOptions,
                          const std::set<juce::String>& flagOptions)
{
    Arguments arguments;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        if (! word.startsWith ("--"))
        {
            arguments.positional.push_back (word);
            continue;
        }

        auto name = word.substring (2);
        juce::String value;
        bool hasInlineValue = false;
        if (name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        if (flagOptions.count (name) != 0)
        {
            if (hasInlineValue)
                throw UsageError ("option --" + name.toStdString() + " takes no value");
            arguments.flags.insert (name);
            continue;
        }
        if (valueOptions.count (name) == 0 && name != "set")
            throw UsageError ("unknown option --" + name.toStdString());

        if (! hasInlineValue)
        {
            if (i + 1 >= words.size())
                throw UsageError ("option --" + name.toStdString() + " needs a value");
            value = words[++i];
        }

        if (name == "set")
            arguments.assignments.push_back (value);
        else
            arguments.values[name] = value;
    }
    return arguments;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Fails early, before any processing, when a file cannot be created where it is asked for. */
void requireWritableLocation (const juce::File& file)
{
    if (file.isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": it is a directory");
    if (! file.getParentDirectory().isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": no such directory");
}

juce::File bundleArgument (const Arguments& arguments)
{
    if (arguments.positional.empty())
        throw UsageError ("missing the plug-in bundle");
    return fileArgument (arguments.positional.front());
}

juce::String channelText (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
}

int channelsArgument (const Arguments& arguments, int fallback)
{
    const auto channels = arguments.getInteger ("channels", fallback);
    if (channels != 1 && channels != 2)
        throw UsageError ("--channels must be 1 or 2");
    return channels;
}

void applyChannels (qshost::HostedPlugin& plugin, int channels)
{
    if (! plugin.setChannelLayout (channels, channels))
        throw HostError ("the plug-in refuses " + channelText (channels).toStdString() + " input and output");
}

/** True when the plug-in's state after a load carries the loaded state's parameter values and
    seeds: a plug-in that rejects a state keeps its own silently. */
bool stateWasTaken (const juce::MemoryBlock& loaded, qshost::HostedPlugin& plugin)
{
    const auto wanted = qshost::parseStateXml (loaded);
    if (wanted == nullptr)
        return false;
    const auto now = qshost::parseStateXml (plugin.saveState());
    if (now == nullptr)
        return false;

    const auto currentValues = qshost::readParamValues (*now);
    for (const auto& [id, value] : qshost::readParamValues (*wanted))
    {
        const auto found = currentValues.find (id);
        const auto current = found == currentValues.end() ? juce::String() : found->second;
        if (current.isEmpty() || std::abs (current.getDoubleValue() - value.trim().getDoubleValue()) > 1.0e-6)
            return false;
    }
    for (const auto* seed : { "leftNoiseSeed", "rightNoiseSeed" })
    {
        const auto wantedSeed = qshost::readUnsignedAttribute (*wanted, seed);
        if (wantedSeed && wantedSeed != qshost::readUnsignedAttribute (*now, seed))
            return false;
    }
    return true;
}

void loadStateFile (qshost::HostedPlugin& plugin, const juce::File& file)
{
    const auto state = qshost::readBinaryFile (file, "state file");
    if (qshost::parseStateXml (state) == nullptr)
        throw HostError ("the file " + file.getFullPathName().toStdString() + " is not a plug-in state");
    plugin.loadState (state);
    if (! stateWasTaken (state, plugin))
        throw HostError ("the plug-in rejected the state in " + file.getFullPathName().toStdString());
}

void configure (qshost::HostedPlugin& plugin, const Arguments& arguments)
{
    if (arguments.has ("state-in"))
        loadStateFile (plugin, fileArgument (arguments.get ("state-in")));
    for (const auto& assignment : arguments.assignments)
        plugin.setParameterAssignment (assignment);
}

juce::String settingsSummary (const Arguments& arguments)
{
    juce::StringArray parts;
    if (arguments.has ("state-in"))
        parts.add ("state " + fileArgument (arguments.get ("state-in")).getFileName());
    for (const auto& assignment : arguments.assignments)
        parts.add (assignment);
    return parts.isEmpty() ? juce::String ("default settings") : parts.joinIntoString (", ");
}

//==================================================================================================
void printParameter (const qshost::ParameterInfo& p)
{
    const auto range = p.numSteps >= 2 ? juce::String (p.numSteps) + " steps" : p.minText + " .. " + p.maxText;
    std::cout << "  " << std::left << std::setw (3) << (p.index >= 0 ? std::to_string (p.index) : std::string ("-")) << " "
              << std::setw (20) << p.identifier.toStdString() << " " << std::setw (28)
              << ("\"" + p.name + "\"").toStdString() << " " << std::setw (18) << range.toStdString()
              << " default " << std::setw (7) << p.defaultText.toStdString();
    if (p.units.isNotEmpty())
        std::cout << " units \"" << p.units << "\"";
    if (p.numSteps >= 2)
        std::cout << " choices: " << p.stepTexts.joinIntoString (" | ");
    std::cout << "  (VST3 id " << p.vstId << ")\n";
}

int runInfo (const Arguments& arguments)
{
    const auto bundle = bundleArgument (arguments);
    const qshost::PluginModule module (bundle);
    const auto factory = module.readFactoryInfo();

    std::cout << "Bundle: " << bundle.getFullPathName() << "\n";
    std::cout << "Factory: vendor \"" << factory.vendor << "\", url \"" << factory.url << "\", e-mail \"" << factory.email
              << "\", flags " << factory.flags << ((factory.flags & 16) != 0 ? " (Unicode)" : "") << "\n";
    for (std::size_t i = 0; i < factory.classes.size(); ++i)
    {
        const auto& c = factory.classes[i];
        std::cout << "Class " << i << ": \"" << c.name << "\" by \"" << c.vendor << "\", version \"" << c.version
                  << "\", category \"" << c.category << "\", sub-categories \"" << c.subCategories << "\", SDK \""
                  << c.sdkVersion << "\", flags " << c.classFlags << ", cardinality "
                  << (c.cardinality == 0x7FFFFFFF ? std::string ("many") : std::to_string (c.cardinality)) << ", id " << c.classId
                  << "\n";
    }

    const auto plugin = module.createInstance();
    std::cout << "Buses: " << channelText (plugin->getNumInputChannels()) << " in, " << channelText (plugin->getNumOutputChannels())
              << " out by default; mono in/out " << (plugin->supportsChannelLayout (1, 1) ? "accepted" : "refused")
              << "; stereo in/out " << (plugin->supportsChannelLayout (2, 2) ? "accepted" : "refused") << "; mono in, stereo out "
              << (plugin->supportsChannelLayout (1, 2) ? "accepted" : "refused") << "\n";
    std::cout << "Double precision: " << (plugin->supportsDoublePrecision() ? "yes" : "no") << "\n";

    std::cout << "Parameters (" << plugin->getParameters().size() << "):\n";
    for (const auto& p : plugin->getParameters())
        printParameter (p);

    std::cout << "Wrapper parameters:\n";
    if (const auto& bypass = plugin->getBypassParameter())
        printParameter (*bypass);
    else
        std::cout << "  (none)\n";
    return 0;
}

//==================================================================================================
template <typename Sample>
void renderBuffer (qshost::HostedPlugin& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    if constexpr (std::is_same_v<Sample, float>)
    {
        plugin.processInBlocks (audio, blockSize);
    }
    else
    {
        juce::AudioBuffer<double> wide;
        wide.makeCopyOf (audio);
        plugin.processInBlocks (wide, blockSize);
        audio.makeCopyOf (wide);
    }
}

int runRender (const Arguments& arguments)
{
    if (! arguments.has ("out"))
        throw UsageError ("render needs --out FILE.wav");
    if (arguments.has ("in") && arguments.has ("signal"))
        throw UsageError ("give either --in or --signal, not both");

    const auto bundle = bundleArgument (arguments);
    const auto outFile = fileArgument (arguments.get ("out"));
    requireWritableLocation (outFile);
    if (arguments.has ("state-out"))
        requireWritableLocation (fileArgument (arguments.get ("state-out")));

    // The input first: a missing or unreadable file is reported before the plug-in loads.
    qshost::AudioFile input;
    const bool fromFile = arguments.has ("in");
    if (fromFile)
        input = qshost::readAudioFile (fileArgument (arguments.get ("in")));

    const auto rate = arguments.getNumber ("rate", fromFile ? input.sampleRate : 48000.0);
    if (fromFile && std::abs (rate - input.sampleRate) > 1.0e-6)
        throw UsageError ("the input file's rate is " + std::to_string (input.sampleRate) + " Hz; it is not resampled");
    if (! (rate >= 8000.0 && rate <= 768000.0))
        throw UsageError ("--rate must be between 8000 and 768000");
    const auto blockSize = arguments.getInteger ("block", 512);
    if (blockSize < 1 || blockSize > 1 << 20)
        throw UsageError ("--block must be between 1 and 1048576");
    const auto channels = channelsArgument (arguments, fromFile ? std::min (input.audio.getNumChannels(), 2) : 2);
    const auto bits = arguments.getInteger ("bits", 32);
    const auto precision = arguments.flags.count ("double") != 0 ? qshost::Precision::doubled : qshost::Precision::single;

    const double samples = fromFile && ! arguments.has ("seconds") ? (double) input.audio.getNumSamples()
                                                                    : std::round (arguments.getNumber ("seconds", 2.0) * rate);
    if (! (samples >= 1.0 && samples <= 3600.0 * 192000.0))
        throw UsageError ("--seconds must give between 1 sample and an hour at 192 kHz");
    const auto length = (int) samples;

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance (rate, blockSize);
    applyChannels (*plugin, channels);
    configure (*plugin, arguments);

    plugin->prepare (rate, blockSize, precision, arguments.flags.count ("realtime") == 0);
    const auto latency = plugin->getLatencySamples();
    const bool compensate = arguments.flags.count ("compensate-latency") != 0;
    const auto extra = compensate ? latency : 0;

    juce::AudioBuffer<float> audio (channels, length + extra);
    audio.clear();
    if (fromFile)
    {
        for (int channel = 0; channel < channels; ++channel)
            audio.copyFrom (channel, 0, input.audio, std::min (channel, input.audio.getNumChannels() - 1), 0,
                            std::min (length, input.audio.getNumSamples()));
    }
    else
    {
        auto signal = qshost::TestSignal::parse (arguments.get ("signal", "sine:1000"));
        signal.amplitude = arguments.getNumber ("amplitude", signal.amplitude);
        juce::AudioBuffer<float> inputPart (audio.getArrayOfWritePointers(), channels, 0, length);
        qshost::generateSignal (signal, rate, inputPart);
    }

    if (precision == qshost::Precision::doubled)
        renderBuffer<double> (*plugin, audio, blockSize);
    else
        renderBuffer<float> (*plugin, audio, blockSize);

    juce::AudioBuffer<float> output (audio.getArrayOfWritePointers(), channels, extra, length);
    qshost::writeWavFile (outFile, output, rate, bits);

    if (arguments.has ("state-out"))
        qshost::writeBinaryFile (fileArgument (arguments.get ("state-out")), plugin->saveState(), "state file");

    const auto peak = output.getMagnitude (0, length);
    std::cout << "Rendered " << length << " samples (" << channelText (channels) << ", " << rate << " Hz, blocks of " << blockSize
              << ", " << (precision == qshost::Precision::doubled ? "double" : "single") << " precision, "
              << settingsSummary (arguments) << ") to " << outFile.getFullPathName() << "\n";
    std::cout << "Latency " << latency << " samples" << (compensate ? " (compensated)" : "") << "; output peak "
              << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << " dBFS\n";
    return 0;
}

//==================================================================================================
void printStateSummary (qshost::HostedPlugin& plugin)
{
    for (const auto& p : plugin.getParameters())
        std::cout << "  " << p.identifier << " = " << plugin.getParameterText (p.identifier) << "\n";
    if (const auto seeds = qshost::readNoiseSeeds (plugin.saveState()))
        std::cout << "  noise seeds: left " << seeds->left << ", right " << seeds->right << "\n";
}

int runSaveState (const Arguments& arguments)
{
    if (! arguments.has ("out"))
        throw UsageError ("save-state needs --out FILE");
    const qshost::PluginModule module (bundleArgument (arguments));
    const auto plugin = module.createInstance();
    configure (*plugin, arguments);

    const auto outFile = fileArgument (arguments.get ("out"));
    requireWritableLocation (outFile);
    const auto state = plugin->saveState();
    qshost::writeBinaryFile (outFile, state, "state file");
    std::cout << "Saved " << state.getSize() << " bytes of state to " << outFile.getFullPathName() << ":\n";
    printStateSummary (*plugin);
    return 0;
}

int runLoadState (const Arguments& arguments)
{
    if (arguments.positional.size() < 2)
        throw UsageError ("load-state needs the bundle and the state file");
    const auto stateFile = fileArgument (arguments.positional[1]);
    // The file is read before the module loads, so that a bad path is reported first.
    qshost::readBinaryFile (stateFile, "state file");

    const qshost::PluginModule module (bundleArgument (arguments));
    const auto plugin = module.createInstance();
    loadStateFile (*plugin, stateFile);
    std::cout << "Loaded " << stateFile.getFullPathName() << ":\n";
    printStateSummary (*plugin);
    return 0;
}

//==================================================================================================
int runResponse (const Arguments& arguments)
{
    const auto bundle = bundleArgument (arguments);

    qshost::ResponseSettings settings;
    settings.sampleRate = arguments.getNumber ("rate", 48000.0);
    if (! (settings.sampleRate >= 44100.0 && settings.sampleRate <= 768000.0))
        throw UsageError ("--rate must be between 44100 and 768000 (the response runs to 20 kHz)");
    settings.blockSize = arguments.getInteger ("block", 512);
    if (settings.blockSize < 1 || settings.blockSize > 1 << 20)
        throw UsageError ("--block must be between 1 and 1048576");
    settings.amplitude = arguments.getNumber ("amplitude", settings.amplitude);
    if (! (settings.amplitude > 0.0 && settings.amplitude <= 1.0))
        throw UsageError ("--amplitude must be above 0 and at most 1");
    if (arguments.flags.count ("double") != 0)
        settings.precision = qshost::Precision::doubled;
    const auto pointsPerOctave = arguments.getInteger ("points-per-octave", 12);
    if (pointsPerOctave < 1 || pointsPerOctave > 96)
        throw UsageError ("--points-per-octave must be between 1 and 96");
    const auto channels = channelsArgument (arguments, 2);

    // Check the output paths before the measurement, which takes a while.
    for (const auto* option : { "csv", "png" })
        if (arguments.has (option))
            requireWritableLocation (fileArgument (arguments.get (option)));

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance (settings.sampleRate, settings.blockSize);
    applyChannels (*plugin, channels);
    configure (*plugin, arguments);

    const auto response = qshost::measureResponse (*plugin, qshost::responseFrequencies (20.0, 20000.0, pointsPerOctave), settings);

    const auto title = module.getDescription().name + " at " + juce::String (settings.sampleRate, 0) + " Hz: "
                     + settingsSummary (arguments);
    std::cout << "Response of " << title << "\n";
    std::cout << "frequency_hz  gain_db\n";
    for (const auto& point : response)
        std::cout << std::fixed << std::setprecision (1) << std::setw (12) << point.frequency << "  " << std::showpos
                  << std::setprecision (3) << point.gainDb << std::noshowpos << "\n";

    if (arguments.has ("csv"))
        qshost::writeResponseCsv (response, fileArgument (arguments.get ("csv")));
    if (arguments.has ("png"))
    {
        qshost::PlotOptions options;
        options.title = title;
        qshost::writePng (qshost::drawResponsePlot (response, options), fileArgument (arguments.get ("png")));
    }
    return 0;
}

//==================================================================================================
int runScreenshot (const Arguments& arguments)
{
    if (! arguments.has ("out"))
        throw UsageError ("screenshot needs --out FILE.png");
    const auto timeout = arguments.getInteger ("timeout", 10000);
    if (timeout < 1 || timeout > 600000)
        throw UsageError ("--timeout must be between 1 and 600000 milliseconds");

    const auto bundle = bundleArgument (arguments);
    const auto outFile = fileArgument (arguments.get ("out"));
    requireWritableLocation (outFile);
    // Before the module loads: without a display there is nothing to do.
    if (! qshost::hasDisplay())
        throw HostError ("no display to open the plug-in's editor on (set DISPLAY, or run under xvfb-run)");

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance();
    configure (*plugin, arguments);

    const auto image = qshost::screenshotEditor (*plugin, timeout);
    qshost::writePng (image, outFile);
    std::cout << "Wrote the editor (" << image.getWidth() << " x " << image.getHeight() << ", "
              << settingsSummary (arguments) << ") to " << outFile.getFullPathName() << "\n";
    return 0;
}

int run (const std::vector<juce::String>& words)
{
    if (words.empty() || words.front() == "help" || words.front() == "--help" || words.front() == "-h")
    {
        std::cout << usageText;
        return words.empty() ? 2 : 0;
    }

    const auto command = words.front();
    const std::vector<juce::String> rest (words.begin() + 1, words.end());

    if (command == "info")
        return runInfo (parseArguments (rest, {}, {}));
    if (command == "render")
        return runRender (parseArguments (rest, { "out", "in", "signal", "seconds", "rate", "block", "channels", "amplitude", "bits", "state-in", "state-out" },
                                          { "double", "compensate-latency", "realtime" }));
    if (command == "save-state")
        return runSaveState (parseArguments (rest, { "out", "state-in" }, {}));
    if (command == "load-state")
        return runLoadState (parseArguments (rest, {}, {}));
    if (command == "response")
        return runResponse (parseArguments (rest, { "csv", "png", "rate", "block", "channels", "points-per-octave", "amplitude", "state-in" },
                                            { "double" }));

    if (command == "screenshot")
        return runScreenshot (parseArguments (rest, { "out", "state-in", "timeout" }, {}));

    throw UsageError ("unknown command '" + command.toStdString() + "'");
}

} // namespace

int main (int argc, char** argv)
{
    std::vector<juce::String> words;
    for (int i = 1; i < argc; ++i)
        words.push_back (juce::String::fromUTF8 (argv[i]));

    // Before JUCE touches X: windows must open without a window manager (xvfb-run has none).
    const bool display = qshost::prepareHeadlessDisplay();
    // Closing the editor's embedded window without a window manager draws harmless X errors;
    // they are listed only on request.
    qshost::reportIgnoredDisplayErrors (std::getenv ("QUILLSTONE_HOST_X_ERRORS") != nullptr);

    int status = 0;
    {
        // This thread owns JUCE's MessageManager: instance creation, preparation and state calls
        // belong on it, and the whole host runs here, the editor's window included.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;

        try
        {
            status = run (words);
        }
        catch (const UsageError& error)
        {
            std::cerr << "quillstone-host: " << error.what() << " (run 'quillstone-host help' for the usage)\n";
            status = 2;
        }
        catch (const std::exception& error)
        {
            std::cerr << "quillstone-host: " << error.what() << "\n";
            status = 1;
        }
    }

    if (display)
        qshost::closeHeadlessDisplay();
    return status;
}
