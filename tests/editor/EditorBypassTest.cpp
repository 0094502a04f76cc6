// The bypass banner on a processor whose circuit engine really failed to prepare: the compile
// worker's thread cannot be started because the stack it asks for is larger than the address space.
// This runs in a process of its own, before anything else has started the worker.

#include "EditorTestSupport.h"

#include "FailedPreparation.h"

using namespace editortest;

TEST (EditorBypass, FailedPreparationShowsTheBypassBannerAndLogsOncePerEditor)
{
    QUILLSTONE_REQUIRE_DISPLAY();
    CapturingLogger logger;
    QuillstoneAudioProcessor processor;

    ASSERT_TRUE (prepareWithoutRoomForAThread (processor, 48000, 256));
    ASSERT_TRUE (processor.isDspBypassed());

    const auto status = processor.getCircuitStatus();
    EXPECT_EQ (status.error, CircuitCompilerError::None);
    const auto expectedLine = "Quillstone circuit compiler: Passive circuit initialization failed; requested sequence="
                              + std::to_string (status.requestedSequence)
                              + ", applied sequence=" + std::to_string (status.appliedSequence)
                              + ", failed sequence=" + std::to_string (status.failedSequence)
                              + "; audio is safely bypassed";

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        QuillstoneAudioProcessorEditor editor (processor);
        auto& banner = child<juce::Label> (editor, statusLabel);
        EXPECT_FALSE (banner.isVisible());

        // The editor's own timer shows it within a tick.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return banner.isVisible(); }, 2000));
        EXPECT_EQ (banner.getText(), "DSP BYPASSED - REOPEN OR RELOAD THE PLUG-IN");
        EXPECT_EQ (banner.getDescription(), "Passive circuit initialization failed");
        EXPECT_EQ (logger.takeLines(), std::vector<std::string> { expectedLine });

        for (int tick = 0; tick < 3; ++tick)
            editor.timerCallback();
        EXPECT_TRUE (banner.isVisible());
        EXPECT_TRUE (logger.takeLines().empty());
    }

    // A later preparation that succeeds ends the bypass, and the banner goes.
    processor.prepareToPlay (48000, 256);
    ASSERT_FALSE (processor.isDspBypassed());
    QuillstoneAudioProcessorEditor editor (processor);
    editor.timerCallback();
    EXPECT_FALSE (child<juce::Label> (editor, statusLabel).isVisible());
    EXPECT_TRUE (logger.takeLines().empty());
}
