// An LV2 host's session across an update of the installed plug-in, through lilv as hosts load it
// (tools/debian-upgrade.sh builds it in each root, against the release's lilv):
//
//   lv2-session save BUNDLE URI FOLDER ID=VALUE,...   a new instance with those settings saves its
//                                                     state into FOLDER (state.ttl, as a session
//                                                     keeps it), then plays
//   lv2-session play BUNDLE URI FOLDER                a new instance restores FOLDER's state, then
//                                                     plays
//
// "Plays" renders two seconds of a fixed stereo signal at 48 kHz in blocks of 512 and prints the
// output's FNV-1a hash (of the samples' bytes) and its RMS level in dB, so that the renders before
// and after an update can be compared bit for bit.

#include "Lv2Host.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr std::uint32_t block = 512;

// A sweep on the left and a slower one an octave down on the right, loud enough to drive the
// output stage, so that every band, the saturation and (with the noise on) the noise show.
float signal (std::size_t channel, std::size_t i)
{
    const double t = (double) i / rate;
    const double start = channel == 0 ? 30.0 : 15.0;
    const double phase = 2.0 * std::acos (-1.0) * start * (std::pow (500.0, t / 2.0) - 1.0) * 2.0 / std::log (500.0);
    return (float) (0.5 * std::sin (phase));
}

void play (lv2host::Lv2Instance& plugin)
{
    const auto length = (std::size_t) (2 * rate);
    std::vector<float> in[2], out[2];
    for (std::size_t c = 0; c < 2; ++c)
    {
        in[c].resize (length);
        out[c].assign (length, 0.0f);
        for (std::size_t i = 0; i < length; ++i)
            in[c][i] = signal (c, i);
    }
    for (std::size_t start = 0; start < length; start += block)
    {
        const auto count = (std::uint32_t) std::min<std::size_t> (block, length - start);
        const float* inputs[] { in[0].data() + start, in[1].data() + start };
        float* outputs[] { out[0].data() + start, out[1].data() + start };
        plugin.run (inputs, outputs, count);
    }

    std::uint64_t hash = 14695981039346656037ull;
    double sum = 0.0;
    for (const auto& channel : out)
        for (const float sample : channel)
        {
            unsigned char bytes[sizeof (float)];
            std::memcpy (bytes, &sample, sizeof bytes);
            for (const auto byte : bytes)
                hash = (hash ^ byte) * 1099511628211ull;
            sum += (double) sample * (double) sample;
        }
    std::printf ("fnv1a %016llx rms %.3f dB\n", (unsigned long long) hash,
                 10.0 * std::log10 (sum / (double) (2 * length) + 1e-30));
}
} // namespace

int main (int argc, char** argv)
{
    const std::string usage = "usage: lv2-session save BUNDLE URI FOLDER ID=VALUE,... | play BUNDLE URI FOLDER";
    try
    {
        const std::string command = argc > 1 ? argv[1] : "";
        if (! ((command == "save" && argc == 6) || (command == "play" && argc == 5)))
        {
            std::fprintf (stderr, "%s\n", usage.c_str());
            return 2;
        }
        const std::string bundle = argv[2], uri = argv[3], folder = argv[4];
        lv2host::Lv2World world (bundle, uri);
        lv2host::Lv2Instance plugin (world, rate, block);
        if (command == "save")
        {
            std::stringstream pairs (argv[5]);
            for (std::string pair; std::getline (pairs, pair, ',');)
            {
                const auto equals = pair.find ('=');
                if (equals == std::string::npos)
                    throw std::runtime_error ("a setting needs ID=VALUE, not '" + pair + "'");
                plugin.setParameter (uri + ":" + pair.substr (0, equals), std::stof (pair.substr (equals + 1)));
            }
            // The settings arrive with a run; the state is saved after it, as a host saves a
            // session that has played.
            const float silence[block] {};
            float left[block], right[block];
            const float* inputs[] { silence, silence };
            float* outputs[] { left, right };
            plugin.run (inputs, outputs, block);
            plugin.saveStateToFolder (folder, "state.ttl");
        }
        else if (! plugin.restoreStateFromFile (folder + "/state.ttl"))
        {
            throw std::runtime_error ("lilv cannot restore the state in " + folder);
        }
        play (plugin);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lv2-session: %s\n", e.what());
        return 1;
    }
}
