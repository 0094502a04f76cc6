// Opening and closing the editor window many times while the audio thread processes blocks in
// real time and a host thread automates every parameter.

#include "EditorTestSupport.h"

#include "processor/ParameterIds.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using namespace editortest;
} // namespace

// Three threads work on one processor: this one as the message thread that opens and closes
// editors, one processing audio and one changing parameters. Neither worker pauses while an editor
// is built or destroyed, so those moments are exposed to concurrent changes.
TEST (EditorLifecycle, OpeningAndClosingUnderAudioAndAutomationLeavesNothingBehind)
{
    QUILLSTONE_REQUIRE_DISPLAY();
    CapturingLogger logger;
    QuillstoneAudioProcessor processor;
    processor.setNonRealtime (false);
    processor.prepareToPlay (48000.0, 256);
    ASSERT_FALSE (processor.isDspBypassed());

    auto& desktop = juce::Desktop::getInstance();
    // The baseline for the counts below: one more while an editor is open, and the same again
    // after each closing.
    const int windowsBefore = desktop.getNumComponents();

    // Shared by the threads, hence atomic. Both workers run until stop is set.
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<long> automationSteps { 0 };
    std::atomic<bool> audioHealthy { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Runs on across the blocks, so the sine wave has no jump at a block boundary.
        int n = 0;
        while (! stop.load())
        {
            for (int i = 0; i < 256; ++i, ++n)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.25f * std::sin (0.03f * (float) n + (float) c));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        audioHealthy = false;
            ++blocks;
            // A block of 256 samples at 48 kHz lasts about 5.3 ms, so this short pause keeps the
            // blocks coming at least as densely as a device would, unless processing itself is
            // slow.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::thread automation ([&] {
        // The fixed seed repeats the same sequence of values in each run; only the timing between
        // the threads varies.
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        auto& state = processor.getValueTreeState();
        while (! stop.load())
        {
            for (const char* id : parameterIds::all)
            {
                auto* parameter = state.getParameter (id);
                // Each change is wrapped in a gesture, as a host or control would do it. The value
                // is normalised from 0 to 1, whatever the parameter's range.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (unit (random));
                parameter->endChangeGesture();
            }
            ++automationSteps;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    constexpr int openings = 25;
    for (int opening = 0; opening < openings; ++opening)
    {
        auto editor = std::make_unique<QuillstoneAudioProcessorEditor> (processor);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 1);

        // Let the timer tick, the window paint and the automation reach the controls.
        pumpMessages (opening % 5 == 0 ? 250 : 20 + 7 * (opening % 4));
        // Called directly so that every opening has at least one tick, however short the pumping
        // before it.
        editor->timerCallback();
        editor->repaint();
        pumpMessages (5);

        // A SafePointer turns null when its component is deleted, so it shows that reset really
        // destroyed the editor.
        juce::Component::SafePointer<juce::Component> watch (editor.get());
        editor.reset();
        EXPECT_EQ (watch.getComponent(), nullptr);
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
        // Messages that were queued for the closed editor arrive with nobody to receive them.
        pumpMessages (3);
    }

    // With the automation stopped, a new editor shows the final values.
    stop = true;
    // Both threads have to end before the comparison, or a parameter could change between reading
    // the control and reading its value.
    automation.join();
    audio.join();
    {
        QuillstoneAudioProcessorEditor editor (processor);
        pumpMessages (20);
        EXPECT_NEAR (child<juce::Slider> (editor, outputKnob).getValue(),
                     rawParameter (processor, parameterIds::outputGain), 1e-4);
        EXPECT_NEAR (child<juce::Slider> (editor, highBandwidthKnob).getValue(),
                     rawParameter (processor, parameterIds::highBandwidth), 1e-4);
        EXPECT_EQ (child<juce::ComboBox> (editor, highBoostFrequencyBox).getSelectedItemIndex(),
                   (int) rawParameter (processor, parameterIds::highBoostFrequency));
        EXPECT_EQ (child<juce::ToggleButton> (editor, eqInButton).getToggleState(),
                   rawParameter (processor, parameterIds::eqIn) > 0.5f);
    }

    EXPECT_TRUE (audioHealthy.load());
    // Shows that the workers really ran alongside the openings; without this, a stalled thread
    // would let the test pass.
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (automationSteps.load(), 100);
    // Valid parameters always compile: nothing was reported.
    EXPECT_TRUE (logger.lines().empty());
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    processor.releaseResources();
}
