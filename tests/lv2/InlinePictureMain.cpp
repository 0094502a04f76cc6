// quillstone-inline-picture: the inline display an LV2 host shows for a setting, as a PNG file.
// Loads the bundle through lilv as a host does, loads a factory preset or sets parameters, runs one
// block and asks the plug-in for its picture. Made for the guide's pictures (tools/guide-pictures.sh).
//
//   quillstone-inline-picture BUNDLE WIDTH MAX_HEIGHT OUT.png [--preset LABEL] [--set ID=VALUE ...]
//
// LABEL is the preset's label as hosts list it ("Vocal: air"); VALUE is in the parameter's own
// units, a choice by its index. Exit status 0, or 1 with one line on standard error.

#include "Lv2Host.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
int fail (const std::string& message)
{
    std::fprintf (stderr, "quillstone-inline-picture: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
        return fail ("usage: quillstone-inline-picture BUNDLE WIDTH MAX_HEIGHT OUT.png [--preset LABEL] [--set ID=VALUE ...]");

    try
    {
        const std::string uri = QUILLSTONE_LV2_URI;
        lv2host::Lv2World world (argv[1], uri);
        lv2host::Lv2Instance plugin (world, 48000.0, 512);

        for (int i = 5; i < argc; ++i)
        {
            const std::string option = argv[i];
            if (i + 1 >= argc)
                return fail (option + " needs a value");
            const std::string value = argv[++i];
            if (option == "--preset")
            {
                std::string found;
                for (const auto& [presetUri, label] : world.presets())
                    if (label == value)
                        found = presetUri;
                if (found.empty() || ! plugin.applyPreset (found))
                    return fail ("no preset labelled '" + value + "'");
            }
            else if (option == "--set" && value.find ('=') != std::string::npos)
            {
                const auto equals = value.find ('=');
                plugin.setParameter (uri + ":" + value.substr (0, equals), std::stof (value.substr (equals + 1)));
            }
            else
            {
                return fail ("unknown option " + option + " " + value);
            }
        }

        std::vector<float> silence (512, 0.0f), out (512, 0.0f), out2 (512, 0.0f);
        const float* inputs[] { silence.data(), silence.data() };
        float* outputs[] { out.data(), out2.data() };
        plugin.run (inputs, outputs, 512);

        const auto* surface = plugin.renderInlineDisplay ((std::uint32_t) std::stoul (argv[2]), (std::uint32_t) std::stoul (argv[3]));
        if (surface == nullptr)
            return fail ("the plug-in drew no picture");

        // The surface's pixels are the framework's ARGB image pixels: premultiplied, native order.
        juce::Image image (juce::Image::ARGB, surface->width, surface->height, false);
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < surface->height; ++y)
                std::memcpy (pixels.getLinePointer (y), surface->data + (std::size_t) y * (std::size_t) surface->stride,
                             (std::size_t) surface->width * 4);
        }
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
            return fail ("cannot write " + file.getFullPathName().toStdString());
    }
    catch (const std::exception& error)
    {
        return fail (error.what());
    }
    return 0;
}
