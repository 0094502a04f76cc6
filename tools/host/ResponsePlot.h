#pragma once

#include "FrequencyResponse.h"

#include <juce_graphics/juce_graphics.h>

namespace qshost
{

struct PlotOptions
{
    int width = 1000;
    int height = 600;
    juce::String title;
    double lowHz = 20.0;
    double highHz = 20000.0;
};

/** Draws gain in dB over a logarithmic frequency axis, with grid, axis labels and a title, into a
    software image (no display needed). The dB range fits the data with a margin and spans at least
    2 dB. */
juce::Image drawResponsePlot (const std::vector<ResponsePoint>& response, const PlotOptions& options);

/** Writes the image as PNG; throws HostError on failure. */
void writePng (const juce::Image& image, const juce::File& file);

/** Writes "frequency_hz,gain_db" lines after a header line; throws HostError on failure. */
void writeResponseCsv (const std::vector<ResponsePoint>& response, const juce::File& file);

} // namespace qshost
