// ngspice, a circuit simulator nobody here wrote, judges the circuit compiler: for a table of
// settings and seeded random ones, at three engine rates, the exported netlist's AC magnitude at
// the pre-warped frequency fa = fs/pi * tan(pi f / fs) must equal the compiled discrete circuit's
// magnitude at f, for f from 20 Hz to 0.45 fs. All circuits go through one ngspice run.

#include "engine/CircuitResponse.h"
#include "engine/PassiveEqCircuit.h"
#include "engine/SpiceNetlist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Crosses the table and random settings with three engine rates and writes one netlist for each
// combination, plus a single deck that loads, sweeps and clears them in turn. Once ngspice has
// finished, each data file is read back, its analog frequencies are mapped to digital ones, and
// the level at each is compared with that of the circuit rebuilt from the same rate and settings.
// The list of Judged entries ties the two halves together, since it holds the paths that the deck
// was written with. The temporary folder must outlive both halves.
constexpr double pi = 3.141592653589793;
constexpr double toleranceDb = 0.001;
constexpr int pointsPerDecade = 40;
// A fixed seed makes a failing case repeatable; its name carries the index and the seed.
constexpr unsigned randomSeed = 18;
constexpr int randomSettingsCount = 36;

struct Case
{
    std::string name;
    PassiveEqSettings settings;
};

// Every switched frequency with its amounts at the extremes, and all amounts at both ends.
std::vector<Case> tableCases()
{
    std::vector<Case> cases { { "defaults", safePassiveEqSettings } };
    // Each case starts from a fresh copy of the safe settings, so a change made for one case never
    // carries over to the next.
    const auto add = [&cases] (std::string name, auto change) {
        auto settings = safePassiveEqSettings;
        change (settings);
        cases.push_back ({ std::move (name), settings });
    };

    for (std::int32_t row = 0; row < static_cast<std::int32_t> (choiceLists::lowFrequency.size()); ++row)
    {
        const std::string hz = choiceLists::lowFrequency.rows[row].label;
        add ("low " + hz + " Hz boost 10", [row] (PassiveEqSettings& s) { s.lowFrequency = row; s.lowBoost = 10.0f; });
        add ("low " + hz + " Hz attenuation 10", [row] (PassiveEqSettings& s) { s.lowFrequency = row; s.lowAtten = 10.0f; });
    }
    for (std::int32_t row = 0; row < static_cast<std::int32_t> (choiceLists::highBoostFrequency.size()); ++row)
    {
        const std::string khz = choiceLists::highBoostFrequency.rows[row].label;
        for (const float bandwidth : { 0.0f, 10.0f })
            add ("high boost " + khz + " kHz boost 10 bandwidth " + std::to_string (static_cast<int> (bandwidth)),
                 [row, bandwidth] (PassiveEqSettings& s) {
                     s.highBoostFrequency = row;
                     s.highBoost = 10.0f;
                     s.highBandwidth = bandwidth;
                 });
    }
    for (std::int32_t row = 0; row < static_cast<std::int32_t> (choiceLists::highAttenFrequency.size()); ++row)
        add ("high attenuation " + std::string (choiceLists::highAttenFrequency.rows[row].label) + " kHz attenuation 10",
             [row] (PassiveEqSettings& s) { s.highAttenFrequency = row; s.highAtten = 10.0f; });

    // Only the bandwidth is written, so the name holds only while the other four amounts are 0 in
    // safePassiveEqSettings.
    add ("every amount 0", [] (PassiveEqSettings& s) { s.highBandwidth = 0.0f; });
    add ("every amount 10", [] (PassiveEqSettings& s) {
        s.lowBoost = s.lowAtten = s.highBoost = s.highBandwidth = s.highAtten = 10.0f;
    });
    return cases;
}

std::vector<Case> randomCases()
{
    std::mt19937 random (randomSeed);
    // The distribution includes both ends, hence count - 1. An empty list would give it an invalid
    // range.
    const auto row = [&random] (std::size_t count) {
        return std::uniform_int_distribution<std::int32_t> (0, static_cast<std::int32_t> (count) - 1) (random);
    };
    // Draws whole hundredths from 0.00 to 10.00, both ends included: 537 becomes 5.37.
    const auto amount = [&random] {
        return static_cast<float> (std::uniform_int_distribution<int> (0, 1000) (random)) / 100.0f;
    };

    std::vector<Case> cases;
    for (int i = 0; i < randomSettingsCount; ++i)
    {
        PassiveEqSettings s;
        // The draws share one generator, so adding, removing or reordering one changes the values
        // that follow, in later cases too.
        s.lowFrequency = row (choiceLists::lowFrequency.size());
        s.highBoostFrequency = row (choiceLists::highBoostFrequency.size());
        s.highAttenFrequency = row (choiceLists::highAttenFrequency.size());
        s.lowBoost = amount();
        s.lowAtten = amount();
        s.highBoost = amount();
        s.highBandwidth = amount();
        s.highAtten = amount();
        cases.push_back ({ "random #" + std::to_string (i) + " (seed " + std::to_string (randomSeed) + ")", s });
    }
    return cases;
}

// Gives the analog frequency that the bilinear transform maps to hz. At a rate of 88200, 39690 Hz
// (0.45 of the rate) becomes about 177.3 kHz. hz must stay below half the rate, where the tangent
// has its pole.
double warpedHz (double hz, double rate)
{
    return rate / pi * std::tan (pi * hz / rate);
}

// Inverse of warpedHz; the arctangent keeps the result below half the rate however high analogHz
// is.
double unwarpedHz (double analogHz, double rate)
{
    return rate / pi * std::atan (pi * analogHz / rate);
}

// Seventeen significant digits bring a double back exactly when it is read again; the stream's
// default of six would shift the sweep limits.
std::string numberText (double value)
{
    std::ostringstream text;
    text.precision (17);
    text << value;
    return text.str();
}

// A file that cannot be opened gives an empty string, not an error.
std::string fileText (const fs::path& path)
{
    std::ifstream file (path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The last lines of ngspice's log, for a failure message.
std::string logTail (const fs::path& log)
{
    const auto text = fileText (log);
    return text.size() > 3000 ? "..." + text.substr (text.size() - 3000) : text;
}

// std::system returns a wait status, from which the exit code must be extracted. The result is -1
// when the shell could not be started or did not exit normally.
int exitStatusOf (const std::string& command)
{
    const int status = std::system (command.c_str());
    return status != -1 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

struct Judged
{
    std::string name;
    PassiveEqSettings settings;
    double rate;
    fs::path netlist;
    fs::path data;
};

// Owns a new folder and deletes it with its contents, also when a failed ASSERT leaves the test
// early. An empty path means that creation failed. Copying is barred because two owners would
// delete the same folder.
class TemporaryFolder final
{
public:
    TemporaryFolder()
    {
        auto pattern = (fs::temp_directory_path() / "quillstone-spice-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so pattern holds the real name only after
        // it succeeds.
        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (! path.empty())
            fs::remove_all (path, ignored);
    }
    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    fs::path path;
};
} // namespace

TEST (SpiceJudge, NgspiceAgreesWithTheCompiledCircuitWithinAThousandthOfADecibel)
{
    ASSERT_EQ (exitStatusOf ("ngspice --version > /dev/null 2>&1"), 0)
        << "ngspice is not installed, or does not run: this test needs Debian's ngspice package "
           "(tools/install-deps.sh installs it)";

    TemporaryFolder folder;
    ASSERT_FALSE (folder.path.empty()) << "cannot create a temporary folder";

    auto cases = tableCases();
    for (auto& c : randomCases())
        cases.push_back (std::move (c));

    // One deck sources each netlist as it is exported, sweeps it and writes its magnitude.
    std::vector<Judged> judged;
    std::ostringstream deck;
    // SPICE takes a deck's first line as its title, so the commands must start on the second. The
    // 17 digits keep rounding in the data files far below the tolerance.
    deck << "Quillstone's circuits judged by ngspice\n.control\nset numdgt=17\n";
    for (const double rate : { 88200.0, 176400.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            const auto index = std::to_string (judged.size());
            Judged j { c.name, c.settings, rate, folder.path / ("circuit" + index + ".cir"), folder.path / ("circuit" + index + ".dat") };
            // The temporary stream closes at the end of the statement, so the netlist is complete
            // on disk before ngspice reads it.
            std::ofstream (j.netlist) << passiveEqSpiceNetlist (rate, c.settings);
            // Removing the circuit and its results after each sweep leaves the next block with
            // only its own circuit, so vm(out) cannot mean an earlier one.
            deck << "source " << j.netlist.string() << "\n"
                 << "ac dec " << pointsPerDecade << " " << numberText (warpedHz (20.0, rate)) << " "
                 << numberText (warpedHz (0.45 * rate, rate)) << "\n"
                 << "wrdata " << j.data.string() << " vm(out)\n"
                 << "remcirc\ndestroy all\n";
            judged.push_back (std::move (j));
        }
    }
    deck << ".endc\n.end\n";
    const auto deckPath = folder.path / "judge.cir";
    const auto logPath = folder.path / "ngspice.log";
    std::ofstream (deckPath) << deck.str();

    // Without any circuit of its own the deck makes ngspice end with status 1 ("no simulations
    // run"): the data files tell whether each analysis ran.
    const int status = exitStatusOf ("ngspice -b '" + deckPath.string() + "' > '" + logPath.string() + "' 2>&1");
    ASSERT_GE (status, 0) << "ngspice did not run";
    // Leaving out the first letter matches both "Error" and "error".
    ASSERT_EQ (fileText (logPath).find ("rror"), std::string::npos) << "ngspice reports an error:\n" << logTail (logPath);

    double worstDb = 0.0;
    std::string worstWhere;
    int failures = 0;
    std::size_t points = 0;
    auto compiled = std::make_unique<CompiledCircuit>();
    for (const auto& j : judged)
    {
        const auto where = j.name + " at an engine rate of " + numberText (j.rate) + " Hz";
        std::ifstream data (j.data);
        ASSERT_TRUE (data.good()) << "ngspice wrote no results for " << where << ":\n" << logTail (logPath);

        buildPassiveEqCircuit (*compiled, j.rate, j.settings);
        double firstHz = 0.0, lastHz = 0.0;
        std::size_t rows = 0;
        // Reading stops at the end of the file or at the first text that is not a number, so a
        // broken file just yields fewer rows; the checks after the loop catch that.
        for (double analogHz = 0.0, magnitude = 0.0; data >> analogHz >> magnitude; ++rows)
        {
            const double hz = unwarpedHz (analogHz, j.rate);
            firstHz = rows == 0 ? hz : firstHz;
            lastHz = hz;
            // The netlist's magnitude is divided by outputScale to put it in the same terms as the
            // compiled level.
            const double spiceDb = 20.0 * std::log10 (magnitude / passiveEq::outputScale);
            const double compiledDb = compiledMagnitudeDb (*compiled, hz);
            const double error = std::abs (spiceDb - compiledDb);
            if (! (error <= worstDb))
            {
                worstDb = error;
                worstWhere = where + ", " + numberText (hz) + " Hz";
            }
            // The negated comparison also counts a NaN error, which "greater than" would let
            // through. Every failing point is counted but only the first ten are printed: 25
            // failures give ten messages and a total of 25.
            if (! (error <= toleranceDb) && ++failures <= 10)
                ADD_FAILURE() << where << ", " << numberText (hz) << " Hz: ngspice " << spiceDb << " dB, compiled "
                              << compiledDb << " dB";
        }
        points += rows;

        // The sweep covers 20 Hz to 0.45 fs with its points per decade.
        const double decades = std::log10 (warpedHz (0.45 * j.rate, j.rate) / warpedHz (20.0, j.rate));
        EXPECT_GE (static_cast<double> (rows), std::floor (decades * pointsPerDecade)) << where;
        EXPECT_NEAR (firstHz, 20.0, 1.0e-6) << where;
        EXPECT_NEAR (lastHz / (0.45 * j.rate), 1.0, 1.0e-3) << where;
    }

    EXPECT_EQ (failures, 0) << failures << " points differ by more than " << toleranceDb << " dB";
    std::cout << "ngspice judged " << judged.size() << " circuits at " << points << " frequencies; the worst difference is "
              << worstDb << " dB (" << worstWhere << ")\n";
}
