// The factory presets' VST3 files, loaded through the host library as a VST3 host's preset
// browser loads them: each gives the plug-in exactly the table's values, keeps the instance's own
// noise seeds and sounds as the same values set by hand; damaged and foreign files change nothing.

#include "FactoryPresets.h"
#include "IntegrationSupport.h"
#include "Vst3PresetFile.h"

#include <cstring>
#include <iomanip>
#include <iostream>

namespace
{
using integration::factoryPresets;
using integration::sameBits;

// Each check compares instances obtained from prepared(). One takes a preset file through
// Vst3PresetFile's read and applyTo, the other takes the same values as parameter text through
// setByHand, and state, samples or loudness must then agree. The test of bad files works in memory
// instead: it derives broken variants from the first preset's bytes and compares the saved state
// before and after each attempt. That test also ties this code to the table's contents, since it
// needs the first preset's low boost to be 5.
class PresetTest : public integration::BundleTest
{
protected:
    std::unique_ptr<qshost::HostedPlugin> prepared (double rate = 48000.0, int block = 512)
    {
        auto plugin = module->createInstance (rate, block);
        plugin->prepare (rate, block);
        return plugin;
    }
};

TEST_F (PresetTest, TheBuildMadeOneFilePerPresetAndNoOther)
{
    // The count and the loop below work together: if the totals agree and each preset's file
    // exists, no stale file can remain, provided that no two presets share a file stem. Subfolders
    // are not searched.
    const auto files = integration::vst3PresetsFolder().findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    EXPECT_EQ (files.size(), (int) factoryPresets().size());
    for (const auto& preset : factoryPresets())
        EXPECT_TRUE (integration::vst3PresetFile (preset).existsAsFile()) << preset.displayName();
}

TEST_F (PresetTest, EveryPresetGivesTheTablesValuesKeepsTheSeedsAndSoundsAsSetByHand)
{
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.displayName());
        auto loaded = prepared();
        // Read before the preset is applied; afterwards there would be no record of the seeds that
        // the instance started with.
        const auto ownSeeds = stateseeds::readNoiseSeeds (*loaded);
        qshost::Vst3PresetFile::read (integration::vst3PresetFile (preset)).applyTo (*loaded);

        auto byHand = prepared();
        integration::setByHand (*byHand, preset);

        const auto xml = integration::currentStateXml (*loaded);
        ASSERT_NE (xml, nullptr);
        const auto values = qshost::readParamValues (*xml);
        for (const auto& value : preset.values)
        {
            // Looked up with find, so that a parameter absent from the state stops the test here
            // instead of being read through an end iterator below.
            const auto found = values.find (value.id);
            ASSERT_NE (found, values.end()) << value.id;
            // The state's text is parsed as a double, and narrowing it is what allows an exact
            // comparison: 3.3 as a double is not equal to 3.3 as a float.
            EXPECT_EQ ((float) found->second.getDoubleValue(), value.raw) << value.id << " reads " << found->second;
            EXPECT_EQ (loaded->getParameterNormalised (value.id), byHand->getParameterNormalised (value.id)) << value.id;
        }
        EXPECT_EQ (stateseeds::readNoiseSeeds (*loaded), ownSeeds) << "a preset carries no seeds";

        // Noise off in both: their seeds differ, so only then can the two sound the same.
        loaded->setParameter ("analogNoise", "off");
        byHand->setParameter ("analogNoise", "off");
        // The comparison is bit for bit, so both renders use the same signal, rate, length (half a
        // second) and block size.
        const auto fromPreset = integration::render (*loaded, integration::noiseSignal(), 24000, 512);
        const auto fromHand = integration::render (*byHand, integration::noiseSignal(), 24000, 512);
        EXPECT_TRUE (sameBits (fromPreset, fromHand)) << "largest difference " << integration::maxDifference (fromPreset, fromHand);
    }
}

/** Pink noise (white noise through a fixed filter of -3 dB per octave), the same every time. */
juce::AudioBuffer<float> pinkNoise (int channels, int length, float rmsTarget)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int channel = 0; channel < channels; ++channel)
    {
        // Each channel has its own fixed seed, 1234 and 1235 for stereo, so the channels differ
        // while every run repeats them.
        juce::Random random (1234 + channel);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        auto* out = audio.getWritePointer (channel);
        for (int i = 0; i < length; ++i)
        {
            const auto white = random.nextDouble() * 2.0 - 1.0;
            // One-pole filters with staggered corner frequencies are summed, and their overlapping
            // slopes approximate the even fall of pink noise. The coefficients belong together;
            // changing one bends the slope.
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            // b6 enters the sum before it is updated, so it contributes the previous sample's
            // white noise. Moving its assignment above this line would alter the filter.
            out[i] = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
            b6 = white * 0.115926;
        }
        // Scales each channel by its own measured level, so the target holds whatever gain the
        // filter has. The channel must not be silent, because its level is the divisor.
        audio.applyGain (channel, 0, length, rmsTarget / audio.getRMSLevel (channel, 0, length));
    }
    return audio;
}

double rmsDb (const juce::AudioBuffer<float>& audio, int from)
{
    double sum = 0.0;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = from; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);
    // Takes 10 log10 of the mean square over all channels, which equals 20 log10 of the RMS: an
    // RMS of 0.1 has a mean square of 0.01 and gives -20 dB. The start index must lie below the
    // number of samples, or the divisor is not positive.
    return 10.0 * std::log10 (sum / ((double) audio.getNumChannels() * (audio.getNumSamples() - from)));
}

// The output trim of each preset keeps pink noise within 1 dB of its level with EQ IN off (and the
// trim at 0 dB): switching the preset in changes the colour, not the loudness.
TEST_F (PresetTest, EveryPresetKeepsPinkNoiseWithin1dBOfEqInOff)
{
    const double rate = 48000.0;
    // Four seconds are processed and the first half second is left out of the measurement, so the
    // start-up transient does not count.
    const int length = 4 * 48000, settle = 24000;
    const auto pink = pinkNoise (2, length, 0.1f);
    std::cout << "pink noise RMS, preset against EQ IN off:\n";
    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.displayName());
        auto withPreset = prepared (rate, 512);
        qshost::Vst3PresetFile::read (integration::vst3PresetFile (preset)).applyTo (*withPreset);
        auto eqOff = prepared (rate, 512);
        integration::setByHand (*eqOff, preset);
        // These two overrides must come after setByHand, which would otherwise put the preset's
        // own trim back.
        eqOff->setParameter ("eqIn", "off");
        eqOff->setParameter ("outputGain", "0");

        // Two copies, because processing overwrites the buffer and the original is needed again
        // for the next preset.
        auto a = pink, b = pink;
        withPreset->processInBlocks (a, 512);
        eqOff->processInBlocks (b, 512);
        const auto difference = rmsDb (a, settle) - rmsDb (b, settle);
        std::cout << "  " << std::left << std::setw (36) << preset.displayName() << std::right << std::showpos << std::fixed
                  << std::setprecision (2) << difference << " dB (trim " << preset.value ("outputGain").text << ")\n" << std::noshowpos;
        EXPECT_LE (std::abs (difference), 1.0);
    }
}

// ---- bad files ---------------------------------------------------------------------------------

juce::MemoryBlock withBytes (juce::MemoryBlock bytes, size_t at, const std::string& replacement)
{
    // The block arrives by value, so the caller's good bytes survive for the next case. Bytes are
    // overwritten in place and the size stays the same, so offsets stored elsewhere in the file
    // still hold.
    bytes.copyFrom (replacement.data(), (int) at, replacement.size());
    return bytes;
}

TEST_F (PresetTest, DamagedAndForeignPresetsAreRefusedAndChangeNothing)
{
    const auto& preset = factoryPresets().front();
    juce::MemoryBlock good;
    ASSERT_TRUE (integration::vst3PresetFile (preset).loadFileAsData (good));
    ASSERT_GT (good.getSize(), 100u);
    // The header's last field, eight bytes from offset 40, says where the chunk list starts. The
    // size check above keeps this read inside the data.
    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (good.getData()) + 40);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* message;
    };
    // Replacements that contain zero bytes are given an explicit length, since a plain literal
    // would end at the first zero. Version 2, for example, is the four little-endian bytes 02 00
    // 00 00.
    const std::vector<Case> cases {
        { "empty", juce::MemoryBlock(), "is not a VST3 preset file" },
        { "cut inside the header", juce::MemoryBlock (good.getData(), 40), "is not a VST3 preset file" },
        { "another format's magic", withBytes (good, 0, "RIFF"), "is not a VST3 preset file" },
        { "format version 2", withBytes (good, 4, std::string ("\x02\0\0\0", 4)), "unknown format version 2" },
        { "class ID not hexadecimal", withBytes (good, 8, "Z"), "class ID is not 32 hexadecimal digits" },
        { "another plug-in's class ID", withBytes (good, 8, "00000000000000000000000000000000"), "is for another plug-in" },
        { "chunk list past the end", withBytes (good, 40, std::string ("\xff\xff\0\0\0\0\0\0", 8)), "chunk list is not where" },
        { "cut before the chunk list's end", juce::MemoryBlock (good.getData(), listOffset + 10), "chunk list runs past the end" },
        { "chunk longer than the file", withBytes (good, listOffset + 16, std::string ("\xff\xff\xff\0", 4)), "a chunk lies outside" },
        { "no component chunk", withBytes (good, listOffset + 8, "Cont"), "holds no component state" },
        { "component state not a state", withBytes (good, 48, "XXXX"), "component state is not a plug-in state" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = prepared();
        // Moves the instance away from its defaults, so that a refused preset that reset the
        // plug-in would also show up as a change.
        plugin->setParameter ("highBoost", "3.3");
        const auto before = plugin->saveState();
        try
        {
            // Parsing and applying share one statement, so an error from either step is caught and
            // checked alike.
            qshost::Vst3PresetFile (c.bytes, "broken.vstpreset").applyTo (*plugin);
            ADD_FAILURE() << "accepted";
        }
        catch (const qshost::HostError& e)
        {
            EXPECT_TRUE (juce::String (e.what()).contains (c.message)) << e.what();
            EXPECT_TRUE (juce::String (e.what()).startsWith ("the preset broken.vstpreset ")) << e.what();
        }
        EXPECT_EQ (plugin->saveState(), before) << "the plug-in's state changed";
    }

    // A well-formed file for this plug-in whose state the plug-in rejects (low boost 50): the host
    // hands it over, and the plug-in keeps its own state, as it does with any state it rejects.
    const std::string wanted = "id=\"lowBoost\" value=\"5.0\"";
    // Built with an explicit length because the file is binary; a position found in this string is
    // then also a byte offset in the file.
    const std::string text (static_cast<const char*> (good.getData()), good.getSize());
    const auto at = text.find (wanted);
    ASSERT_NE (at, std::string::npos) << "the first preset's low boost is not 5";
    // Four characters before the end of the match stands the 5 of 5.0 and its closing quote.
    // Writing "50." over "5.0" keeps the length, so only the value becomes invalid, beyond the
    // maximum of 10.
    const qshost::Vst3PresetFile outOfRange (withBytes (good, at + wanted.size() - 4, "50."), "out-of-range.vstpreset");
    auto plugin = prepared();
    plugin->setParameter ("highBoost", "3.3");
    const auto before = plugin->saveState();
    // No error is expected here, unlike the cases above; a thrown HostError would fail the test.
    outOfRange.applyTo (*plugin);
    EXPECT_EQ (plugin->saveState(), before) << "the plug-in took a low boost of 50";
}
} // namespace
