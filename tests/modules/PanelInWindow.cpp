// panel-in-window: judges the editor's panel in a top-level X window, as the standalone app shows it.
//   panel-in-window check WINDOW SCALE WIDTH HEIGHT [OUT.ppm]
//     reads what WINDOW shows; the panel, WIDTH x HEIGHT, is at the bottom of the window inside its
//     border (as wide at the bottom as at the sides); it must hold the whole panel drawn at SCALE
//     (tests/support/PanelPicture.h). Writes the panel's pixels to OUT.ppm when given.
//   panel-in-window desktop
//     prints what of a desktop's own scale settings the display has; nothing when none.
//   panel-in-window compare ONE.ppm TWO.ppm
//     the panel at 2, reduced to half, must agree closely with the panel at 1, and hold detail
//     finer than two of its pixels.
// Prints what it found; exits 0 when the panel passes, 1 when not, 2 on a usage error.
#include "PanelPicture.h"
#include "ScopedDesktopSettings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace
{
bool writePpm (const panelpicture::Picture& picture, const std::string& path)
{
    std::ofstream out (path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (const auto argb : picture.argb)
    {
        const char rgb[] { (char) ((argb >> 16) & 0xff), (char) ((argb >> 8) & 0xff), (char) (argb & 0xff) };
        out.write (rgb, 3);
    }
    return (bool) out;
}

bool readPpm (const std::string& path, panelpicture::Picture& picture)
{
    std::ifstream in (path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    if (! in || magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0)
        return false;
    picture.argb.resize ((size_t) picture.width * (size_t) picture.height);
    for (auto& argb : picture.argb)
    {
        unsigned char rgb[3] {};
        in.read (reinterpret_cast<char*> (rgb), 3);
        argb = 0xff000000u | (std::uint32_t) rgb[0] << 16 | (std::uint32_t) rgb[1] << 8 | rgb[2];
    }
    return (bool) in;
}

int check (unsigned long window, double scale, int width, int height, const char* out)
{
    panelpicture::Picture shown;
    const auto error = x11capture::readWindow (window, shown);
    if (! error.empty())
    {
        std::cout << "cannot read the window: " << error << "\n";
        return 1;
    }
    const auto border = (shown.width - width) / 2;
    const auto left = border, top = shown.height - border - height;
    if (border < 0 || top < 0)
    {
        std::cout << "the window, " << shown.width << " x " << shown.height << ", cannot hold the panel\n";
        return 1;
    }
    panelpicture::Picture panel;
    panel.width = width;
    panel.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            panel.argb.push_back (shown.argb[(size_t) (top + y) * (size_t) shown.width + (size_t) (left + x)]);
    if (out != nullptr && ! writePpm (panel, out))
    {
        std::cout << "cannot write " << out << "\n";
        return 1;
    }
    const auto missing = panelpicture::missingParts (panel, scale);
    if (! missing.empty())
    {
        std::cout << "the panel at (" << left << ", " << top << ") lacks:";
        for (const auto& part : missing)
            std::cout << "\n  " << part;
        std::cout << "\n";
        return 1;
    }
    std::cout << "the whole panel, " << width << " x " << height << ", at (" << left << ", " << top << ")\n";
    return 0;
}

int compare (const std::string& onePath, const std::string& twoPath)
{
    panelpicture::Picture one, two;
    if (! readPpm (onePath, one) || ! readPpm (twoPath, two))
    {
        std::cout << "cannot read the pictures\n";
        return 1;
    }
    if (two.width != 2 * one.width || two.height != 2 * one.height)
    {
        std::cout << "the panel at 2 is not twice the panel at 1\n";
        return 1;
    }
    const auto difference = panelpicture::meanDifference (panelpicture::halved (two), one);
    const auto detailAtTwo = panelpicture::fineDetail (two), detailAtOne = panelpicture::fineDetail (one);
    std::cout << "halved against 1: " << difference << "; fine detail at 2: " << detailAtTwo << ", at 1: " << detailAtOne << "\n";
    return difference < 2.5 && detailAtTwo > 0.3 * detailAtOne ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "check" && (argc == 6 || argc == 7))
        return check (std::strtoul (argv[2], nullptr, 0), std::atof (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]),
                      argc == 7 ? argv[6] : nullptr);
    if (command == "desktop" && argc == 2)
    {
        std::cout << desktopfixture::desktopSettingsOnTheDisplay();
        return 0;
    }
    if (command == "compare" && argc == 4)
        return compare (argv[2], argv[3]);
    std::cerr << "usage: panel-in-window check WINDOW SCALE WIDTH HEIGHT [OUT.ppm] | compare ONE.ppm TWO.ppm\n";
    return 2;
}
