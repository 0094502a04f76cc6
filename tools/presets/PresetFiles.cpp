/*
 * Serialises finished plug-in states into the files that VST3 and LV2 hosts look for. The VST3
 * path builds each file in memory around one class ID and writes it to a folder it has cleared
 * first. The LV2 path collects all presets in one Turtle file, then splices a marked block into
 * the bundle's existing manifest, so it can run repeatedly on the same bundle. Failed writes
 * surface as exceptions.
 */
#include "PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <stdexcept>

namespace presetfiles
{
namespace
{
void writeFile (const juce::File& file, const void* data, size_t size)
{
    // JUCE writes a temporary file and then swaps it in, so a failed write does not leave a
    // half-written target.
    if (! file.replaceWithData (data, size))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

const juce::String pluginUri = JucePlugin_LV2URI;
// The key under which the framework's LV2 wrapper stores and restores the plug-in's state.
const juce::String stateKey = pluginUri + ":StateString";
// Both markers are searched for verbatim on the next run; if their text changes, a block already
// in a manifest is no longer found and a second one is added.
const juce::String manifestBegin = "# ---- factory presets (written by quillstone-presets)\n";
const juce::String manifestEnd = "# ---- end of factory presets\n";

// The manifest and presets.ttl must name a preset by the same URI, so both take it from here.
// Presets with equal slugs would share one.
juce::String presetUri (const presets::Preset& preset) { return pluginUri + "/preset/" + juce::String (preset.slug()); }
juce::String bankUri (const presets::Preset& preset) { return pluginUri + "/bank/" + juce::String (presets::slugOf (preset.group)); }

juce::String turtleString (const juce::String& text)
{
    // Backslashes go first; otherwise those added before quotes would be doubled in turn. Line
    // breaks are not escaped, so the text must be a single line.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}
} // namespace

juce::String processorClassId()
{
    auto id = juce::VST3ClientExtensions::convertJucePluginId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode,
                                                                juce::VST3ClientExtensions::InterfaceType::component);
    // A preset file names the class as hosts print it: the id's four 32-bit words, most significant
    // byte first. On Windows the framework holds the id in the COM GUID layout, whose first word and
    // two half-words are stored least significant byte first, so those are turned round for the text.
   #if JUCE_WINDOWS
    std::reverse (id.begin(), id.begin() + 4);
    // With the reversal above, leading bytes 44 33 22 11 66 55 88 77 become 11 22 33 44 55 66 77
    // 88; the last eight bytes already stand in text order.
    std::reverse (id.begin() + 4, id.begin() + 6);
    std::reverse (id.begin() + 6, id.begin() + 8);
   #endif
    juce::String text;
    // Padding keeps 0x0A as "0A", so 16 bytes always give 32 characters.
    for (const auto byte : id)
        text << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    return text;
}

juce::MemoryBlock vst3PresetFile (const juce::String& classId, const juce::MemoryBlock& componentState)
{
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    // Checked in debug builds only, while the write below copies 32 bytes regardless of the
    // length.
    jassert (classId.length() == 32);
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    // The list follows the state directly: a state of 1000 bytes puts it at 48 + 1000 = 1048, and
    // its 28 bytes end the file at 1076.
    out.writeInt64 (headerSize + (juce::int64) componentState.getSize());
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}

void writeVst3Presets (const std::vector<Entry>& entries, const juce::File& folder)
{
    if (! folder.createDirectory())
        throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());
    // Must come before the writing, or it would delete the new files too. Subfolders are not
    // searched.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();
    const auto classId = processorClassId();
    for (const auto& entry : entries)
    {
        const auto content = vst3PresetFile (classId, entry.state);
        writeFile (folder.getChildFile (juce::String (entry.preset->fileStem()) + ".vstpreset"), content.getData(), content.getSize());
    }
}

void writeLv2Presets (const std::vector<Entry>& entries, const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
        throw std::runtime_error ("no manifest.ttl in " + bundle.getFullPathName().toStdString());

    juce::String presetsTtl;
    presetsTtl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                  "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                  "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    juce::StringArray banks;
    for (const auto& entry : entries)
    {
        const auto& preset = *entry.preset;
        // Banks are told apart by URI, so groups with the same slug share the first one's label.
        if (! banks.contains (bankUri (preset)))
        {
            banks.add (bankUri (preset));
            presetsTtl << "<" << bankUri (preset) << ">\n\ta pset:Bank ;\n\trdfs:label " << turtleString (preset.group) << " .\n\n";
        }
        // toBase64Encoding is JUCE's own variant, with the byte count and a dot in front, and is
        // read back by MemoryBlock::fromBase64Encoding, not by a standard decoder.
        presetsTtl << "<" << presetUri (preset) << ">\n"
                   << "\ta pset:Preset ;\n"
                   << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                   << "\trdfs:label " << turtleString (preset.displayName()) << " ;\n"
                   << "\tpset:bank <" << bankUri (preset) << "> ;\n"
                   << "\tstate:state [\n\t\t<" << stateKey << "> " << turtleString (entry.state.toBase64Encoding()) << "\n\t] .\n\n";
    }
    // Written before the manifest, so a failure here leaves the manifest untouched.
    writeFile (bundle.getChildFile ("presets.ttl"), presetsTtl.toRawUTF8(), presetsTtl.getNumBytesAsUTF8());

    // The manifest: what the framework wrote, without an earlier run's list, and the list again.
    auto text = manifest.loadFileAsString();
    const auto begin = text.indexOf (manifestBegin);
    if (begin >= 0)
    {
        // If no end marker follows, everything from the begin marker on is dropped.
        const auto end = text.indexOf (begin, manifestEnd);
        text = text.substring (0, begin) + (end >= 0 ? text.substring (end + manifestEnd.length()) : juce::String());
    }
    // Text that already ends in a blank line gets nothing, so repeated runs do not pile up empty
    // lines.
    if (! text.endsWith ("\n\n"))
        text << "\n";
    text << manifestBegin;
    // Full URIs make the block independent of the prefixes the manifest declares.
    for (const auto& entry : entries)
        text << "<" << presetUri (*entry.preset) << ">\n"
             << "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
             << "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" << pluginUri << "> ;\n"
             << "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n\n";
    text << manifestEnd;
    writeFile (manifest, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace presetfiles
