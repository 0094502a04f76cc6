// Saving and restoring state through the VST3 component, and the noise seeds it carries.

#include "IntegrationSupport.h"

#include <functional>

namespace
{
using integration::BundleTest;

/** A blob with the wrapper's header around arbitrary text. */
juce::MemoryBlock rawBlob (const std::string& text)
{
    // The length counts the text alone, without the closing zero byte, and writeInt stores it
    // little-endian. "this is <not xml" has 16 characters, so its blob is 4 + 4 + 16 + 1 = 25
    // bytes.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Gives the first PARAM child with this id, or nullptr. The child still belongs to root, so the
// pointer is good only while root keeps it.
juce::XmlElement* paramChild (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->hasTagName ("PARAM") && child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

TEST_F (BundleTest, StateRestoredIntoAnotherInstanceGivesTheSameParametersSeedsAndAudio)
{
    const auto source = newInstance();
    // The settings must differ from a new instance's, or a target that ignored the state would
    // still match. lowBoost, for one, reads 0.00 in a new instance.
    for (const auto* assignment : { "lowFrequency=30", "lowBoost=4.5", "highBoost=6.5", "highBoostFrequency=12", "highAtten=2",
                                    "analogNoise=on", "outputGain=3" })
        source->setParameterAssignment (assignment);
    const auto state = source->saveState();
    const auto seeds = stateseeds::readNoiseSeeds (state);
    ASSERT_TRUE (seeds.has_value());

    const auto target = newInstance();
    // Checked before loading: if both instances had the same seeds already, their equality
    // afterwards would prove nothing.
    ASSERT_NE (stateseeds::readNoiseSeeds (*target), *seeds) << "a new instance draws seeds of its own";
    target->loadState (state);

    for (const auto& p : source->getParameters())
        EXPECT_EQ (target->getParameterText (p.identifier), source->getParameterText (p.identifier)) << p.identifier;
    EXPECT_EQ (stateseeds::readNoiseSeeds (*target), *seeds);

    const auto sourceXml = qshost::parseStateXml (state);
    const auto targetXml = integration::currentStateXml (*target);
    ASSERT_NE (sourceXml, nullptr);
    ASSERT_NE (targetXml, nullptr);
    // The false makes the order of the attributes count too, so the two trees must be written
    // alike and not merely hold the same values.
    EXPECT_TRUE (targetXml->isEquivalentTo (sourceXml.get(), false))
        << targetXml->toString().toStdString() << "\nversus\n" << sourceXml->toString().toStdString();

    // With the analog noise on, both render the same samples, bit for bit.
    auto sine = qshost::TestSignal::parse ("sine:997");
    sine.amplitude = 0.1;
    // Half a second at 48 kHz, and a whole number of blocks: 50 of 480 samples.
    const auto length = 24000;
    source->prepare (48000.0, 480);
    target->prepare (48000.0, 480);
    const auto fromSource = integration::render (*source, sine, length, 480);
    const auto fromTarget = integration::render (*target, sine, length, 480);
    // Finiteness comes first because a NaN compares false with everything, so a maximum taken over
    // differences could miss it.
    ASSERT_TRUE (integration::allFinite (fromSource));
    EXPECT_EQ (integration::maxDifference (fromSource, fromTarget), 0.0);

    // The noise is really there: the same settings with other seeds give other samples.
    auto otherSeeds = std::make_unique<juce::XmlElement> (*sourceXml);
    // Only the seeds change in this copy. All parameters stay as the source had them, so a
    // difference in the audio can come from the seeds alone.
    otherSeeds->setAttribute ("leftNoiseSeed", "12345");
    otherSeeds->setAttribute ("rightNoiseSeed", "67890");
    const auto other = newInstance();
    other->loadState (qshost::makeStateBlob (*otherSeeds));
    // Needed for the bounds below to mean anything: had the state been refused, this instance
    // would have kept seeds of its own and would still sound different from the source.
    ASSERT_EQ (stateseeds::readNoiseSeeds (*other), (stateseeds::NoiseSeeds { 12345u, 67890u }));
    other->prepare (48000.0, 480);
    const auto fromOther = integration::render (*other, sine, length, 480);
    const auto noiseDifference = integration::maxDifference (fromSource, fromOther);
    // The lower bound shows that the seeds reach the output. The upper one, a hundredth of the
    // sine's amplitude of 0.1, shows that nothing but a small noise differs.
    EXPECT_GT (noiseDifference, 1.0e-7);
    EXPECT_LT (noiseDifference, 1.0e-3);
}

TEST_F (BundleTest, MalformedStateChangesNothing)
{
    const auto plugin = newInstance();
    // lowBoost is left alone on purpose. It stays at 0.00, so the 7.5 written into the state below
    // shows at once if any of it is taken.
    plugin->setParameter ("highBoost", "4");
    plugin->setParameter ("analogNoise", "on");
    const auto before = plugin->saveState();
    const auto xmlBefore = qshost::parseStateXml (before);
    ASSERT_NE (xmlBefore, nullptr);

    // Every broken state below differs from the current one in values and seeds, so a partial
    // restore would show.
    juce::XmlElement valid (*xmlBefore);
    valid.setAttribute ("leftNoiseSeed", "12345");
    valid.setAttribute ("rightNoiseSeed", "67890");
    paramChild (valid, "lowBoost")->setAttribute ("value", "7.5");
    const auto validBlob = qshost::makeStateBlob (valid);

    // Each case edits a fresh copy of the valid tree, so changes do not add up and each blob has
    // just one thing wrong with it.
    const auto changed = [&] (const std::function<void (juce::XmlElement&)>& change)
    {
        juce::XmlElement copy (valid);
        change (copy);
        return qshost::makeStateBlob (copy);
    };
    // Overwrites bytes in a copy and keeps the size. Offsets 0 to 3 hold the magic number and 4 to
    // 7 the text length, so four zeros at offset 4 make the length 0.
    const auto bytesChanged = [&] (std::size_t offset, std::initializer_list<char> bytes)
    {
        auto blob = validBlob;
        for (const auto byte : bytes)
            blob[offset++] = byte;
        return blob;
    };

    // The cases go from the outside in: the header, the text, then the tree. "header only" keeps a
    // length that promises text which does not follow. "5abc" starts with a number, so a lenient
    // conversion would read 5 and move highBoost away from 4. The repeated lowBoost carries the
    // same value as the first, so only counting the parameters can reveal it.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> malformed {
        { "empty", juce::MemoryBlock() },
        { "header only", juce::MemoryBlock (validBlob.getData(), 8) },
        { "wrong magic number", bytesChanged (0, { 'X' }) },
        { "zero length field", bytesChanged (4, { 0, 0, 0, 0 }) },
        { "text that is not XML", rawBlob ("this is <not xml") },
        { "another root element", changed ([] (auto& xml) { xml.setTagName ("OtherParameters"); }) },
        { "a newer state version", changed ([] (auto& xml) { xml.setAttribute ("stateVersion", "2"); }) },
        { "a value out of range", changed ([] (auto& xml) { paramChild (xml, "outputGain")->setAttribute ("value", "12.5"); }) },
        { "a value that is no number", changed ([] (auto& xml) { paramChild (xml, "highBoost")->setAttribute ("value", "5abc"); }) },
        { "a missing parameter", changed ([] (auto& xml) { xml.removeChildElement (paramChild (xml, "eqIn"), true); }) },
        { "a repeated parameter", changed ([] (auto& xml) { xml.addChildElement (new juce::XmlElement (*paramChild (xml, "lowBoost"))); }) },
    };

    // One instance goes through all the cases and is compared with the same starting state each
    // time, so a change made by one case cannot pass as the baseline of the next.
    for (const auto& [what, blob] : malformed)
    {
        SCOPED_TRACE (what);
        plugin->loadState (blob);
        const auto after = integration::currentStateXml (*plugin);
        ASSERT_NE (after, nullptr);
        EXPECT_TRUE (after->isEquivalentTo (xmlBefore.get(), false)) << after->toString().toStdString();
        // The parameters are also read directly, not just through the saved state: 7.50 for
        // lowBoost would mean that a broken state was taken in part.
        EXPECT_EQ (plugin->getParameterText ("highBoost"), "4.00");
        EXPECT_EQ (plugin->getParameterText ("lowBoost"), "0.00");
    }

    // The valid state they were made from is taken whole.
    plugin->loadState (validBlob);
    // This shows that the refusals above came from the damage in each case and not from something
    // all the blobs share.
    EXPECT_EQ (stateseeds::readNoiseSeeds (*plugin), (stateseeds::NoiseSeeds { 12345u, 67890u }));
    EXPECT_EQ (plugin->getParameterText ("lowBoost"), "7.50");
    EXPECT_EQ (plugin->getParameterText ("highBoost"), "4.00");
}

TEST_F (BundleTest, InstancesInOneProcessDrawDifferentSeeds)
{
    // The instances are kept so that all three are alive together while they draw their seeds.
    std::vector<std::unique_ptr<qshost::HostedPlugin>> instances;
    std::vector<stateseeds::NoiseSeeds> seeds;
    for (int i = 0; i < 3; ++i)
    {
        instances.push_back (newInstance());
        seeds.push_back (stateseeds::readNoiseSeeds (*instances.back()));
        EXPECT_NE (seeds.back().left, seeds.back().right);
        EXPECT_NE (seeds.back().left, 0u);
        EXPECT_NE (seeds.back().right, 0u);
    }
    // Compares the pairs 0-1, 0-2 and 1-2, left with left and right with right. A left seed is not
    // compared with another instance's right one.
    for (std::size_t i = 0; i < seeds.size(); ++i)
        for (std::size_t j = i + 1; j < seeds.size(); ++j)
        {
            EXPECT_NE (seeds[i].left, seeds[j].left) << i << " and " << j;
            EXPECT_NE (seeds[i].right, seeds[j].right) << i << " and " << j;
        }
}

} // namespace
