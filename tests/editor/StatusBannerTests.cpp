// The DSP status banner: the decision from status and bypass flag, and the editor showing it for
// real engine states, with one log line per failure.

#include "EditorTestSupport.h"

#include "processor/ParameterIds.h"

#include <cstdint>
#include <limits>

namespace
{
using namespace editortest;
using Editor = QuillstoneAudioProcessorEditor;
using Error = CircuitCompilerError;

// Compared with the banner as whole strings, so a new wording in the editor has to be repeated
// here.
const std::string bypassedText = "DSP BYPASSED - REOPEN OR RELOAD THE PLUG-IN";
const std::string updateFailedText = "DSP UPDATE FAILED - PREVIOUS SETTINGS ACTIVE";

// The sequences come in the order requested, applied, failed: (14, 10, 14) means that request 14
// failed while circuit 10 plays on.
CircuitStatus statusOf (std::uint64_t requested, std::uint64_t applied, std::uint64_t failed, Error error)
{
    CircuitStatus status;
    status.requestedSequence = requested;
    status.appliedSequence = applied;
    status.failedSequence = failed;
    status.error = error;
    return status;
}

// Starts from valid settings, so the row is the one thing the compiler can object to. The tests
// pass rows from 4 upwards.
PassiveEqSettings invalidSettings (std::int32_t lowFrequencyRow)
{
    auto settings = safePassiveEqSettings;
    settings.lowFrequency = lowFrequencyRow; // only rows 0 to 3 exist
    return settings;
}

// Plays the host with the background worker held off: after each block, one worker pass made by
// hand compiles what the block published, for the next block start to take over. True once the
// circuit heard is the one last requested, within eight blocks.
bool processUntilRequestApplied (QuillstoneAudioProcessor& processor)
{
    // The worker stays held for the whole loop, so compiling happens only in the explicit step. A
    // new request needs two blocks: the first publishes it, the step compiles it, and the second
    // takes it over at its start.
    auto& engine = QuillstoneProcessorTestAccess::engine (processor);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto worker = CircuitEngineTestAccess::holdWorker();
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        const auto status = processor.getCircuitStatus();
        // Checked before the worker step, because only a block start can change the circuit heard.
        // If nothing new was requested, the first block already returns true.
        if (status.appliedSequence == status.requestedSequence)
            return true;
        CircuitEngineTestAccess::workerStep (engine);
    }
    // The step after the eighth block has no block left to take its result over, so that result
    // does not count.
    return false;
}
} // namespace

TEST (StatusBannerText, ReasonsForEveryErrorCodeAndUnknownValues)
{
    // Codes 0 to 4 have their own text. The values 5, -1 and the largest integer probe both sides
    // of that range and must all fall back to the unknown text.
    const std::pair<std::int32_t, const char*> cases[] {
        { 0, "No circuit compiler error" },
        { 1, "Invalid circuit parameters" },
        { 2, "Circuit compiler capacity exceeded" },
        { 3, "Circuit matrix is singular" },
        { 4, "Unexpected circuit compiler failure" },
        { 5, "Unknown circuit compiler failure" },
        { -1, "Unknown circuit compiler failure" },
        { std::numeric_limits<std::int32_t>::max(), "Unknown circuit compiler failure" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (Editor::circuitCompilerErrorText (static_cast<Error> (value)), text) << value;
}

// One tick's decision from a fresh editor's log memory.
TEST (StatusBannerDecision, ShowsTheRightBannerReasonAndLogLine)
{
    // This is 18446744073709551614. Printed as a signed number it would read -2, which the
    // expected log line would expose.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 1;
    // One status with all that a tick should make of it. Where the banner is empty, the reason and
    // the log line are empty too.
    struct Case
    {
        const char* name;
        CircuitStatus status;
        bool bypassed;
        std::string banner; // empty: hidden, nothing logged
        std::string reason;
        std::string log;
    };
    // The first six cases are hidden, and between them they pin down the rule for an update
    // failure: there is an error code, the failed sequence is newer than the applied one, and the
    // applied one is not the one requested. With (16, 12, 12) the failure is not newer; with (10,
    // 10, 12) it is newer, but the requested circuit already plays. A bypass shows the banner
    // whatever the sequences and the error code are.
    const Case cases[] {
        { "running as requested", statusOf (12, 12, 0, Error::None), false, "", "", "" },
        { "recovered: a later request applied", statusOf (16, 16, 14, Error::SingularMatrix), false, "", "", "" },
        { "failure not newer than the playing circuit", statusOf (14, 14, 12, Error::InvalidParameters), false, "", "", "" },
        { "failed sequence equal to the playing one", statusOf (16, 12, 12, Error::InvalidParameters), false, "", "", "" },
        { "playing circuit is the one requested", statusOf (10, 10, 12, Error::InvalidParameters), false, "", "", "" },
        { "failure recorded without an error code", statusOf (14, 10, 14, Error::None), false, "", "", "" },
        { "update failed", statusOf (14, 10, 14, Error::SingularMatrix), false, updateFailedText,
          "Circuit matrix is singular",
          "Quillstone circuit compiler: Circuit matrix is singular; requested sequence=14, applied sequence=10, "
          "failed sequence=14; previous circuit remains active" },
        { "requested settings failed in preparation, safe circuit plays", statusOf (2, 0, 2, Error::InvalidParameters),
          false, updateFailedText, "Invalid circuit parameters",
          "Quillstone circuit compiler: Invalid circuit parameters; requested sequence=2, applied sequence=0, "
          "failed sequence=2; previous circuit remains active" },
        { "unknown error value", statusOf (8, 6, 8, static_cast<Error> (77)), false, updateFailedText,
          "Unknown circuit compiler failure",
          "Quillstone circuit compiler: Unknown circuit compiler failure; requested sequence=8, applied sequence=6, "
          "failed sequence=8; previous circuit remains active" },
        { "sequences printed unsigned", statusOf (huge, 4, huge, Error::CapacityExceeded), false, updateFailedText,
          "Circuit compiler capacity exceeded",
          "Quillstone circuit compiler: Circuit compiler capacity exceeded; requested sequence=18446744073709551614, "
          "applied sequence=4, failed sequence=18446744073709551614; previous circuit remains active" },
        { "bypassed without an error code", statusOf (2, 2, 0, Error::None), true, bypassedText,
          "Passive circuit initialization failed",
          "Quillstone circuit compiler: Passive circuit initialization failed; requested sequence=2, "
          "applied sequence=2, failed sequence=0; audio is safely bypassed" },
        { "bypassed with an error code", statusOf (2, 0, 2, Error::UnexpectedFailure), true, bypassedText,
          "Unexpected circuit compiler failure",
          "Quillstone circuit compiler: Unexpected circuit compiler failure; requested sequence=2, "
          "applied sequence=0, failed sequence=2; audio is safely bypassed" },
        { "bypass takes precedence over an update failure", statusOf (14, 10, 14, Error::SingularMatrix), true,
          bypassedText, "Circuit matrix is singular",
          "Quillstone circuit compiler: Circuit matrix is singular; requested sequence=14, applied sequence=10, "
          "failed sequence=14; audio is safely bypassed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets fresh memory, which evaluateStatusBanner reads and updates through these
        // variables. For the bypass with failed sequence 0 the remembered sequence already
        // matches, so it is the changed bypass flag alone that causes the log line.
        std::uint64_t loggedSequence = 0;
        bool loggedBypassed = false;
        const auto update = Editor::evaluateStatusBanner (c.status, c.bypassed, loggedSequence, loggedBypassed);
        EXPECT_EQ (update.visible, ! c.banner.empty());
        EXPECT_EQ (update.bannerText.toStdString(), c.banner);
        EXPECT_EQ (update.reason.toStdString(), c.reason);
        EXPECT_EQ (update.logLine.toStdString(), c.log);
        if (! c.log.empty())
        {
            // What is remembered is the failed sequence, not the requested one, so a newer request
            // alone does not make an old failure log again.
            EXPECT_EQ (loggedSequence, c.status.failedSequence);
            EXPECT_EQ (loggedBypassed, c.bypassed);
        }
    }
}

// Ticks in a row: a failure is logged when it first shows and again only when the failed
// sequence or the bypass state changes; hiding the banner forgets the logged bypass state only.
TEST (StatusBannerDecision, LogsOncePerFailureAndAgainWhenItChanges)
{
    // Only whether a tick logs is recorded here; the wording is covered by the cases of the
    // previous test.
    struct Tick
    {
        CircuitStatus status;
        bool bypassed;
        bool logs;
    };
    // The order matters, since each tick works on the memory left by the ones before. After the
    // recovery at (8, 8, 6) the remembered sequence is still 6, so (10, 0, 6) shows the banner
    // without logging. The last three ticks log, hide and log again, because hiding resets the
    // remembered bypass flag to false.
    const Tick ticks[] {
        { statusOf (4, 2, 4, Error::InvalidParameters), false, true },
        { statusOf (4, 2, 4, Error::InvalidParameters), false, false },
        { statusOf (6, 2, 6, Error::InvalidParameters), false, true },   // a new failed request
        { statusOf (6, 2, 6, Error::InvalidParameters), true, true },    // now bypassed as well
        { statusOf (6, 2, 6, Error::InvalidParameters), true, false },
        { statusOf (6, 2, 6, Error::InvalidParameters), false, true },   // bypass over
        { statusOf (8, 8, 6, Error::InvalidParameters), false, false },  // recovered: hidden
        { statusOf (10, 0, 6, Error::InvalidParameters), false, false }, // same failure shows again: logged before
        { statusOf (10, 10, 6, Error::InvalidParameters), false, false },
        { statusOf (10, 10, 6, Error::None), true, true },               // bypassed
        { statusOf (10, 10, 6, Error::None), false, false },             // hidden: logged bypass state cleared
        { statusOf (10, 10, 6, Error::None), true, true },               // the same bypass is logged again
    };

    // Declared outside the loop, unlike in the previous test, so that the memory carries over from
    // tick to tick.
    std::uint64_t loggedSequence = 0;
    bool loggedBypassed = false;
    int index = 0;
    for (const auto& tick : ticks)
    {
        const auto update = Editor::evaluateStatusBanner (tick.status, tick.bypassed, loggedSequence, loggedBypassed);
        EXPECT_EQ (update.logLine.isNotEmpty(), tick.logs) << "tick " << index;
        ++index;
    }
}

// The editor on a real processor whose engine is put into failing states.
class StatusBannerOnEngine : public ::testing::Test
{
protected:
    // A skip or a fatal failure here keeps the test body from running. The valid request has to be
    // playing first: a later failure then has a circuit to fall back on, and firstSequence is both
    // the requested and the applied sequence.
    void SetUp() override
    {
        QUILLSTONE_REQUIRE_DISPLAY();
        processor.prepareToPlay (48000.0, 256);
        ASSERT_FALSE (processor.isDspBypassed());
        ASSERT_TRUE (processUntilRequestApplied (processor));
        firstSequence = processor.getCircuitStatus().requestedSequence;
    }

    // Publishes settings that cannot be compiled and has the worker refuse them while a block plays
    // on the circuit it had.
    void publishFailingUpdate (std::int32_t lowFrequencyRow)
    {
        // Goes straight to the engine, past the parameters. The block is played on the engine as
        // well, because the processor's own blocks would publish the parameters' valid settings
        // over the failing ones.
        auto& engine = QuillstoneProcessorTestAccess::engine (processor);
        const auto before = engine.getStatus();
        engine.publishSettings (invalidSettings (lowFrequencyRow));
        // Each request raises the sequence by 2, so from 4 the failing one becomes 6; afterwards
        // the failed sequence must be 6 and the applied one still 4. A failed assertion leaves
        // only this helper, not the test that called it.
        ASSERT_EQ (engine.getStatus().requestedSequence, before.requestedSequence + 2);
        passWorkerAndPlayABlock (engine);
        ASSERT_EQ (engine.getStatus().failedSequence, before.requestedSequence + 2);
        ASSERT_EQ (engine.getStatus().appliedSequence, before.appliedSequence);
    }

    // Found by its position among the editor's children, so adding or reordering children means
    // updating the Child list; a child of another type throws.
    juce::Label& banner (Editor& editor) { return child<juce::Label> (editor, statusLabel); }

    // Declared before the processor, so it is installed before the processor is built and removed
    // only after it is destroyed.
    CapturingLogger logger;
    QuillstoneAudioProcessor processor;
    // The sequence playing when SetUp ends; the tests count their expected numbers from it.
    std::uint64_t firstSequence = 0;
};

// Ticks are made by calling timerCallback directly. No messages are dispatched in between, so the
// editor's own timer cannot add ticks and disturb the log counts.
TEST_F (StatusBannerOnEngine, FailedUpdateShowsTheBannerLogsOnceAndClearsWhenALaterRequestApplies)
{
    Editor editor (processor);
    // Neither opening the editor nor a tick on a healthy engine may show or log anything.
    EXPECT_FALSE (banner (editor).isVisible());
    editor.timerCallback();
    EXPECT_FALSE (banner (editor).isVisible());
    EXPECT_TRUE (logger.lines().empty());

    publishFailingUpdate (5);
    const auto s = firstSequence;
    editor.timerCallback();
    EXPECT_TRUE (banner (editor).isVisible());
    EXPECT_EQ (banner (editor).getText().toStdString(), updateFailedText);
    EXPECT_EQ (banner (editor).getDescription(), "Invalid circuit parameters");
    // With s = 4 the line must report requested 6, applied 4 and failed 6.
    const auto line = "Quillstone circuit compiler: Invalid circuit parameters; requested sequence=" + std::to_string (s + 2)
                      + ", applied sequence=" + std::to_string (s) + ", failed sequence=" + std::to_string (s + 2)
                      + "; previous circuit remains active";
    // Taking the lines also empties the logger, so the next check sees only what was logged after
    // this point.
    EXPECT_EQ (logger.takeLines(), std::vector<std::string> { line });

    // The amber banner is painted where the layout puts it.
    const auto image = snapshotOf (editor);
    // With a tolerance of 0 the points must lie on the plain fill near the two ends; a pixel
    // touched by the text's smoothed edges would not match.
    EXPECT_PIXEL_NEAR (image, 90, 365, juce::Colour (0xffd8a03f), 0);
    EXPECT_PIXEL_NEAR (image, 890, 380, juce::Colour (0xffd8a03f), 0);

    // The same failure on later ticks: still shown, not logged again.
    editor.timerCallback();
    editor.timerCallback();
    EXPECT_TRUE (banner (editor).isVisible());
    EXPECT_TRUE (logger.takeLines().empty());

    // A second failed request is a new failure.
    publishFailingUpdate (9);
    editor.timerCallback();
    const auto lines = logger.takeLines();
    ASSERT_EQ (lines.size(), 1u);
    // The trailing punctuation is part of the search, so that a 6 is not found at the start of a
    // 60.
    EXPECT_NE (lines[0].find ("requested sequence=" + std::to_string (s + 4) + ", applied sequence=" + std::to_string (s)
                              + ", failed sequence=" + std::to_string (s + 4) + ";"),
               std::string::npos)
        << lines[0];

    // The processor's next blocks publish the parameters' valid settings, which compile and play.
    ASSERT_TRUE (processUntilRequestApplied (processor));
    // The two refused requests used up s + 2 and s + 4, so the first valid one is s + 6. This also
    // shows that the blocks published one request and not one per block.
    ASSERT_EQ (processor.getCircuitStatus().appliedSequence, s + 6);
    editor.timerCallback();
    EXPECT_FALSE (banner (editor).isVisible());
    EXPECT_TRUE (logger.takeLines().empty());
}

TEST_F (StatusBannerOnEngine, RequestedSettingsFailingInPreparationShowUpdateFailedUntilALaterRequestApplies)
{
    auto& engine = QuillstoneProcessorTestAccess::engine (processor);
    // Here the settings fail while the engine is being prepared, not in a later update. The
    // applied sequence is then 0: none of the requested settings is playing.
    engine.prepare (192000.0, invalidSettings (4));
    const auto status = processor.getCircuitStatus();
    ASSERT_EQ (status.appliedSequence, 0u);
    ASSERT_EQ (status.failedSequence, status.requestedSequence);

    Editor editor (processor);
    editor.timerCallback();
    EXPECT_TRUE (banner (editor).isVisible());
    EXPECT_EQ (banner (editor).getText().toStdString(), updateFailedText);
    const auto lines = logger.takeLines();
    ASSERT_EQ (lines.size(), 1u);
    // The failed number is read from the status rather than counted from firstSequence, as
    // preparing again sets its own sequences.
    EXPECT_NE (lines[0].find (", applied sequence=0, failed sequence=" + std::to_string (status.failedSequence)
                              + "; previous circuit remains active"),
               std::string::npos)
        << lines[0];

    // The refused settings never went through the parameters, so the blocks that follow publish
    // valid ones, with this change included.
    setParameter (processor, parameterIds::highBoost, 2.0f);
    ASSERT_TRUE (processUntilRequestApplied (processor));
    editor.timerCallback();
    EXPECT_FALSE (banner (editor).isVisible());
    EXPECT_TRUE (logger.takeLines().empty());
}

// The failure stands in the engine, but the memory of what was logged belongs to the editor. Each
// new editor therefore logs it once on its first tick and keeps quiet on the next two.
TEST_F (StatusBannerOnEngine, ReopenedEditorLogsAStandingFailureOnceMore)
{
    publishFailingUpdate (6);
    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE (opening);
        Editor editor (processor);
        EXPECT_FALSE (banner (editor).isVisible());
        // Holds on later openings too, because the previous round took its line out of the logger.
        EXPECT_TRUE (logger.lines().empty());
        for (int tick = 0; tick < 3; ++tick)
            editor.timerCallback();
        EXPECT_TRUE (banner (editor).isVisible());
        EXPECT_EQ (logger.takeLines().size(), 1u);
    }
}

// The editor's own timer drives the banner, a tick about every 200 ms.
TEST_F (StatusBannerOnEngine, TimerShowsAFailureWithinATick)
{
    // This test dispatches messages and never calls timerCallback, so the banner can appear only
    // through the running timer.
    Editor editor (processor);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 200);

    publishFailingUpdate (7);
    const auto opened = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return banner (editor).isVisible(); }, 2000));
    // A tick is due within 200 ms; the limit of 1000 ms leaves slack for a busy machine. The
    // unsigned difference stays right even if the millisecond counter wraps around.
    EXPECT_LE (juce::Time::getMillisecondCounter() - opened, 1000u);
    // Long enough for about two more ticks, which must not log the same failure again.
    pumpMessages (500);
    EXPECT_EQ (logger.takeLines().size(), 1u);
}
