/*
 * Turns a plug-in bundle into a PNG of its editor. The descriptor at the bottom carries the help
 * text, the accepted options and the function to run. That function checks the output path,
 * timeout and scale before it loads the module, then applies the settings, captures the editor and
 * writes the file.
 */
#include "CommandSupport.h"
#include "Commands.h"
#include "EditorWindow.h"
#include "PluginModule.h"
#include "ResponsePlot.h"

#include <iostream>
#include <string>

namespace qshost
{

namespace
{
int runScreenshot (const Arguments& arguments)
{
    const auto outFile = fileArgument (requiredOption (arguments, "out", "screenshot", "FILE.png"));
    // The default of 10000 is also spelled out in the help text below, so the two change together.
    const auto timeout = integerOption (arguments, "timeout").value_or (10000);
    if (timeout < 1 || timeout > 600000)
        throw UsageError ("--timeout must be between 1 and 600000 milliseconds");

    const auto scale = numberOption (arguments, "scale");
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (scale && ! (*scale >= 0.25 && *scale <= 8.0))
        throw UsageError ("--scale must be between 0.25 and 8");

    const auto bundle = bundleArgument (arguments);
    requireWritableLocation (outFile);
    // Before the module loads: without a display there is nothing to do.
    requireDisplay();
    const PluginSettings settings (arguments);

    // Locals are destroyed in reverse order, so the instance goes before the module that created
    // it.
    const PluginModule module (bundle);
    const auto plugin = module.createInstance();
    settings.applyTo (*plugin);

    const auto image = screenshotEditor (*plugin, timeout, scale ? std::optional<float> (static_cast<float> (*scale)) : std::nullopt);
    writePng (image, outFile);
    std::cout << "Wrote the editor (" << image.getWidth() << " x " << image.getHeight() << ", " << settings.summary() << ") to "
              << outFile.getFullPathName() << "\n";
    return 0;
}
} // namespace

Command screenshotCommand()
{
    // The last sentence, what display the window needs, is the platform's.
    static const std::string description =
        std::string ("Open the plug-in's editor in a window, wait until it has painted (at most MS\n"
                     "milliseconds, default 10000), and write what the window shows as a PNG. With\n"
                     "--scale, the host gives the editor that content scale (1.5 on a screen at 150 %),\n"
                     "as a host on a scaled screen does. ")
        + displayRequirement();
    // The pointer from c_str() stays valid after the return because the string is static.
    return { "screenshot", "BUNDLE --out FILE.png [--state-in FILE] [--preset FILE.vstpreset] [--set ID=VALUE ...] [--scale S] [--timeout MS]",
             description.c_str(),
             { "the plug-in bundle" }, { "out", "state-in", "preset", "set", "scale", "timeout" }, {}, runScreenshot };
}

} // namespace qshost
