#pragma once

// The labels of a choice list as the framework wants them, for the parameters and the selectors.

#include "processor/ParameterIds.h"

#include <juce_core/juce_core.h>

template <std::size_t N>
juce::StringArray choiceLabels (const ChoiceRow (&rows)[N])
{
    juce::StringArray labels;
    for (const auto& row : rows)
        labels.add (row.label);
    return labels;
}
