/*
 * Declares the host's parameters in the order of parameterIds::all. Two helpers build the repeated
 * kinds, a 0 to 10 amount and a choice whose labels and default come from a shared list, while the
 * switches and the output trim are written out in place. The processor's constructor passes the
 * result to its value tree state.
 */
#include "processor/ChoiceLabels.h"
#include "processor/ParameterIds.h"
#include "processor/QuillstoneAudioProcessor.h"

namespace
{

// The scale is linear in steps of 0.01, so a default of 5.0 sits at 0.5 on the host's normalised 0
// to 1 range.
std::unique_ptr<juce::AudioParameterFloat> amount (const char* id, const char* name, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 10.0f, 0.01f, 1.0f),
                                                        defaultValue);
}

// The parameter's value is the row number in the list, so reordering the rows changes what a
// stored or automated value selects.
template <std::size_t N>
std::unique_ptr<juce::AudioParameterChoice> choice (const char* id, const char* name, const ChoiceList<N>& list)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choiceLabels (list),
                                                         static_cast<int> (list.defaultRow));
}
} // namespace

// Static because it runs while the constructor is still initialising the members.
juce::AudioProcessorValueTreeState::ParameterLayout QuillstoneAudioProcessor::createParameterLayout()
{
    namespace ids = parameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (choice (ids::lowFrequency, "Low Frequency", choiceLists::lowFrequency),
                amount (ids::lowBoost, "Low Boost", 0.0f),
                amount (ids::lowAtten, "Low Attenuation", 0.0f),
                choice (ids::highBoostFrequency, "High Boost Frequency", choiceLists::highBoostFrequency),
                amount (ids::highBoost, "High Boost", 0.0f),
                amount (ids::highBandwidth, "High Bandwidth", 5.0f),
                choice (ids::highAttenFrequency, "High Attenuation Frequency", choiceLists::highAttenFrequency),
                amount (ids::highAtten, "High Attenuation", 0.0f),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::eqIn, 0 }, "EQ In", true),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::analogNoise, 0 }, "Analog Noise", false),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ids::outputGain, 0 }, "Output Trim",
                                                             juce::NormalisableRange<float> (-12.0f, 12.0f, 0.01f, 1.0f),
                                                             0.0f));
    return layout;
}
