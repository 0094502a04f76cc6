/*
 * Finds out what a state blob does by loading it into two processors held in opposite states and
 * comparing each with its own starting snapshot. If neither moved, the blob was rejected;
 * otherwise the two must agree, and each one that moved must pass the range, version, seed and
 * re-save checks. Probes that moved are then rebuilt from their stored blobs, so one call to check
 * does not colour the next. The blobs that seedStates builds go through the same save helper or
 * are wrapped from edited or hand-written XML.
 */
#include "StateFuzzOracle.h"

#include "processor/ParameterIds.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace stateFuzz
{
namespace
{
// Indexed by channel, in the same order as the array from getNoiseSeeds().
const juce::Identifier seedIds[2] { "leftNoiseSeed", "rightNoiseSeed" };

// Distinct from each other and from anything a fresh instance draws in practice.
constexpr std::array<std::array<std::uint32_t, 2>, 2> probeSeeds { { { 0x13579BDFu, 0x2468ACE0u },
                                                                     { 0xFEDCBA98u, 0x01234567u } } };

// Cuts the XML out of a saved blob: 8 header bytes come before it and one terminating byte after
// it. A 12-byte blob yields bytes 8 to 10, three characters; one of 9 bytes or fewer holds no text
// and yields an empty string.
std::string text (const Bytes& blob)
{
    return blob.size() > 9 ? std::string (blob.begin() + 8, blob.end() - 1) : std::string();
}

bool isParameterId (const juce::String& id)
{
    for (const auto* known : parameterIds::all)
        if (id == known)
            return true;
    return false;
}

// The live tree without what legitimately differs between two processors that accepted the same
// state: the seeds (kept when the blob's are invalid), the version's text (a restore keeps it, a
// save writes 1; isVersionOne checks it) and the parameter value texts (the framework rewrites a
// value only when the parameter moved).
std::string comparableTree (const juce::ValueTree& live)
{
    // A deep copy, so the removals below never reach the processor's live tree.
    auto tree = live.createCopy();
    tree.removeProperty ("stateVersion", nullptr);
    for (const auto& id : seedIds)
        tree.removeProperty (id, nullptr);
    // A ValueTree is a handle to shared data, so removing a property through the by-value child
    // still edits the copy. Children with unknown ids keep their value and are compared in full.
    for (auto child : tree)
        if (isParameterId (child.getProperty ("id").toString()))
            child.removeProperty ("value", nullptr);
    return tree.toXmlString().toStdString();
}

// Bits instead of floats, so that a NaN equals itself and -0.0 differs from 0.0. The index follows
// parameterIds::all, which lets a mismatch be reported by name.
std::array<std::uint32_t, 11> rawBitsOf (QuillstoneAudioProcessor& processor)
{
    std::array<std::uint32_t, 11> bits {};
    for (std::size_t i = 0; i < bits.size(); ++i)
    {
        const float value = processor.getValueTreeState().getRawParameterValue (parameterIds::all[i])->load();
        std::memcpy (&bits[i], &value, sizeof value);
    }
    return bits;
}

// Same parameters, same seeds, same tree apart from value texts.
std::string differenceBetween (QuillstoneAudioProcessor& a, QuillstoneAudioProcessor& b)
{
    const auto aBits = rawBitsOf (a), bBits = rawBitsOf (b);
    for (std::size_t i = 0; i < aBits.size(); ++i)
        if (aBits[i] != bBits[i])
            return std::string ("parameter ") + parameterIds::all[i] + " differs";
    if (a.getNoiseSeeds() != b.getNoiseSeeds())
        return "noise seeds differ";
    if (comparableTree (a.getValueTreeState().state) != comparableTree (b.getValueTreeState().state))
        return "live trees differ";
    return {};
}

// Works on text, so a long run of digits cannot overflow into a 1. " 01 " is trimmed to "01" and
// stripped to "1", which passes; "000" ends up empty and "1.0" contains a dot, so both fail.
bool isVersionOne (const juce::var& property)
{
    auto digits = property.toString().trim();
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return false;
    while (digits.startsWithChar ('0'))
        digits = digits.substring (1);
    return digits == "1";
}
} // namespace

Bytes save (QuillstoneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// The size must fit in an int, the type setStateInformation takes.
void load (QuillstoneAudioProcessor& processor, const unsigned char* data, std::size_t size)
{
    processor.setStateInformation (data, static_cast<int> (size));
}

std::vector<Bytes> seedStates()
{
    std::vector<Bytes> seeds;

    QuillstoneAudioProcessor fresh;
    seeds.push_back (save (fresh));

    QuillstoneAudioProcessor changed;
    const std::pair<const char*, float> settings[] { { "lowFrequency", 1.0f },  { "lowBoost", 6.5f },
                                                     { "lowAtten", 2.25f },     { "highBoostFrequency", 5.0f },
                                                     { "highBoost", 3.75f },    { "highBandwidth", 8.0f },
                                                     { "highAttenFrequency", 2.0f }, { "highAtten", 1.5f },
                                                     { "eqIn", 0.0f },          { "analogNoise", 1.0f },
                                                     { "outputGain", -4.75f } };
    for (const auto& [id, value] : settings)
    {
        auto* parameter = changed.getValueTreeState().getParameter (id);
        // The table holds values in the parameters' own units, while setValueNotifyingHost expects
        // 0 to 1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    const auto changedBlob = save (changed);
    seeds.push_back (changedBlob);

    // The XML is edited as text and wrapped again, because the length in the old header no longer
    // fits once characters are removed.
    auto withoutVersion = text (changedBlob);
    const std::string versionAttribute = " stateVersion=\"1\"";
    if (const auto at = withoutVersion.find (versionAttribute); at != std::string::npos)
        withoutVersion.erase (at, versionAttribute.size());
    seeds.push_back (stateText::wrap (withoutVersion));

    auto withExtras = text (seeds.front());
    const std::string root = "<KalytParameters";
    // Inserted straight after the tag name, so the new attribute precedes those already there; its
    // leading space separates it from the name.
    if (const auto at = withExtras.find (root); at != std::string::npos)
        withExtras.insert (at + root.size(), " comment=\"kept &amp; carried\"");
    // Searching from the end finds the root's closing tag, which makes the additions its last
    // children.
    if (const auto at = withExtras.rfind ("</KalytParameters>"); at != std::string::npos)
        withExtras.insert (at, "<PARAM id=\"retiredControl\" value=\"7\"/>"
                               "<Notes author=\"someone\"><Line text=\"a &lt; b\"/></Notes>");
    seeds.push_back (stateText::wrap (withExtras));

    // Also covers number forms that a save may not produce: a seed with blanks around it, the
    // largest 32-bit seed, and 1e1 for ten.
    seeds.push_back (stateText::wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<kalytparameters stateVersion=\" 01 \" leftNoiseSeed=\" 42 \" rightNoiseSeed=\"4294967295\">\n"
                              "  <PARAM id=\"lowFrequency\" value=\"3\"/>\n"
                              "  <PARAM id=\"lowBoost\" value=\" 7.5 \"/>\n"
                              "  <PARAM id=\"lowAtten\" value=\"1e1\"/>\n"
                              "  <PARAM id=\"highBoostFrequency\" value=\"0\"/>\n"
                              "  <PARAM id=\"highBoost\" value=\"10\"/>\n"
                              "  <PARAM id=\"highBandwidth\" value=\"1.25\"/>\n"
                              "  <PARAM id=\"highAttenFrequency\" value=\"2\"/>\n"
                              "  <PARAM id=\"highAtten\" value=\"0.5\"/>\n"
                              "  <PARAM id=\"eqIn\" value=\"1\"/>\n"
                              "  <PARAM id=\"analogNoise\" value=\"0\"/>\n"
                              "  <PARAM id=\"outputGain\" value=\"-12\"/>\n"
                              "  <PARAM id=\"unknown\" value=\"99\"/>\n"
                              "</kalytparameters>\n"));
    return seeds;
}

// Compares the whole tree text, including the version and value texts that comparableTree leaves
// out, so even a trace left by a rejected blob counts as a change.
bool StateOracle::Snapshot::operator== (const Snapshot& other) const
{
    return treeXml == other.treeXml && rawBits == other.rawBits && seeds == other.seeds;
}

namespace
{
StateOracle::Snapshot takeSnapshot (QuillstoneAudioProcessor& processor)
{
    // Reads the live tree directly, since copyState() would first write the current parameter
    // values into it and could hide a difference.
    return { processor.getValueTreeState().state.toXmlString().toStdString(), rawBitsOf (processor),
             processor.getNoiseSeeds() };
}
} // namespace

StateOracle::StateOracle()
{
    // Probe 0 holds every parameter at the start of its range, probe 1 at the end.
    for (std::size_t p = 0; p < probes.size(); ++p)
    {
        QuillstoneAudioProcessor maker;
        auto tree = maker.getValueTreeState().copyState();
        // The tree is a copy, so the maker keeps its defaults; it serves only to supply the layout
        // and the ranges. Children whose id names no parameter are left alone.
        for (auto child : tree)
            if (auto* parameter = maker.getValueTreeState().getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", parameter->convertFrom0to1 (p == 0 ? 0.0f : 1.0f), nullptr);
        // Widened to 64 bits because 0xFEDCBA98 is above the largest signed 32-bit value and would
        // turn negative in an int.
        for (std::size_t channel = 0; channel < 2; ++channel)
            tree.setProperty (seedIds[channel], static_cast<juce::int64> (probeSeeds[p][channel]), nullptr);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        const auto* data = static_cast<const unsigned char*> (block.getData());
        probes[p].blob.assign (data, data + block.getSize());
        rebuild (probes[p]);
        // Taken after the load, so the reference is what this blob really restores to, and check
        // can demand the same result from later rebuilds.
        probes[p].start = takeSnapshot (*probes[p].processor);
    }

    if (probes[0].processor->getNoiseSeeds() != probeSeeds[0] || probes[1].processor->getNoiseSeeds() != probeSeeds[1])
        throw std::logic_error ("the probes' own states were not restored");
    // A parameter on which both probes start equal could be skipped by a restore without the
    // comparison in check noticing, so each one must differ.
    for (std::size_t i = 0; i < probes[0].start.rawBits.size(); ++i)
        if (probes[0].start.rawBits[i] == probes[1].start.rawBits[i])
            throw std::logic_error (std::string ("the probes agree on ") + parameterIds::all[i]);
}

StateOracle::~StateOracle() = default;

// Uses a new processor, so nothing that the last blob left in the old one can survive. The blob
// and the starting snapshot stay as they are.
void StateOracle::rebuild (Probe& probe)
{
    probe.processor = std::make_unique<QuillstoneAudioProcessor>();
    load (*probe.processor, probe.blob.data(), probe.blob.size());
}

std::string StateOracle::checkAccepted (QuillstoneAudioProcessor& processor)
{
    auto& parameters = processor.getValueTreeState();
    for (const auto* id : parameterIds::all)
    {
        const float value = parameters.getRawParameterValue (id)->load();
        const auto& range = parameters.getParameter (id)->getNormalisableRange();
        // The finite test is needed because a NaN compares false against both bounds and would
        // slip through.
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return std::string ("parameter ") + id + " out of range: " + std::to_string (value);
    }

    const auto& tree = parameters.state;
    if (! isVersionOne (tree.getProperty ("stateVersion")))
        return "live tree's stateVersion is not 1: '" + tree.getProperty ("stateVersion").toString().toStdString() + "'";

    const auto seeds = processor.getNoiseSeeds();
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        if (seeds[channel] == 0)
            return "noise seed 0";
        if (! tree.hasProperty (seedIds[channel])
            || static_cast<juce::int64> (tree.getProperty (seedIds[channel])) != static_cast<juce::int64> (seeds[channel]))
            return "seed property " + seedIds[channel].toString().toStdString() + " does not hold the seed in play";
    }

    // The first save is the reference for the round trip, since the blob that was loaded may be
    // spelled differently from what a save writes. The byte comparison after it also covers the
    // value texts that differenceBetween ignores.
    const auto first = save (processor);
    QuillstoneAudioProcessor fresh;
    load (fresh, first.data(), first.size());
    if (const auto difference = differenceBetween (processor, fresh); ! difference.empty())
        return "its saved state, loaded into a fresh instance, is not the same state: " + difference;
    if (save (fresh) != first)
        return "its saved state does not re-save byte-identically after one more load";
    return {};
}

Verdict StateOracle::check (const unsigned char* data, std::size_t size)
{
    for (auto& probe : probes)
        load (*probe.processor, data, size);

    const Snapshot after[2] { takeSnapshot (*probes[0].processor), takeSnapshot (*probes[1].processor) };
    const bool changed[2] { after[0] != probes[0].start, after[1] != probes[1].start };

    Verdict verdict;
    // Both probes are still in their starting states, so the default verdict, rejected without a
    // violation, stands and no rebuild is needed.
    if (! changed[0] && ! changed[1])
        return verdict;

    verdict.outcome = Outcome::accepted;
    auto& a = *probes[0].processor;
    auto& b = *probes[1].processor;

    if (changed[0] && changed[1])
    {
        // Both took the blob: the same parameters and tree, and per channel either the blob's
        // seed in both or each probe's own seed kept.
        if (after[0].rawBits != after[1].rawBits)
            verdict.violation = "partial restore: the probes' parameters differ after the load";
        else if (comparableTree (a.getValueTreeState().state) != comparableTree (b.getValueTreeState().state))
            verdict.violation = "partial restore: the probes' live trees differ after the load";
        else
            for (std::size_t channel = 0; channel < 2 && verdict.violation.empty(); ++channel)
            {
                // The probes start with different seeds on each channel, so equal seeds now mean
                // that both took the blob's: with 42 in the blob, both hold 42. Channels are
                // judged separately, so one may be replaced while the other is kept; a seed that
                // changed in only one probe satisfies neither test.
                const bool fromBlob = after[0].seeds[channel] == after[1].seeds[channel];
                const bool kept = after[0].seeds[channel] == probes[0].start.seeds[channel]
                                  && after[1].seeds[channel] == probes[1].start.seeds[channel];
                if (! fromBlob && ! kept)
                    verdict.violation = "partial restore: a noise seed is neither the blob's nor the one kept";
            }
    }
    else
    {
        // Only one probe changed: the blob must be the other probe's own state.
        const auto moved = changed[0] ? 0 : 1;
        // For example, a blob saved from probe 0's starting state leaves probe 0 as it was and
        // must bring probe 1 to that same state.
        if (const auto difference = differenceBetween (*probes[(std::size_t) moved].processor,
                                                       *probes[(std::size_t) (1 - moved)].processor);
            ! difference.empty())
            verdict.violation = "one probe changed and the other did not, yet they are not in the same state: " + difference;
    }

    // Stops at the first violation, so a later finding does not overwrite it.
    for (std::size_t p = 0; p < probes.size() && verdict.violation.empty(); ++p)
        if (changed[p])
            if (auto problem = checkAccepted (*probes[p].processor); ! problem.empty())
                verdict.violation = "accepted blob: " + problem;

    // Runs even after a violation, so the oracle returns to its starting point either way.
    for (std::size_t p = 0; p < probes.size(); ++p)
    {
        if (! changed[p])
            continue;
        rebuild (probes[p]);
        // The processor is new and the blob unchanged, so a difference here points to something
        // outside the probe affecting the restore. An earlier violation keeps precedence.
        if (takeSnapshot (*probes[p].processor) != probes[p].start && verdict.violation.empty())
            verdict.violation = "a probe's own state no longer restores to the same snapshot";
    }
    return verdict;
}
} // namespace stateFuzz
