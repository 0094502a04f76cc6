/*
 * Pins down what a host and its saved sessions see of the processor: the parameter list, how
 * values snap to steps, how the knobs become circuit settings, and the answers to the host's
 * general questions. Each test makes its own processor and never prepares or plays it, so
 * everything here holds straight after construction. Values go in through setParameter in the
 * parameter's own units and are read back either as the raw value in the tree or as the settings
 * given to the circuit.
 */
#include "processor/ParameterIds.h"
#include "processor/QuillstoneAudioProcessor.h"

#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// One row of the expected list. For a choice the range counts positions, so four choices run from
// 0 to 3 in steps of 1, and a default of 2 means the third text.
struct Expected
{
    const char* id;
    const char* name;
    const char* kind; // "choice", "float" or "bool"
    float start, end, interval, defaultValue;
    // Filled for the kind "choice" alone and empty for the rest.
    std::vector<const char*> choices;
};
} // namespace

TEST (ProcessorParameters, ElevenParametersInOrderWithTheirRangesAndDefaults)
{
    QuillstoneAudioProcessor processor;

    // Rows are matched to parameters by position, so the order here is part of what is tested.
    const std::vector<Expected> expected {
        { "lowFrequency", "Low Frequency", "choice", 0, 3, 1, 2, { "20", "30", "60", "100" } },
        { "lowBoost", "Low Boost", "float", 0, 10, 0.01f, 0, {} },
        { "lowAtten", "Low Attenuation", "float", 0, 10, 0.01f, 0, {} },
        { "highBoostFrequency", "High Boost Frequency", "choice", 0, 6, 1, 3, { "3", "4", "5", "8", "10", "12", "16" } },
        { "highBoost", "High Boost", "float", 0, 10, 0.01f, 0, {} },
        { "highBandwidth", "High Bandwidth", "float", 0, 10, 0.01f, 5, {} },
        { "highAttenFrequency", "High Attenuation Frequency", "choice", 0, 2, 1, 1, { "5", "10", "20" } },
        { "highAtten", "High Attenuation", "float", 0, 10, 0.01f, 0, {} },
        { "eqIn", "EQ In", "bool", 0, 1, 1, 1, {} },
        { "analogNoise", "Analog Noise", "bool", 0, 1, 1, 0, {} },
        { "outputGain", "Output Trim", "float", -12, 12, 0.01f, 0, {} },
    };

    const auto& list = processor.getParameters();
    // Must stop the test on a mismatch, because the loop below indexes the list up to 10.
    ASSERT_EQ (list.size(), 11);
    for (int i = 0; i < 11; ++i)
    {
        const auto& e = expected[(std::size_t) i];
        // The plain parameter type in the list has neither an ID nor a range, so the cast comes
        // first.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getLabel(), "");
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, e.start) << e.id;
        EXPECT_EQ (range.end, e.end) << e.id;
        // The step is compared with a small tolerance for float rounding, while the ends, skew and
        // default must match exactly.
        EXPECT_FLOAT_EQ (range.interval, e.interval) << e.id;
        EXPECT_EQ (range.skew, 1.0f) << e.id;
        EXPECT_EQ (*processor.getValueTreeState().getRawParameterValue (e.id), e.defaultValue) << e.id;

        const std::string kind = e.kind;
        if (kind == "choice")
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (choice, nullptr) << e.id;
            // Asked through the base class, where getNumSteps is public.
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (choice)->getNumSteps(), (int) e.choices.size());
            for (std::size_t c = 0; c < e.choices.size(); ++c)
                EXPECT_EQ (choice->choices[(int) c], e.choices[c]);
            // Ties the default position to its text: highBoostFrequency starts at 3, which reads
            // "8".
            EXPECT_EQ (choice->getCurrentValueAsText(), e.choices[(std::size_t) e.defaultValue]);
        }
        else if (kind == "bool")
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr) << e.id;
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr) << e.id;
    }

    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    // The defaults taken together must give the circuit the same settings as the fallback
    // constant.
    EXPECT_EQ (QuillstoneProcessorTestAccess::eqSettings (processor), safePassiveEqSettings);
}

// Steps of 0.01 are counted from the start of the range and rounded to the nearest. For 3.456 on a
// range from -12 that is 1545.6 steps, rounded to 1546, which gives 3.46; 7.123 on a range from 0
// goes down to 7.12. Both ends of the trim must be reached exactly.
TEST (ProcessorParameters, RangesClampAndSnapToTheirSteps)
{
    QuillstoneAudioProcessor processor;
    auto raw = [&] (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); };

    setParameter (processor, "outputGain", -12.0f);
    EXPECT_EQ (raw ("outputGain"), -12.0f);
    setParameter (processor, "outputGain", 12.0f);
    EXPECT_EQ (raw ("outputGain"), 12.0f);
    setParameter (processor, "outputGain", 3.456f);
    // The snapped value is worked out in float, so it is compared within a tolerance a thousand
    // times finer than the step.
    EXPECT_NEAR (raw ("outputGain"), 3.46f, 1e-5f);
    setParameter (processor, "lowBoost", 10.0f);
    EXPECT_EQ (raw ("lowBoost"), 10.0f);
    setParameter (processor, "lowBoost", 7.123f);
    EXPECT_NEAR (raw ("lowBoost"), 7.12f, 1e-5f);
}

// All eight values differ from one another, so two knobs swapped on their way into the settings
// would show.
TEST (ProcessorParameters, SettingsReadOutFollowsTheKnobsAndTheEqSwitch)
{
    QuillstoneAudioProcessor processor;
    setParameter (processor, "lowFrequency", 0.0f);
    setParameter (processor, "lowBoost", 4.0f);
    setParameter (processor, "lowAtten", 3.0f);
    setParameter (processor, "highBoostFrequency", 6.0f);
    setParameter (processor, "highBoost", 2.5f);
    setParameter (processor, "highBandwidth", 1.0f);
    setParameter (processor, "highAttenFrequency", 2.0f);
    setParameter (processor, "highAtten", 9.0f);
    EXPECT_EQ (QuillstoneProcessorTestAccess::eqSettings (processor), (PassiveEqSettings { 0, 4.0f, 3.0f, 6, 2.5f, 1.0f, 2, 9.0f }));

    // Switched out, the circuit keeps its frequencies and bandwidth with the four amounts at zero.
    setParameter (processor, "eqIn", 0.0f);
    // Only eqIn was set since the last read, so the zeros come from the read-out itself and not
    // from a knob.
    EXPECT_EQ (QuillstoneProcessorTestAccess::eqSettings (processor), (PassiveEqSettings { 0, 0.0f, 0.0f, 6, 0.0f, 1.0f, 2, 0.0f }));
}

TEST (ProcessorIdentity, AnswersTheHostsQuestions)
{
    QuillstoneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillstone");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // With a single program, choosing another and renaming the first must both have no effect. A
    // name asked for beyond the last program is empty.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), "");

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // A layout passes only when input and output are both mono or both stereo. Matching sides are
    // not enough, as the disabled and three-channel pairs show.
    for (const auto& c : { Case { Set::stereo(), Set::stereo(), true }, Case { Set::mono(), Set::mono(), true },
                           Case { Set::mono(), Set::stereo(), false }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::disabled(), Set::disabled(), false },
                           Case { Set::createLCR(), Set::createLCR(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This only asks whether the layout would do and does not apply it, so the cases cannot
        // affect one another.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " to " << c.out.getDescription();
    }
}
