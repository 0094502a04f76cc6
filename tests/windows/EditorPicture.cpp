// quillstone_editor_picture: judges a picture of the editor that quillstone-host wrote.
//   quillstone_editor_picture PICTURE.png SCALE [REFERENCE.png]
//     PICTURE must be the panel drawn at SCALE, round(980 SCALE) x round(430 SCALE), with the whole
//     panel in it as the Linux tests judge it (tests/support/PanelPicture.h: the four corner screws,
//     the plate's four edges, the dark window around it). With REFERENCE, the Linux host's picture of
//     the same settings at the same scale, PICTURE must also show what it shows: the same size, and
//     the pixels that differ clearly (by more than a quarter of the range in a channel) a small share
//     of the panel, so that missing lettering, another face or a part drawn elsewhere is caught while
//     the two systems' own rounding of edges is not.
// Prints what it found; exits 0 when the picture passes, 1 when not, 2 on a usage error.
#include "PanelPicture.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Clear differences allowed against the Linux picture, per thousand pixels. The panel without its
// lettering differs in 20 per thousand; the two systems' renderings of the same panel in none.
constexpr double clearDifferencesAllowedPerThousand = 3.0;

bool load (const char* path, panelpicture::Picture& picture)
{
    const auto image = juce::ImageFileFormat::loadFrom (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    if (! image.isValid())
        return false;
    picture.width = image.getWidth();
    picture.height = image.getHeight();
    picture.argb.clear();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.argb.push_back (pixels.getPixelColour (x, y).getARGB());
    return true;
}

int largestChannelDifference (std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (const int shift : { 16, 8, 0 })
        largest = std::max (largest, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));
    return largest;
}

int judge (const char* path, double scale, const char* referencePath)
{
    panelpicture::Picture picture;
    if (! load (path, picture))
    {
        std::printf ("cannot read %s as a picture\n", path);
        return 1;
    }
    const auto width = (int) std::lround (980.0 * scale), height = (int) std::lround (430.0 * scale);
    if (picture.width != width || picture.height != height)
    {
        std::printf ("the picture is %d x %d, not the panel at %g (%d x %d)\n", picture.width, picture.height, scale, width,
                     height);
        return 1;
    }

    auto failed = false;
    for (const auto& part : panelpicture::missingParts (picture, scale))
    {
        std::printf ("missing: %s\n", part.c_str());
        failed = true;
    }
    if (! failed)
        std::printf ("the whole panel at %g is in the picture (%d x %d)\n", scale, width, height);

    if (referencePath != nullptr)
    {
        panelpicture::Picture reference;
        if (! load (referencePath, reference))
        {
            std::printf ("cannot read the reference %s as a picture\n", referencePath);
            return 1;
        }
        if (reference.width != width || reference.height != height)
        {
            std::printf ("the reference is %d x %d, not %d x %d\n", reference.width, reference.height, width, height);
            return 1;
        }
        long clear = 0;
        for (size_t i = 0; i < picture.argb.size(); ++i)
            clear += largestChannelDifference (picture.argb[i], reference.argb[i]) > 64 ? 1 : 0;
        const auto perThousand = 1000.0 * (double) clear / (double) picture.argb.size();
        std::printf ("against the reference: mean difference %.3f of 255, %ld pixels (%.2f per thousand) differ clearly "
                     "(at most %.1f per thousand allowed)\n",
                     panelpicture::meanDifference (picture, reference), clear, perThousand,
                     clearDifferencesAllowedPerThousand);
        if (perThousand > clearDifferencesAllowedPerThousand)
            failed = true;
    }
    return failed ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 || argc == 4)
    {
        char* end = nullptr;
        const auto scale = std::strtod (argv[2], &end);
        if (end != argv[2] && *end == '\0' && scale >= 0.25 && scale <= 8.0)
            return judge (argv[1], scale, argc == 4 ? argv[3] : nullptr);
    }
    std::fprintf (stderr, "usage: quillstone_editor_picture PICTURE.png SCALE [REFERENCE.png]\n");
    return 2;
}
