#include "PluginModule.h"

#include "HostError.h"

namespace qshost
{

namespace
{
void requireMessageThread (const char* what)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        throw HostError (std::string (what) + " must run on JUCE's message thread");
}
} // namespace

PluginModule::PluginModule (const juce::File& bundleToOpen)
    : bundle (bundleToOpen), format (std::make_unique<juce::VST3PluginFormat>())
{
    requireMessageThread ("opening a plug-in bundle");

    if (! bundle.exists())
        throw HostError ("no plug-in bundle at " + bundle.getFullPathName().toStdString());
    if (! format->fileMightContainThisPluginType (bundle.getFullPathName()))
        throw HostError (bundle.getFullPathName().toStdString() + " is not a VST3 bundle");

    // For a bundle with module information this reads the JSON file only; otherwise JUCE loads
    // the module to scan its factory, and closes it again when the scan ends.
    format->findAllTypesForFile (descriptions, bundle.getFullPathName());

    for (int i = descriptions.size(); --i >= 0;)
        if (descriptions[i]->isInstrument)
            descriptions.remove (i);

    if (descriptions.isEmpty())
        throw HostError ("the bundle " + bundle.getFullPathName().toStdString() + " holds no audio effect");
}

PluginModule::~PluginModule() = default;

FactoryInfo PluginModule::readFactoryInfo() const
{
    return qshost::readFactoryInfo (bundle);
}

std::unique_ptr<HostedPlugin> PluginModule::createInstance (double initialSampleRate, int initialBlockSize) const
{
    requireMessageThread ("creating a plug-in instance");

    // The description from findAllTypesForFile names the bundle; an instance's own description
    // names the binary inside it, which JUCE cannot create instances from.
    juce::String error;
    auto instance = format->createInstanceFromDescription (getDescription(), initialSampleRate, initialBlockSize, error);
    if (instance == nullptr)
        throw HostError ("cannot create an instance of " + getDescription().name.toStdString() + " from "
                         + bundle.getFullPathName().toStdString()
                         + (error.isNotEmpty() ? ": " + error.toStdString() : std::string()));

    return std::make_unique<HostedPlugin> (std::move (instance));
}

} // namespace qshost
