#pragma once

// What several of the host's commands share: checking where output goes before the work starts,
// channel layouts, and the settings that --state-in and --set ask of a new instance.
//
// States: the host knows no plug-in's state in particular. It compares and reports what any state
// in JUCE's binary XML wrapper carries, the PARAM children's values and the root's attributes.

#include "CommandLine.h"
#include "HostedPlugin.h"
#include "Vst3PresetFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace qshost
{

/** Fails early, before any processing, when a file cannot be created where it is asked for. */
void requireWritableLocation (const juce::File& file);

/** "mono", "stereo", or the number of channels. */
juce::String channelText (int channels);

/** The same number of input and output channels; throws HostError when the plug-in refuses it. */
void applyChannels (HostedPlugin& plugin, int channels);

/** A state file, read and checked before the plug-in loads so that a bad file is reported first. */
struct StateFile final
{
    juce::File file;
    juce::MemoryBlock state;
    std::unique_ptr<juce::XmlElement> xml;

    /** Throws HostError when the file is missing, unreadable or not a plug-in state. */
    explicit StateFile (const juce::File& f);

    /** Loads the state; throws HostError when the plug-in's state afterwards does not agree with it
        (a plug-in that rejects a state keeps its own without telling). */
    void loadInto (HostedPlugin& plugin) const;
};

/** What --state-in, --preset and --set ask of the plug-in: the state file applied first, then the
    preset, the assignments last. */
struct PluginSettings final
{
    std::optional<StateFile> state;
    std::optional<Vst3PresetFile> preset;
    std::vector<juce::String> assignments;

    /** Reads the state and preset files, if given; throws HostError for a bad one. */
    explicit PluginSettings (const Arguments& arguments);

    void applyTo (HostedPlugin& plugin) const;

    /** The settings in a few words, for a report: the state file's and preset's names and the assignments. */
    juce::String summary() const;
};

/** The parameters' values and the state's root attributes: shortened where a state carries more
    than a summary should show. */
void printStateSummary (HostedPlugin& plugin);

} // namespace qshost
