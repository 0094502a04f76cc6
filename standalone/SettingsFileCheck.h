#pragma once

// The standalone app's settings file, checked before the framework's properties reader sees it.
// The reader is recursive and trusts its input: a file nested deep enough takes the app down at
// every start, and one it cannot parse is silently replaced by the defaults on the next save. A file
// that is too large, that fails the limits saved states are held to (xmlLimits::isReadable) or that
// is no settings document is moved aside next to itself, its bytes intact, and the app starts with
// the default settings. A file that passes is left for the reader exactly as it is.

#include <juce_core/juce_core.h>

#include <optional>

namespace settingsFile
{
// Far above the few kilobytes the app writes (its audio setup and the plug-in's state).
inline constexpr juce::int64 maxBytes = 4 * 1024 * 1024;

// Why the text of a settings file cannot be given to the reader; nothing when it can (an empty
// text can: it holds nothing to lose). Linear in the text's size.
std::optional<juce::String> whyUnreadable (const juce::MemoryBlock& text);

struct SetAside
{
    juce::File movedTo;    // where the file is now; empty when it could not be moved
    juce::String reason;   // why it was not read
};

// Checks the file at `file` and moves it to "<name>.damaged-YYYYMMDD-HHMMSS" beside itself (with
// "-2", "-3"... when that name is taken) if it cannot be read. Nothing when the file is absent or
// readable. Reads at most maxBytes + 1 bytes of it.
std::optional<SetAside> setAsideIfUnreadable (const juce::File& file);

// The one line the app prints on stderr about it.
juce::String describe (const juce::File& file, const SetAside& setAside);
} // namespace settingsFile
