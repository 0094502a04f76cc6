#pragma once

#include "HostedPlugin.h"
#include "ModuleFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qshost
{

/** A VST3 bundle opened for hosting.

    Opening reads the bundle's plug-in descriptions; the module binary itself is loaded by JUCE
    when the first instance is created and is reference-counted by the instances: destroying the
    last instance closes the binary again, so a later instance runs in a freshly loaded module.

    Everything here runs on JUCE's message thread (the thread that owns the MessageManager). */
class PluginModule
{
public:
    /** Throws HostError when there is no bundle at the path or it describes no audio effect. */
    explicit PluginModule (const juce::File& bundle);
    ~PluginModule();

    const juce::File& getBundle() const noexcept { return bundle; }

    /** The effect classes of the bundle, as JUCE describes them (from the bundle's module
        information, so the channel counts there are not filled in). */
    const juce::OwnedArray<juce::PluginDescription>& getDescriptions() const noexcept { return descriptions; }

    /** The first effect class: the one that createInstance creates. */
    const juce::PluginDescription& getDescription() const { return *descriptions.getFirst(); }

    /** The factory and class information as the module itself reports it. */
    FactoryInfo readFactoryInfo() const;

    /** Creates an instance with its default buses; throws HostError when the module refuses. */
    std::unique_ptr<HostedPlugin> createInstance (double initialSampleRate = 48000.0, int initialBlockSize = 512) const;

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

private:
    juce::File bundle;
    std::unique_ptr<juce::VST3PluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

} // namespace qshost
