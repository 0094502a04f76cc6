#pragma once

#include "PluginStateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qshost
{

/** What the host knows about one parameter of a hosted plug-in. */
struct ParameterInfo
{
    int index = 0;                  ///< position in the plug-in's own list (the wrapper's bypass excluded)
    std::uint32_t vstId = 0;        ///< the numeric VST3 parameter ID
    juce::String identifier;        ///< the plug-in's string identifier, or the numeric ID as text if unknown
    juce::String name;              ///< display name
    juce::String units;
    int numSteps = 0;               ///< number of distinct values of a stepped parameter; 0 when continuous
    float defaultNormalised = 0.0f;
    juce::String defaultText;
    juce::String minText;           ///< text at normalised 0
    juce::String maxText;           ///< text at normalised 1
    std::optional<double> minValue; ///< minText as a number, when it is one
    std::optional<double> maxValue;
    juce::StringArray stepTexts;    ///< text of every step of a stepped parameter, in order
    bool automatable = false;
    bool isBypass = false;
};

enum class Precision
{
    single,
    doubled
};

/** One plug-in instance created through JUCE's VST3 hosting, with the operations a test or a
    command-line host needs. Creation, preparation, release, reset and the state calls belong on
    JUCE's message thread (JUCE's VST3 host takes the message manager's lock for the state calls,
    so from another thread they wait until the message thread dispatches). processBlock and the
    normalised parameter calls may run on any one audio thread and any automation thread while
    the message thread goes on; the command-line host does everything on the message thread.

    Parameters are addressed by key: the plug-in's string identifier (for a JUCE plug-in the host
    finds it from the PARAM entries of the plug-in's state, matched to the numeric VST3 IDs by the
    hash that JUCE's wrapper uses), the display name, or the position in the list. */
class HostedPlugin
{
public:
    explicit HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance);
    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() noexcept { return *plugin; }
    const juce::AudioPluginInstance& getInstance() const noexcept { return *plugin; }

    //==============================================================================================
    /** The plug-in's own parameters in the host's order; the wrapper's bypass is not among them. */
    const std::vector<ParameterInfo>& getParameters() const noexcept { return parameters; }

    /** The bypass parameter that the plug-in's wrapper adds, if there is one. */
    const std::optional<ParameterInfo>& getBypassParameter() const noexcept { return bypass; }

    /** Finds a parameter by identifier, display name or index; throws HostError if none matches. */
    const ParameterInfo& findParameter (const juce::String& key) const;

    /** Sets a parameter from text in its own terms: a number within the range for a continuous
        parameter, a step's text (case ignored) for a stepped one (on/off/true/false/yes/no/1/0 too
        for a two-step switch), or "#N" for the N-th step counting from 0. Throws HostError for an
        unknown parameter or a value that is out of range or does not fit. */
    void setParameter (const juce::String& key, const juce::String& valueText);

    /** Parses "key=value" and sets the parameter. */
    void setParameterAssignment (const juce::String& assignment);

    void setParameterNormalised (const juce::String& key, float normalisedValue);
    float getParameterNormalised (const juce::String& key) const;

    /** JUCE's object for the parameter, e.g. to set it from another thread or ask for a value's text. */
    juce::AudioProcessorParameter& getParameterObject (const juce::String& key) const { return parameterObject (findParameter (key)); }
    juce::String getParameterText (const juce::String& key) const;

    /** The normalised value that setParameter would give the parameter for this text. */
    float normalisedValueFor (const ParameterInfo& parameter, const juce::String& valueText) const;

    //==============================================================================================
    /** Asks the plug-in whether it accepts the channel counts on its main buses (1 mono, 2 stereo). */
    bool supportsChannelLayout (int inputChannels, int outputChannels) const;

    /** Applies the layout if the plug-in accepts it; false (and nothing changed) if not. Only while
        unprepared. */
    bool setChannelLayout (int inputChannels, int outputChannels);

    int getNumInputChannels() const { return plugin->getTotalNumInputChannels(); }
    int getNumOutputChannels() const { return plugin->getTotalNumOutputChannels(); }

    //==============================================================================================
    /** Prepares for processing. Offline processing tells the plug-in to render without real-time
        constraints, which makes its output independent of thread timing. */
    void prepare (double sampleRate, int maximumBlockSize, Precision precision = Precision::single, bool offline = true);
    void release();
    void reset();

    /** Calls prepareToPlay again without releaseResources first, as some hosts do when the rate
        or the block size changes; it must be prepared already. */
    void prepareAgain (double sampleRate, int maximumBlockSize);

    /** Lets processBlock pass blocks longer than the prepared maximum to the plug-in, as a host
        that breaks its promise would; by default they are refused. */
    void setAllowOverlongBlocks (bool allow) noexcept { allowOverlongBlocks = allow; }

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return preparedRate; }
    int getMaximumBlockSize() const noexcept { return preparedBlockSize; }
    Precision getPrecision() const noexcept { return preparedPrecision; }
    bool supportsDoublePrecision() const { return plugin->supportsDoublePrecisionProcessing(); }

    /** The latency the plug-in reports, in samples; meaningful after prepare. */
    int getLatencySamples() const { return plugin->getLatencySamples(); }

    /** Processes one block in place; its length must not exceed the prepared maximum and its
        channel count must be at least the larger of the input and output channel counts. */
    void processBlock (juce::AudioBuffer<float>& block);
    void processBlock (juce::AudioBuffer<double>& block);

    /** Processes a whole buffer in place, in consecutive blocks of the given size (the last one
        may be shorter). */
    template <typename Sample>
    void processInBlocks (juce::AudioBuffer<Sample>& buffer, int blockSize)
    {
        const auto total = buffer.getNumSamples();
        for (int start = 0; start < total; start += blockSize)
        {
            const auto length = std::min (blockSize, total - start);
            juce::AudioBuffer<Sample> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processBlock (block);
        }
    }

    //==============================================================================================
    /** The state of the plug-in's component as the module writes it (for a JUCE plug-in: its own
        binary XML state followed by the wrapper's private trailer). */
    juce::MemoryBlock saveState();

    /** Hands a state to the component and refreshes the host's view of the parameters. A state
        that the plug-in rejects leaves it as it was; this call cannot tell. */
    void loadState (const juce::MemoryBlock& state);

    HostedPlugin (const HostedPlugin&) = delete;
    HostedPlugin& operator= (const HostedPlugin&) = delete;

private:
    juce::AudioProcessorParameter& parameterObject (const ParameterInfo& info) const;
    ParameterInfo describe (juce::AudioProcessorParameter& parameter, int index) const;
    void mapIdentifiers();

    template <typename Sample>
    void processAny (juce::AudioBuffer<Sample>& block, Precision expected);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<ParameterInfo> parameters;
    std::vector<juce::AudioProcessorParameter*> parameterObjects;
    std::optional<ParameterInfo> bypass;
    juce::MidiBuffer midi;

    bool prepared = false;
    bool allowOverlongBlocks = false;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    Precision preparedPrecision = Precision::single;
};

/** The numeric VST3 parameter ID that JUCE's VST3 wrapper gives a string parameter identifier:
    JUCE's String hash, with the top bit cleared unless the plug-in was built otherwise. */
std::uint32_t vst3IdForIdentifier (const juce::String& identifier, bool topBitCleared = true);

} // namespace qshost
