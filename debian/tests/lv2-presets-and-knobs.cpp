// The installed LV2 plug-in through lilv, as hosts load it: prints the bundle's presets, then the
// output level of a sine for each setting asked for.
//
//   lv2-presets-and-knobs BUNDLE URI FREQUENCY [ID=VALUE ...]...   a setting is one argument, its
//                                                                   pairs separated by commas
// Prints "presets N", each preset's label on a line of its own, then for each setting a line
// "level DB" (the RMS of the output's left channel over the second half-second, in dB relative to
// the input sine's).

#include "Lv2Host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr std::uint32_t block = 512;

double levelDb (lv2host::Lv2World& world, const std::string& uri, double frequency, const std::string& setting)
{
    lv2host::Lv2Instance plugin (world, rate, block);
    std::stringstream pairs (setting);
    for (std::string pair; std::getline (pairs, pair, ',');)
    {
        const auto equals = pair.find ('=');
        if (equals == std::string::npos)
            throw std::runtime_error ("a setting needs ID=VALUE, not '" + pair + "'");
        plugin.setParameter (uri + ":" + pair.substr (0, equals), std::stof (pair.substr (equals + 1)));
    }

    const auto settle = (std::size_t) rate;      // the circuit and its coupling high-passes settle
    const auto measured = (std::size_t) rate / 2; // a whole number of periods of the test frequencies
    const double amplitude = 0.1;
    std::vector<float> in (settle + measured), left (in.size()), right (in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (float) (amplitude * std::sin (2.0 * std::acos (-1.0) * frequency * (double) i / rate));

    for (std::size_t start = 0; start < in.size(); start += block)
    {
        const auto length = (std::uint32_t) std::min<std::size_t> (block, in.size() - start);
        const float* inputs[] { in.data() + start, in.data() + start };
        float* outputs[] { left.data() + start, right.data() + start };
        plugin.run (inputs, outputs, length);
    }

    double sum = 0.0;
    for (std::size_t i = settle; i < in.size(); ++i)
        sum += (double) left[i] * (double) left[i];
    const double rms = std::sqrt (sum / (double) measured);
    return 20.0 * std::log10 (rms / (amplitude / std::sqrt (2.0)));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s BUNDLE URI FREQUENCY [ID=VALUE,...]...\n", argv[0]);
        return 2;
    }
    try
    {
        lv2host::Lv2World world (argv[1], argv[2]);
        const auto presets = world.presets();
        std::printf ("presets %zu\n", presets.size());
        for (const auto& [presetUri, label] : presets)
            std::printf ("preset %s\n", label.c_str());

        const double frequency = std::atof (argv[3]);
        for (int i = 4; i < argc; ++i)
            std::printf ("level %.4f\n", levelDb (world, argv[2], frequency, argv[i]));
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lv2-presets-and-knobs: %s\n", e.what());
        return 1;
    }
}
