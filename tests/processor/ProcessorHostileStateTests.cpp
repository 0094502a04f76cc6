// States made to harm, restored as a host restores them: on a thread with a small stack. Each one
// is refused or accepted as the rules say, returns, and leaves the processor working.

#include "processor/QuillstoneAudioProcessor.h"
#include "statetext/StateTextLimits.h"

#include "ProcessorTestAccess.h"
#include "StateTextBuilder.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace stateText;

// The smallest thread stack we expect a host to restore a state on.
constexpr std::size_t smallStack = 256 * 1024;

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it; false when the
// thread could not be made.
bool runOnSmallStack (const std::function<void()>& work, std::size_t stackBytes = smallStack)
{
    pthread_attr_t attributes;
    if (pthread_attr_init (&attributes) != 0)
        return false;
    pthread_t thread {};
    // The calls run in order and stop at the first failure: a stack size the system refuses means
    // no thread is made, so the work never runs on a default stack and passes by mistake. The
    // thread gets only the address of `work`, which stays valid because the caller waits in the
    // join below.
    const bool started = pthread_attr_setstacksize (&attributes, stackBytes) == 0
                      && pthread_create (
                             &thread, &attributes,
                             [] (void* argument) -> void* {
                                 (*static_cast<const std::function<void()>*> (argument))();
                                 return nullptr;
                             },
                             const_cast<std::function<void()>*> (&work))
                             == 0;
    pthread_attr_destroy (&attributes);
    // The join is tried only for a thread that started. It also makes whatever the work wrote
    // visible to the caller before this returns.
    return started && pthread_join (thread, nullptr) == 0;
}

// The whole parameter tree as text, so that one string comparison shows a change to any part of
// it.
std::string liveTree (QuillstoneAudioProcessor& processor)
{
    return processor.getValueTreeState().copyState().toXmlString().toStdString();
}

// A state that sets lowBoost to 7 and the seeds to 11 and 22, with something added.
std::string withLowBoost7 (const std::function<void (StateText&)>& change)
{
    StateText state;
    state.values["lowBoost"] = "7";
    // The change comes after lowBoost is set, so it can also replace that value, as the PARAM case
    // below does.
    change (state);
    return state.xml();
}

// Processes a block of a sine and checks that the output is finite and not silent.
void expectWorking (QuillstoneAudioProcessor& processor, const std::string& name)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (channel, n, 0.5f * std::sin (0.05f * (float) n));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // Finiteness has its own flag because the peak cannot show a NaN: std::max (largest, NaN)
    // compares false and keeps `largest`.
    bool finite = true;
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            finite = finite && std::isfinite (buffer.getSample (channel, n));
            largest = std::max (largest, std::abs (buffer.getSample (channel, n)));
        }
    EXPECT_TRUE (finite) << name;
    EXPECT_GT (largest, 0.0f) << name;

    // A working processor must also still save, and its save must read back as XML.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr) << name;
}
} // namespace

// One processor goes through all the cases in turn, so harm left by one state can also show in the
// cases after it. Each round sets a known value, restores the state on the small stack, compares
// the result with the verdict in the table, then plays and saves.
TEST (ProcessorHostileState, EveryShapeReturnsOnASmallStackAndLeavesAWorkingProcessor)
{
    struct Case
    {
        const char* name;
        // A function rather than a string, so each huge text is built only when its turn comes and
        // the texts are not all held at once.
        std::function<std::string()> xml;
        bool accepted;
    };
    // The returned function keeps its own copy of the text, because the argument is gone by the
    // time the function is called.
    const auto child = [] (std::string text) { return [text] (StateText& s) { s.extraChildren = text; }; };
    // The cases capture this by reference, so it has to outlive the loop that calls them.
    const std::string longValue (4 * 1024 * 1024, 'x');

    // Size alone does not decide the verdict: 4 MB of plain value is accepted, while 800,000
    // references of five characters, about as long in the file, are refused. Likewise 3,000 root
    // attributes pass and 100,000 do not. The PARAM case closes the quote after the 7 and leaves
    // x="1 open for the builder's own closing quote.
    const std::vector<Case> cases {
        { "3,000 levels", [&] { return withLowBoost7 (child (nested (3000))); }, false },
        { "300,000 levels", [&] { return withLowBoost7 (child (nested (300000))); }, false },
        { "levels past the limit after many at it",
          [&] { return withLowBoost7 (child (repeated (nested (xmlLimits::maxDepth - 1), 5000) + nested (40))); }, false },
        { "3,000 attributes on the root",
          [&] { return withLowBoost7 ([] (StateText& s) { s.tag += attributes (3000); }); }, true },
        { "100,000 attributes on the root",
          [&] { return withLowBoost7 ([] (StateText& s) { s.tag += attributes (100000); }); }, false },
        { "100,000 attributes of one name on the root",
          [&] { return withLowBoost7 ([] (StateText& s) { s.tag += attributes (100000, "same"); }); }, false },
        { "2,000 attributes on a PARAM",
          [&] { return withLowBoost7 ([] (StateText& s) { s.values["lowBoost"] = "7\"" + attributes (2000) + " x=\"1"; }); }, true },
        { "50,000 children",
          [&] { return withLowBoost7 (child (repeated ("<PARAM id=\"other\" value=\"1\"/>", 50000))); }, true },
        { "a 4 MB attribute value", [&] { return withLowBoost7 (child ("<NOTE text=\"" + longValue + "\"/>")); }, true },
        { "4 MB of text", [&] { return withLowBoost7 (child (longValue)); }, true },
        { "a 4 MB value of references",
          [&] { return withLowBoost7 (child ("<NOTE text=\"" + repeated ("&amp;", 800000) + "\"/>")); }, false },
        { "entities that expand into each other",
          [&] {
              return withLowBoost7 ([] (StateText& s) {
                  s.beforeRoot = "<!DOCTYPE KalytParameters [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY b \"&a;&a;\">]>";
                  s.extraChildren = "<NOTE text=\"&a;\">&a;</NOTE>";
              });
          }, false },
    };

    QuillstoneAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    for (const auto& c : cases)
    {
        // Moves lowBoost away from the 7 that each state carries. After an accepted case it would
        // still be 7, and a state wrongly accepted next could leave the tree unchanged and pass as
        // refused.
        setParameter (processor, "lowBoost", 3.0f);
        const auto treeBefore = liveTree (processor);
        const auto seedsBefore = processor.getNoiseSeeds();
        const auto blob = wrap (c.xml());

        // Stops the test if the thread fails, since the checks below would then judge a restore
        // that never ran.
        ASSERT_TRUE (runOnSmallStack ([&] { processor.setStateInformation (blob.data(), (int) blob.size()); })) << c.name;

        if (c.accepted)
        {
            EXPECT_EQ (processor.getValueTreeState().getRawParameterValue ("lowBoost")->load(), 7.0f) << c.name;
            EXPECT_EQ (processor.getNoiseSeeds(), (std::array<std::uint32_t, 2> { 11, 22 })) << c.name;
        }
        else
        {
            // Refusal is all or nothing: lowBoost stays at 3 and no other part of the tree may
            // move.
            EXPECT_EQ (liveTree (processor), treeBefore) << c.name;
            EXPECT_EQ (processor.getNoiseSeeds(), seedsBefore) << c.name;
        }
        expectWorking (processor, c.name);
    }
}
