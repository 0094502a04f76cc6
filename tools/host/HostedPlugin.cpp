/*
 * Wraps one plug-in instance so that parameters are set by text, audio is checked before it is
 * processed, and state is exchanged as the component's own bytes. The constructor describes the
 * parameters once, keeps JUCE's objects in a parallel list, and then saves the state to learn the
 * string identifiers. A parameter change goes from key to ParameterInfo, from text to normalised
 * value, and on to the object at the same index. Preparing and releasing maintain the flag, block
 * size and precision that the processing calls are checked against.
 */
#include "HostedPlugin.h"

#include "HostError.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qshost
{

namespace
{
// Stepped parameters with more steps than this are treated like continuous ones.
constexpr int maximumListedSteps = 1024;

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return std::nullopt;

    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (trimmed.c_str(), &end);
    // The whole text must be one finite number: "-12.5" passes, while "3 dB", "inf" and "1e400"
    // give no value.
    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::AudioChannelSet channelSetFor (int channels)
{
    if (channels == 1)
        return juce::AudioChannelSet::mono();
    if (channels == 2)
        return juce::AudioChannelSet::stereo();
    return juce::AudioChannelSet::discreteChannels (channels);
}

std::string quoted (const juce::String& text)
{
    return "'" + text.toStdString() + "'";
}
} // namespace

std::uint32_t vst3IdForIdentifier (const juce::String& identifier, bool topBitCleared)
{
    auto hash = (std::uint32_t) identifier.hashCode();
    // Clearing the top bit turns 0x80000005 into 0x00000005, for example.
    if (topBitCleared)
        hash &= 0x7fffffffu;
    return hash;
}

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance)
    : plugin (std::move (instance))
{
    jassert (plugin != nullptr);

    auto* bypassObject = plugin->getBypassParameter();
    int ownIndex = 0;
    for (auto* parameter : plugin->getParameters())
    {
        if (parameter == bypassObject)
        {
            // Index -1 marks a parameter that has no entry in the two lists; parameterObject
            // throws std::out_of_range for it.
            bypass = describe (*parameter, -1);
            bypass->isBypass = true;
            continue;
        }
        // The index advances together with both lists, so info.index is the position of the
        // description and of its object. The object pointers belong to the instance and are valid
        // as long as it lives.
        parameters.push_back (describe (*parameter, ownIndex++));
        parameterObjects.push_back (parameter);
    }

    // Comes last because it needs the finished list of numeric IDs to match against.
    mapIdentifiers();
}

HostedPlugin::~HostedPlugin()
{
    if (prepared)
        plugin->releaseResources();
    // Destroying the instance drops its reference to the module binary.
    plugin.reset();
}

ParameterInfo HostedPlugin::describe (juce::AudioProcessorParameter& parameter, int index) const
{
    ParameterInfo info;
    info.index = index;
    info.name = parameter.getName (1024);
    info.units = parameter.getLabel();
    info.automatable = parameter.isAutomatable();
    info.defaultNormalised = parameter.getDefaultValue();
    info.defaultText = parameter.getText (info.defaultNormalised, 1024);
    info.minText = parameter.getText (0.0f, 1024);
    info.maxText = parameter.getText (1.0f, 1024);
    // Stays empty when the text is not a plain number, for example when it includes a unit;
    // normalisedValueFor then skips its range check.
    info.minValue = parseNumber (info.minText);
    info.maxValue = parseNumber (info.maxText);

    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
    {
        // For VST3 this is the numeric parameter ID as decimal text.
        const auto idText = hosted->getParameterID();
        info.identifier = idText;
        // Read as a 64-bit number because an unsigned 32-bit ID can exceed the largest int,
        // 2147483647.
        info.vstId = (std::uint32_t) idText.getLargeIntValue();
    }

    const auto steps = parameter.getNumSteps();
    // At least two steps are needed, as the step texts are read at i / (steps - 1): three steps
    // give 0, 0.5 and 1. When the test fails, numSteps stays 0 and the parameter is set by number.
    if (parameter.isDiscrete() && steps >= 2 && steps <= maximumListedSteps)
    {
        info.numSteps = steps;
        for (int i = 0; i < steps; ++i)
            info.stepTexts.add (parameter.getText ((float) i / (float) (steps - 1), 1024));
    }
    return info;
}

void HostedPlugin::mapIdentifiers()
{
    // A JUCE plug-in's state lists its parameters as PARAM elements with their string IDs; the
    // wrapper derives the numeric VST3 IDs from them by hashing.
    std::unique_ptr<juce::XmlElement> xml;
    // The string identifiers are a convenience: if the state cannot be read, the numeric IDs stay
    // as identifiers and the plug-in remains usable.
    try
    {
        xml = parseStateXml (saveState());
    }
    catch (const HostError&)
    {
        return;
    }
    if (xml == nullptr)
        return;

    for (const auto* child : xml->getChildIterator())
    {
        const auto identifier = child->getStringAttribute ("id");
        if (identifier.isEmpty())
            continue;

        // Both forms of the hash are tried because the ID may have been made with or without its
        // top bit cleared.
        for (auto& info : parameters)
            if (info.vstId == vst3IdForIdentifier (identifier, true) || info.vstId == vst3IdForIdentifier (identifier, false))
                info.identifier = identifier;
    }
}

const ParameterInfo& HostedPlugin::findParameter (const juce::String& key) const
{
    // The order of the searches decides ambiguous keys: an identifier wins over a display name,
    // and both win over a position. With the identifier "48" in the list, the key "48" finds that
    // parameter and not the one at position 48. Among equal names the first is returned.
    const auto trimmed = key.trim();
    for (const auto& info : parameters)
        if (info.identifier == trimmed)
            return info;

    for (const auto& info : parameters)
        if (info.name.equalsIgnoreCase (trimmed))
            return info;

    if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789"))
    {
        const auto index = trimmed.getIntValue();
        // Fewer than ten digits keeps the index within an int, so an overflowed conversion cannot
        // pass as a valid position.
        if (index >= 0 && index < (int) parameters.size() && trimmed.length() < 10)
            return parameters[(std::size_t) index];
    }

    throw HostError ("unknown parameter " + quoted (trimmed) + " (run 'info' for the list)");
}

juce::AudioProcessorParameter& HostedPlugin::parameterObject (const ParameterInfo& info) const
{
    return *parameterObjects.at ((std::size_t) info.index);
}

float HostedPlugin::normalisedValueFor (const ParameterInfo& info, const juce::String& valueText) const
{
    const auto text = valueText.trim();
    const auto describeParameter = info.identifier.toStdString();

    if (text.startsWithChar ('#'))
    {
        const auto indexText = text.substring (1);
        // Checked first because the lines below divide by numSteps - 1. With 5 steps, "#2" gives 2
        // / 4 = 0.5.
        if (info.numSteps < 2)
            throw HostError ("parameter " + describeParameter + " has no steps to choose by index");
        if (indexText.isEmpty() || ! indexText.containsOnly ("0123456789") || indexText.length() > 9
            || indexText.getIntValue() >= info.numSteps)
            throw HostError ("step " + quoted (text) + " is out of range for " + describeParameter + " (#0 to #"
                             + std::to_string (info.numSteps - 1) + ")");
        return (float) indexText.getIntValue() / (float) (info.numSteps - 1);
    }

    if (info.numSteps >= 2)
    {
        // The plug-in's own texts come before the on/off words: if the two steps read "1" and "2",
        // the text "1" selects the first step, normalised 0, and not "on".
        for (int i = 0; i < info.stepTexts.size(); ++i)
            if (info.stepTexts[i].trim().equalsIgnoreCase (text))
                return (float) i / (float) (info.numSteps - 1);

        if (info.numSteps == 2)
        {
            for (auto word : { "off", "false", "no", "0" })
                if (text.equalsIgnoreCase (word))
                    return 0.0f;
            for (auto word : { "on", "true", "yes", "1" })
                if (text.equalsIgnoreCase (word))
                    return 1.0f;
        }

        throw HostError ("value " + quoted (text) + " is not one of the choices of " + describeParameter + " ("
                         + info.stepTexts.joinIntoString (", ").toStdString() + ", or #0 to #"
                         + std::to_string (info.numSteps - 1) + ")");
    }

    const auto number = parseNumber (text);
    if (! number)
        throw HostError ("value " + quoted (text) + " for " + describeParameter + " is not a number");

    if (info.minValue && info.maxValue)
    {
        const auto low = std::min (*info.minValue, *info.maxValue);
        const auto high = std::max (*info.minValue, *info.maxValue);
        // Allows for rounding at the limits: a range of -24 to 24 accepts up to 4.8e-8 beyond
        // either end. Taking min and max above also covers a parameter whose text values fall as
        // the normalised value rises.
        const auto tolerance = (high - low) * 1.0e-9;
        if (*number < low - tolerance || *number > high + tolerance)
            throw HostError ("value " + quoted (text) + " is out of range for " + describeParameter + " ("
                             + info.minText.toStdString() + " to " + info.maxText.toStdString() + ")");
    }

    // The plug-in converts its own text to the normalised value (so skewed ranges map correctly).
    const auto normalised = parameterObject (info).getValueForText (text);
    return juce::jlimit (0.0f, 1.0f, normalised);
}

void HostedPlugin::setParameter (const juce::String& key, const juce::String& valueText)
{
    const auto& info = findParameter (key);
    // The text is converted before setValue runs, so a value that is refused leaves the parameter
    // as it was.
    parameterObject (info).setValue (normalisedValueFor (info, valueText));
}

void HostedPlugin::setParameterAssignment (const juce::String& assignment)
{
    const auto equals = assignment.indexOfChar ('=');
    // Rejects a missing '=' (-1) as well as an empty key (0). The split is at the first '=', so
    // the value may contain more of them.
    if (equals <= 0)
        throw HostError ("expected id=value, got " + quoted (assignment));
    setParameter (assignment.substring (0, equals), assignment.substring (equals + 1));
}

void HostedPlugin::setParameterNormalised (const juce::String& key, float normalisedValue)
{
    parameterObject (findParameter (key)).setValue (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

float HostedPlugin::getParameterNormalised (const juce::String& key) const
{
    return parameterObject (findParameter (key)).getValue();
}

juce::String HostedPlugin::getParameterText (const juce::String& key) const
{
    auto& parameter = parameterObject (findParameter (key));
    return parameter.getText (parameter.getValue(), 1024);
}

//==================================================================================================
bool HostedPlugin::supportsChannelLayout (int inputChannels, int outputChannels) const
{
    if (plugin->getBusCount (true) < 1 || plugin->getBusCount (false) < 1)
        return false;

    // Starts from the current layout so that buses other than the first input and output keep
    // their channel sets.
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = channelSetFor (inputChannels);
    layout.outputBuses.getReference (0) = channelSetFor (outputChannels);
    return plugin->checkBusesLayoutSupported (layout);
}

bool HostedPlugin::setChannelLayout (int inputChannels, int outputChannels)
{
    // A call while prepared is a caller's mistake and throws; a layout that the plug-in declines
    // is an ordinary answer and returns false.
    if (prepared)
        throw HostError ("the channel layout can only change while the plug-in is not prepared");
    if (plugin->getBusCount (true) < 1 || plugin->getBusCount (false) < 1)
        return false;

    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = channelSetFor (inputChannels);
    layout.outputBuses.getReference (0) = channelSetFor (outputChannels);
    return plugin->setBusesLayout (layout);
}

void HostedPlugin::prepare (double sampleRate, int maximumBlockSize, Precision precision, bool offline)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        throw HostError ("sample rate and block size must be positive");
    if (precision == Precision::doubled && ! plugin->supportsDoublePrecisionProcessing())
        throw HostError ("the plug-in does not process double precision");

    // The checks above come first, so a refused request leaves an earlier preparation in force.
    // The release comes before the mode and precision change, and prepareToPlay then runs with
    // both already set.
    if (prepared)
        release();

    plugin->setNonRealtime (offline);
    plugin->setProcessingPrecision (precision == Precision::doubled ? juce::AudioProcessor::doublePrecision
                                                                     : juce::AudioProcessor::singlePrecision);
    plugin->prepareToPlay (sampleRate, maximumBlockSize);

    // Recorded after prepareToPlay returns, so if it throws, the plug-in does not count as
    // prepared.
    prepared = true;
    preparedRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
    preparedPrecision = precision;
}

void HostedPlugin::prepareAgain (double sampleRate, int maximumBlockSize)
{
    if (! prepared)
        throw HostError ("the plug-in is not prepared");
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        throw HostError ("sample rate and block size must be positive");

    // Precision and offline mode carry over from the last prepare.
    plugin->prepareToPlay (sampleRate, maximumBlockSize);
    preparedRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
}

void HostedPlugin::release()
{
    if (prepared)
        plugin->releaseResources();
    // A second release does nothing. The last rate, block size and precision can still be read
    // afterwards.
    prepared = false;
}

void HostedPlugin::reset()
{
    plugin->reset();
}

template <typename Sample>
void HostedPlugin::processAny (juce::AudioBuffer<Sample>& block, Precision expected)
{
    if (! prepared)
        throw HostError ("the plug-in is not prepared");
    if (preparedPrecision != expected)
        throw HostError ("the block's precision differs from the prepared one");
    if (block.getNumSamples() > preparedBlockSize && ! allowOverlongBlocks)
        throw HostError ("the block is longer than the prepared maximum");
    // Input and output share the same channels, so a mono-in, stereo-out plug-in needs a block of
    // 2.
    if (block.getNumChannels() < std::max (getNumInputChannels(), getNumOutputChannels()))
        throw HostError ("the block has fewer channels than the plug-in's buses");

    // The buffer is reused from call to call, and events the plug-in left in it would otherwise
    // come back as input with the next block.
    midi.clear();
    plugin->processBlock (block, midi);
}

void HostedPlugin::processBlock (juce::AudioBuffer<float>& block)
{
    processAny (block, Precision::single);
}

void HostedPlugin::processBlock (juce::AudioBuffer<double>& block)
{
    processAny (block, Precision::doubled);
}

//==================================================================================================
juce::MemoryBlock HostedPlugin::saveState()
{
    // JUCE's VST3 host wraps the component's and the controller's states in XML, each as its own
    // base-64 text; the component's is the plug-in's state.
    juce::MemoryBlock wrapped;
    plugin->getStateInformation (wrapped);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());
    // A null result means the data was not in JUCE's binary XML form; the tag check then makes
    // sure that it is the host's wrapper.
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        throw HostError ("the host could not read the plug-in's state");

    const auto* component = xml->getChildByName ("IComponent");
    if (component == nullptr)
        throw HostError ("the plug-in wrote no state");

    juce::MemoryBlock state;
    // This is MemoryBlock's own text encoding, not standard base-64, so it has to be paired with
    // toBase64Encoding as in loadState.
    if (! state.fromBase64Encoding (component->getAllSubText()))
        throw HostError ("the host could not decode the plug-in's state");
    return state;
}

void HostedPlugin::loadState (const juce::MemoryBlock& state)
{
    // Rebuilds the wrapper that saveState takes apart, with the component's state alone and no
    // entry for the controller.
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

} // namespace qshost
