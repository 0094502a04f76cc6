// What users saved with an earlier version must play the same in this one: saved states (with
// the analog noise on, so that the noise seeds they carry are heard), VST3 preset files, an LV2
// state that lilv saved and the standalone app's settings file (the plug-in state in it), each
// loaded into a newly loaded module and rendered through a fixed input, held bit for bit against
// that version's own render of it.
//
//   quillstone_saved_sessions write VST3_BUNDLE LV2_BUNDLE PRESETS_DIR DIR
//       with the earlier version's modules: writes the saved files into DIR, then renders each
//       through those modules and writes the renders' fingerprints into DIR/renders.txt; the
//       standalone app's settings file is the earlier app's own: the first write leaves a seed
//       and says how to have that app write the file (standalone-round-trip.sh)
//   quillstone_saved_sessions check DIR
//       renders each saved file of DIR through this build's modules and prints a table: the same
//       as DIR/renders.txt, or which differ; exit status 1 when any differs or is missing
//
// The input is made with integer arithmetic and exact scalings only, so that it is the same on
// every machine and in every version before the plug-in sees it. The modules render offline
// (freewheeling, for LV2), so that a new circuit takes over at the same sample whatever the threads
// do, and every render runs in a newly loaded module, so that an instance whose saved file carries
// no noise seeds (a preset) draws the first instance's on every run.

#include "ArdourSession.h"
#include "PluginModule.h"
#include "Vst3PresetFile.h"

#include "Lv2Host.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The Ardour session holds both plug-ins: the VST3 one's state in the session file, the LV2 one's in
// a state folder beside it, as Ardour saved them.
enum class Saved { vst3State, vst3Preset, lv2State, standaloneSettings, ardourVst3, ardourLv2 };

// A setting of one parameter: a choice by its step, a number in the parameter's own terms.
struct Setting
{
    const char* id;
    double value;
    bool isChoice;
};

struct Case
{
    const char* name;
    Saved saved;
    std::vector<Setting> settings; // what the earlier version was set to before it saved (states)
    const char* file;              // the factory preset's file (presets), the file Ardour wrote
    double rate;
    bool doublePrecision;

    std::string fileName() const
    {
        switch (saved)
        {
            case Saved::vst3State: return std::string (name) + ".state";
            case Saved::vst3Preset:
            case Saved::ardourVst3:
            case Saved::ardourLv2: return file;
            case Saved::lv2State: return std::string (name) + "/state.ttl";
            case Saved::standaloneSettings: return std::string (name) + "/Quillstone.settings";
        }
        return {};
    }
};

const Setting noiseOn { "analogNoise", 1, true };

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "vst3-defaults-noise", Saved::vst3State, { noiseOn }, nullptr, 48000.0, false },
        { "vst3-every-band-noise", Saved::vst3State,
          { { "lowFrequency", 1, true }, { "lowBoost", 6.0, false }, { "lowAtten", 3.0, false },
            { "highBoostFrequency", 3, true }, { "highBoost", 7.0, false }, { "highBandwidth", 3.0, false },
            { "highAttenFrequency", 1, true }, { "highAtten", 2.0, false }, { "outputGain", -1.5, false }, noiseOn },
          nullptr, 96000.0, true },
        { "vst3-extremes-noise", Saved::vst3State,
          { { "lowFrequency", 0, true }, { "lowBoost", 10.0, false }, { "lowAtten", 10.0, false },
            { "highBoostFrequency", 6, true }, { "highBoost", 10.0, false }, { "highBandwidth", 0.0, false },
            { "highAttenFrequency", 0, true }, { "highAtten", 10.0, false }, { "outputGain", 12.0, false }, noiseOn },
          nullptr, 44100.0, false },
        { "vst3-eq-out-noise", Saved::vst3State,
          { { "highBoost", 8.0, false }, { "eqIn", 0, true }, { "outputGain", -6.0, false }, noiseOn },
          nullptr, 192000.0, true },
        { "vst3-preset-kick", Saved::vst3Preset, {}, "Kick - deep and tight.vstpreset", 48000.0, false },
        { "vst3-preset-vocal-air", Saved::vst3Preset, {}, "Vocal - air.vstpreset", 44100.0, true },
        { "lv2-every-band-noise", Saved::lv2State,
          { { "lowFrequency", 2, true }, { "lowBoost", 4.0, false }, { "highBoostFrequency", 4, true },
            { "highBoost", 5.0, false }, { "highBandwidth", 6.0, false }, { "highAttenFrequency", 2, true },
            { "highAtten", 4.0, false }, { "outputGain", 3.0, false }, noiseOn },
          nullptr, 48000.0, false },
        { "ardour-session-vst3", Saved::ardourVst3, {}, "ardour-session/saved-by-0.2.0.ardour", 48000.0, false },
        { "ardour-session-lv2", Saved::ardourLv2, {}, "ardour-session/plugins/291/state1/state.ttl", 48000.0, false },
        { "standalone-every-band-noise", Saved::standaloneSettings,
          { { "lowFrequency", 3, true }, { "lowBoost", 2.5, false }, { "lowAtten", 7.0, false },
            { "highBoostFrequency", 5, true }, { "highBoost", 3.0, false }, { "highBandwidth", 8.0, false },
            { "highAttenFrequency", 2, true }, { "highAtten", 1.0, false }, { "outputGain", 2.0, false }, noiseOn },
          nullptr, 48000.0, false },
    };
    return all;
}

constexpr int blockSize = 256;
constexpr double seconds = 0.25;

// Left: integer noise at a quarter of full scale; right: the same, inverted and halved. The second
// half is three times as loud, which drives the output stage into its curve.
std::vector<std::vector<double>> input (double rate)
{
    const int length = (int) (rate * seconds);
    std::vector<std::vector<double>> channels (2, std::vector<double> ((std::size_t) length));
    std::uint64_t state = 0x5155494c4c53544fULL;
    for (int i = 0; i < length; ++i)
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto value = (double) (std::int32_t) (std::uint32_t) (state >> 32) * 0x1p-31 * 0.25;
        const double gain = i < length / 2 ? 1.0 : 3.0;
        channels[0][(std::size_t) i] = value * gain;
        channels[1][(std::size_t) i] = value * (-0.5 * gain);
    }
    return channels;
}

// 64-bit FNV-1a of the rendered samples' bytes, channel after channel.
std::string fingerprint (const std::vector<char>& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes)
    {
        hash ^= (unsigned char) byte;
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) hash);
    return text;
}

// Each channel's RMS level in dB relative to full scale: when a render no longer matches, by how
// much its level moved.
template <typename Sample>
std::vector<double> levels (const std::vector<char>& bytes)
{
    const std::size_t perChannel = bytes.size() / sizeof (Sample) / 2;
    std::vector<double> result;
    for (std::size_t c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < perChannel; ++i)
        {
            Sample x;
            std::memcpy (&x, bytes.data() + (c * perChannel + i) * sizeof (Sample), sizeof (Sample));
            sum += (double) x * (double) x;
        }
        result.push_back (10.0 * std::log10 (sum / (double) perChannel));
    }
    return result;
}

template <typename Sample>
void prepare (qshost::HostedPlugin& plugin, double rate)
{
    plugin.prepare (rate, blockSize, sizeof (Sample) == sizeof (double) ? qshost::Precision::doubled : qshost::Precision::single);
}

template <typename Sample>
std::vector<char> renderVst3 (qshost::HostedPlugin& plugin, double rate)
{
    const auto channels = input (rate);
    const int length = (int) channels[0].size();
    juce::AudioBuffer<Sample> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, (Sample) channels[(std::size_t) c][(std::size_t) i]);
    plugin.processInBlocks (audio, blockSize);
    std::vector<char> bytes;
    for (int c = 0; c < 2; ++c)
    {
        const auto* data = reinterpret_cast<const char*> (audio.getReadPointer (c));
        bytes.insert (bytes.end(), data, data + sizeof (Sample) * (std::size_t) length);
    }
    return bytes;
}

std::vector<char> renderLv2 (lv2host::Lv2Instance& plugin, double rate)
{
    const auto channels = input (rate);
    const int length = (int) channels[0].size();
    std::vector<std::vector<float>> in (2, std::vector<float> ((std::size_t) length)), out = in;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < (std::size_t) length; ++i)
            in[c][i] = (float) channels[c][i];
    for (int start = 0; start < length; start += blockSize)
    {
        const float* inputs[] { in[0].data() + start, in[1].data() + start };
        float* outputs[] { out[0].data() + start, out[1].data() + start };
        plugin.run (inputs, outputs, (std::uint32_t) std::min (blockSize, length - start));
    }
    std::vector<char> bytes;
    for (const auto& channel : out)
    {
        const auto* data = reinterpret_cast<const char*> (channel.data());
        bytes.insert (bytes.end(), data, data + sizeof (float) * channel.size());
    }
    return bytes;
}

// The plug-in's state in the standalone app's settings file: the framework's base-64 text of the
// processor's state, which the VST3 module takes as it is.
juce::MemoryBlock standaloneState (const juce::File& settings)
{
    const auto xml = juce::XmlDocument::parse (settings);
    if (xml == nullptr)
        throw std::runtime_error ("cannot read the settings " + settings.getFullPathName().toStdString());
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
        {
            juce::MemoryBlock state;
            if (! state.fromBase64Encoding (value->getStringAttribute ("val")) || state.getSize() == 0)
                break;
            return state;
        }
    throw std::runtime_error ("no plug-in state in " + settings.getFullPathName().toStdString());
}

// The VST3 insert's state in Ardour's session file, as the preset stream Ardour keeps it in.
constexpr const char* componentClassId = "ABCDEF019182FAEB4B6C79744B6C7950";

qshost::Vst3PresetFile ardourPreset (const juce::File& session)
{
    return { compatibility::readArdourVst3Insert (session, componentClassId).chunk, session.getFileName() };
}

struct Modules
{
    juce::File vst3Bundle, lv2Bundle;
};

// The render of one saved file through newly loaded modules.
std::vector<char> render (const Modules& modules, const Case& c, const std::string& dir)
{
    const auto path = dir + "/" + c.fileName();
    if (c.saved == Saved::lv2State || c.saved == Saved::ardourLv2)
    {
        lv2host::Lv2World world (modules.lv2Bundle.getFullPathName().toStdString(), QUILLSTONE_LV2_URI);
        lv2host::Lv2Instance plugin (world, c.rate, blockSize, true);
        if (! plugin.restoreStateFromFile (path))
            throw std::runtime_error ("lilv cannot read the state " + path);
        return renderLv2 (plugin, c.rate);
    }
    // As a host opens a project: the instance is prepared, then given what was saved, so that the
    // trim and the circuit move from their defaults to the saved settings as the audio starts.
    qshost::PluginModule module (modules.vst3Bundle);
    const auto plugin = module.createInstance (c.rate, blockSize);
    if (c.doublePrecision)
        prepare<double> (*plugin, c.rate);
    else
        prepare<float> (*plugin, c.rate);
    if (c.saved == Saved::vst3Preset)
        qshost::Vst3PresetFile::read (juce::File (path)).applyTo (*plugin);
    else if (c.saved == Saved::ardourVst3)
        ardourPreset (juce::File (path)).applyTo (*plugin);
    else if (c.saved == Saved::standaloneSettings)
        plugin->loadState (standaloneState (juce::File (path)));
    else
    {
        juce::MemoryBlock state;
        if (! juce::File (path).loadFileAsData (state) || state.getSize() == 0)
            throw std::runtime_error ("cannot read the state " + path);
        plugin->loadState (state);
    }
    return c.doublePrecision ? renderVst3<double> (*plugin, c.rate) : renderVst3<float> (*plugin, c.rate);
}

// The saved file of one case, made by the given modules as a host makes it.
void save (const Modules& modules, const Case& c, const juce::File& presetsDir, const std::string& dir)
{
    const juce::File target (dir + "/" + c.fileName());
    if (c.saved == Saved::vst3Preset)
    {
        if (! presetsDir.getChildFile (c.file).copyFileTo (target))
            throw std::runtime_error ("cannot copy the preset " + std::string (c.file));
        return;
    }
    if (c.saved == Saved::ardourVst3 || c.saved == Saved::ardourLv2)
    {
        if (! target.existsAsFile())
            throw std::runtime_error ("Ardour writes " + target.getFullPathName().toStdString() + ": see ardour-session.lua");
        return;
    }
    if (c.saved == Saved::lv2State)
    {
        lv2host::Lv2World world (modules.lv2Bundle.getFullPathName().toStdString(), QUILLSTONE_LV2_URI);
        lv2host::Lv2Instance plugin (world, c.rate, blockSize, true);
        for (const auto& setting : c.settings)
            plugin.setParameter (std::string (QUILLSTONE_LV2_URI) + ":" + setting.id, (float) setting.value);
        // A run hands the settings to the plug-in, as a host's first cycle does.
        std::vector<float> silence (blockSize), out (blockSize), out2 (blockSize);
        const float* inputs[] { silence.data(), silence.data() };
        float* outputs[] { out.data(), out2.data() };
        plugin.run (inputs, outputs, blockSize);
        target.getParentDirectory().createDirectory();
        plugin.saveStateToFolder (target.getParentDirectory().getFullPathName().toStdString(), target.getFileName().toStdString());
        return;
    }
    // The app itself writes its settings file: this leaves it a seed with the settings' state, from
    // which standalone-round-trip.sh has the earlier version's app write the file.
    if (c.saved == Saved::standaloneSettings && target.existsAsFile())
        return;
    qshost::PluginModule module (modules.vst3Bundle);
    const auto plugin = module.createInstance (c.rate, blockSize);
    for (const auto& setting : c.settings)
        plugin->setParameter (setting.id, setting.isChoice ? "#" + juce::String ((int) setting.value) : juce::String (setting.value));
    const auto state = plugin->saveState();
    if (c.saved == Saved::standaloneSettings)
    {
        juce::XmlElement seed ("PROPERTIES");
        auto* value = seed.createNewChildElement ("VALUE");
        value->setAttribute ("name", "filterState");
        value->setAttribute ("val", state.toBase64Encoding());
        const auto seedFile = target.getSiblingFile ("seed.settings");
        target.getParentDirectory().createDirectory();
        if (! seedFile.replaceWithText (seed.toString()))
            throw std::runtime_error ("cannot write " + seedFile.getFullPathName().toStdString());
        throw std::runtime_error ("the earlier version's app must write " + target.getFullPathName().toStdString()
                                  + ": run tests/compatibility/standalone-round-trip.sh APP " + seedFile.getFullPathName().toStdString()
                                  + " " + target.getFullPathName().toStdString() + ", then write again");
    }
    if (! target.replaceWithData (state.getData(), state.getSize()))
        throw std::runtime_error ("cannot write " + target.getFullPathName().toStdString());
}

// A render's fingerprint and its channels' levels, as renders.txt holds them.
struct Played
{
    std::string print;
    std::vector<double> levels;
};

Played played (const Modules& modules, const Case& c, const std::string& dir)
{
    const auto bytes = render (modules, c, dir);
    return { fingerprint (bytes), c.doublePrecision ? levels<double> (bytes) : levels<float> (bytes) };
}

std::map<std::string, Played> readFingerprints (const std::string& dir)
{
    std::map<std::string, Played> found;
    std::ifstream file (dir + "/renders.txt");
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string name;
        Played earlier;
        double left = 0.0, right = 0.0;
        if (fields >> name >> earlier.print >> left >> right)
        {
            earlier.levels = { left, right };
            found[name] = earlier;
        }
    }
    return found;
}

int write (const Modules& modules, const juce::File& presetsDir, const std::string& dir)
{
    if (! juce::File (dir).createDirectory())
        throw std::runtime_error ("cannot make " + dir);
    std::ofstream prints (dir + "/renders.txt");
    prints << "# The renders of the saved files beside this one by the version that saved them\n"
              "# (quillstone_saved_sessions write): case, 64-bit FNV-1a of the samples, RMS of\n"
              "# the left and the right channel in dB relative to full scale\n";
    for (const auto& c : cases())
    {
        save (modules, c, presetsDir, dir);
        const auto now = played (modules, c, dir);
        char line[160];
        std::snprintf (line, sizeof (line), "%s %s %.6f %.6f\n", c.name, now.print.c_str(), now.levels[0], now.levels[1]);
        prints << line;
    }
    return prints.flush() ? 0 : 1;
}

// What Ardour hands the plug-in when it opens the session: the saved state, then each parameter's
// value by its VST3 ID. The plug-in must come back with those values and with the noise seeds the
// state carries. Prints one line; returns the number of differences.
int ardourRestores (const Modules& modules, const Case& c, const std::string& dir)
{
    const juce::File session (dir + "/" + c.fileName());
    const auto insert = compatibility::readArdourVst3Insert (session, componentClassId);
    const qshost::Vst3PresetFile preset (insert.chunk, session.getFileName());
    qshost::PluginModule module (modules.vst3Bundle);
    const auto plugin = module.createInstance (c.rate, blockSize);
    preset.applyTo (*plugin);

    int differences = 0;
    for (const auto& [id, value] : insert.values)
    {
        std::optional<qshost::ParameterInfo> parameter;
        for (const auto& candidate : plugin->getParameters())
            if (candidate.vstId == id)
                parameter = candidate;
        if (! parameter)
        {
            // The wrapper's own bypass, which the plug-in's list leaves out.
            const auto& bypass = plugin->getBypassParameter();
            if (! bypass || bypass->vstId != id)
            {
                std::printf ("Ardour's parameter %u is not the plug-in's\n", (unsigned) id);
                ++differences;
            }
            continue;
        }
        const auto now = plugin->getParameterNormalised (parameter->identifier);
        if (std::abs ((double) now - value) > 1.0e-6)
        {
            std::printf ("%s (VST3 ID %u): Ardour saved %.9f, the plug-in restored %.9f\n",
                         parameter->identifier.toRawUTF8(), (unsigned) id, value, (double) now);
            ++differences;
        }
    }

    const auto state = plugin->saveState();
    const auto restored = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    juce::String seeds;
    for (const auto* attribute : { "stateVersion", "leftNoiseSeed", "rightNoiseSeed" })
    {
        const auto saved = preset.stateXml->getStringAttribute (attribute);
        const auto now = restored != nullptr ? restored->getStringAttribute (attribute) : juce::String();
        if (saved.isEmpty() || saved != now)
        {
            std::printf ("%s: Ardour's state holds '%s', the plug-in restored '%s'\n", attribute, saved.toRawUTF8(), now.toRawUTF8());
            ++differences;
        }
        seeds << " " << attribute << "=" << now;
    }
    std::printf ("%s: %d values by VST3 ID and%s: %s\n", c.fileName().c_str(), (int) insert.values.size(),
                 seeds.toRawUTF8(), differences == 0 ? "restored as Ardour saved them" : "NOT as saved");
    return differences;
}

int check (const Modules& modules, const std::string& dir)
{
    const auto expected = readFingerprints (dir);
    int differences = 0;
    std::printf ("| saved file | rate | precision | result |\n|---|---|---|---|\n");
    for (const auto& c : cases())
    {
        std::printf ("| %s | %d | %s | ", c.fileName().c_str(), (int) c.rate, c.doublePrecision ? "double" : "float");
        const auto found = expected.find (c.name);
        if (found == expected.end())
        {
            std::printf ("no earlier render in renders.txt |\n");
            ++differences;
            continue;
        }
        const auto now = played (modules, c, dir);
        if (now.print == found->second.print)
            std::printf ("as it played (%s) |\n", now.print.c_str());
        else
        {
            std::printf ("DIFFERS: %s, it played %s; level %+.6f dB left, %+.6f dB right |\n", now.print.c_str(),
                         found->second.print.c_str(), now.levels[0] - found->second.levels[0],
                         now.levels[1] - found->second.levels[1]);
            ++differences;
        }
    }
    for (const auto& c : cases())
        if (c.saved == Saved::ardourVst3)
            differences += ardourRestores (modules, c, dir);
    if (differences != 0)
        std::printf ("%d saved file(s) no longer play or restore as they did\n", differences);
    return differences == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    try
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        if (args.size() == 5 && args[0] == "write")
            return write ({ juce::File (args[1]), juce::File (args[2]) }, juce::File (args[3]), args[4]);
        if (args.size() == 2 && args[0] == "check")
        {
            const Modules built { juce::File (QUILLSTONE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory(),
                                  juce::File (QUILLSTONE_LV2_BINARY).getParentDirectory() };
            return check (built, args[1]);
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "quillstone_saved_sessions: %s\n", error.what());
        return 1;
    }
    std::fprintf (stderr, "usage: quillstone_saved_sessions write VST3_BUNDLE LV2_BUNDLE PRESETS_DIR DIR\n"
                          "       quillstone_saved_sessions check DIR\n");
    return 2;
}
