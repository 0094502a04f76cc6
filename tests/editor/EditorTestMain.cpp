// The main of the editor tests: makes X usable without a window manager, then initialises the
// framework once around all tests, with this thread as the message thread.

#include "HeadlessX11.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    installHeadlessX11Workarounds();

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    removeHeadlessX11Workarounds();
    return result;
}
