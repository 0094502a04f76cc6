// The table of renders that must come out bit for bit the same on every machine and system: the
// built VST3 (in single and double precision) and LV2 modules, at 44.1, 48, 96 and 192 kHz (each
// oversampling factor), with the analog noise off and on, in host blocks of 512 samples and in
// blocks of odd and changing sizes, through a change of the circuit half-way.
//
//   quillstone_bit_renders render DIR [--vst3]               writes one file per render into DIR
//   quillstone_bit_renders compare REFERENCE OTHER [--vst3]  prints the table: identical, or how
//                                                            many samples differ and by how much at
//                                                            most; exit status 1 when any differs
//                                                            or is missing
// --vst3 takes the VST3 renders alone (a build without the LV2 plug-in: Windows).
//
// The input is made with integer arithmetic and exact scalings only, so that it is the same on
// every machine before the plug-in sees it. The modules render offline (freewheeling, for LV2),
// which lets the new circuit take over at the same sample whatever the threads do, and each
// render runs in a newly loaded module, so the noise seeds are the first instance's on every run.

#include "PluginModule.h"
#include "TestSignals.h"

#if QUILLSTONE_BIT_RENDERS_LV2
 #include "Lv2Host.h"
#endif

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{
enum class Format { vst3, lv2 };

// How the host cuts the audio into blocks: 512 samples each, or odd sizes from 1 to the 512 the
// plug-in was prepared for, in turn.
enum class Blocks { fixed, odd };

constexpr int maximumBlockSize = 512;
constexpr int oddBlockSizes[] { 509, 1, 127, 33, 311, 7, 255 };

struct Render
{
    Format format;
    bool doublePrecision;
    double rate;
    bool noise;
    Blocks blocks;

    std::string name() const
    {
        return std::string (format == Format::vst3 ? "vst3" : "lv2") + (doublePrecision ? "-double-" : "-float-")
             + std::to_string ((int) rate) + (noise ? "-noise-on" : "-noise-off")
             + (blocks == Blocks::fixed ? "-blocks-512" : "-blocks-odd");
    }

    int blockSize (int block) const
    {
        if (blocks == Blocks::fixed)
            return maximumBlockSize;
        return oddBlockSizes[(std::size_t) block % std::size (oddBlockSizes)];
    }
};

std::vector<Render> table (bool vst3Only)
{
    std::vector<Render> renders;
    for (const auto format : { Format::vst3, Format::lv2 })
        for (const bool doublePrecision : { false, true })
            for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
                for (const bool noise : { false, true })
                    for (const auto blocks : { Blocks::fixed, Blocks::odd })
                        // LV2's audio ports are single precision only.
                        if (! (format == Format::lv2 && (doublePrecision || vst3Only)))
                            renders.push_back ({ format, doublePrecision, rate, noise, blocks });
    return renders;
}

// A setting of one parameter: a choice by its step, a number in the parameter's own terms.
struct Setting
{
    const char* id;
    double value;
    bool isChoice;
};

// Boosts and cuts at both ends with the output stage driven; the second half changes the circuit.
const std::vector<Setting> firstSettings {
    { "lowFrequency", 1, true },        { "lowBoost", 6.0, false },       { "lowAtten", 3.0, false },
    { "highBoostFrequency", 3, true },  { "highBoost", 7.0, false },      { "highBandwidth", 3.0, false },
    { "highAttenFrequency", 1, true },  { "highAtten", 2.0, false },      { "eqIn", 1, true },
    { "outputGain", -1.5, false },
};
const std::vector<Setting> secondSettings {
    { "lowBoost", 2.0, false }, { "highBoostFrequency", 5, true }, { "highBoost", 10.0, false },
    { "highAtten", 6.0, false },
};

constexpr double seconds = 0.25;

// Left: the suites' fixed noise; right: the same, inverted and halved. The second half is three
// times as loud, which drives the output stage into its curve.
std::vector<std::vector<double>> input (double rate)
{
    const int length = (int) (rate * seconds);
    juce::AudioBuffer<double> noise (1, length);
    auto signal = qshost::TestSignal::parse ("noise");
    signal.amplitude = 0.25;
    qshost::generateSignal (signal, rate, noise);
    std::vector<std::vector<double>> channels (2, std::vector<double> ((std::size_t) length));
    for (int i = 0; i < length; ++i)
    {
        const double gain = i < length / 2 ? 1.0 : 3.0;
        channels[0][(std::size_t) i] = noise.getSample (0, i) * gain;
        channels[1][(std::size_t) i] = noise.getSample (0, i) * (-0.5 * gain);
    }
    return channels;
}

// Calls play (start, size, secondHalf) for each host block of the render in turn; the circuit's
// change comes with the first block that starts in the second half.
template <typename Play>
void inBlocks (const Render& render, int length, Play&& play)
{
    bool changed = false;
    for (int block = 0, start = 0; start < length; ++block)
    {
        const int size = std::min (render.blockSize (block), length - start);
        const bool change = ! changed && start >= length / 2;
        changed = changed || change;
        play (start, size, change);
        start += size;
    }
}

template <typename Sample>
std::vector<char> renderVst3 (const juce::File& bundle, const Render& render)
{
    qshost::PluginModule module (bundle);
    const auto plugin = module.createInstance (render.rate, maximumBlockSize);
    const auto apply = [&] (const std::vector<Setting>& settings)
    {
        for (const auto& setting : settings)
            plugin->setParameter (setting.id, setting.isChoice ? "#" + juce::String ((int) setting.value)
                                                               : juce::String (setting.value));
    };
    apply (firstSettings);
    plugin->setParameter ("analogNoise", render.noise ? "on" : "off");
    plugin->prepare (render.rate, maximumBlockSize, render.doublePrecision ? qshost::Precision::doubled : qshost::Precision::single);

    const auto channels = input (render.rate);
    const int length = (int) channels[0].size();
    juce::AudioBuffer<Sample> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, (Sample) channels[(std::size_t) c][(std::size_t) i]);

    inBlocks (render, length, [&] (int start, int size, bool change)
    {
        if (change)
            apply (secondSettings);
        juce::AudioBuffer<Sample> part (audio.getArrayOfWritePointers(), 2, start, size);
        plugin->processBlock (part);
    });
    std::vector<char> bytes;
    for (int c = 0; c < 2; ++c)
    {
        const auto* data = reinterpret_cast<const char*> (audio.getReadPointer (c));
        bytes.insert (bytes.end(), data, data + sizeof (Sample) * (std::size_t) length);
    }
    return bytes;
}

#if QUILLSTONE_BIT_RENDERS_LV2
std::vector<char> renderLv2 (const juce::File& bundle, const Render& render)
{
    lv2host::Lv2World world (bundle.getFullPathName().toStdString(), QUILLSTONE_LV2_URI);
    lv2host::Lv2Instance plugin (world, render.rate, maximumBlockSize, true);
    const auto apply = [&] (const std::vector<Setting>& settings)
    {
        for (const auto& setting : settings)
            plugin.setParameter (std::string (QUILLSTONE_LV2_URI) + ":" + setting.id, (float) setting.value);
    };
    apply (firstSettings);
    plugin.setParameter (std::string (QUILLSTONE_LV2_URI) + ":analogNoise", render.noise ? 1.0f : 0.0f);

    const auto channels = input (render.rate);
    const int length = (int) channels[0].size();
    std::vector<std::vector<float>> in (2, std::vector<float> ((std::size_t) length)), out = in;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < (std::size_t) length; ++i)
            in[c][i] = (float) channels[c][i];

    inBlocks (render, length, [&] (int start, int size, bool change)
    {
        if (change)
            apply (secondSettings);
        const float* inputs[] { in[0].data() + start, in[1].data() + start };
        float* outputs[] { out[0].data() + start, out[1].data() + start };
        plugin.run (inputs, outputs, (std::uint32_t) size);
    });
    std::vector<char> bytes;
    for (const auto& channel : out)
    {
        const auto* data = reinterpret_cast<const char*> (channel.data());
        bytes.insert (bytes.end(), data, data + sizeof (float) * channel.size());
    }
    return bytes;
}
#endif

std::optional<std::vector<char>> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        return std::nullopt;
    return std::vector<char> (std::istreambuf_iterator<char> (file), {});
}

template <typename Sample>
void describeDifference (const std::vector<char>& a, const std::vector<char>& b)
{
    const std::size_t count = a.size() / sizeof (Sample);
    std::size_t differing = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        Sample x, y;
        std::memcpy (&x, a.data() + i * sizeof (Sample), sizeof (Sample));
        std::memcpy (&y, b.data() + i * sizeof (Sample), sizeof (Sample));
        if (std::memcmp (&x, &y, sizeof (Sample)) != 0)
        {
            ++differing;
            const double difference = std::abs ((double) x - (double) y);
            largest = difference > largest || difference != difference ? difference : largest;
        }
    }
    std::printf ("%zu of %zu samples differ, by at most %.1f dBFS", differing, count, 20.0 * std::log10 (largest));
}

int compare (const std::string& referenceDir, const std::string& otherDir, bool vst3Only)
{
    int differences = 0;
    std::printf ("| format | precision | rate | analog noise | host blocks | result |\n|---|---|---|---|---|---|\n");
    for (const auto& render : table (vst3Only))
    {
        std::printf ("| %s | %s | %d | %s | %s | ", render.format == Format::vst3 ? "VST3" : "LV2",
                     render.doublePrecision ? "double" : "float", (int) render.rate, render.noise ? "on" : "off",
                     render.blocks == Blocks::fixed ? "512" : "odd sizes");
        const auto reference = readFile (referenceDir + "/" + render.name());
        const auto other = readFile (otherDir + "/" + render.name());
        if (! reference || ! other || reference->empty() || reference->size() != other->size())
        {
            std::printf ("missing or of another length |\n");
            ++differences;
        }
        else if (*reference == *other)
            std::printf ("identical (%zu bytes) |\n", reference->size());
        else
        {
            ++differences;
            if (render.doublePrecision)
                describeDifference<double> (*reference, *other);
            else
                describeDifference<float> (*reference, *other);
            std::printf (" |\n");
        }
    }
    return differences == 0 ? 0 : 1;
}

int renderAll (const std::string& dir, bool vst3Only)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto vst3Bundle = juce::File (QUILLSTONE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
   #if QUILLSTONE_BIT_RENDERS_LV2
    const auto lv2Bundle = juce::File (QUILLSTONE_LV2_BINARY).getParentDirectory();
   #endif
    if (! juce::File (dir).createDirectory())
    {
        std::fprintf (stderr, "quillstone_bit_renders: cannot make %s\n", dir.c_str());
        return 1;
    }
    for (const auto& render : table (vst3Only))
    {
       #if QUILLSTONE_BIT_RENDERS_LV2
        const auto bytes = render.format == Format::lv2 ? renderLv2 (lv2Bundle, render)
                         : render.doublePrecision       ? renderVst3<double> (vst3Bundle, render)
                                                        : renderVst3<float> (vst3Bundle, render);
       #else
        const auto bytes = render.doublePrecision ? renderVst3<double> (vst3Bundle, render)
                                                  : renderVst3<float> (vst3Bundle, render);
       #endif
        std::ofstream file (dir + "/" + render.name(), std::ios::binary);
        file.write (bytes.data(), (std::streamsize) bytes.size());
        if (! file.flush())
        {
            std::fprintf (stderr, "quillstone_bit_renders: cannot write %s/%s\n", dir.c_str(), render.name().c_str());
            return 1;
        }
    }
    std::printf ("quillstone_bit_renders: %zu renders in %s\n", table (vst3Only).size(), dir.c_str());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        std::vector<std::string> args (argv + 1, argv + argc);
        const bool vst3Only = ! QUILLSTONE_BIT_RENDERS_LV2 || (! args.empty() && args.back() == "--vst3");
        if (! args.empty() && args.back() == "--vst3")
            args.pop_back();
        if (args.size() == 2 && args[0] == "render")
            return renderAll (args[1], vst3Only);
        if (args.size() == 3 && args[0] == "compare")
            return compare (args[1], args[2], vst3Only);
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "quillstone_bit_renders: %s\n", error.what());
        return 1;
    }
    std::fprintf (stderr, "usage: quillstone_bit_renders render DIR [--vst3] | compare REFERENCE_DIR OTHER_DIR [--vst3]\n");
    return 2;
}
