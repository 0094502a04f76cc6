// quillstone-presets: makes the factory presets of every format from the preset table, at build
// time.
//
//   quillstone-presets TABLE --vst3 DIR      one .vstpreset file per preset in DIR ("Kick - deep and
//                                            tight.vstpreset"); other .vstpreset files there go
//   quillstone-presets TABLE --lv2 BUNDLE    presets.ttl in the LV2 bundle, and each preset named in
//                                            its manifest.ttl (after what the framework wrote there)
//
// A preset's state is the plug-in's own saved state, made by the plug-in's processor set to the
// table's values, without the two noise seeds: a restore keeps the instance's seeds when the state
// has none, so two tracks on one preset never hiss in unison. Before anything is written, every
// state is restored into a fresh processor, which must then hold exactly the table's values and
// its own seeds.

#include "PresetTable.h"
#include "PresetFiles.h"
#include "processor/QuillstoneAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <stdexcept>

namespace
{
juce::RangedAudioParameter& parameterOf (QuillstoneAudioProcessor& processor, const std::string& id)
{
    if (auto* parameter = processor.getValueTreeState().getParameter (id))
        return *parameter;
    throw std::runtime_error ("the plug-in has no parameter '" + id + "'");
}

float rawValueOf (QuillstoneAudioProcessor& processor, const std::string& id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

/** The plug-in's saved state for a preset, without the noise seeds. */
juce::MemoryBlock stateOf (const presets::Preset& preset)
{
    QuillstoneAudioProcessor processor;
    for (const auto& value : preset.values)
    {
        auto& parameter = parameterOf (processor, value.id);
        const auto& range = parameter.getNormalisableRange();
        if (value.raw < range.start || value.raw > range.end)
            throw std::runtime_error (preset.displayName() + ": " + value.id + "=" + value.text + " is out of range");
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value.raw));
        if (rawValueOf (processor, value.id) != value.raw)
            throw std::runtime_error (preset.displayName() + ": " + value.id + "=" + value.text + " is not on the parameter's grid");
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
        throw std::runtime_error ("the plug-in's saved state does not read back");
    xml->removeAttribute ("leftNoiseSeed");
    xml->removeAttribute ("rightNoiseSeed");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}

/** Restores the state into a fresh processor: the table's values, the processor's own seeds. */
void check (const presets::Preset& preset, const juce::MemoryBlock& state)
{
    QuillstoneAudioProcessor processor;
    const auto seeds = processor.getNoiseSeeds();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& value : preset.values)
        if (rawValueOf (processor, value.id) != value.raw)
            throw std::runtime_error (preset.displayName() + ": the state restores " + value.id + " as "
                                      + std::to_string (rawValueOf (processor, value.id)));
    if (processor.getNoiseSeeds() != seeds)
        throw std::runtime_error (preset.displayName() + ": the state changes the noise seeds");
}

int run (const juce::StringArray& args)
{
    if (args.size() != 3 || (args[1] != "--vst3" && args[1] != "--lv2"))
    {
        std::cerr << "usage: quillstone-presets TABLE --vst3 DIR | --lv2 BUNDLE\n";
        return 2;
    }
    const auto table = presets::readPresetTable (args[0].toStdString());
    std::vector<presetfiles::Entry> entries;
    for (const auto& preset : table)
    {
        auto state = stateOf (preset);
        check (preset, state);
        entries.push_back ({ &preset, std::move (state) });
    }

    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));
    if (args[1] == "--vst3")
        presetfiles::writeVst3Presets (entries, target);
    else
        presetfiles::writeLv2Presets (entries, target);
    std::cout << "quillstone-presets: " << entries.size() << " presets in " << target.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    try
    {
        return run (args);
    }
    catch (const std::exception& e)
    {
        std::cerr << "quillstone-presets: " << e.what() << "\n";
        return 1;
    }
}
