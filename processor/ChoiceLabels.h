#pragma once

// The labels of a choice list as the framework wants them, for the parameters and the selectors.

#include "engine/ChoiceLists.h"

#include <juce_core/juce_core.h>

template <std::size_t N>
juce::StringArray choiceLabels (const ChoiceList<N>& list)
{
    juce::StringArray labels;
    for (const auto& row : list.rows)
        labels.add (row.label);
    return labels;
}
