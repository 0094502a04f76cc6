/*
 * Checks a VST3 preset held in memory, extracts its component state, and hands the whole file to a
 * hosted plug-in. The constructor works from the header to the chunk list to the chunks, and each
 * check makes the next read stay within the data, so their order matters. An object therefore
 * exists only if every check passed. Applying it goes through JUCE's extension visitor and ends
 * with a save and reload of the plug-in's state.
 */
#include "Vst3PresetFile.h"

#include "AudioFiles.h"
#include "HostError.h"
#include "PluginStateBlob.h"

#include <cstring>

namespace qshost
{
namespace
{
constexpr size_t headerSize = 48;
// One list entry is a four-byte ID, an eight-byte offset and an eight-byte size, 20 bytes in all.
constexpr size_t listEntrySize = 4 + 8 + 8;

// Like the two helpers below, this does no bounds check: the caller must already know that the
// bytes from `at` onwards exist.
juce::int64 readInt64 (const juce::MemoryBlock& bytes, size_t at)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + at);
}

juce::int32 readInt32 (const juce::MemoryBlock& bytes, size_t at)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + at);
}

bool startsWith (const juce::MemoryBlock& bytes, size_t at, const char* tag)
{
    return std::memcmp (static_cast<const char*> (bytes.getData()) + at, tag, 4) == 0;
}
} // namespace

Vst3PresetFile::Vst3PresetFile (juce::MemoryBlock content, const juce::String& nameIn) : bytes (std::move (content)), name (nameIn)
{
    // Always throws, so code after a failed check is not reached and may rely on what was checked.
    // The name is initialised before this body runs, so it is ready for the message.
    const auto fail = [this] (const juce::String& why) { throw HostError (("the preset " + name + " " + why).toStdString()); };
    const auto size = bytes.getSize();
    if (size < headerSize || ! startsWith (bytes, 0, "VST3"))
        fail ("is not a VST3 preset file");
    if (readInt32 (bytes, 4) != 1)
        fail ("has an unknown format version " + juce::String (readInt32 (bytes, 4)));
    classId = juce::String (static_cast<const char*> (bytes.getData()) + 8, 32);
    // The length is tested as well because a zero byte among the 32 ends the string early.
    if (classId.length() != 32 || ! classId.containsOnly ("0123456789abcdefABCDEF"))
        fail ("is damaged: its class ID is not 32 hexadecimal digits");

    const auto listOffset = readInt64 (bytes, 40);
    // The 8 bytes kept free hold the "List" tag and the entry count. The range is tested before
    // the tag is read, and a negative offset is refused before the cast to size_t.
    if (listOffset < (juce::int64) headerSize || listOffset > (juce::int64) size - 8 || ! startsWith (bytes, (size_t) listOffset, "List"))
        fail ("is damaged: its chunk list is not where the header says");
    const auto entries = readInt32 (bytes, (size_t) listOffset + 4);
    // Multiplying in 64 bits keeps a huge count from wrapping. The right side cannot go below
    // zero, since the check above left at least 8 bytes after the offset; two entries need 40
    // bytes there.
    if (entries < 0 || (juce::uint64) entries * listEntrySize > size - (size_t) listOffset - 8)
        fail ("is damaged: its chunk list runs past the end of the file");

    bool found = false;
    for (juce::int32 i = 0; i < entries; ++i)
    {
        const auto at = (size_t) listOffset + 8 + (size_t) i * listEntrySize;
        const auto offset = readInt64 (bytes, at + 4), length = readInt64 (bytes, at + 12);
        // Chunks must lie between the header and the list. Comparing the length with the remaining
        // room, not adding it to the offset, avoids overflow. Entries of other types are checked
        // too, although their data is not used.
        if (offset < (juce::int64) headerSize || length < 0 || offset > listOffset || length > listOffset - offset)
            fail ("is damaged: a chunk lies outside the file's data");
        // The first 'Comp' entry wins; later ones are range-checked and otherwise ignored.
        if (startsWith (bytes, at, "Comp") && ! found)
        {
            found = true;
            componentState = juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + offset, (size_t) length);
        }
    }
    if (! found)
        fail ("holds no component state");
    stateXml = parseStateXml (componentState);
    if (stateXml == nullptr)
        fail ("is damaged: its component state is not a plug-in state");
}

Vst3PresetFile Vst3PresetFile::read (const juce::File& file)
{
    return Vst3PresetFile (readBinaryFile (file, "preset file"), file.getFullPathName());
}

void Vst3PresetFile::applyTo (HostedPlugin& plugin) const
{
    // Both flags stay false unless the plug-in presents itself as a VST3 client, which lets the
    // code below tell a wrong format from a refused preset.
    struct Loader final : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& b) : preset (b) {}
        void visitVST3Client (const VST3Client& client) override
        {
            isVst3 = true;
            taken = client.setPreset (preset);
        }
        const juce::MemoryBlock& preset;
        bool isVst3 = false, taken = false;
    } loader { bytes };

    plugin.getInstance().getExtensions (loader);
    if (! loader.isVst3)
        throw HostError ("the plug-in is no VST3 plug-in: it cannot load the preset " + name.toStdString());
    if (! loader.taken)
        throw HostError (("the preset " + name + " is for another plug-in (class ID " + classId + ")").toStdString());
    // JUCE's VST3 hosting hands the preset to the component and the controller but keeps its own
    // view of the parameters as it was; handing the component its state as it now is, unchanged,
    // brings the view up to date.
    plugin.loadState (plugin.saveState());
}
} // namespace qshost
