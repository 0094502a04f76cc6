/*
 * Reads a bounded part of the settings file, tests it from the cheapest check to the full parse,
 * and renames the file when a check gives a reason. The reason travels with the new location, and
 * describe words the message from both.
 */
#include "standalone/SettingsFileCheck.h"

#include "standalone/Platform.h"

#include "statetext/StateTextLimits.h"

#include <string_view>

namespace settingsFile
{
std::optional<juce::String> whyUnreadable (const juce::MemoryBlock& text)
{
    if (text.getSize() == 0)
        return std::nullopt;
    if ((juce::int64) text.getSize() > maxBytes)
        return "larger than " + juce::String (maxBytes / (1024 * 1024)) + " MiB";

    const std::string_view view (static_cast<const char*> (text.getData()), text.getSize());
    // Must run before parseXML: the limits have to hold before the recursive parser sees the text.
    if (view.find ('\0') != std::string_view::npos || ! xmlLimits::isReadable (view))
        return juce::String ("not well-formed text, or nested, named or referenced beyond the reader's limits");

    const auto document = juce::parseXML (text.toString());
    if (document == nullptr)
        return juce::String ("not well-formed XML");
    if (! document->hasTagName ("PROPERTIES"))
        return juce::String ("not a settings document");
    return std::nullopt;
}

namespace
{
std::optional<juce::MemoryBlock> readAtMost (const juce::File& file, juce::int64 limit)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;
    juce::MemoryBlock bytes;
    // The limit holds even for a huge file, so memory use stays bounded.
    stream.readIntoMemoryBlock (bytes, (ssize_t) limit);
    return bytes;
}

juce::File freeNameBeside (const juce::File& file)
{
    const auto base = file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto candidate = file.getSiblingFile (base);
    // The plain name is tried first, then "-2", "-3" and so on until one is free.
    for (int n = 2; candidate.exists(); ++n)
        candidate = file.getSiblingFile (base + "-" + juce::String (n));
    return candidate;
}
} // namespace

std::optional<SetAside> setAsideIfUnreadable (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;

    // The extra byte tells a full file from one too large: 4194304 bytes pass the size check,
    // while a longer file yields 4194305 and is refused.
    const auto bytes = readAtMost (file, maxBytes + 1);
    auto reason = bytes ? whyUnreadable (*bytes) : std::optional<juce::String> ("cannot be opened");
    if (! reason)
        return std::nullopt;

    const auto target = freeNameBeside (file);
    // A rename keeps the bytes as they are and never leaves half a copy.
    if (! standalonePlatform::renameInPlace (file, target))
        return SetAside { {}, *reason };
    // An empty movedTo, as in the return above, is how callers and describe learn that the rename
    // failed and the file is still in place.
    return SetAside { target, *reason };
}

juce::String describe (const juce::File& file, const SetAside& setAside)
{
    const auto start = "quillstone: cannot use the settings file " + file.getFullPathName() + " (" + setAside.reason + "): ";
    if (setAside.movedTo != juce::File())
        return start + "moved it to " + setAside.movedTo.getFullPathName() + "; starting with the default settings";
    return start + "could not move it aside either, so it stays as it is; starting with the default settings, "
                   "which will not be saved";
}
} // namespace settingsFile
