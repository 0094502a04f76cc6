/*
 * Saves and restores the state of whole processors and checks what comes of it. A blob goes in
 * through setStateInformation, and the tests then look at the parameters, the noise seeds, the
 * value tree and the next blob that getStateInformation writes. Most blobs to restore are built by
 * changing one thing in a state that would otherwise be accepted. A bad parameter value must leave
 * the processor untouched, whereas a bad seed only keeps that seed as it was. The order of steps
 * within a test matters, since a save also brings the tree up to date with the parameters.
 */
#include "processor/QuillstoneAudioProcessor.h"

#include "analog/NoiseSeeds.h"
#include "statetext/StateTextLimits.h"

#include "ProcessorTestAccess.h"
#include "StateTextBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace stateText;

// copyState first writes parameter values that are still waiting into the tree, so the text also
// shows a parameter moved since the last save. Equal texts therefore mean equal parameters as well
// as equal stored properties.
std::string liveTreeText (QuillstoneAudioProcessor& processor)
{
    return processor.getValueTreeState().copyState().toXmlString().toStdString();
}

// The bytes are copied out of the block, so that two saves compare with == and the result outlives
// the block.
Bytes saved (QuillstoneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// The size passed on is the real one; the length field inside the blob may claim something else,
// as some cases below do.
void load (QuillstoneAudioProcessor& processor, const Bytes& blob)
{
    processor.setStateInformation (blob.data(), (int) blob.size());
}

float raw (QuillstoneAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}
} // namespace

// The blob is four fixed bytes, a 32-bit length, the XML text and one zero byte. The length counts
// the text alone, so a blob of 1009 bytes carries a length of 1000: 8 bytes in front and 1 behind
// make the 9 taken off.
TEST (ProcessorState, BlobLayoutAndRoundTripBetweenInstances)
{
    QuillstoneAudioProcessor first;
    setParameter (first, "lowBoost", 6.5f);
    setParameter (first, "highBoostFrequency", 5.0f);
    setParameter (first, "analogNoise", 1.0f);
    setParameter (first, "outputGain", -3.25f);

    const auto blob = saved (first);
    ASSERT_GT (blob.size(), 9u);
    EXPECT_EQ (Bytes (blob.begin(), blob.begin() + 4), (Bytes { 0x56, 0x43, 0x32, 0x21 }));
    std::uint32_t length = 0;
    // Copied rather than read through a cast pointer, which would need suitable alignment. The
    // length is taken in the machine's own byte order.
    std::memcpy (&length, blob.data() + 4, 4);
    EXPECT_EQ (length, blob.size() - 9);
    EXPECT_EQ (blob.back(), 0);
    const std::string text (blob.begin() + 8, blob.end() - 1);
    // With position 0, rfind tries only the very start, so the text must begin with the
    // declaration and not merely contain it.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos); // all on one line
    EXPECT_NE (text.find ("<KalytParameters stateVersion=\"1\" leftNoiseSeed="), std::string::npos);

    QuillstoneAudioProcessor second;
    // Were the seeds equal already, the comparison after the load would pass without anything
    // having been restored.
    ASSERT_NE (second.getNoiseSeeds(), first.getNoiseSeeds());
    load (second, blob);
    EXPECT_EQ (second.getNoiseSeeds(), first.getNoiseSeeds());
    // highBandwidth was not set above, so the list also covers a parameter saved at its initial
    // value.
    for (const auto* id : { "lowBoost", "highBoostFrequency", "analogNoise", "outputGain", "highBandwidth" })
        EXPECT_EQ (raw (second, id), raw (first, id)) << id;
    // Equal bytes also cover what is not named above: the other parameters, the order of the
    // attributes and the form of the numbers.
    EXPECT_EQ (saved (second), blob);
}

// Each row is restored into a new processor. A refused blob must change nothing even where a
// single value in it is bad, so no value may be applied for good before the whole text has been
// checked.
TEST (ProcessorState, EveryBlobIsAcceptedWholeOrIgnoredWhole)
{
    struct Case
    {
        const char* name;
        std::function<Bytes()> blob;
        bool accepted;
    };

    // Returns a maker that applies the change to a fresh StateText and wraps the result. It holds
    // copies of both arguments because it runs long after this call has ended. The lengths 0,
    // 0x80000000 and 100000 below do not match the text; 0x80000000 is negative when read as a
    // signed 32-bit number.
    auto with = [] (std::function<void (StateText&)> change, std::int64_t lengthField = -1) {
        return [change, lengthField] {
            StateText state;
            change (state);
            return wrap (state.xml(), lengthField);
        };
    };
    // Only the pointer to the text is captured, which is enough for string literals but would
    // dangle for a temporary string.
    auto version = [&] (const char* text) { return with ([=] (StateText& s) { s.rootAttributes["stateVersion"] = text; }); };
    auto lowBoost = [&] (const char* text) { return with ([=] (StateText& s) { s.values["lowBoost"] = text; }); };

    // Several rows mark a border from both sides: outputGain passes at -12 and fails at -12.01.
    // For depth, the root is a level too, so nested is given maxDepth - 1, or 31, to reach the
    // permitted 32.
    const std::vector<Case> cases {
        { "as saved", with ([] (StateText&) {}), true },
        { "8 bytes", [] { return Bytes { 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0 }; }, false },
        { "wrong magic", [&] { auto b = with ([] (StateText&) {})(); b[0] = 0x57; return b; }, false },
        { "length zero", with ([] (StateText&) {}, 0), false },
        { "length negative", with ([] (StateText&) {}, 0x80000000ll), false },
        { "length past the data", with ([] (StateText&) {}, 100000), true },
        { "not XML", [] { return wrap ("this is not xml <"); }, false },
        { "other root", with ([] (StateText& s) { s.tag = "OtherParameters"; }), false },
        { "root in other case", with ([] (StateText& s) { s.tag = "kalytparameters"; }), true },
        { "no version", with ([] (StateText& s) { s.rootAttributes.erase ("stateVersion"); }), true },
        { "version 0", version ("0"), true },
        { "version 01", version ("01"), true },
        { "version blanks", version ("  1 "), true },
        { "version 2", version ("2"), false },
        { "version 1.0", version ("1.0"), false },
        { "version +1", version ("+1"), false },
        { "version -1", version ("-1"), false },
        { "version empty", version (""), false },
        { "version 2147483648", version ("2147483648"), false },
        { "lowBoost 10", lowBoost ("10"), true },
        { "lowBoost 1e1", lowBoost ("1e1"), true },
        { "lowBoost blanks", lowBoost (" 7.5 "), true },
        { "lowBoost 10.5", lowBoost ("10.5"), false },
        { "lowBoost 5abc", lowBoost ("5abc"), false },
        { "lowBoost inf", lowBoost ("inf"), false },
        { "lowBoost nan", lowBoost ("nan"), false },
        { "lowBoost empty", lowBoost (""), false },
        { "lowBoost 1e999", lowBoost ("1e999"), false },
        { "outputGain -12", with ([] (StateText& s) { s.values["outputGain"] = "-12"; }), true },
        { "outputGain -12.01", with ([] (StateText& s) { s.values["outputGain"] = "-12.01"; }), false },
        { "lowFrequency 4", with ([] (StateText& s) { s.values["lowFrequency"] = "4"; }), false },
        { "eqIn 2", with ([] (StateText& s) { s.values["eqIn"] = "2"; }), false },
        { "missing highAtten", with ([] (StateText& s) { s.values["highAtten"] = "-"; }), false },
        { "missing outputGain", with ([] (StateText& s) { s.values["outputGain"] = "-"; }), false },
        { "duplicate", with ([] (StateText& s) { s.extraChildren = "<PARAM id=\"lowBoost\" value=\"1\"/>"; }), false },
        { "matching id, other type", with ([] (StateText& s) { s.extraChildren = "<OTHER id=\"highBoost\" value=\"1\"/>"; }), false },
        { "matching id, no value", with ([] (StateText& s) { s.values["highBoost"] = "-"; s.extraChildren = "<PARAM id=\"highBoost\"/>"; }), false },
        { "invalid UTF-8 in an unchecked attribute", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"caf\xC3\"/>"; }), false },
        { "ill-formed continuation bytes", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"\xE6\xE6\xE6\"/>"; }), false },
        { "valid UTF-8 in an unchecked attribute", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"caf\xC3\xA9\"/>"; }), true },
        { "processing instruction inside a tag", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"x\"/<?pi data?>>"; }), false },
        { "repeated id attribute", with ([] (StateText& s) { s.values["highAttenFrequency"] = "-"; s.extraChildren = "<PARAM id=\"highAttenFrequency\" id=\"highBoost\" value=\"2\"/>"; }), false },
        { "repeated root attribute", with ([] (StateText& s) { s.rootAttributes["stateVersion"] = "1\" stateVersion=\"1"; }), false },
        { "unknown id", with ([] (StateText& s) { s.extraChildren = "<PARAM id=\"somethingElse\" value=\"99\"/>"; }), true },
        { "id in other case", with ([] (StateText& s) { s.values["lowBoost"] = "-"; s.extraChildren = "<PARAM id=\"LowBoost\" value=\"1\"/>"; }), false },
        // What the framework's XML reader is given: shallow, with few names and references.
        { "comment before the root", with ([] (StateText& s) { s.beforeRoot = "<!-- a note -->"; }), true },
        { "document type declaration", with ([] (StateText& s) { s.beforeRoot = "<!DOCTYPE KalytParameters>"; }), false },
        { "nested 32 deep", with ([] (StateText& s) { s.extraChildren = nested (xmlLimits::maxDepth - 1); }), true },
        { "nested 33 deep", with ([] (StateText& s) { s.extraChildren = nested (xmlLimits::maxDepth); }), false },
        { "comments and references", with ([] (StateText& s) { s.extraChildren = "<NOTE text='&AMP;&lt;&#65;&#x42;&quot;' <!-- c -->/>x&gt;<![CDATA[<<]]>"; }), true },
        { "unknown entity", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"&nbsp;\"/>"; }), false },
        { "unended reference", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"&#x\"/>"; }), false },
        { "markup in a reference", with ([] (StateText& s) { s.extraChildren = "<NOTE>&<N><N>;</NOTE>"; }), false },
        { "unquoted attribute", with ([] (StateText& s) { s.extraChildren = "<NOTE text=x/>"; }), false },
        { "most references in a value", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"" + repeated ("&amp;", xmlLimits::maxReferencesPerValue) + "\"/>"; }), true },
        { "one reference too many", with ([] (StateText& s) { s.extraChildren = "<NOTE text=\"" + repeated ("&amp;", xmlLimits::maxReferencesPerValue + 1) + "\"/>"; }), false },
        // Seven names in the state, NOTE and a0, a1, ...
        { "most names", with ([] (StateText& s) { s.extraChildren = "<NOTE" + attributes ((int) xmlLimits::maxDistinctNames - 8) + "/>"; }), true },
        { "one name too many", with ([] (StateText& s) { s.extraChildren = "<NOTE" + attributes ((int) xmlLimits::maxDistinctNames - 7) + "/>"; }), false },
        { "text after the root", [&] { auto b = wrap (StateText().xml() + "<!-- <N><N>"); return b; }, true },
    };

    for (const auto& c : cases)
    {
        QuillstoneAudioProcessor processor;
        // Has to differ from the 5 in the blobs: an accepted blob is then seen to move it, and a
        // refused one to leave it at 8.
        setParameter (processor, "highBandwidth", 8.0f);
        // Taken after the change above, so that the 8 is part of the text a refused blob must
        // preserve.
        const auto treeBefore = liveTreeText (processor);
        const auto seedsBefore = processor.getNoiseSeeds();

        load (processor, c.blob());

        if (c.accepted)
        {
            EXPECT_EQ (raw (processor, "highBandwidth"), 5.0f) << c.name;
            // Version 0 is migrated to 1; a version-1 text is taken as it stands.
            EXPECT_EQ (static_cast<int> (processor.getValueTreeState().state.getProperty ("stateVersion")), 1) << c.name;
            // No row changes the seeds in its blob, so 11 and 22 are expected of every accepted
            // one.
            EXPECT_EQ (processor.getNoiseSeeds(), (std::array<std::uint32_t, 2> { 11, 22 })) << c.name;
        }
        else
        {
            // Comparing the whole text also catches a value that was applied before the bad one
            // was reached.
            EXPECT_EQ (liveTreeText (processor), treeBefore) << c.name;
            EXPECT_EQ (processor.getNoiseSeeds(), seedsBefore) << c.name;
        }
    }
}

// Being accepted is not enough: the blanks around 7.5 must not disturb its value, and the unknown
// child must be neither refused nor lost.
TEST (ProcessorState, AcceptedValuesReachTheParameters)
{
    QuillstoneAudioProcessor processor;
    StateText state;
    state.values["lowBoost"] = " 7.5 ";
    state.values["highAttenFrequency"] = "2";
    state.values["outputGain"] = "-6.5";
    state.extraChildren = "<PARAM id=\"somethingElse\" value=\"99\"/>";
    load (processor, wrap (state.xml()));
    EXPECT_EQ (raw (processor, "lowBoost"), 7.5f);
    EXPECT_EQ (raw (processor, "highAttenFrequency"), 2.0f);
    EXPECT_EQ (raw (processor, "outputGain"), -6.5f);

    // Children the checks do not look at travel on with the next save.
    const auto blob = saved (processor);
    // The text starts after the 8 header bytes. The closing zero may stay in, as a std::string is
    // searched by its length.
    EXPECT_NE (std::string (blob.begin() + 8, blob.end()).find ("somethingElse"), std::string::npos);
}

TEST (ProcessorState, ValuesBetweenStepsAreStoredAsTheStepTheParameterTakes)
{
    // The parameter is first put at either end of its range, so the restore either moves it or
    // leaves it where it already is; in both cases the tree must say what the parameter holds, and
    // the state must re-save byte for byte.
    struct Case
    {
        const char* id;
        const char* text;
        float held;
        // The exact text expected in the next save, which can differ from the text that was
        // loaded.
        const char* savedText;
    };
    // 2.8 goes to the nearest step, 3, and 7.123 to 7.12. The latter is saved as 7.119999885559082
    // because the held float, widened to a double, is not exactly 7.12. 0x1p1 is hexadecimal
    // notation for 1 times 2 to the power of 1, so 2, and is written back in decimal. -6.5 is held
    // as given, and its text keeps even its blanks.
    const Case cases[] {
        { "lowFrequency", "2.8", 3.0f, "3.0" },   { "lowFrequency", "0.25", 0.0f, "0.0" },
        { "eqIn", "0.4", 0.0f, "0.0" },           { "analogNoise", "0.6", 1.0f, "1.0" },
        { "lowBoost", "7.123", 7.12f, "7.119999885559082" }, { "lowBoost", "0x1p1", 2.0f, "2.0" },
        { "outputGain", " -6.5 ", -6.5f, " -6.5 " },
    };

    for (const auto& c : cases)
        for (const float startAt : { 0.0f, 1.0f })
        {
            QuillstoneAudioProcessor processor;
            auto* parameter = processor.getValueTreeState().getParameter (c.id);
            // startAt is on the 0 to 1 scale, not in the parameter's units. With eqIn at 0.4,
            // which is held as 0, a start at 0 leaves nothing to move and a start at 1 does.
            parameter->setValueNotifyingHost (startAt);
            saved (processor); // the tree catches up with the parameter, as after any earlier save

            StateText state;
            state.values[c.id] = c.text;
            load (processor, wrap (state.xml()));
            const auto label = std::string (c.id) + "=\"" + c.text + "\" from " + std::to_string (startAt);
            EXPECT_EQ (raw (processor, c.id), c.held) << label;

            const auto first = saved (processor);
            const std::string savedXml (first.begin() + 8, first.end() - 1);
            // The search relies on value being written directly after id, and the closing quote
            // keeps 3.0 from matching a longer number such as 3.05.
            EXPECT_NE (savedXml.find (std::string ("id=\"") + c.id + "\" value=\"" + c.savedText + "\""), std::string::npos)
                << label << ": " << savedXml;

            // An instance with a different past must arrive at the same bytes, seeds included, so
            // that repeated saving and loading does not drift.
            QuillstoneAudioProcessor fresh;
            load (fresh, first);
            EXPECT_EQ (raw (fresh, c.id), c.held) << label;
            EXPECT_EQ (saved (fresh), first) << label;
        }
}

// A seed is taken from 1 to 4294967295, the largest unsigned 32-bit number. Otherwise the left
// seed stays as it was, yet the rest of the state is still restored, which the right seed of 22
// shows.
TEST (ProcessorState, InvalidSeedsKeepTheCurrentOnesAndAreWrittenBack)
{
    struct Case
    {
        const char* left; // nullptr: no property
        bool taken;
    };
    for (const auto& c : { Case { "0", false }, Case { "-5", false }, Case { "4294967296", false }, Case { nullptr, false },
                           Case { "abc", false }, Case { "4294967295", true }, Case { "1", true } })
    {
        QuillstoneAudioProcessor processor;
        const auto before = processor.getNoiseSeeds();
        StateText state;
        if (c.left != nullptr)
            state.rootAttributes["leftNoiseSeed"] = c.left;
        else
            state.rootAttributes.erase ("leftNoiseSeed");
        load (processor, wrap (state.xml()));

        const auto after = processor.getNoiseSeeds();
        EXPECT_EQ (after[1], 22u) << (c.left ? c.left : "none");
        // stoull runs only for seeds that are taken, so it never meets nullptr or abc, on which it
        // would fail.
        const auto expectedLeft = c.taken ? static_cast<std::uint32_t> (std::stoull (c.left)) : before[0];
        EXPECT_EQ (after[0], expectedLeft) << (c.left ? c.left : "none");
        // The tree must hold the seed in use, or the next save would carry the refused one on. The
        // comparison is in 64 bits because 4294967295 does not fit a signed 32-bit integer.
        const auto stored = processor.getValueTreeState().state.getProperty ("leftNoiseSeed");
        EXPECT_EQ (static_cast<juce::int64> (stored), static_cast<juce::int64> (expectedLeft)) << (c.left ? c.left : "none");
    }
}

TEST (ProcessorState, NewInstancesDrawConsecutiveSeedsAndStoreThem)
{
    // Read before the constructors run: a takes this count and b the next, as variables in one
    // declaration are constructed from left to right. This holds only while nothing else in the
    // process makes a processor in between.
    const auto counter = quillstone::instanceCounter.load();
    QuillstoneAudioProcessor a, b;
    EXPECT_EQ (a.getNoiseSeeds(), quillstone::noiseSeedsForCounter (counter));
    EXPECT_EQ (b.getNoiseSeeds(), quillstone::noiseSeedsForCounter (counter + 1));
    for (auto* p : { &a, &b })
    {
        const auto& tree = p->getValueTreeState().state;
        EXPECT_EQ (static_cast<juce::int64> (tree.getProperty ("leftNoiseSeed")), (juce::int64) p->getNoiseSeeds()[0]);
        EXPECT_EQ (static_cast<juce::int64> (tree.getProperty ("rightNoiseSeed")), (juce::int64) p->getNoiseSeeds()[1]);
        // The type is checked apart from the value, since a property holding the text 1 would also
        // convert to the integer 1.
        EXPECT_TRUE (tree.getProperty ("stateVersion").isInt());
        EXPECT_EQ (static_cast<int> (tree.getProperty ("stateVersion")), 1);
    }
}
