#pragma once

#include "FrequencyResponse.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>

namespace qshost
{

struct PlotOptions
{
    int width = 1000;
    int height = 600;
    juce::String title;
    double lowHz = 20.0;     ///< the x axis's range when it is logarithmic
    double highHz = 20000.0;
    bool logarithmicX = true;  ///< a linear x axis spans the data
    juce::String xLabel = "Frequency (Hz)";
    juce::String yLabel = "Gain (dB)";
    std::optional<std::pair<double, double>> yRange;  ///< the data's range with a margin unless given
    bool legendAtTop = true;    ///< the legend's corner of the plot
    bool legendAtRight = true;
};

/** One named curve of a plot: (x, y) points; points with a y that is not finite are left out. */
struct PlotCurve
{
    juce::String label;
    std::vector<std::pair<double, double>> points;
};

/** Draws curves over a logarithmic frequency axis (or a linear one), each in its own colour, with
    grid, axis labels, a title and, for more than one curve or a named one, a legend, into a
    software image (no display needed). Unless a range is given, the y axis fits the data with a
    margin and spans at least 2 dB. */
juce::Image drawPlot (const std::vector<PlotCurve>& curves, const PlotOptions& options);

/** One response as the single unnamed curve of a plot. */
juce::Image drawResponsePlot (const std::vector<ResponsePoint>& response, const PlotOptions& options);

/** Writes the image as PNG; throws HostError on failure. */
void writePng (const juce::Image& image, const juce::File& file);

/** Writes "frequency_hz,gain_db" lines after a header line; throws HostError on failure. */
void writeResponseCsv (const std::vector<ResponsePoint>& response, const juce::File& file);

} // namespace qshost
