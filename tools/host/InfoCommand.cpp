/*
 * Prints a readable report on one plug-in bundle to standard output. The handler opens the bundle,
 * copies out the factory's own fields first, and then creates a live instance, because channel
 * layouts, precision support and parameters are asked of an instance and not of the factory. The
 * handler catches nothing itself, so a failure part-way leaves the lines already printed and
 * passes the exception to the caller.
 */
#include "CommandSupport.h"
#include "Commands.h"
#include "PluginModule.h"

#include <iomanip>
#include <iostream>
#include <string>

namespace qshost
{

namespace
{
void printParameter (const ParameterInfo& p)
{
    // A parameter with two or more steps shows its count, so 3 gives "3 steps" and its texts
    // follow as choices; 0 or 1 falls back to the minimum and maximum texts.
    const auto range = p.numSteps >= 2 ? juce::String (p.numSteps) + " steps" : p.minText + " .. " + p.maxText;
    // A negative index prints as "-". Each width applies to the next item alone and pads without
    // cutting, so a long name pushes the later columns right.
    std::cout << "  " << std::left << std::setw (3) << (p.index >= 0 ? std::to_string (p.index) : std::string ("-")) << " "
              << std::setw (20) << p.identifier.toStdString() << " " << std::setw (28)
              << ("\"" + p.name + "\"").toStdString() << " " << std::setw (18) << range.toStdString()
              << " default " << std::setw (7) << p.defaultText.toStdString();
    if (p.units.isNotEmpty())
        std::cout << " units \"" << p.units << "\"";
    if (p.numSteps >= 2)
        std::cout << " choices: " << p.stepTexts.joinIntoString (" | ");
    std::cout << "  (VST3 id " << p.vstId << ")\n";
}

int runInfo (const Arguments& arguments)
{
    const auto bundle = bundleArgument (arguments);
    const PluginModule module (bundle);
    // The result holds copies, and the module opened for this read is closed again before the
    // instance below is created.
    const auto factory = module.readFactoryInfo();

    std::cout << "Bundle: " << bundle.getFullPathName() << "\n";
    // The mask tests one bit, so flags of 17 (16 + 1) still count as Unicode.
    std::cout << "Factory: vendor \"" << factory.vendor << "\", url \"" << factory.url << "\", e-mail \"" << factory.email
              << "\", flags " << factory.flags << ((factory.flags & 16) != 0 ? " (Unicode)" : "") << "\n";
    for (std::size_t i = 0; i < factory.classes.size(); ++i)
    {
        const auto& c = factory.classes[i];
        std::cout << "Class " << i << ": \"" << c.name << "\" by \"" << c.vendor << "\", version \"" << c.version
                  << "\", category \"" << c.category << "\", sub-categories \"" << c.subCategories << "\", SDK \""
                  << c.sdkVersion << "\", flags " << c.classFlags << ", cardinality "
                  << (c.cardinality == 0x7FFFFFFF ? std::string ("many") : std::to_string (c.cardinality)) << ", id " << c.classId
                  << "\n";
    }

    // The instance must outlive the loops below, which read parameters through references obtained
    // from it.
    const auto plugin = module.createInstance();
    std::cout << "Buses: " << channelText (plugin->getNumInputChannels()) << " in, " << channelText (plugin->getNumOutputChannels())
              << " out by default; mono in/out " << (plugin->supportsChannelLayout (1, 1) ? "accepted" : "refused")
              << "; stereo in/out " << (plugin->supportsChannelLayout (2, 2) ? "accepted" : "refused") << "; mono in, stereo out "
              << (plugin->supportsChannelLayout (1, 2) ? "accepted" : "refused") << "\n";
    std::cout << "Double precision: " << (plugin->supportsDoublePrecision() ? "yes" : "no") << "\n";

    std::cout << "Parameters (" << plugin->getParameters().size() << "):\n";
    for (const auto& p : plugin->getParameters())
        printParameter (p);

    std::cout << "Wrapper parameters:\n";
    // The bypass is tested before it is dereferenced, since a plug-in may have none.
    if (const auto& bypass = plugin->getBypassParameter())
        printParameter (*bypass);
    else
        std::cout << "  (none)\n";
    return 0;
}
} // namespace

Command infoCommand()
{
    return { "info", "BUNDLE",
             "Print the module's factory and class identity, the channel layouts it accepts and its\n"
             "parameters (index, identifier, name, range, steps, default, choices); the wrapper's own\n"
             "bypass parameter is listed separately.",
             { "the plug-in bundle" }, {}, {}, runInfo };
}

} // namespace qshost
