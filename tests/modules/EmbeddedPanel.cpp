// embedded-panel WINDOW [WIDTH HEIGHT SCALE]: checks that the top-level X window WINDOW (a host's
// window that embeds the plug-in's editor) shows the whole panel, 980 x 430 or, drawn at SCALE,
// WIDTH x HEIGHT. It finds the editor's own window among the
// descendants by its size, checks that neither the top-level window nor any window between them
// cuts it off, and reads what the top-level window shows: each of the panel's four corner screws
// must be there, its dark slot across a light face that stands out from the plate around it.
// Prints where the panel is; exits 0 when it is whole, 1 otherwise.
#include "WindowCapture.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int panelWidth = 980, panelHeight = 430;
double scale = 1.0;

struct Found
{
    Window window = 0;
    std::vector<Window> ancestors; // from the panel's parent up to the top-level window
};

// The first viewable descendant of the given size, depth first.
bool findBySize (Display* display, Window window, std::vector<Window>& path, Found& found)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return false;
    bool done = false;
    for (unsigned int i = 0; i < count && ! done; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        if (attributes.width == panelWidth && attributes.height == panelHeight)
        {
            found.window = children[i];
            found.ancestors.assign (path.rbegin(), path.rend());
            found.ancestors.insert (found.ancestors.begin(), window);
            done = true;
        }
        else
        {
            path.push_back (window);
            done = findBySize (display, children[i], path, found);
            path.pop_back();
        }
    }
    if (children != nullptr)
        XFree (children);
    return done;
}

int distance (std::uint32_t a, std::uint32_t b)
{
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs (static_cast<int> ((a >> shift) & 0xffu) - static_cast<int> ((b >> shift) & 0xffu));
    return sum;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 5)
    {
        std::fprintf (stderr, "usage: embedded-panel WINDOW [WIDTH HEIGHT SCALE]\n");
        return 2;
    }
    if (argc == 5)
    {
        panelWidth = std::atoi (argv[2]);
        panelHeight = std::atoi (argv[3]);
        scale = std::atof (argv[4]);
    }
    const auto topLevel = static_cast<Window> (std::strtoul (argv[1], nullptr, 0));
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::printf ("embedded-panel: no display\n");
        return 1;
    }

    Found found;
    std::vector<Window> path;
    if (! findBySize (display, topLevel, path, found))
    {
        std::printf ("embedded-panel: no %dx%d window inside window 0x%lx\n", panelWidth, panelHeight, topLevel);
        XCloseDisplay (display);
        return 1;
    }

    // The panel's rectangle in each ancestor's coordinates must lie inside that ancestor.
    int x = 0, y = 0;
    Window child = found.window;
    for (const auto ancestor : found.ancestors)
    {
        XWindowAttributes childAttributes {}, attributes {};
        XGetWindowAttributes (display, child, &childAttributes);
        XGetWindowAttributes (display, ancestor, &attributes);
        x += childAttributes.x + childAttributes.border_width;
        y += childAttributes.y + childAttributes.border_width;
        if (x < 0 || y < 0 || x + panelWidth > attributes.width || y + panelHeight > attributes.height)
        {
            std::printf ("embedded-panel: the panel at +%d+%d does not fit in window 0x%lx of %dx%d\n", x, y, ancestor,
                         attributes.width, attributes.height);
            XCloseDisplay (display);
            return 1;
        }
        child = ancestor;
    }
    XCloseDisplay (display);

    x11capture::Pixels shown;
    if (const auto error = x11capture::readWindow (topLevel, shown); ! error.empty())
    {
        std::printf ("embedded-panel: %s\n", error.c_str());
        return 1;
    }
    const auto at = [&] (int px, int py) { return shown.argb[static_cast<std::size_t> ((y + py) * shown.width + x + px)]; };
    const auto scaled = [] (int length) { return static_cast<int> (length * scale + 0.5); };

    // The screws are 18 pixels across, centred 34 pixels in from each corner; the slot is the
    // centre row, the face 5 pixels above it, the plate 14 pixels above the centre (at scale 1).
    bool whole = true;
    const auto inset = scaled (34);
    for (const auto& [cx, cy] : { std::pair { inset, inset }, std::pair { panelWidth - inset, inset }, std::pair { inset, panelHeight - inset },
                                  std::pair { panelWidth - inset, panelHeight - inset } })
    {
        const auto slot = at (cx - 1, cy), face = at (cx - 1, cy - scaled (5)), plate = at (cx - 1, cy - scaled (14));
        const bool shows = distance (slot, face) >= 60 && distance (face, plate) >= 60;
        std::printf ("embedded-panel: screw at (%d, %d): slot %06x, face %06x, plate %06x%s\n", cx, cy, slot & 0xffffffu,
                     face & 0xffffffu, plate & 0xffffffu, shows ? "" : " - not shown");
        whole = whole && shows;
    }
    std::printf ("embedded-panel: the panel at +%d+%d in a %dx%d window%s\n", x, y, shown.width, shown.height,
                 whole ? ", whole" : "");
    return whole ? 0 : 1;
}
