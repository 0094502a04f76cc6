// What a host sees when it scans the bundle and lists the parameters of an instance.

#include "IntegrationSupport.h"

namespace
{
using integration::BundleTest;

TEST_F (BundleTest, ScanFindsOneEqualiserEffectByKalyt)
{
    const auto& descriptions = module->getDescriptions();
    ASSERT_EQ (descriptions.size(), 1);
    const auto& d = *descriptions.getFirst();
    EXPECT_EQ (d.name, "Quillstone");
    EXPECT_EQ (d.manufacturerName, "Kalyt");
    EXPECT_EQ (d.version, "0.4.0");
    EXPECT_EQ (d.category, "Fx|EQ");
    EXPECT_FALSE (d.isInstrument);

    // The module's own factory: one processor class and its controller with the same identity;
    // the framework's wrapper also registers its plug-in compatibility class next to them.
    const auto factory = module->readFactoryInfo();
    EXPECT_EQ (factory.vendor, "Kalyt");
    EXPECT_EQ (factory.flags, 16) << "the factory should declare Unicode class information";

    int processors = 0, controllers = 0;
    for (const auto& c : factory.classes)
    {
        SCOPED_TRACE (c.category);
        std::cout << "[ record ] class \"" << c.category << "\": sub-categories \"" << c.subCategories << "\", SDK version \""
                  << c.sdkVersion << "\", class id " << c.classId << "\n";

        EXPECT_EQ (c.name, "Quillstone");
        EXPECT_EQ (c.vendor, "Kalyt");
        EXPECT_EQ (c.version, "0.4.0");
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF) << "many instances";
        // The SDK version is whatever the framework's VST3 SDK reports; it must name one.
        EXPECT_TRUE (juce::String (c.sdkVersion).startsWith ("VST 3.")) << c.sdkVersion;

        if (c.category == "Plugin Compatibility Class")
            continue;

        if (c.category == "Audio Module Class")
            ++processors;
        else if (c.category == "Component Controller Class")
            ++controllers;
        else
            ADD_FAILURE() << "unexpected class category " << c.category;
        EXPECT_EQ (c.subCategories, "Fx|EQ");
    }
    EXPECT_EQ (processors, 1);
    EXPECT_EQ (controllers, 1);
    EXPECT_FALSE (qshost::isModuleBinaryMapped (module->getBundle())) << "reading the factory must close the module again";

    const auto plugin = newInstance();
    EXPECT_EQ (plugin->getInstance().getName(), "Quillstone");
    EXPECT_EQ (plugin->getInstance().getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->getInstance().acceptsMidi());
    EXPECT_FALSE (plugin->getInstance().producesMidi());
}

struct ExpectedParameter
{
    const char* identifier;
    const char* name;
    const char* minText; // continuous: text at either end of the range; stepped: unused
    const char* maxText;
    std::vector<const char*> choices; // stepped parameters: every step's text
    const char* defaultText;
};

const std::vector<ExpectedParameter>& expectedParameters()
{
    static const std::vector<ExpectedParameter> table {
        { "lowFrequency", "Low Frequency", "", "", { "20", "30", "60", "100" }, "60" },
        { "lowBoost", "Low Boost", "0.00", "10.00", {}, "0.00" },
        { "lowAtten", "Low Attenuation", "0.00", "10.00", {}, "0.00" },
        { "highBoostFrequency", "High Boost Frequency", "", "", { "3", "4", "5", "8", "10", "12", "16" }, "8" },
        { "highBoost", "High Boost", "0.00", "10.00", {}, "0.00" },
        { "highBandwidth", "High Bandwidth", "0.00", "10.00", {}, "5.00" },
        { "highAttenFrequency", "High Attenuation Frequency", "", "", { "5", "10", "20" }, "10" },
        { "highAtten", "High Attenuation", "0.00", "10.00", {}, "0.00" },
        { "eqIn", "EQ In", "", "", { "Off", "On" }, "On" },
        { "analogNoise", "Analog Noise", "", "", { "Off", "On" }, "Off" },
        { "outputGain", "Output Trim", "-12.00", "12.00", {}, "0.00" },
    };
    return table;
}

TEST_F (BundleTest, ElevenParametersInOrderWithRangesStepsDefaultsAndChoices)
{
    const auto plugin = newInstance();
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), expectedParameters().size());

    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& actual = parameters[i];
        const auto& expected = expectedParameters()[i];
        SCOPED_TRACE (expected.identifier);

        EXPECT_EQ (actual.index, (int) i);
        EXPECT_EQ (actual.identifier, expected.identifier);
        EXPECT_EQ (actual.vstId, qshost::vst3IdForIdentifier (expected.identifier));
        EXPECT_EQ (actual.name, expected.name);
        EXPECT_EQ (actual.units, "");
        EXPECT_TRUE (actual.automatable);
        EXPECT_FALSE (actual.isBypass);
        EXPECT_EQ (actual.defaultText, expected.defaultText);

        if (expected.choices.empty())
        {
            EXPECT_EQ (actual.numSteps, 0) << "a continuous parameter";
            EXPECT_EQ (actual.minText, expected.minText);
            EXPECT_EQ (actual.maxText, expected.maxText);
            // A linear mapping: a quarter of the normalised range is a quarter of the span.
            auto& parameter = *plugin->getInstance().getParameters()[(int) i];
            const auto quarter = parameter.getText (0.25f, 64).getDoubleValue();
            EXPECT_NEAR (quarter, *actual.minValue + 0.25 * (*actual.maxValue - *actual.minValue), 1.0e-9);
        }
        else
        {
            EXPECT_EQ (actual.numSteps, (int) expected.choices.size());
            juce::StringArray choices;
            for (const auto* choice : expected.choices)
                choices.add (choice);
            EXPECT_EQ (actual.stepTexts, choices);
        }
    }

    // The wrapper's bypass comes on top of the eleven and is kept apart from them.
    const auto& bypass = plugin->getBypassParameter();
    ASSERT_TRUE (bypass.has_value());
    EXPECT_TRUE (bypass->isBypass);
    EXPECT_EQ (bypass->numSteps, 2);
    EXPECT_EQ (plugin->getInstance().getParameters().size(), 12);
    for (const auto& p : parameters)
        EXPECT_NE (p.vstId, bypass->vstId);
}

TEST_F (BundleTest, ParameterValuesInTheirOwnUnitsReachThePlugInsState)
{
    // Text in the parameter's own terms is converted by the plug-in and lands in its state as
    // the parameter's plain value (the choice index for a choice, 0 or 1 for a switch).
    struct Case
    {
        const char* id;
        const char* text;
        double stored;
    };
    const std::vector<Case> cases {
        { "lowFrequency", "100", 3.0 },     { "lowBoost", "7.25", 7.25 },      { "lowAtten", "10", 10.0 },
        { "highBoostFrequency", "#5", 5.0 }, { "highBoost", "0", 0.0 },        { "highBandwidth", "2.5", 2.5 },
        { "highAttenFrequency", "20", 2.0 }, { "highAtten", "3.33", 3.33 },    { "eqIn", "off", 0.0 },
        { "analogNoise", "On", 1.0 },        { "outputGain", "-12", -12.0 },   { "Output Trim", "12", 12.0 },
        { "4", "9.99", 9.99 },
    };

    const auto plugin = newInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        plugin->setParameter (c.id, c.text);
        const auto& info = plugin->findParameter (c.id);
        EXPECT_NEAR (integration::stateValue (*plugin, info.identifier), c.stored, 1.0e-5);
    }

    // Off-grid values snap to the parameter's step of 0.01 inside the plug-in.
    plugin->setParameterNormalised ("lowBoost", 0.123456f);
    EXPECT_NEAR (integration::stateValue (*plugin, "lowBoost"), 1.23, 1.0e-5);
    plugin->setParameterNormalised ("outputGain", 0.123456f);
    EXPECT_NEAR (integration::stateValue (*plugin, "outputGain"), -9.04, 1.0e-5);

    // What the host refuses, before anything reaches the plug-in.
    const std::vector<std::pair<const char*, const char*>> refused {
        { "noSuchParameter", "1" }, { "highBoost", "10.5" }, { "highBoost", "loud" }, { "outputGain", "-12.5" },
        { "lowFrequency", "50" },   { "lowFrequency", "#4" }, { "eqIn", "maybe" },    { "11", "0" },
    };
    const auto before = plugin->saveState();
    for (const auto& [id, text] : refused)
        EXPECT_THROW (plugin->setParameter (id, text), qshost::HostError) << id << "=" << text;
    EXPECT_EQ (plugin->saveState(), before);
}

} // namespace
