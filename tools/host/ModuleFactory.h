#pragma once

// Direct access to a VST3 module's factory, below JUCE's hosting layer: JUCE's plug-in
// descriptions do not carry the factory's own fields (vendor address, flags) or the classes' SDK
// version, so the host opens the module binary itself, reads them and closes it again.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qshost
{

/** One class that a module's factory registers. */
struct FactoryClassInfo
{
    std::string category;       ///< "Audio Module Class", "Component Controller Class", ...
    std::string name;
    std::string vendor;
    std::string version;
    std::string sdkVersion;     ///< e.g. "VST 3.7.12", as the module reports it
    std::string subCategories;  ///< e.g. "Fx|EQ"
    std::string classId;        ///< the 16-byte class ID in the SDK's text form, 32 hexadecimal digits
    std::uint32_t classFlags = 0;
    std::int32_t cardinality = 0;
};

/** The factory information and class list of a module. */
struct FactoryInfo
{
    std::string vendor;
    std::string url;
    std::string email;
    std::int32_t flags = 0;     ///< 16 is the Unicode flag
    std::vector<FactoryClassInfo> classes;
};

/** The module binary inside a VST3 bundle: Contents/<machine>-linux/<bundle name>.so on Linux,
    Contents/x86_64-win/<bundle name>.vst3 (a DLL) on 64-bit Windows. */
juce::File moduleBinaryOfBundle (const juce::File& bundle);

/** Loads the bundle's module binary, reads the factory and every class, and unloads it again.
    Throws HostError when the binary is missing, cannot be loaded or exports no factory. */
FactoryInfo readFactoryInfo (const juce::File& bundle);

/** True while this process has the bundle's module binary mapped into memory. */
bool isModuleBinaryMapped (const juce::File& bundle);

} // namespace qshost
