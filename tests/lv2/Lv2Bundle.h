#pragma once

// The LV2 bundle the tests load: this build's, unless the environment names another (the
// unpacked package's).

#include <juce_core/juce_core.h>

inline juce::File lv2Bundle()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("QUILLSTONE_TEST_LV2_BUNDLE", {});
    return chosen.isNotEmpty() ? juce::File (chosen) : juce::File (QUILLSTONE_LV2_BINARY).getParentDirectory();
}
