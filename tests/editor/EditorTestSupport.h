#pragma once

// Shared helpers of the editor tests: finding the editor's children, running the message loop,
// capturing log lines, reaching the processor's circuit engine and its compile worker, and
// reading pixels.

#include "editor/QuillstoneAudioProcessorEditor.h"
#include "processor/QuillstoneAudioProcessor.h"

// Reaches the engine inside a real processor, to put it into states that valid parameters never
// produce, and steps its compile worker by hand.
#include "EngineTestAccess.h"
#include "ProcessorTestAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce::detail
{
// The framework's own step of its message loop (defined in its Linux messaging code). Modal loops
// are compiled out of the plug-in, so runDispatchLoopUntil does not exist.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace editortest
{
// The editor's children in the order they were added (their z-order, back to front).
enum Child : int
{
    titleLabel,
    makerLabel,
    subtitleLabel,
    lowFrequencySectionLabel,
    highBoostSectionLabel,
    highAttenSectionLabel,
    amplifierSectionLabel,
    lowFrequencyBox,
    lowFrequencyCaption,
    highBoostFrequencyBox,
    highBoostFrequencyCaption,
    highAttenFrequencyBox,
    highAttenFrequencyCaption,
    lowBoostKnob,
    lowBoostCaption,
    lowAttenKnob,
    lowAttenCaption,
    highBoostKnob,
    highBoostCaption,
    highBandwidthKnob,
    highBandwidthCaption,
    highAttenKnob,
    highAttenCaption,
    outputKnob,
    outputCaption,
    statusLabel,
    eqInButton,
    analogNoiseButton,
    childCount
};

template <typename ComponentType>
ComponentType& child (juce::Component& editor, Child which)
{
    auto* component = dynamic_cast<ComponentType*> (editor.getChildComponent (static_cast<int> (which)));
    if (component == nullptr)
        throw std::runtime_error ("the editor's child " + std::to_string (static_cast<int> (which))
                                  + " is missing or of another type");
    return *component;
}

inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

#define QUILLSTONE_REQUIRE_DISPLAY()                                                                    \
    if (! ::editortest::hasDisplay())                                                                   \
    GTEST_SKIP() << "no X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\""

// Dispatches messages for the given time.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Dispatches messages until the condition holds or the time runs out.
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (2);
    }
    return true;
}

// Collects every line written to the framework's logger while it is installed.
class CapturingLogger final : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    std::vector<std::string> lines() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return captured;
    }

    std::vector<std::string> takeLines()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (captured, {});
    }

protected:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        captured.push_back (message.toStdString());
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> captured;
};


inline float rawParameter (QuillstoneAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// The largest difference of one colour channel (alpha included).
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// Expects the pixel at (x, y) to be within the tolerance of the expected colour.
#define EXPECT_PIXEL_NEAR(image, x, y, expected, tolerance)                                             \
    do                                                                                                  \
    {                                                                                                   \
        const auto actualPixel_ = (image).getPixelAt ((x), (y));                                        \
        EXPECT_LE (::editortest::channelDistance (actualPixel_, (expected)), (tolerance))                \
            << "pixel (" << (x) << ", " << (y) << ") is " << ::editortest::describe (actualPixel_)       \
            << ", expected about " << ::editortest::describe (expected);                                \
    } while (false)

// A mouse event on the component at the given position, as the framework would deliver it.
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys modifiers, int clicks, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, downPosition, now, clicks, position != downPosition);
}

// One pass of the compile worker over the engine, made by hand while the background thread is
// held off, then one block start with 64 samples: whatever was published before is compiled (or
// refused) and, when it compiled, taken over at that block start.
inline void passWorkerAndPlayABlock (CircuitEngine& engine)
{
    {
        const auto worker = CircuitEngineTestAccess::holdWorker();
        CircuitEngineTestAccess::workerStep (engine);
    }
    engine.beginBlock (false);
    for (int n = 0; n < 64; ++n)
        engine.processStereo (0.0, 0.0);
}

// A real processor with an editor on it, opened only when a display exists.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUILLSTONE_REQUIRE_DISPLAY();
        editor = std::make_unique<QuillstoneAudioProcessorEditor> (processor);
    }

    QuillstoneAudioProcessor processor;
    std::unique_ptr<QuillstoneAudioProcessorEditor> editor;
};

} // namespace editortest
