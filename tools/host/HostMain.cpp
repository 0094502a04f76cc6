// quillstone-host: loads a VST3 bundle by path and examines it, renders audio through it, saves and
// loads its state, and measures its frequency response. Run 'quillstone-host help' for the usage.
//
// Every command reads its whole command line first and refuses anything it cannot use (exit
// status 2) before it touches a file or loads the plug-in; errors met while working exit with 1.

#include "AudioFiles.h"
#include "EditorWindow.h"
#include "FrequencyResponse.h"
#include "HostError.h"
#include "PluginModule.h"
#include "PluginStateBlob.h"
#include "ResponsePlot.h"
#include "TestSignals.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <set>

namespace
{

using qshost::HostError;

/** A command line the host cannot act on: reported with exit status 2. */
class UsageError : public std::runtime_error
{
public:
    explicit UsageError (const std::string& message, juce::String commandName = {})
        : std::runtime_error (message), command (std::move (commandName))
    {
    }

    juce::String command; ///< the command whose usage the message points to, if any
};

/** The command line after the command word: the positional arguments and the options. */
struct Arguments
{
    std::vector<juce::String> positional;
    std::map<juce::String, juce::String> values;
    std::vector<juce::String> assignments; // --set, in order
    std::set<juce::String> flags;

    bool has (const juce::String& name) const { return values.count (name) != 0; }
    bool hasFlag (const juce::String& name) const { return flags.count (name) != 0; }

    juce::String get (const juce::String& name, const juce::String& fallback = {}) const
    {
        const auto found = values.find (name);
        return found != values.end() ? found->second : fallback;
    }
};

struct Command
{
    const char* name;
    const char* synopsis;    ///< after the command's name; one line per line of the usage
    const char* description; ///< what the command does, as the usage prints it
    std::vector<const char*> operands; ///< the positional arguments, as "missing ..." names them
    std::set<juce::String> valueOptions; ///< "set" among them for the repeatable --set ID=VALUE
    std::set<juce::String> flagOptions;
    int (*run) (const Arguments&);

    bool takesAssignments() const { return valueOptions.count ("set") != 0; }
};

//==================================================================================================
// Reading the options. Each check is written once and shared by the commands that take the option.

/** The text as a finite number, white space around it allowed; nothing if it is anything else. */
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);
    if (trimmed.isEmpty() || *end != 0 || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<double> numberOption (const Arguments& arguments, const juce::String& name)
{
    if (! arguments.has (name))
        return std::nullopt;
    const auto value = parseNumber (arguments.get (name));
    if (! value)
        throw UsageError ("option --" + name.toStdString() + " needs a number, got '" + arguments.get (name).toStdString() + "'");
    return value;
}

std::optional<int> integerOption (const Arguments& arguments, const juce::String& name)
{
    const auto value = numberOption (arguments, name);
    if (! value)
        return std::nullopt;
    if (*value != std::floor (*value) || std::abs (*value) > 1.0e9)
        throw UsageError ("option --" + name.toStdString() + " needs a whole number, got '" + arguments.get (name).toStdString() + "'");
    return (int) *value;
}

juce::String requiredOption (const Arguments& arguments, const juce::String& name, const char* commandName, const char* what)
{
    if (! arguments.has (name))
        throw UsageError (std::string (commandName) + " needs --" + name.toStdString() + " " + what);
    return arguments.get (name);
}

double rateOption (const Arguments& arguments, double fallback, double lowest, const char* why)
{
    const auto rate = numberOption (arguments, "rate").value_or (fallback);
    if (! (rate >= lowest && rate <= 768000.0))
        throw UsageError ("--rate must be between " + juce::String (lowest, 0).toStdString() + " and 768000" + why);
    return rate;
}

int blockSizeOption (const Arguments& arguments)
{
    const auto blockSize = integerOption (arguments, "block").value_or (512);
    if (blockSize < 1 || blockSize > 1 << 20)
        throw UsageError ("--block must be between 1 and 1048576");
    return blockSize;
}

std::optional<int> channelsOption (const Arguments& arguments)
{
    const auto channels = integerOption (arguments, "channels");
    if (channels && *channels != 1 && *channels != 2)
        throw UsageError ("--channels must be 1 or 2");
    return channels;
}

/** The peak amplitude of a generated input signal. */
double amplitudeOption (const Arguments& arguments, double fallback)
{
    const auto amplitude = numberOption (arguments, "amplitude").value_or (fallback);
    if (! (amplitude > 0.0 && amplitude <= 1.0))
        throw UsageError ("--amplitude must be above 0 and at most 1");
    return amplitude;
}

qshost::Precision precisionOption (const Arguments& arguments)
{
    return arguments.hasFlag ("double") ? qshost::Precision::doubled : qshost::Precision::single;
}

//==================================================================================================
/** Splits the words after the command's name into operands and options, refusing what the command
    does not take. Asked for help (--help or -h in place of an option), it returns nothing: then
    nothing else on the line matters. */
std::optional<Arguments> parseArguments (const Command& command, const std::vector<juce::String>& words)
{
    Arguments arguments;
    std::optional<std::string> refusal; // the first thing wrong, reported unless help was asked for
    const auto refuse = [&refusal] (std::string message) {
        if (! refusal)
            refusal = std::move (message);
    };

    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        if (word == "--help" || word == "-h")
            return std::nullopt;
        if (! word.startsWith ("-") || word == "-")
        {
            arguments.positional.push_back (word);
            continue;
        }
        if (! word.startsWith ("--"))
        {
            refuse ("unknown option " + word.toStdString());
            continue;
        }

        auto name = word.substring (2);
        juce::String value;
        const bool hasInlineValue = name.containsChar ('=');
        if (hasInlineValue)
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }
        const auto option = "--" + name.toStdString();

        if (command.flagOptions.count (name) != 0)
        {
            if (hasInlineValue)
                refuse ("option " + option + " takes no value");
            arguments.flags.insert (name);
            continue;
        }
        if (command.valueOptions.count (name) == 0)
        {
            refuse ("unknown option " + option);
            continue;
        }
        if (! hasInlineValue)
        {
            if (i + 1 >= words.size())
            {
                refuse ("option " + option + " needs a value");
                continue;
            }
            value = words[++i];
        }

        if (name == "set")
        {
            if (value.indexOfChar ('=') <= 0)
                refuse ("--set needs ID=VALUE, got '" + value.toStdString() + "'");
            arguments.assignments.push_back (value);
        }
        else if (! arguments.values.emplace (name, value).second)
            refuse ("option " + option + " is given more than once");
    }

    if (refusal)
        throw UsageError (*refusal);
    if (arguments.positional.size() > command.operands.size())
        throw UsageError ("unexpected argument '" + arguments.positional[command.operands.size()].toStdString() + "'");
    if (arguments.positional.size() < command.operands.size())
        throw UsageError (std::string ("missing ") + command.operands[arguments.positional.size()]);
    return arguments;
}

//==================================================================================================
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File bundleArgument (const Arguments& arguments)
{
    return fileArgument (arguments.positional.front());
}

/** Fails early, before any processing, when a file cannot be created where it is asked for. */
void requireWritableLocation (const juce::File& file)
{
    if (file.isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": it is a directory");
    if (! file.getParentDirectory().isDirectory())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": no such directory");
}

juce::String channelText (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
}

void applyChannels (qshost::HostedPlugin& plugin, int channels)
{
    if (! plugin.setChannelLayout (channels, channels))
        throw HostError ("the plug-in refuses " + channelText (channels).toStdString() + " input and output");
}

//==================================================================================================
// States. The host knows no plug-in's state in particular: it compares and reports what any state
// in JUCE's binary XML wrapper carries, the PARAM children's values and the root's attributes.

/** Two values from states: equal as numbers when both are numbers, else as text. */
bool sameStateValue (const juce::String& a, const juce::String& b)
{
    const auto x = parseNumber (a), y = parseNumber (b);
    if (x && y)
        return std::abs (*x - *y) <= 1.0e-6;
    return a.trim() == b.trim();
}

/** True when the plug-in's state after a load agrees with the loaded one: every PARAM value of the
    loaded state is there, and every root attribute that both states carry has the loaded value. A
    plug-in that rejects a state keeps its own without telling; whatever its own differs in shows. */
bool stateWasTaken (const juce::XmlElement& wanted, qshost::HostedPlugin& plugin)
{
    const auto now = qshost::parseStateXml (plugin.saveState());
    if (now == nullptr)
        return false;

    const auto currentValues = qshost::readParamValues (*now);
    for (const auto& [id, value] : qshost::readParamValues (wanted))
    {
        const auto found = currentValues.find (id);
        if (found == currentValues.end() || ! sameStateValue (found->second, value))
            return false;
    }

    std::map<juce::String, juce::String> currentAttributes;
    for (auto& [name, value] : qshost::readAttributes (*now))
        currentAttributes.emplace (std::move (name), std::move (value));
    for (const auto& [name, value] : qshost::readAttributes (wanted))
    {
        const auto found = currentAttributes.find (name);
        if (found != currentAttributes.end() && ! sameStateValue (found->second, value))
            return false;
    }
    return true;
}

/** A state file, read and checked before the plug-in loads so that a bad file is reported first. */
struct StateFile
{
    juce::File file;
    juce::MemoryBlock state;
    std::unique_ptr<juce::XmlElement> xml;

    explicit StateFile (const juce::File& f) : file (f), state (qshost::readBinaryFile (f, "state file")), xml (qshost::parseStateXml (state))
    {
        if (xml == nullptr)
            throw HostError ("the file " + file.getFullPathName().toStdString() + " is not a plug-in state");
    }

    void loadInto (qshost::HostedPlugin& plugin) const
    {
        plugin.loadState (state);
        if (! stateWasTaken (*xml, plugin))
            throw HostError ("the plug-in rejected the state in " + file.getFullPathName().toStdString());
    }
};

/** What --state-in and --set ask of the plug-in: the state file applied first, the assignments
    after it. */
struct PluginSettings
{
    std::optional<StateFile> state;
    std::vector<juce::String> assignments;

    explicit PluginSettings (const Arguments& arguments) : assignments (arguments.assignments)
    {
        if (arguments.has ("state-in"))
            state.emplace (fileArgument (arguments.get ("state-in")));
    }

    void applyTo (qshost::HostedPlugin& plugin) const
    {
        if (state)
            state->loadInto (plugin);
        for (const auto& assignment : assignments)
            plugin.setParameterAssignment (assignment);
    }

    juce::String summary() const
    {
        juce::StringArray parts;
        if (state)
            parts.add ("state " + state->file.getFileName());
        for (const auto& assignment : assignments)
            parts.add (assignment);
        return parts.isEmpty() ? juce::String ("default settings") : parts.joinIntoString (", ");
    }
};

/** The parameters' values and the state's root attributes: shortened where a state carries more
    than a summary should show. */
void printStateSummary (qshost::HostedPlugin& plugin)
{
    for (const auto& p : plugin.getParameters())
        std::cout << "  " << p.identifier << " = " << plugin.getParameterText (p.identifier) << "\n";

    const auto xml = qshost::parseStateXml (plugin.saveState());
    if (xml == nullptr)
        return;
    constexpr std::size_t shownAttributes = 16;
    constexpr int shownCharacters = 80;
    const auto attributes = qshost::readAttributes (*xml);
    std::cout << "  root element <" << xml->getTagName() << ">" << (attributes.empty() ? "" : ":");
    for (std::size_t i = 0; i < std::min (attributes.size(), shownAttributes); ++i)
    {
        const auto& [name, value] = attributes[i];
        const auto shown = value.length() > shownCharacters ? value.substring (0, shownCharacters - 3) + "..." : value;
        std::cout << " " << name << "=\"" << shown << "\"";
    }
    if (attributes.size() > shownAttributes)
        std::cout << " and " << attributes.size() - shownAttributes << " more attributes";
    std::cout << "\n";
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

/** A render's length in samples: at least one, at most an hour at 192 kHz. */
int renderLength (double samples)
{
    const auto rounded = std::max (1.0, std::round (samples));
    if (rounded > 3600.0 * 192000.0)
        throw UsageError ("a render is at most as long as an hour at 192 kHz");
    return (int) rounded;
}

int runRender (const Arguments& arguments)
{
    const auto outFile = fileArgument (requiredOption (arguments, "out", "render", "FILE.wav"));
    const bool fromFile = arguments.has ("in");
    if (fromFile && arguments.has ("signal"))
        throw UsageError ("give either --in or --signal, not both");
    if (fromFile && arguments.has ("amplitude"))
        throw UsageError ("--amplitude is the generated signal's; it does not apply to --in");

    // With --in the rate, the channel count and the length default to the file's.
    const auto rate = rateOption (arguments, 48000.0, 8000.0, "");
    const auto blockSize = blockSizeOption (arguments);
    const auto channels = channelsOption (arguments);
    const auto bits = integerOption (arguments, "bits").value_or (32);
    if (bits != 16 && bits != 24 && bits != 32)
        throw UsageError ("--bits must be 16, 24 or 32");
    const auto seconds = numberOption (arguments, "seconds");
    if (seconds && ! (*seconds > 0.0 && *seconds <= 3600.0))
        throw UsageError ("--seconds must be above 0 and at most 3600");
    std::optional<qshost::TestSignal> signal;
    if (! fromFile)
    {
        try
        {
            signal = qshost::TestSignal::parse (arguments.get ("signal", "sine:1000"));
        }
        catch (const HostError& error)
        {
            throw UsageError (std::string ("--signal: ") + error.what());
        }
        signal->amplitude = amplitudeOption (arguments, signal->amplitude);
    }
    const auto precision = precisionOption (arguments);
    const bool compensate = arguments.hasFlag ("compensate-latency");
    const auto generatedLength = fromFile ? 0 : renderLength (seconds.value_or (2.0) * rate);

    const auto bundle = bundleArgument (arguments);
    requireWritableLocation (outFile);
    if (arguments.has ("state-out"))
        requireWritableLocation (fileArgument (arguments.get ("state-out")));
    const PluginSettings settings (arguments);

    // The input file, before the plug-in loads: a missing or unreadable file is reported first.
    qshost::AudioFile input;
    if (fromFile)
    {
        input = qshost::readAudioFile (fileArgument (arguments.get ("in")));
        if (arguments.has ("rate") && std::abs (rate - input.sampleRate) > 1.0e-6)
            throw UsageError ("the input file's rate is " + std::to_string (input.sampleRate) + " Hz; it is not resampled");
        if (! (input.sampleRate >= 8000.0 && input.sampleRate <= 768000.0))
            throw HostError ("the input file's rate " + std::to_string (input.sampleRate) + " Hz is outside 8000 to 768000 Hz");
    }
    const auto sampleRate = fromFile ? input.sampleRate : rate;
    const auto channelCount = channels.value_or (fromFile ? std::min (input.audio.getNumChannels(), 2) : 2);
    const auto numSamples = fromFile ? renderLength (seconds ? *seconds * sampleRate : (double) input.audio.getNumSamples())
                                     : generatedLength;

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance (sampleRate, blockSize);
    applyChannels (*plugin, channelCount);
    settings.applyTo (*plugin);

    plugin->prepare (sampleRate, blockSize, precision, ! arguments.hasFlag ("realtime"));
    const auto latency = plugin->getLatencySamples();
    const auto extra = compensate ? latency : 0;

    juce::AudioBuffer<float> audio (channelCount, numSamples + extra);
    audio.clear();
    if (fromFile)
    {
        for (int channel = 0; channel < channelCount; ++channel)
            audio.copyFrom (channel, 0, input.audio, std::min (channel, input.audio.getNumChannels() - 1), 0,
                            std::min (numSamples, input.audio.getNumSamples()));
    }
    else
    {
        juce::AudioBuffer<float> inputPart (audio.getArrayOfWritePointers(), channelCount, 0, numSamples);
        qshost::generateSignal (*signal, sampleRate, inputPart);
    }

    if (precision == qshost::Precision::doubled)
        renderBuffer<double> (*plugin, audio, blockSize);
    else
        renderBuffer<float> (*plugin, audio, blockSize);

    juce::AudioBuffer<float> output (audio.getArrayOfWritePointers(), channelCount, extra, numSamples);
    qshost::writeWavFile (outFile, output, sampleRate, bits);

    if (arguments.has ("state-out"))
        qshost::writeBinaryFile (fileArgument (arguments.get ("state-out")), plugin->saveState(), "state file");

    const auto peak = output.getMagnitude (0, numSamples);
    std::cout << "Rendered " << numSamples << " samples (" << channelText (channelCount) << ", " << sampleRate << " Hz, blocks of "
              << blockSize << ", " << (precision == qshost::Precision::doubled ? "double" : "single") << " precision, "
              << settings.summary() << ") to " << outFile.getFullPathName() << "\n";
    std::cout << "Latency " << latency << " samples" << (compensate ? " (compensated)" : "") << "; output peak "
              << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << " dBFS\n";
    return 0;
}

//==================================================================================================
int runSaveState (const Arguments& arguments)
{
    const auto outFile = fileArgument (requiredOption (arguments, "out", "save-state", "FILE"));

    const auto bundle = bundleArgument (arguments);
    requireWritableLocation (outFile);
    const PluginSettings settings (arguments);

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance();
    settings.applyTo (*plugin);

    const auto state = plugin->saveState();
    qshost::writeBinaryFile (outFile, state, "state file");
    std::cout << "Saved " << state.getSize() << " bytes of state to " << outFile.getFullPathName() << ":\n";
    printStateSummary (*plugin);
    return 0;
}

int runLoadState (const Arguments& arguments)
{
    const auto bundle = bundleArgument (arguments);
    const StateFile stateFile (fileArgument (arguments.positional[1]));

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance();
    stateFile.loadInto (*plugin);
    std::cout << "Loaded " << stateFile.file.getFullPathName() << ":\n";
    printStateSummary (*plugin);
    return 0;
}

//==================================================================================================
int runResponse (const Arguments& arguments)
{
    qshost::ResponseSettings measurement;
    measurement.sampleRate = rateOption (arguments, 48000.0, 44100.0, " (the response runs to 20 kHz)");
    measurement.blockSize = blockSizeOption (arguments);
    measurement.amplitude = amplitudeOption (arguments, measurement.amplitude);
    measurement.precision = precisionOption (arguments);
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

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance (measurement.sampleRate, measurement.blockSize);
    applyChannels (*plugin, channels);
    settings.applyTo (*plugin);

    const auto response = qshost::measureResponse (*plugin, qshost::responseFrequencies (20.0, 20000.0, pointsPerOctave), measurement);

    const auto title = module.getDescription().name + " at " + juce::String (measurement.sampleRate, 0) + " Hz: " + settings.summary();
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
    const auto outFile = fileArgument (requiredOption (arguments, "out", "screenshot", "FILE.png"));
    const auto timeout = integerOption (arguments, "timeout").value_or (10000);
    if (timeout < 1 || timeout > 600000)
        throw UsageError ("--timeout must be between 1 and 600000 milliseconds");

    const auto bundle = bundleArgument (arguments);
    requireWritableLocation (outFile);
    // Before the module loads: without a display there is nothing to do.
    if (! qshost::hasDisplay())
        throw HostError ("no display to open the plug-in's editor on (set DISPLAY, or run under xvfb-run)");
    const PluginSettings settings (arguments);

    const qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance();
    settings.applyTo (*plugin);

    const auto image = qshost::screenshotEditor (*plugin, timeout);
    qshost::writePng (image, outFile);
    std::cout << "Wrote the editor (" << image.getWidth() << " x " << image.getHeight() << ", " << settings.summary() << ") to "
              << outFile.getFullPathName() << "\n";
    return 0;
}

//==================================================================================================
// The commands and their usage.

const std::vector<Command>& commands()
{
    static const std::vector<Command> table {
        { "info", "BUNDLE",
          "Print the module's factory and class identity, the channel layouts it accepts and its\n"
          "parameters (index, identifier, name, range, steps, default, choices); the wrapper's own\n"
          "bypass parameter is listed separately.",
          { "the plug-in bundle" }, {}, {}, runInfo },

        { "render",
          "BUNDLE --out OUT.wav [--in IN.wav | --signal sine:FREQ|noise|impulse|sweep]\n"
          "[--seconds S] [--rate R] [--block B] [--channels 1|2] [--amplitude A] [--double]\n"
          "[--bits 16|24|32] [--compensate-latency] [--realtime]\n"
          "[--state-in FILE] [--set ID=VALUE ...] [--state-out FILE]",
          "Render audio through the plug-in. Without --in the input is a generated signal (default\n"
          "sine:1000, amplitude 0.25, 2 seconds, 48000 Hz, stereo). With --in the rate and channel\n"
          "count default to the file's; the file is not resampled. The output is a 32-bit float WAV\n"
          "unless --bits says otherwise. --compensate-latency drops the plug-in's latency from the\n"
          "start (and renders as much more at the end) so that output lines up with input.\n"
          "Processing is offline (non-real-time) unless --realtime is given.",
          { "the plug-in bundle" },
          { "out", "in", "signal", "seconds", "rate", "block", "channels", "amplitude", "bits", "state-in", "state-out", "set" },
          { "double", "compensate-latency", "realtime" }, runRender },

        { "save-state", "BUNDLE --out FILE [--state-in FILE] [--set ID=VALUE ...]",
          "Write the state of a new instance, after loading FILE and setting parameters, and print\n"
          "its parameters and the attributes of its root element.",
          { "the plug-in bundle" }, { "out", "state-in", "set" }, {}, runSaveState },

        { "load-state", "BUNDLE FILE",
          "Load a state file into a new instance and print the parameters it gives and the\n"
          "attributes of the state's root element; fails if the plug-in did not take the state.",
          { "the plug-in bundle", "the state file" }, {}, {}, runLoadState },

        { "response",
          "BUNDLE [--csv OUT.csv] [--png OUT.png] [--rate R] [--block B] [--channels 1|2]\n"
          "[--points-per-octave N] [--amplitude A] [--double] [--state-in FILE] [--set ID=VALUE ...]",
          "Measure the steady-state gain from 20 Hz to 20 kHz (N points per octave, default 12)\n"
          "with a sine per frequency (amplitude 0.1 by default) fitted by least squares after the\n"
          "latency and a settling time, and write it as CSV (frequency_hz,gain_db) and as a PNG plot.",
          { "the plug-in bundle" },
          { "csv", "png", "rate", "block", "channels", "points-per-octave", "amplitude", "state-in", "set" }, { "double" },
          runResponse },

        { "screenshot", "BUNDLE --out FILE.png [--state-in FILE] [--set ID=VALUE ...] [--timeout MS]",
          "Open the plug-in's editor in a window, wait until it has painted (at most MS\n"
          "milliseconds, default 10000), and write what the window shows as a PNG. Needs an X\n"
          "display (under xvfb-run, for example).",
          { "the plug-in bundle" }, { "out", "state-in", "set", "timeout" }, {}, runScreenshot },
    };
    return table;
}

const Command* findCommand (const juce::String& name)
{
    for (const auto& command : commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

constexpr const char* assignmentText = R"(parameters (--set ID=VALUE, repeatable, applied after --state-in):
  ID     the parameter's identifier (e.g. highBoost), its display name, or its index in 'info'
  VALUE  in the parameter's own terms: a number in its range for a continuous parameter
         (highBoost=10, outputGain=-3.5); a choice's text for a choice (lowFrequency=60,
         highBoostFrequency=8, both as labelled); on/off for a switch (eqIn=off); or #N for
         the N-th step of a stepped parameter, counting from 0 (highBoostFrequency=#3)
)";

constexpr const char* exitStatusText =
    "exit status: 0 on success, 1 on an error, 2 on a usage error (either one line on stderr).\n";

/** Each line of the text after a prefix: the first's, then the others'. */
std::string indented (const juce::String& text, const std::string& first, const std::string& rest)
{
    std::string result;
    auto prefix = first;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        result += prefix + line.toStdString() + "\n";
        prefix = rest;
    }
    return result;
}

std::string commandUsage (const Command& command)
{
    auto text = indented (command.synopsis, "usage: quillstone-host " + std::string (command.name) + " ", "         ") + "\n"
              + indented (command.description, "  ", "  ") + "\n";
    if (command.takesAssignments())
        text += std::string (assignmentText) + "\n";
    return text + exitStatusText;
}

std::string fullUsage()
{
    std::string text = "usage: quillstone-host COMMAND BUNDLE [OPTIONS]\n"
                       "       quillstone-host COMMAND --help | -h   (that command's usage)\n"
                       "       quillstone-host help [COMMAND]\n\n"
                       "commands:\n";
    for (const auto& command : commands())
        text += indented (command.synopsis, "  " + std::string (command.name) + " ", "         ")
              + indented (command.description, "      ", "      ") + "\n";
    return text + assignmentText + "\n" + exitStatusText;
}

/** What the command line asks for: a text for standard output, or a command to run. */
struct Request
{
    std::string help;
    const Command* command = nullptr;
    Arguments arguments;
};

/** Reads the whole command line; throws UsageError for one the host cannot act on. */
Request parseCommandLine (const std::vector<juce::String>& words)
{
    if (words.empty())
        throw UsageError ("no command");

    const auto& first = words.front();
    if (first == "help" || first == "--help" || first == "-h")
    {
        if (words.size() == 1)
            return { fullUsage(), nullptr, {} };
        const auto* command = findCommand (words[1]);
        if (command == nullptr)
            throw UsageError ("unknown command '" + words[1].toStdString() + "'");
        if (words.size() > 2)
            throw UsageError ("unexpected argument '" + words[2].toStdString() + "'");
        return { commandUsage (*command), nullptr, {} };
    }

    const auto* command = findCommand (first);
    if (command == nullptr)
        throw UsageError ("unknown command '" + first.toStdString() + "'");
    try
    {
        auto arguments = parseArguments (*command, { words.begin() + 1, words.end() });
        if (! arguments)
            return { commandUsage (*command), nullptr, {} };
        return { {}, command, std::move (*arguments) };
    }
    catch (const UsageError& error)
    {
        throw UsageError (error.what(), command->name);
    }
}

int reportUsageError (const UsageError& error, bool noArguments)
{
    if (noArguments)
        std::cerr << fullUsage();
    else if (error.command.isNotEmpty())
        std::cerr << "quillstone-host: " << error.what() << " (run 'quillstone-host " << error.command << " --help' for its usage)\n";
    else
        std::cerr << "quillstone-host: " << error.what() << " (run 'quillstone-host help' for the usage)\n";
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    std::vector<juce::String> words;
    for (int i = 1; i < argc; ++i)
        words.push_back (juce::String::fromUTF8 (argv[i]));

    // The command line is read before anything starts: help and usage errors need no display and
    // no JUCE.
    Request request;
    try
    {
        request = parseCommandLine (words);
    }
    catch (const UsageError& error)
    {
        return reportUsageError (error, words.empty());
    }
    if (request.command == nullptr)
    {
        std::cout << request.help;
        return 0;
    }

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
            status = request.command->run (request.arguments);
        }
        catch (const UsageError& error)
        {
            status = reportUsageError (UsageError (error.what(), request.command->name), false);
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
