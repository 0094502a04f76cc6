// The whole plug-in's steady-state frequency response, measured through the host.

#include "FrequencyResponse.h"
#include "IntegrationSupport.h"

#include <algorithm>
#include <iomanip>

namespace
{

// Measures the gain of a whole instance at chosen frequencies, once for each host rate in the
// suite at the end. measure() passes the test's rate to measureResponse, and print() logs the
// points before they are checked, so the figures are on record even when a check fails. The
// expected values are the same at every rate, so a response that shifts with the rate fails.
class ResponseAtHostRate : public integration::BundleTest, public ::testing::WithParamInterface<double>
{
protected:
    std::vector<qshost::ResponsePoint> measure (qshost::HostedPlugin& plugin, const std::vector<double>& frequencies)
    {
        qshost::ResponseSettings settings;
        settings.sampleRate = GetParam();
        settings.blockSize = 512;
        return qshost::measureResponse (plugin, frequencies, settings);
    }

    static void print (const char* what, const std::vector<qshost::ResponsePoint>& response)
    {
        std::cout << "[ record ] " << what << " at " << juce::String (GetParam(), 0) << " Hz (frequency Hz: gain dB)\n";
        for (const auto& point : response)
            std::cout << "[ record ]   " << std::fixed << std::setprecision (1) << std::setw (9) << point.frequency << ": "
                      << std::showpos << std::setprecision (4) << point.gainDb << std::noshowpos << "\n";
        // Stream flags persist, so fixed notation is switched off again for later output.
        std::cout << std::defaultfloat;
    }
};

TEST_P (ResponseAtHostRate, DefaultSettingsAreFlat)
{
    const auto plugin = newInstance();
    // Sixth-octave points from 20 Hz to 20 kHz, and the two ends of the flat band themselves.
    auto frequencies = qshost::responseFrequencies (20.0, 20000.0, 6);
    // Added by hand because sixth-octave steps from 20 Hz miss them: they go from about 179.6 to
    // 201.6 Hz. Sorting restores the ascending order.
    frequencies.insert (frequencies.end(), { 200.0, 10000.0 });
    std::sort (frequencies.begin(), frequencies.end());
    const auto response = measure (*plugin, frequencies);
    print ("default response", response);

    int checked = 0;
    for (const auto& point : response)
    {
        ASSERT_EQ (point.channelGainsDb.size(), 2u);
        EXPECT_NEAR (point.channelGainsDb[1], point.channelGainsDb[0], 1.0e-4) << "left and right at " << point.frequency << " Hz";
        if (point.frequency >= 200.0 && point.frequency <= 10000.0)
        {
            EXPECT_NEAR (point.gainDb, 0.0, 0.05) << "at " << point.frequency << " Hz";
            ++checked;
        }
    }
    // Guards against a loop that checked almost nothing. From 200 Hz to 10 kHz is about 5.6
    // octaves, so some 34 points plus the two ends are expected.
    EXPECT_GE (checked, 30);
}

TEST_P (ResponseAtHostRate, FullHighBoostPeaksAtEightKilohertz)
{
    const auto plugin = newInstance();
    ASSERT_EQ (plugin->getParameterText ("highBoostFrequency"), "8") << "8 kHz is the default";
    plugin->setParameter ("highBoost", "10");

    // A factor of about 1.122, which puts the neighbours of the peak near 7127 and 8980 Hz.
    const double sixth = std::exp2 (1.0 / 6.0);
    const auto response = measure (*plugin, { 1000.0, 4000.0, 8000.0 / sixth, 8000.0, 8000.0 * sixth, 20000.0 });
    print ("response with High Boost 10 at 8 kHz", response);

    const auto peak = qshost::nearestPoint (response, 8000.0).gainDb;
    EXPECT_NEAR (peak, 11.9, 0.1);
    EXPECT_GT (peak, qshost::nearestPoint (response, 8000.0 / sixth).gainDb);
    EXPECT_GT (peak, qshost::nearestPoint (response, 8000.0 * sixth).gainDb);
    EXPECT_NEAR (qshost::nearestPoint (response, 1000.0).gainDb, 0.0, 1.0) << "the boost is a treble boost";
}

// Test names may not contain a dot, so the rate is cut to an integer first: 44100.0 becomes
// At44100Hz.
INSTANTIATE_TEST_SUITE_P (HostRates, ResponseAtHostRate, ::testing::Values (44100.0, 96000.0),
                          [] (const auto& rate) { return "At" + std::to_string ((int) rate.param) + "Hz"; });

} // namespace
