// The inline display as Ardour asks for it, through lilv and the built LV2 bundle: the description
// declares it, the picture's curve follows the chain's response at every column and every size, and
// the plug-in asks the host for a redraw once per change of its settings, from a run that neither
// allocates nor frees.

#include "FactoryPresets.h"
#include "Lv2Bundle.h"
#include "Lv2Host.h"
#include "RunAllocations.h"

#include "engine/CircuitResponse.h"
#include "engine/PassiveEqCircuit.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string pluginUri = QUILLSTONE_LV2_URI;
std::string parameterUri (const std::string& id) { return pluginUri + ":" + id; }

constexpr double hostRate = 48000.0;
constexpr int blockLength = 256;

/** Settings in the parameters' own units (a choice by its index), as a host sends them. */
using Settings = std::vector<std::pair<std::string, float>>;

Settings settingsOf (const presets::Preset& preset)
{
    Settings settings;
    for (const auto& value : preset.values)
        settings.emplace_back (value.id, value.raw);
    return settings;
}

/** The chain's magnitude that the settings should draw: the compiled circuit's response at the
    engine rate (the host's, oversampled four times at 48 kHz), the output stage's unity gain in its
    mid band, and the trim. With the equaliser switched out the four amounts are 0. */
class ExpectedResponse
{
public:
    explicit ExpectedResponse (const Settings& settings)
    {
        PassiveEqSettings eq = safePassiveEqSettings;
        for (const auto& [id, value] : settings)
        {
            if (id == "lowFrequency") eq.lowFrequency = (std::int32_t) value;
            if (id == "lowBoost") eq.lowBoost = value;
            if (id == "lowAtten") eq.lowAtten = value;
            if (id == "highBoostFrequency") eq.highBoostFrequency = (std::int32_t) value;
            if (id == "highBoost") eq.highBoost = value;
            if (id == "highBandwidth") eq.highBandwidth = value;
            if (id == "highAttenFrequency") eq.highAttenFrequency = (std::int32_t) value;
            if (id == "highAtten") eq.highAtten = value;
            if (id == "eqIn") eqIn = value >= 0.5f;
            if (id == "outputGain") trimDb = value;
        }
        if (! eqIn)
            eq.lowBoost = eq.lowAtten = eq.highBoost = eq.highAtten = 0.0f;
        buildPassiveEqCircuit (*compiled, 4.0 * hostRate, eq);
    }

    double db (double hz) const { return compiledMagnitudeDb (*compiled, hz) + trimDb; }

    bool eqIn = true;
    double trimDb = 0.0;

private:
    std::unique_ptr<CompiledCircuit> compiled = std::make_unique<CompiledCircuit>();
};

/** A copy of a surface's pixels, row after row, without the stride's padding. */
struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at (int x, int y) const { return pixels[(std::size_t) (y * width + x)]; }
};

Picture copyOf (const lv2host::inlinedisplay::Surface& surface)
{
    Picture picture { surface.width, surface.height, {} };
    picture.pixels.resize ((std::size_t) surface.width * (std::size_t) surface.height);
    for (int y = 0; y < surface.height; ++y)
        std::memcpy (picture.pixels.data() + (std::size_t) (y * surface.width), surface.data + (std::size_t) y * (std::size_t) surface.stride,
                     (std::size_t) surface.width * 4);
    return picture;
}

/** The curve is the only warm colour in the picture (gold, or gold dimmed): its pixels are those
    whose red exceeds their blue by more than this. The grid, the ticks and the ground are grey,
    cream or blue-grey. */
constexpr int curveWarmth = 20;

/** The rows the curve covers in a column: those at least half as warm as its warmest pixel. */
struct Extent
{
    bool found = false;
    double top = 0.0, bottom = 0.0; // edges, in rows from the top edge
};

Extent curveIn (const Picture& picture, int x)
{
    std::vector<int> weight ((std::size_t) picture.height);
    int strongest = 0;
    for (int y = 0; y < picture.height; ++y)
    {
        const auto pixel = picture.at (x, y);
        const int warmth = (int) ((pixel >> 16) & 0xff) - (int) (pixel & 0xff);
        weight[(std::size_t) y] = std::max (0, warmth - curveWarmth);
        strongest = std::max (strongest, weight[(std::size_t) y]);
    }
    Extent extent;
    for (int y = 0; y < picture.height && strongest > 0; ++y)
        if (2 * weight[(std::size_t) y] >= strongest)
        {
            if (! extent.found)
                extent.top = y;
            extent.found = true;
            extent.bottom = y + 1;
        }
    return extent;
}

/** Where the response belongs on a picture: each column stands for the frequency at its centre,
    20 Hz to 20 kHz on a log axis; the scale is the smallest multiple of 6 dB that exceeds the
    largest level of the columns by 1 dB, +range at the top edge and -range at the bottom. */
struct ExpectedCurve
{
    ExpectedCurve (const ExpectedResponse& expected, int widthIn, int heightIn) : width (widthIn), height (heightIn)
    {
        double largest = 0.0;
        for (int x = 0; x < width; ++x)
        {
            level.push_back (expected.db (hz (x)));
            largest = std::max (largest, std::abs (level.back()));
        }
        range = 6.0 * std::max (1.0, std::ceil ((largest + 1.0) / 6.0));
    }

    double hz (int x) const { return 20.0 * std::pow (1000.0, (x + 0.5) / width); }
    double rowOfLevel (double db) const { return height / 2.0 - db / range * (height / 2.0); }
    double row (int x) const { return rowOfLevel (level[(std::size_t) x]); }

    int width, height;
    std::vector<double> level;
    double range = 0.0;
};

/** The checks of one picture against the response, each failure naming its column. */
void expectCurveFollows (const Picture& picture, const ExpectedResponse& expected, const std::string& what)
{
    SCOPED_TRACE (what + ", " + std::to_string (picture.width) + " x " + std::to_string (picture.height));
    const int width = picture.width, height = picture.height;
    const ExpectedCurve curve (expected, width, height);
    const auto rowOf = [&] (int x) { return curve.row (x); };

    int failures = 0;
    double highestCentre = -1e9, lowestCentre = 1e9;
    for (int x = 0; x < width && failures < 5; ++x)
    {
        const auto extent = curveIn (picture, x);
        const double row = rowOf (x);
        if (! extent.found)
        {
            ADD_FAILURE() << "no curve in column " << x;
            ++failures;
            continue;
        }
        // Within a pixel of the drawn rows.
        const double off = std::max ({ 0.0, extent.top - row, row - extent.bottom });
        // No taller than the curve's own rise or fall to its neighbours, plus its thickness.
        double rise = 0.0;
        if (x > 0)
            rise = std::max (rise, std::abs (rowOf (x - 1) - row));
        if (x + 1 < width)
            rise = std::max (rise, std::abs (rowOf (x + 1) - row));
        const double tall = extent.bottom - extent.top;
        if (off > 1.0 || tall > rise + 5.0)
        {
            ADD_FAILURE() << "column " << x << " (" << curve.hz (x) << " Hz): the curve covers rows "
                          << extent.top << " to " << extent.bottom << ", the response " << curve.level[(std::size_t) x]
                          << " dB is at row " << row << " of " << height << " (scale +-" << curve.range << " dB)";
            ++failures;
        }
        highestCentre = std::max (highestCentre, 0.5 * (extent.top + extent.bottom));
        lowestCentre = std::min (lowestCentre, 0.5 * (extent.top + extent.bottom));
    }
    if (! expected.eqIn)
    {
        EXPECT_LE (highestCentre - lowestCentre, 1.0) << "with the equaliser switched out the line is flat";
    }
}

class Lv2InlineDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (lv2Bundle().getChildFile ("manifest.ttl").existsAsFile()) << "no LV2 bundle at " << lv2Bundle().getFullPathName();
        world = std::make_unique<lv2host::Lv2World> (lv2Bundle().getFullPathName().toStdString(), pluginUri);
    }

    static void runSilence (lv2host::Lv2Instance& plugin, int blocks)
    {
        std::vector<float> left ((std::size_t) blockLength), right ((std::size_t) blockLength);
        const float* inputs[] { left.data(), right.data() };
        float* outputs[] { left.data(), right.data() };
        for (int i = 0; i < blocks; ++i)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            plugin.run (inputs, outputs, (std::uint32_t) blockLength);
        }
    }

    static void set (lv2host::Lv2Instance& plugin, const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            plugin.setParameter (parameterUri (id), value);
    }

    std::string presetUri (const presets::Preset& preset) const
    {
        for (const auto& [uri, label] : world->presets())
            if (label == preset.displayName())
                return uri;
        ADD_FAILURE() << "the bundle has no preset " << preset.displayName();
        return {};
    }

    std::unique_ptr<lv2host::Lv2World> world;
};
} // namespace

// As a host finds them: the interface as extension data, queue_draw and the in_gui hint as optional
// features, none of them required.
TEST_F (Lv2InlineDisplayTest, DescriptionDeclaresTheInterfaceAndTheOptionalFeatures)
{
    const auto* plugin = world->plugin();
    auto* interfaceNode = lilv_new_uri (world->get(), lv2host::inlinedisplay::interfaceUri);
    auto* queueDrawNode = lilv_new_uri (world->get(), lv2host::inlinedisplay::queueDrawUri);
    auto* inGuiNode = lilv_new_uri (world->get(), lv2host::inlinedisplay::inGuiUri);
    auto* optional = lilv_plugin_get_optional_features (plugin);
    auto* required = lilv_plugin_get_required_features (plugin);

    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, interfaceNode));
    EXPECT_TRUE (lilv_nodes_contains (optional, queueDrawNode));
    EXPECT_TRUE (lilv_nodes_contains (optional, inGuiNode));
    EXPECT_FALSE (lilv_nodes_contains (required, queueDrawNode));
    EXPECT_FALSE (lilv_nodes_contains (required, inGuiNode));

    lilv_nodes_free (optional);
    lilv_nodes_free (required);
    lilv_node_free (interfaceNode);
    lilv_node_free (queueDrawNode);
    lilv_node_free (inGuiNode);
}

// For a table of settings (knobs, switches, the trim, a factory preset) and sizes from a single
// pixel to a wide, a tall and an oversized strip: the picture is as wide as asked (at most 4096),
// fits the height allowed, and its curve lies within a pixel of the response at each column.
TEST_F (Lv2InlineDisplayTest, CurveFollowsTheResponseAtEverySize)
{
    const auto& presetList = integration::factoryPresets();
    const auto vocalAir = std::find_if (presetList.begin(), presetList.end(),
                                        [] (const presets::Preset& p) { return p.fileStem() == "Vocal - air"; });
    ASSERT_NE (vocalAir, presetList.end());

    struct Case
    {
        std::string name;
        Settings settings;
        const presets::Preset* preset = nullptr;
    };
    const Settings defaults { { "lowFrequency", 2 },      { "lowBoost", 0 },  { "lowAtten", 0 },
                              { "highBoostFrequency", 3 }, { "highBoost", 0 }, { "highBandwidth", 5 },
                              { "highAttenFrequency", 1 }, { "highAtten", 0 }, { "eqIn", 1 },
                              { "outputGain", 0 } };
    const Settings everyBand { { "lowFrequency", 2 },      { "lowBoost", 6 },  { "lowAtten", 4 },
                               { "highBoostFrequency", 3 }, { "highBoost", 7 }, { "highBandwidth", 4 },
                               { "highAttenFrequency", 2 }, { "highAtten", 3 } };
    Settings everyBandOut = everyBand;
    everyBandOut.insert (everyBandOut.end(), { { "eqIn", 0 }, { "outputGain", -6 } });
    const std::vector<Case> cases {
        { "the defaults", {} },
        { "every band set", everyBand },
        { "low boost 10 at 20 Hz", { { "lowFrequency", 0 }, { "lowBoost", 10 } } },
        { "narrow high boost at 16 kHz, trim -12", { { "highBoostFrequency", 6 }, { "highBoost", 10 }, { "highBandwidth", 0 }, { "outputGain", -12 } } },
        { "both cuts, trim +6", { { "lowAtten", 10 }, { "highAttenFrequency", 0 }, { "highAtten", 10 }, { "outputGain", 6 } } },
        { "every band set, EQ switched out, trim -6", everyBandOut },
        { "EQ switched out", { { "eqIn", 0 } } },
        { "preset Vocal - air", settingsOf (*vocalAir), &*vocalAir },
    };
    struct Size
    {
        std::uint32_t width, maxHeight;
    };
    // The first picture after a change is the one a host shows: it comes at a size that shows it.
    const Size sizes[] { { 200, 100 }, { 60, 30 }, { 1, 1 }, { 1000, 40 }, { 90, 1000 }, { 3, 2 }, { 5000, 80 } };

    // One instance goes through the table, as a host's plug-in goes from setting to setting: each
    // case sets every parameter (those it does not name to their defaults), or loads the preset.
    lv2host::Lv2Instance plugin (*world, hostRate, blockLength);
    for (const auto& c : cases)
    {
        if (c.preset != nullptr)
        {
            ASSERT_TRUE (plugin.applyPreset (presetUri (*c.preset)));
        }
        else
        {
            set (plugin, defaults);
            set (plugin, c.settings);
        }
        runSilence (plugin, 1);
        const ExpectedResponse expected (c.settings);

        for (const auto& size : sizes)
        {
            const auto* surface = plugin.renderInlineDisplay (size.width, size.maxHeight);
            ASSERT_NE (surface, nullptr) << c.name << ", " << size.width << " x " << size.maxHeight;
            ASSERT_NE (surface->data, nullptr);
            EXPECT_EQ (surface->width, (int) std::min<std::uint32_t> (size.width, 4096));
            EXPECT_GE (surface->height, 1);
            EXPECT_LE (surface->height, (int) size.maxHeight);
            EXPECT_GE (surface->stride, surface->width * 4);
            expectCurveFollows (copyOf (*surface), expected, c.name);
        }
    }
}

// The curve is also what the plug-in plays: sines through the LV2 instance itself come out at the
// level the picture shows, within a pixel, at columns from about 100 Hz to 10 kHz (below and above,
// the output stage's coupling and the oversampling filters take a few tenths of a dB that the
// small-signal curve leaves out).
TEST_F (Lv2InlineDisplayTest, CurveAgreesWithTheSoundItPlays)
{
    constexpr double pi = 3.141592653589793;
    const Settings settings { { "lowBoost", 6 }, { "lowAtten", 4 }, { "highBoost", 7 }, { "highBandwidth", 4 },
                              { "highAttenFrequency", 2 }, { "highAtten", 3 }, { "outputGain", -2 } };
    lv2host::Lv2Instance plugin (*world, hostRate, blockLength); // freewheeling: each new circuit takes over at once
    set (plugin, settings);
    runSilence (plugin, 1);
    const auto* surface = plugin.renderInlineDisplay (200, 100);
    ASSERT_NE (surface, nullptr);
    const auto picture = copyOf (*surface);

    const ExpectedCurve curve (ExpectedResponse (settings), picture.width, picture.height);

    for (const int column : { 47, 66, 83, 100, 117, 133, 150, 166, 183 })
    {
        const double hz = curve.hz (column);
        // About half a second of whole periods, after a quarter of a second to settle.
        const int settle = (int) hostRate / 4, measured = (int) std::lround (std::round (0.5 * hz) * hostRate / hz);
        std::vector<float> left ((std::size_t) (settle + measured)), right, outLeft (left.size()), outRight (left.size());
        for (std::size_t n = 0; n < left.size(); ++n)
            left[n] = (float) (0.05 * std::sin (2.0 * pi * hz * (double) n / hostRate));
        right = left;
        for (std::size_t start = 0; start < left.size(); start += (std::size_t) blockLength)
        {
            const float* inputs[] { left.data() + start, right.data() + start };
            float* outputs[] { outLeft.data() + start, outRight.data() + start };
            plugin.run (inputs, outputs, (std::uint32_t) std::min<std::size_t> ((std::size_t) blockLength, left.size() - start));
        }
        double re = 0.0, im = 0.0;
        for (int n = settle; n < settle + measured; ++n)
        {
            re += outLeft[(std::size_t) n] * std::cos (2.0 * pi * hz * n / hostRate);
            im += outLeft[(std::size_t) n] * std::sin (2.0 * pi * hz * n / hostRate);
        }
        const double db = 20.0 * std::log10 (2.0 * std::hypot (re, im) / measured / 0.05);
        const double row = curve.rowOfLevel (db);
        const auto extent = curveIn (picture, column);
        ASSERT_TRUE (extent.found);
        EXPECT_LE (std::max ({ 0.0, extent.top - row, row - extent.bottom }), 1.0)
            << hz << " Hz plays at " << db << " dB, row " << row << "; the curve covers rows " << extent.top << " to " << extent.bottom;
    }
}

// Asked before any run, with no room, or with more room than any screen has.
TEST_F (Lv2InlineDisplayTest, SizesAtTheEdges)
{
    lv2host::Lv2Instance plugin (*world, hostRate, blockLength);
    EXPECT_EQ (plugin.renderInlineDisplay (0, 100), nullptr);
    EXPECT_EQ (plugin.renderInlineDisplay (100, 0), nullptr);
    const auto* huge = plugin.renderInlineDisplay (0xffffffffu, 0xffffffffu);
    ASSERT_NE (huge, nullptr);
    EXPECT_EQ (huge->width, 4096);
    EXPECT_EQ (huge->height, 2048);
    ASSERT_NE (plugin.renderInlineDisplay (100, 50), nullptr) << "and a picture once there is room again";
    expectCurveFollows (copyOf (*plugin.renderInlineDisplay (100, 50)), ExpectedResponse ({}), "before any run");
}

// The plug-in asks for a redraw on its first run, then once for each run in which its settings
// changed (knobs set by the host, a preset, a restored state) and never on a steady run; its runs
// neither allocate nor free. A host that offers no queue_draw gets none and still gets pictures.
TEST_F (Lv2InlineDisplayTest, AsksForOneRedrawPerChangeAndNoneOnASteadyRun)
{
    lv2host::Lv2Instance plugin (*world, hostRate, blockLength, false);
    RunAllocations watch;
    plugin.setRunObserver (&watch);
    const auto& presetList = integration::factoryPresets();
    const auto presetUriOf = presetUri (presetList.front());

    runSilence (plugin, 1);
    EXPECT_EQ (plugin.redrawRequests(), 1u) << "the first run asks for the first picture";
    const auto savedAtStart = plugin.saveState();

    struct Step
    {
        std::string what;
        Settings settings;
        std::string preset;
        const lv2host::SavedState* state = nullptr;
        std::uint64_t redraws;
    };
    const std::vector<Step> steps {
        { "nothing changes", {}, {}, nullptr, 0 },
        { "one knob", { { "highBoost", 4 } }, {}, nullptr, 1 },
        { "two knobs in one run", { { "lowBoost", 3 }, { "outputGain", -2 } }, {}, nullptr, 1 },
        { "the switch", { { "eqIn", 0 } }, {}, nullptr, 1 },
        { "the same value again", { { "eqIn", 0 } }, {}, nullptr, 0 },
        { "analog noise, which draws nothing", { { "analogNoise", 1 } }, {}, nullptr, 0 },
        { "a preset", {}, presetUriOf, nullptr, 1 },
        { "a restored state", {}, {}, &savedAtStart, 1 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto before = plugin.redrawRequests();
        set (plugin, step.settings);
        if (! step.preset.empty())
        {
            ASSERT_TRUE (plugin.applyPreset (step.preset));
        }
        if (step.state != nullptr)
        {
            ASSERT_EQ (plugin.restoreState (*step.state), 0);
        }
        runSilence (plugin, 1);
        EXPECT_EQ (plugin.redrawRequests() - before, step.redraws) << "in the run that follows";
        runSilence (plugin, 6);
        EXPECT_EQ (plugin.redrawRequests() - before, step.redraws) << "on the steady runs after it";
    }
#if QUILLSTONE_LV2_TRIPWIRE
    EXPECT_EQ (watch.allocations, 0u) << "the runs allocated";
    EXPECT_EQ (watch.releases, 0u) << "the runs freed memory";
#endif

    lv2host::Lv2Instance withoutQueueDraw (*world, hostRate, blockLength, false, false);
    set (withoutQueueDraw, { { "highBoost", 5 } });
    runSilence (withoutQueueDraw, 3);
    EXPECT_EQ (withoutQueueDraw.redrawRequests(), 0u);
    const auto* surface = withoutQueueDraw.renderInlineDisplay (120, 60);
    ASSERT_NE (surface, nullptr);
    expectCurveFollows (copyOf (*surface), ExpectedResponse ({ { "highBoost", 5 } }), "without queue_draw");
#if ! QUILLSTONE_LV2_TRIPWIRE
    GTEST_SKIP() << "the redraws were counted; allocations are not counted in a sanitizer build";
#endif
}

// A host's GUI thread draws while its audio thread plays and knobs move: every picture comes, whole.
TEST_F (Lv2InlineDisplayTest, DrawsWhileItPlays)
{
    lv2host::Lv2Instance plugin (*world, hostRate, blockLength, false);
    std::atomic<bool> playing { true };
    std::thread audio ([&]
    {
        for (int block = 0; block < 400; ++block)
        {
            set (plugin, { { "highBoost", (float) (block % 11) }, { "outputGain", (float) (block % 7 - 3) } });
            runSilence (plugin, 1);
        }
        playing = false;
    });
    int pictures = 0, missing = 0;
    for (std::uint32_t turn = 0; playing || turn < 20; ++turn)
    {
        const std::uint32_t width = 40 + (turn * 37) % 400, height = 20 + (turn * 13) % 150;
        const auto* surface = plugin.renderInlineDisplay (width, height);
        if (surface == nullptr || surface->width != (int) width || surface->height < 1 || surface->height > (int) height)
            ++missing;
        ++pictures;
    }
    audio.join();
    EXPECT_EQ (missing, 0) << "of " << pictures << " pictures";
}
