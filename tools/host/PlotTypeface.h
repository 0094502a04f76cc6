#pragma once

// The typeface that the plots' text is drawn in, the platform's choice (PlotTypefaceLinux.cpp,
// PlotTypefaceWindows.cpp).

#include <juce_graphics/juce_graphics.h>

namespace qshost
{

/** The typeface name for juce::FontOptions: empty, the framework's default sans-serif face, on
    Linux. On Windows the first that the system has of the faces the framework's Linux code
    prefers for that default (Verdana, Bitstream Vera Sans, Luxi Sans, Liberation Sans, DejaVu
    Sans), so that a plot drawn under Wine, which sees the Linux machine's fonts, is drawn in the
    face the Linux host uses; empty, the default, when it has none of them. */
juce::String plotTypefaceName();

} // namespace qshost
