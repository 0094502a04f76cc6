/*
 * Expands the build macros out of line, so callers get this library's settings, not their own.
 */
#include "FrameworkBuildFlags.h"

namespace quillstone
{
const char* frameworkBuildFlags() noexcept
{
    return QUILLSTONE_BUILD_FLAGS;
}

bool frameworkHostsVst3() noexcept
{
#if defined(JUCE_PLUGINHOST_VST3) && JUCE_PLUGINHOST_VST3
    return true;
#else
    // Reached when the macro is undefined or defined as 0.
    return false;
#endif
}
} // namespace quillstone
