// The LV2 module as a host without the plug-in framework sees it (tests/lv2/Lv2Host), held against
// the VST3 module of the same build, loaded through the framework's VST3 hosting.

#include "FactoryPresets.h"
#include "IntegrationSupport.h"
#include "Lv2Bundle.h"
#include "Lv2Host.h"
#include "RunAllocations.h"
#include "Vst3PresetFile.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

using integration::sameBits;

namespace
{
const std::string pluginUri = QUILLSTONE_LV2_URI;

// The VST3 bundle of this build, unless the environment names another (the unpacked package's).
juce::File vst3Bundle()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("QUILLSTONE_TEST_VST3_BUNDLE", {});
    return chosen.isNotEmpty() ? juce::File (chosen) : integration::builtBundle();
}

/** One parameter as the plug-in declares it. */
struct DeclaredParameter
{
    const char* id;
    const char* label;
    float minimum, maximum, defaultValue;
    std::vector<std::string> choices; ///< labels of a choice's steps; {"Off", "On"} for a switch
};

const std::vector<DeclaredParameter>& declaredParameters()
{
    static const std::vector<DeclaredParameter> parameters {
        { "lowFrequency", "Low Frequency", 0.0f, 3.0f, 2.0f, { "20", "30", "60", "100" } },
        { "lowBoost", "Low Boost", 0.0f, 10.0f, 0.0f, {} },
        { "lowAtten", "Low Attenuation", 0.0f, 10.0f, 0.0f, {} },
        { "highBoostFrequency", "High Boost Frequency", 0.0f, 6.0f, 3.0f, { "3", "4", "5", "8", "10", "12", "16" } },
        { "highBoost", "High Boost", 0.0f, 10.0f, 0.0f, {} },
        { "highBandwidth", "High Bandwidth", 0.0f, 10.0f, 5.0f, {} },
        { "highAttenFrequency", "High Attenuation Frequency", 0.0f, 2.0f, 1.0f, { "5", "10", "20" } },
        { "highAtten", "High Attenuation", 0.0f, 10.0f, 0.0f, {} },
        { "eqIn", "EQ In", 0.0f, 1.0f, 1.0f, { "Off", "On" } },
        { "analogNoise", "Analog Noise", 0.0f, 1.0f, 0.0f, { "Off", "On" } },
        { "outputGain", "Output Trim", -12.0f, 12.0f, 0.0f, {} },
    };
    return parameters;
}

std::string parameterUri (const std::string& id) { return pluginUri + ":" + id; }

/** Settings as "id=value" in the parameter's own units (a choice by its index). */
using Settings = std::vector<std::pair<std::string, float>>;

class Lv2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (lv2Bundle().getChildFile ("manifest.ttl").existsAsFile()) << "no LV2 bundle at " << lv2Bundle().getFullPathName();
        world = std::make_unique<lv2host::Lv2World> (lv2Bundle().getFullPathName().toStdString(), pluginUri);
        vst3 = std::make_unique<qshost::PluginModule> (vst3Bundle());
    }

    std::unique_ptr<lv2host::Lv2Instance> newLv2 (double rate, int maxBlock)
    {
        return std::make_unique<lv2host::Lv2Instance> (*world, rate, (std::uint32_t) maxBlock);
    }

    /** A prepared VST3 instance that gets the settings with its first block, as the LV2 instance
        does: an LV2 plug-in is prepared when it is instantiated, before any setting arrives. */
    std::unique_ptr<qshost::HostedPlugin> newVst3 (double rate, int maxBlock, const Settings& settings)
    {
        auto plugin = vst3->createInstance (rate, maxBlock);
        plugin->prepare (rate, maxBlock);
        for (const auto& [id, value] : settings)
        {
            // In the parameter's own units, as the LV2 host sends them; a choice or switch by its step.
            const auto stepped = plugin->findParameter (id).numSteps > 0;
            plugin->setParameter (id, stepped ? "#" + juce::String ((int) value) : juce::String (value));
        }
        return plugin;
    }

    static juce::AudioBuffer<float> input (double rate, int length)
    {
        juce::AudioBuffer<float> audio (2, length);
        qshost::generateSignal (integration::noiseSignal(), rate, audio);
        return audio;
    }

    /** Runs the input through the LV2 instance in blocks of the given lengths, repeated in turn. */
    static juce::AudioBuffer<float> renderLv2 (lv2host::Lv2Instance& plugin, const juce::AudioBuffer<float>& in,
                                               const std::vector<int>& blockLengths)
    {
        juce::AudioBuffer<float> out (2, in.getNumSamples());
        out.clear();
        int start = 0;
        for (std::size_t turn = 0; start < in.getNumSamples(); ++turn)
        {
            const auto length = std::min (blockLengths[turn % blockLengths.size()], in.getNumSamples() - start);
            const float* inputs[] { in.getReadPointer (0, start), in.getReadPointer (1, start) };
            float* outputs[] { out.getWritePointer (0, start), out.getWritePointer (1, start) };
            plugin.run (inputs, outputs, (std::uint32_t) length);
            start += length;
        }
        return out;
    }

    static juce::AudioBuffer<float> renderVst3 (qshost::HostedPlugin& plugin, const juce::AudioBuffer<float>& in, int blockSize)
    {
        juce::AudioBuffer<float> audio (in);
        plugin.processInBlocks (audio, blockSize);
        return audio;
    }


    /** The plug-in's own state inside a saved LV2 state: the one string property it stores. */
    static juce::MemoryBlock pluginStateOf (const lv2host::SavedState& saved)
    {
        EXPECT_EQ (saved.properties.size(), 1u);
        if (saved.properties.empty())
            return {};
        const auto& property = saved.properties.begin()->second;
        EXPECT_EQ (property.type, LV2_ATOM__String);
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String::fromUTF8 (property.bytes.data(), (int) std::strlen (property.bytes.data())));
        return block;
    }

    std::unique_ptr<lv2host::Lv2World> world;
    std::unique_ptr<qshost::PluginModule> vst3;
};

// ---- the description ---------------------------------------------------------------------------

TEST_F (Lv2Test, DescriptionNamesTheEqualiserItsMakerPortsAndEveryParameter)
{
    const auto* plugin = world->plugin();
    auto* name = lilv_plugin_get_name (plugin);
    auto* author = lilv_plugin_get_author_name (plugin);
    auto* homepage = lilv_plugin_get_author_homepage (plugin);
    auto* email = lilv_plugin_get_author_email (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Quillstone");
    EXPECT_STREQ (lilv_node_as_string (author), "Kalyt");
    EXPECT_STREQ (lilv_node_as_string (homepage), "https://kalyt.example");
    EXPECT_STREQ (lilv_node_as_string (email), "mailto:support@kalyt.example");
    lilv_node_free (name);
    lilv_node_free (author);
    lilv_node_free (homepage);
    lilv_node_free (email);
    EXPECT_TRUE (world->states ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type", LV2_CORE__EQPlugin));

    auto* audioClass = lilv_new_uri (world->get(), LV2_CORE__AudioPort);
    auto* inputClass = lilv_new_uri (world->get(), LV2_CORE__InputPort);
    auto* outputClass = lilv_new_uri (world->get(), LV2_CORE__OutputPort);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audioClass, inputClass, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audioClass, outputClass, nullptr), 2u);
    lilv_node_free (audioClass);
    lilv_node_free (inputClass);
    lilv_node_free (outputClass);
    EXPECT_TRUE (lilv_plugin_has_latency (plugin));

    const auto declared = world->writableParameters();
    EXPECT_EQ (declared.size(), declaredParameters().size());
    for (const auto& expected : declaredParameters())
    {
        SCOPED_TRACE (expected.id);
        const auto uri = parameterUri (expected.id);
        const auto found = declared.find (uri);
        ASSERT_NE (found, declared.end()) << uri << " is not declared";
        EXPECT_EQ (found->second, expected.label);

        const auto number = [&] (const char* predicate)
        {
            const auto values = world->values (uri, predicate);
            return values.size() == 1 ? std::stof (values.front()) : std::nanf ("");
        };
        EXPECT_EQ (number (LV2_CORE__minimum), expected.minimum);
        EXPECT_EQ (number (LV2_CORE__maximum), expected.maximum);
        EXPECT_EQ (number (LV2_CORE__default), expected.defaultValue);

        std::vector<std::string> labels;
        for (const auto& [value, label] : world->scalePoints (uri))
            labels.push_back (label);
        EXPECT_EQ (labels, expected.choices);

        // A parameter is no port: its steps are its scale points, and it carries no port
        // properties (which the LV2 vocabulary gives ports alone).
        EXPECT_TRUE (world->values (uri, LV2_CORE__portProperty).empty());
    }
}

// ---- sound -------------------------------------------------------------------------------------

struct SoundCase
{
    double rate;
    int blockSize;
    Settings settings;
};

TEST_F (Lv2Test, RendersTheSameSamplesAsTheVst3Module)
{
    const std::vector<SoundCase> cases {
        { 48000.0, 512, {} },
        { 44100.0, 100, { { "lowFrequency", 0.0f }, { "lowBoost", 6.3f }, { "lowAtten", 4.0f }, { "highBoost", 7.0f },
                          { "highBoostFrequency", 6.0f }, { "highBandwidth", 2.5f }, { "outputGain", -3.5f } } },
        { 96000.0, 333, { { "highAttenFrequency", 0.0f }, { "highAtten", 10.0f }, { "outputGain", 12.0f } } },
        { 192000.0, 64, { { "lowBoost", 10.0f }, { "highBoost", 10.0f }, { "eqIn", 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize) + ", "
                      + juce::String ((int) c.settings.size()) + " settings");
        const auto in = input (c.rate, 12000);

        auto lv2 = newLv2 (c.rate, c.blockSize);
        for (const auto& [id, value] : c.settings)
            lv2->setParameter (parameterUri (id), value);
        const auto fromLv2 = renderLv2 (*lv2, in, { c.blockSize });

        auto vst3Instance = newVst3 (c.rate, c.blockSize, c.settings);
        const auto fromVst3 = renderVst3 (*vst3Instance, in, c.blockSize);

        EXPECT_TRUE (sameBits (fromLv2, fromVst3)) << "largest difference " << integration::maxDifference (fromLv2, fromVst3);
        EXPECT_GT (fromLv2.getMagnitude (0, 0, fromLv2.getNumSamples()), 0.01f);
    }
}

TEST_F (Lv2Test, RunsOfLengthZeroChangeNothing)
{
    const auto in = input (48000.0, 6000);
    const Settings settings { { "highBoost", 8.0f }, { "lowBoost", 3.0f } };

    auto steady = newLv2 (48000.0, 256);
    auto withEmptyRuns = newLv2 (48000.0, 256);
    for (const auto& [id, value] : settings)
    {
        steady->setParameter (parameterUri (id), value);
        withEmptyRuns->setParameter (parameterUri (id), value);
    }
    // A run of no samples first, then between blocks, twice in a row too.
    const auto expected = renderLv2 (*steady, in, { 256, 17, 200 });
    const auto got = renderLv2 (*withEmptyRuns, in, { 0, 256, 0, 0, 17, 200, 0 });
    EXPECT_TRUE (sameBits (expected, got)) << "largest difference " << integration::maxDifference (expected, got);
}

TEST_F (Lv2Test, LatencyPortCarriesTheLatencyAtEveryRate)
{
    for (const auto rate : integration::hostRates())
    {
        SCOPED_TRACE (rate);
        auto lv2 = newLv2 (rate, 256);
        lv2->run (nullptr, nullptr, 0);
        auto vst3Instance = newVst3 (rate, 256, {});
        ASSERT_TRUE (lv2->latency().has_value()) << "no latency port";
        EXPECT_EQ (*lv2->latency(), (float) vst3Instance->getLatencySamples());
        if (rate < 176400.0)
        {
            EXPECT_GT (*lv2->latency(), 0.0f) << "oversampling has latency";
        }
    }
}

// ---- a host that runs more than it announced ---------------------------------------------------

// Runs longer than the maxBlockLength the host announced are processed in pieces of the announced
// length, without allocating on the audio thread: the same samples, bit for bit, as runs of the
// announced length, and as the VST3 module gives the same pieces. The framework's LV2 wrapper once
// grew its buffer to the run's length there, and to any run longer than the one before (a short
// last piece, then a whole one), allocating on the audio thread; the mend cuts the run at the
// wrapper's entry and keeps the buffer it prepared.
TEST_F (Lv2Test, OverlongRunsGiveTheAnnouncedPiecesWithoutAllocating)
{
    struct Case
    {
        double rate;
        int announced, sent;
    };
    const Case cases[] {
        { 44100.0, 512, 1553 }, { 48000.0, 256, 1024 }, { 96000.0, 64, 4096 }, { 192000.0, 1, 37 }, { 12345.678, 100, 8191 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, announced " + juce::String (c.announced) + ", sent "
                      + juce::String (c.sent));
        const auto in = input (c.rate, c.sent * 4);

        // In real time, as a playing host runs it; the default settings need no compile after the
        // preparation, so the output does not depend on the worker's timing.
        lv2host::Lv2Instance kept (*world, c.rate, (std::uint32_t) c.announced, false);
        lv2host::Lv2Instance overlong (*world, c.rate, (std::uint32_t) c.announced, false);
        overlong.setAllowOverlongRuns (true);
        RunAllocations watch;
        overlong.setRunObserver (&watch);
        kept.setRunObserver (&watch);

        const auto expected = renderLv2 (kept, in, { c.announced });
        const auto got = renderLv2 (overlong, in, { c.sent });
        auto vst3Instance = newVst3 (c.rate, c.announced, {});
        const auto fromVst3 = renderVst3 (*vst3Instance, in, c.announced);

        EXPECT_TRUE (sameBits (got, expected)) << "largest difference " << integration::maxDifference (got, expected);
        EXPECT_TRUE (sameBits (got, fromVst3)) << "largest difference " << integration::maxDifference (got, fromVst3);
        EXPECT_GT (got.getMagnitude (0, 0, got.getNumSamples()), 0.01f) << "no output at all";
#if QUILLSTONE_LV2_TRIPWIRE
        EXPECT_EQ (watch.allocations, 0u) << "the runs allocated on the audio thread";
        EXPECT_EQ (watch.releases, 0u) << "the runs freed memory on the audio thread";
#endif
    }
#if ! QUILLSTONE_LV2_TRIPWIRE
    GTEST_SKIP() << "the samples were compared; allocations are not counted in a sanitizer build";
#endif
}

// ---- state and noise ---------------------------------------------------------------------------

TEST_F (Lv2Test, StateKeepsValuesAndSeedsAndRestoredInstancesPlayTheSameNoise)
{
    const double rate = 48000.0;
    const int block = 480;
    const Settings settings { { "lowFrequency", 3.0f }, { "lowBoost", 2.5f }, { "lowAtten", 1.25f },
                              { "highBoostFrequency", 1.0f }, { "highBoost", 9.0f }, { "highBandwidth", 7.75f },
                              { "highAttenFrequency", 2.0f }, { "highAtten", 0.5f }, { "eqIn", 1.0f },
                              { "analogNoise", 1.0f }, { "outputGain", -6.25f } };

    auto source = newLv2 (rate, block);
    for (const auto& [id, value] : settings)
        source->setParameter (parameterUri (id), value);
    source->run (nullptr, nullptr, 0);
    const auto saved = source->saveState();
    const auto blob = pluginStateOf (saved);
    const auto xml = qshost::parseStateXml (blob);
    ASSERT_NE (xml, nullptr) << "the saved LV2 state does not carry the plug-in's state";
    for (const auto& [id, value] : settings)
        EXPECT_EQ (qshost::readParamValues (*xml)[id].getFloatValue(), value) << id;
    const auto seeds = stateseeds::readNoiseSeeds (blob);
    ASSERT_TRUE (seeds.has_value());

    // Restored into another LV2 instance: the same values and seeds are saved again.
    auto restored = newLv2 (rate, block);
    ASSERT_NE (stateseeds::readNoiseSeeds (pluginStateOf (restored->saveState())), seeds) << "a new instance draws its own seeds";
    ASSERT_EQ (restored->restoreState (saved), 0);
    const auto resaved = pluginStateOf (restored->saveState());
    EXPECT_EQ (stateseeds::readNoiseSeeds (resaved), seeds);
    const auto resavedXml = qshost::parseStateXml (resaved);
    ASSERT_NE (resavedXml, nullptr);
    for (const auto& [id, value] : settings)
        EXPECT_EQ (qshost::readParamValues (*resavedXml)[id], qshost::readParamValues (*xml)[id]) << id;

    // The same state in the VST3 module.
    auto vst3Instance = vst3->createInstance (rate, block);
    vst3Instance->prepare (rate, block);
    vst3Instance->loadState (blob);
    EXPECT_EQ (stateseeds::readNoiseSeeds (*vst3Instance), *seeds);

    // All three play the same noise, bit for bit.
    const auto in = input (rate, 9600);
    const auto fromSource = renderLv2 (*source, in, { block });
    const auto fromRestored = renderLv2 (*restored, in, { block });
    const auto fromVst3 = renderVst3 (*vst3Instance, in, block);
    EXPECT_TRUE (sameBits (fromSource, fromRestored)) << "largest difference " << integration::maxDifference (fromSource, fromRestored);
    EXPECT_TRUE (sameBits (fromSource, fromVst3)) << "largest difference " << integration::maxDifference (fromSource, fromVst3);

    // The noise is there: the same settings with the seeds of a fresh instance sound otherwise.
    auto fresh = newLv2 (rate, block);
    for (const auto& [id, value] : settings)
        fresh->setParameter (parameterUri (id), value);
    const auto fromFresh = renderLv2 (*fresh, in, { block });
    EXPECT_GT (integration::maxDifference (fromSource, fromFresh), 1.0e-7);
}

// ---- factory presets ----------------------------------------------------------------------------

// Every preset of the table is in the bundle, labelled and in its bank; applied through lilv it
// gives the table's values, keeps the instance's seeds, and sounds as the VST3 module with the
// same preset's file, bit for bit (noise off in both, as their seeds differ).
TEST_F (Lv2Test, FactoryPresetsApplyTheTablesValuesAndSoundAsTheVst3Presets)
{
    const double rate = 48000.0;
    const int block = 512;
    const auto listed = world->presets();
    std::map<std::string, std::string> byLabel;
    for (const auto& [uri, label] : listed)
        byLabel[label] = uri;
    const auto in = input (rate, 24000);

    for (const auto& preset : integration::factoryPresets())
    {
        SCOPED_TRACE (preset.displayName());
        const auto found = byLabel.find (preset.displayName());
        ASSERT_NE (found, byLabel.end()) << "the bundle has no preset labelled so";
        const auto& uri = found->second;

        const auto banks = world->values (uri, "http://lv2plug.in/ns/ext/presets#bank");
        ASSERT_EQ (banks.size(), 1u);
        EXPECT_EQ (world->values (banks[0], "http://www.w3.org/2000/01/rdf-schema#label"), std::vector<std::string> { preset.group });

        auto lv2 = newLv2 (rate, block);
        lv2->run (nullptr, nullptr, 0);
        const auto ownSeeds = stateseeds::readNoiseSeeds (pluginStateOf (lv2->saveState()));
        ASSERT_TRUE (lv2->applyPreset (uri));
        const auto state = pluginStateOf (lv2->saveState());
        const auto xml = qshost::parseStateXml (state);
        ASSERT_NE (xml, nullptr);
        auto values = qshost::readParamValues (*xml);
        for (const auto& value : preset.values)
            EXPECT_EQ ((float) values[value.id].getDoubleValue(), value.raw) << value.id << " reads " << values[value.id];
        EXPECT_EQ (stateseeds::readNoiseSeeds (state), ownSeeds) << "a preset carries no seeds";

        auto vst3Instance = vst3->createInstance (rate, block);
        vst3Instance->prepare (rate, block);
        qshost::Vst3PresetFile::read (integration::vst3PresetFile (preset)).applyTo (*vst3Instance);

        lv2->setParameter (parameterUri ("analogNoise"), 0.0f);
        vst3Instance->setParameter ("analogNoise", "off");
        const auto fromLv2 = renderLv2 (*lv2, in, { block });
        const auto fromVst3 = renderVst3 (*vst3Instance, in, block);
        EXPECT_TRUE (sameBits (fromLv2, fromVst3)) << "largest difference " << integration::maxDifference (fromLv2, fromVst3);
    }
    // The table's presets and the framework's one program, "Default", and nothing else.
    EXPECT_EQ (listed.size(), integration::factoryPresets().size() + 1);
}

// ---- both modules in one process ------------------------------------------------------------------

/** Whether a file is mapped into this process, i.e. its module is loaded. */
bool isLoaded (const juce::File& module)
{
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    return maps.contains (module.getLinkedTarget().getFullPathName());
}

TEST_F (Lv2Test, BothModulesRunInOneProcessAndEitherUnloadsWithoutTheOther)
{
    const double rate = 48000.0;
    const int block = 256;
    const Settings settings { { "highBoost", 6.0f }, { "lowBoost", 4.0f }, { "highAtten", 2.0f } };
    const auto in = input (rate, 8192);
    const auto half = in.getNumSamples() / 2;
    const auto vst3Binary = qshost::moduleBinaryOfBundle (vst3Bundle());
    const auto lv2Binary = lv2Bundle().getChildFile ("Quillstone.so");

    for (const bool unloadVst3 : { true, false })
    {
        SCOPED_TRACE (unloadVst3 ? "the VST3 module goes first" : "the LV2 module goes first");
        ASSERT_FALSE (isLoaded (vst3Binary));
        ASSERT_FALSE (isLoaded (lv2Binary));

        auto vst3Instance = newVst3 (rate, block, settings);
        auto lv2 = newLv2 (rate, block);
        for (const auto& [id, value] : settings)
            lv2->setParameter (parameterUri (id), value);
        lv2->run (nullptr, nullptr, 0);
        ASSERT_TRUE (isLoaded (vst3Binary));
        ASSERT_TRUE (isLoaded (lv2Binary));

        // Each module counts its own instances: both draw the seeds of a first instance, so nothing
        // process-wide of one module is shared with or interposed on the other.
        EXPECT_EQ (stateseeds::readNoiseSeeds (*vst3Instance), integration::firstInstanceSeeds);
        EXPECT_EQ (stateseeds::readNoiseSeeds (pluginStateOf (lv2->saveState())), integration::firstInstanceSeeds);

        // Both play the first half, block by block in turn, alike.
        juce::AudioBuffer<float> fromVst3 (in), fromLv2 (2, in.getNumSamples());
        fromLv2.clear();
        const auto playVst3 = [&] (int from, int to)
        {
            for (int start = from; start < to; start += block)
            {
                juce::AudioBuffer<float> part (fromVst3.getArrayOfWritePointers(), 2, start, block);
                vst3Instance->processBlock (part);
            }
        };
        const auto playLv2 = [&] (int from, int to)
        {
            for (int start = from; start < to; start += block)
            {
                const float* inputs[] { in.getReadPointer (0, start), in.getReadPointer (1, start) };
                float* outputs[] { fromLv2.getWritePointer (0, start), fromLv2.getWritePointer (1, start) };
                lv2->run (inputs, outputs, (std::uint32_t) block);
            }
        };
        for (int start = 0; start < half; start += block)
        {
            playVst3 (start, start + block);
            playLv2 (start, start + block);
        }
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (fromVst3.getReadPointer (channel), fromLv2.getReadPointer (channel), sizeof (float) * (size_t) half), 0)
                << "the formats differ in channel " << channel;

        // One module goes; the other plays on, with its own compile worker.
        if (unloadVst3)
            vst3Instance.reset();
        else
            lv2.reset();
        EXPECT_NE (isLoaded (vst3Binary), unloadVst3);
        EXPECT_NE (isLoaded (lv2Binary), ! unloadVst3);

        if (unloadVst3)
            playLv2 (half, in.getNumSamples());
        else
            playVst3 (half, in.getNumSamples());

        // The survivor played what a fresh instance of its format plays from the start.
        juce::AudioBuffer<float> reference;
        if (unloadVst3)
        {
            auto fresh = newLv2 (rate, block);
            for (const auto& [id, value] : settings)
                fresh->setParameter (parameterUri (id), value);
            reference = renderLv2 (*fresh, in, { block });
        }
        else
        {
            reference = renderVst3 (*newVst3 (rate, block, settings), in, block);
        }
        const auto& survivor = unloadVst3 ? fromLv2 : fromVst3;
        EXPECT_TRUE (sameBits (survivor, reference)) << "largest difference " << integration::maxDifference (survivor, reference);

        vst3Instance.reset();
        lv2.reset();
    }
}

// ---- freeing instances --------------------------------------------------------------------------

// A host frees an instance on a thread of its own while the plug-in's message thread fires the
// framework's timers, among them the one with which the parameter tree writes the values into its
// state: first a tenth of a second after the instance is made, then every 20 ms while knobs move.
// An instance freed during that callback freed what the callback was still writing (a heap error
// in the sanitizer build of the modules, a crash in any build once the memory is reused). Here
// several instances play with moving knobs past that first tenth of a second and are freed at
// moments spread over the timer's period, while the others play on.
TEST_F (Lv2Test, InstancesFreedWhileTheirTimersFireLeaveTheOthersPlaying)
{
    const double rate = 48000.0;
    const int block = 64;
    const auto in = input (rate, block);
    juce::AudioBuffer<float> out (2, block);
    const float* inputs[] { in.getReadPointer (0), in.getReadPointer (1) };
    float* outputs[] { out.getWritePointer (0), out.getWritePointer (1) };

    struct Playing
    {
        std::unique_ptr<lv2host::Lv2Instance> instance;
        juce::uint32 freeAt;
    };
    std::vector<Playing> playing;
    const int instancesToFree = 2000;
    const std::size_t together = 12;
    int made = 0, freed = 0;
    for (int turn = 0; freed < instancesToFree; ++turn)
    {
        while (playing.size() < together && made < instancesToFree)
        {
            // Ages at freeing from 120 to 142 ms, in steps that go round the timer's period.
            const auto age = 120u + (juce::uint32) ((made * 7) % 23);
            playing.push_back ({ newLv2 (rate, block), juce::Time::getMillisecondCounter() + age });
            ++made;
        }
        for (auto& p : playing)
        {
            // Every knob moves, so that each callback writes every value.
            for (const auto& parameter : declaredParameters())
                p.instance->setParameter (parameterUri (parameter.id), (turn % 2 == 0) ? parameter.minimum : parameter.maximum);
            p.instance->run (inputs, outputs, (std::uint32_t) block);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (channel, i))) << "instance output not finite";
        }
        const auto now = juce::Time::getMillisecondCounter();
        const auto before = playing.size();
        playing.erase (std::remove_if (playing.begin(), playing.end(), [now] (const Playing& p) { return now >= p.freeAt; }),
                       playing.end());
        freed += (int) (before - playing.size());
    }
}

// ---- what the host is told -----------------------------------------------------------------------

std::map<std::string, float> announcedValues (const lv2host::Lv2Instance& plugin)
{
    std::map<std::string, float> values;
    for (const auto& announcement : plugin.announcements())
        values[announcement.property] = announcement.value;
    return values;
}

// A host that runs the plug-in once privately, its output thrown away, right after instantiating it
// and right after restoring a state (to measure its latency), as some do, and then plays: the values
// reach it on its first real run all the same, the restored ones.
TEST_F (Lv2Test, AnnouncesEveryValueOnTheFirstRealRunsAfterStartAndAfterARestore)
{
    const Settings restored { { "lowFrequency", 0.0f }, { "lowBoost", 3.5f }, { "lowAtten", 2.0f },
                              { "highBoostFrequency", 5.0f }, { "highBoost", 8.0f }, { "highBandwidth", 7.5f },
                              { "highAttenFrequency", 2.0f }, { "highAtten", 4.0f }, { "eqIn", 0.0f },
                              { "analogNoise", 1.0f }, { "outputGain", -4.5f } };
    ASSERT_EQ (restored.size(), declaredParameters().size());
    auto source = newLv2 (48000.0, 256);
    for (const auto& [id, value] : restored)
        source->setParameter (parameterUri (id), value);
    source->run (nullptr, nullptr, 0);
    const auto state = source->saveState();

    const auto in = input (48000.0, 256);
    juce::AudioBuffer<float> out (2, 256);
    const auto run = [&] (lv2host::Lv2Instance& plugin)
    {
        const float* inputs[] { in.getReadPointer (0), in.getReadPointer (1) };
        float* outputs[] { out.getWritePointer (0), out.getWritePointer (1) };
        plugin.run (inputs, outputs, 256);
        return announcedValues (plugin);
    };

    auto plugin = newLv2 (48000.0, 256);
    run (*plugin); // private
    auto values = run (*plugin);
    EXPECT_EQ (values.size(), declaredParameters().size()) << "on the first real run after instantiation";
    for (const auto& parameter : declaredParameters())
        EXPECT_EQ (values[parameterUri (parameter.id)], parameter.defaultValue) << parameter.id;

    ASSERT_EQ (plugin->restoreState (state), 0);
    run (*plugin); // private
    values = run (*plugin);
    EXPECT_EQ (values.size(), declaredParameters().size()) << "on the first real run after the restore";
    for (const auto& [id, value] : restored)
        EXPECT_NEAR (values[parameterUri (id)], value, 1.0e-5f) << id;

    // The host sets a value: it is not echoed back, the others are still told for a few runs, and
    // then nothing more is said.
    plugin->setParameter (parameterUri ("highBoost"), 6.0f);
    bool fellSilent = false;
    for (int runs = 0; runs < 64 && ! fellSilent; ++runs)
    {
        values = run (*plugin);
        EXPECT_EQ (values.count (parameterUri ("highBoost")), 0u) << "the host's own setting echoed on run " << runs;
        if (runs == 0)
        {
            EXPECT_EQ (values.size(), declaredParameters().size() - 1);
        }
        fellSilent = values.empty();
    }
    EXPECT_TRUE (fellSilent) << "still announcing after 64 runs";
    for (int runs = 0; runs < 4; ++runs)
        EXPECT_TRUE (run (*plugin).empty()) << "nothing changed, nothing said";
}

// A state restored without a private run after it, and with the host's settings arriving in the
// same run: announced in full but for the values the host set.
TEST_F (Lv2Test, AnnouncesARestoredStateButNotTheHostsOwnSettings)
{
    auto other = newLv2 (48000.0, 256);
    other->setParameter (parameterUri ("lowBoost"), 10.0f);
    other->setParameter (parameterUri ("highBoost"), 4.0f);
    other->setParameter (parameterUri ("lowFrequency"), 0.0f);
    other->run (nullptr, nullptr, 0);

    auto plugin = newLv2 (48000.0, 256);
    plugin->run (nullptr, nullptr, 64);
    ASSERT_EQ (plugin->restoreState (other->saveState()), 0);
    plugin->setParameter (parameterUri ("outputGain"), 3.0f);
    plugin->run (nullptr, nullptr, 64);
    auto values = announcedValues (*plugin);
    EXPECT_EQ (values.size(), declaredParameters().size() - 1);
    EXPECT_EQ (values.count (parameterUri ("outputGain")), 0u);
    EXPECT_EQ (values[parameterUri ("lowBoost")], 10.0f);
    EXPECT_EQ (values[parameterUri ("highBoost")], 4.0f);
    EXPECT_EQ (values[parameterUri ("lowFrequency")], 0.0f);
    EXPECT_EQ (values[parameterUri ("highBandwidth")], 5.0f);
}
} // namespace
