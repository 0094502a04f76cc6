// The main of the integration tests: makes X usable without a window manager (for the plug-in's
// editor), then initialises the framework once around all tests, with this thread as the message
// thread.

#include "EditorWindow.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const bool display = qshost::prepareHeadlessDisplay();
    // Closing embedded editor windows without a window manager draws harmless X errors.
    qshost::reportIgnoredDisplayErrors (false);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (display)
        qshost::closeHeadlessDisplay();
    return result;
}
