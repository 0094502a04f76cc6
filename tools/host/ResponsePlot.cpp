/*
 * Draws curves of x and dB values into an image and writes images and responses to files. drawPlot
 * settles the axis ranges first, since the two mappings to pixels, the grid and the curves all
 * depend on them; it then paints from back to front: grid, frame, titles, curves, legend.
 * drawResponsePlot turns a single response into a curve and hands it to drawPlot. The two writers
 * replace an existing file and throw HostError when they cannot write.
 */
#include "ResponsePlot.h"

#include "HostError.h"
#include "PlotTypeface.h"

#include <cmath>

namespace qshost
{

namespace
{
// Whole thousands print without a decimal, others with one: 20 gives "20", 2000 gives "2k" and
// 1500 gives "1.5k".
juce::String frequencyLabel (double hz)
{
    if (hz >= 1000.0)
    {
        const auto k = hz / 1000.0;
        return (std::abs (k - std::round (k)) < 1.0e-9 ? juce::String ((int) std::round (k)) : juce::String (k, 1)) + "k";
    }
    return juce::String ((int) std::round (hz));
}

// The smallest listed step that divides the span into at most 12 intervals: for 24, a step of 1
// would give 24 intervals, so 2 is chosen with exactly 12. Spans above 240 get 50.
double niceStep (double span)
{
    for (const double step : { 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 3.0, 5.0, 10.0, 20.0 })
        if (span / step <= 12.0)
            return step;
    return 50.0;
}

juce::String decibelLabel (double value, double step)
{
    // Enough decimals to tell neighbouring grid lines apart: two for a step of 0.05, one for 0.1
    // to 0.5, none from 1 up.
    const int decimals = step < 0.1 ? 2 : (step < 1.0 ? 1 : 0);
    auto text = juce::String (value, decimals);
    if (value > 0.0)
        text = "+" + text;
    return text;
}

/** Distinct colours for the curves of one plot; the first is a single response's. */
juce::Colour curveColour (std::size_t index)
{
    static const juce::uint32 palette[] { 0xff1f5fbf, 0xffd9480f, 0xff2b8a3e, 0xff862e9c, 0xff212529, 0xffe67700, 0xffc2255c, 0xff0b7285 };
    // The index wraps round, so the ninth curve has the first one's colour again.
    return juce::Colour (palette[index % (sizeof (palette) / sizeof (palette[0]))]);
}
} // namespace

juce::Image drawPlot (const std::vector<PlotCurve>& curves, const PlotOptions& options)
{
    juce::Image image (juce::Image::ARGB, options.width, options.height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    // The points on the x axis's range: all of them on a linear axis.
    const auto shown = [&options] (const std::pair<double, double>& point)
    {
        // The 0.1 % slack keeps points at the band's edges that rounding has moved just outside.
        // The same test serves the range search and the drawing, so a point that is not drawn does
        // not stretch the dB range either.
        return std::isfinite (point.second) && std::isfinite (point.first)
            && (! options.logarithmicX || (point.first >= options.lowHz * 0.999 && point.first <= options.highHz * 1.001));
    };
    double lowest = 0.0, highest = 0.0, leftX = 0.0, rightX = 0.0;
    // The first shown point sets all four extremes; starting from the zeros above would force 0
    // into every range. With no shown point they stay 0, and the ranges below are still not empty.
    bool first = true;
    for (const auto& curve : curves)
    {
        for (const auto& point : curve.points)
        {
            if (! shown (point))
                continue;
            lowest = first ? point.second : std::min (lowest, point.second);
            highest = first ? point.second : std::max (highest, point.second);
            leftX = first ? point.first : std::min (leftX, point.first);
            rightX = first ? point.first : std::max (rightX, point.first);
            first = false;
        }
    }
    if (options.logarithmicX)
    {
        // A logarithmic axis spans the whole requested band, whatever part the data covers. Both
        // ends must be positive and different, as xOf takes the logarithm of their ratio and
        // divides by it.
        leftX = options.lowHz;
        rightX = options.highHz;
    }
    else if (! (rightX > leftX))
    {
        // A single x value, or no point at all, would make xOf divide by zero; the axis gets a
        // width of 2 around it.
        leftX -= 1.0;
        rightX += 1.0;
    }

    // dB range: the data with a margin, at least 2 dB, on whole grid steps; or as given.
    double bottomDb = 0.0, topDb = 0.0, step = 1.0;
    if (options.yRange)
    {
        // A given range is kept exactly, without rounding to the step, and its ends must differ
        // because yOf divides by their distance. Grid lines count from its bottom: -7 to 11 gives
        // a step of 2 and lines at -7, -5 and so on.
        bottomDb = options.yRange->first;
        topDb = options.yRange->second;
        step = niceStep (topDb - bottomDb);
    }
    else
    {
        const double centre = 0.5 * (lowest + highest);
        // For data from -3 to 9 dB the centre is 3 and the span 14.4, so the step is 2 and the
        // axis runs from -6 to 12. A flat response at 0 dB gets the minimum span of 2, a step of
        // 0.2 and an axis from -1 to 1.
        const double span = std::max (2.0, (highest - lowest) * 1.2);
        step = niceStep (span);
        bottomDb = std::floor ((centre - 0.5 * span) / step) * step;
        topDb = std::ceil ((centre + 0.5 * span) / step) * step;
    }

    // The margins hold the text: 70 pixels at the left, 30 at the right, 50 above and 60 below.
    // The image must be larger than 100 by 110 pixels for any plot area to remain.
    const juce::Rectangle<float> area (70.0f, 50.0f, (float) options.width - 100.0f, (float) options.height - 110.0f);
    const auto xOf = [&] (double x)
    {
        // On a logarithmic axis equal ratios take equal widths: from 20 to 20000 Hz, 200 Hz lies
        // one third of the way across.
        const auto fraction = options.logarithmicX ? std::log (x / leftX) / std::log (rightX / leftX) : (x - leftX) / (rightX - leftX);
        return area.getX() + area.getWidth() * (float) fraction;
    };
    const auto yOf = [&] (double db)
    {
        // Image y grows downwards, so the height is subtracted from the bottom edge to put larger
        // values higher.
        return area.getBottom() - area.getHeight() * (float) ((db - bottomDb) / (topDb - bottomDb));
    };

    const juce::Font labelFont (juce::FontOptions (plotTypefaceName(), 14.0f, juce::Font::plain));
    g.setFont (labelFont);

    const auto xGridLine = [&] (double x, bool major, const juce::String& label)
    {
        const auto px = xOf (x);
        g.setColour (major ? juce::Colour (0xffb0b0b0) : juce::Colour (0xffe0e0e0));
        g.drawVerticalLine ((int) std::round (px), area.getY(), area.getBottom());
        if (major)
        {
            g.setColour (juce::Colours::black);
            g.drawText (label, juce::Rectangle<float> (px - 30.0f, area.getBottom() + 4.0f, 60.0f, 18.0f), juce::Justification::centredTop);
        }
    };
    if (options.logarithmicX)
    {
        // Frequency grid: every 1-9 times a power of ten, labelled at 1, 2 and 5.
        for (double decade = 1.0; decade <= rightX; decade *= 10.0)
            for (int multiple = 1; multiple <= 9; ++multiple)
                if (const double hz = decade * multiple; hz >= leftX * 0.999 && hz <= rightX * 1.001)
                    xGridLine (hz, multiple == 1 || multiple == 2 || multiple == 5, frequencyLabel (hz));
    }
    else
    {
        const auto xStep = niceStep (rightX - leftX);
        // The small subtraction keeps ceil from skipping the first line when the quotient comes
        // out a hair above a whole number. The slack at the end does the same for the last line,
        // as repeated addition lets x drift.
        for (double x = std::ceil (leftX / xStep - 1.0e-9) * xStep; x <= rightX + xStep * 0.01; x += xStep)
            xGridLine (x, true, decibelLabel (std::abs (x) < xStep * 0.01 ? 0.0 : x, xStep));
    }

    // Gain grid.
    for (double db = bottomDb; db <= topDb + step * 0.01; db += step)
    {
        const auto y = yOf (db);
        // Repeated addition may reach zero only nearly, so a value within 1 % of a step counts as
        // zero: it gets the darker line and, below, a label without a sign.
        g.setColour (std::abs (db) < step * 0.01 ? juce::Colour (0xff808080) : juce::Colour (0xffd0d0d0));
        g.drawHorizontalLine ((int) std::round (y), area.getX(), area.getRight());
        g.setColour (juce::Colours::black);
        g.drawText (decibelLabel (std::abs (db) < step * 0.01 ? 0.0 : db, step),
                    juce::Rectangle<float> (area.getX() - 66.0f, y - 9.0f, 60.0f, 18.0f), juce::Justification::centredRight);
    }

    g.setColour (juce::Colours::black);
    g.drawRect (area, 1.0f);

    // Axis titles and the title.
    g.drawText (options.xLabel, juce::Rectangle<float> (area.getX(), area.getBottom() + 26.0f, area.getWidth(), 20.0f),
                juce::Justification::centred);
    {
        juce::Graphics::ScopedSaveState saved (g);
        // A quarter turn anticlockwise about the centre of the title's rectangle makes the text
        // read upwards. The saved state ends the rotation with this block; otherwise the plot's
        // title would be turned too.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 16.0f, area.getCentreY()));
        g.drawText (options.yLabel, juce::Rectangle<float> (16.0f - 150.0f, area.getCentreY() - 10.0f, 300.0f, 20.0f),
                    juce::Justification::centred);
    }
    g.setFont (juce::Font (juce::FontOptions (plotTypefaceName(), 17.0f, juce::Font::bold)));
    g.drawText (options.title, juce::Rectangle<float> (area.getX(), 12.0f, area.getWidth(), 26.0f), juce::Justification::centred);

    // The curves, clipped to the plot's area (a given range may cut them).
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.toNearestInt());
        for (std::size_t index = 0; index < curves.size(); ++index)
        {
            // One path holds the whole curve, with a new sub-path after each gap, so that a single
            // stroke draws it.
            juce::Path path;
            bool started = false;
            for (const auto& point : curves[index].points)
            {
                if (! shown (point))
                {
                    started = false; // a gap breaks the line
                    continue;
                }
                const juce::Point<float> p (xOf (point.first), yOf (point.second));
                if (! started)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
                started = true;
            }
            g.setColour (curveColour (index));
            g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // The legend, in the corner the options ask for.
    if (curves.size() > 1 || (curves.size() == 1 && curves.front().label.isNotEmpty()))
    {
        // The title left the larger bold font set; the labels must be drawn in the font that their
        // widths are measured with.
        g.setFont (labelFont);
        float widest = 0.0f;
        for (const auto& curve : curves)
            widest = std::max (widest, juce::GlyphArrangement::getStringWidth (labelFont, curve.label));
        const float rowHeight = 20.0f;
        // The 44 pixels are 8 before the colour bar, 20 for the bar, 6 up to the text and 10 after
        // the widest label.
        const auto boxWidth = widest + 44.0f;
        const auto boxHeight = rowHeight * (float) curves.size() + 8.0f;
        const juce::Rectangle<float> box (options.legendAtRight ? area.getRight() - boxWidth - 8.0f : area.getX() + 8.0f,
                                          options.legendAtTop ? area.getY() + 8.0f : area.getBottom() - boxHeight - 8.0f,
                                          boxWidth, boxHeight);
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.fillRect (box);
        g.setColour (juce::Colour (0xffb0b0b0));
        g.drawRect (box, 1.0f);
        for (std::size_t index = 0; index < curves.size(); ++index)
        {
            const auto y = box.getY() + 4.0f + rowHeight * (float) index;
            g.setColour (curveColour (index));
            g.fillRect (juce::Rectangle<float> (box.getX() + 8.0f, y + rowHeight * 0.5f - 1.5f, 20.0f, 3.0f));
            g.setColour (juce::Colours::black);
            g.drawText (curves[index].label, juce::Rectangle<float> (box.getX() + 34.0f, y, widest + 4.0f, rowHeight),
                        juce::Justification::centredLeft);
        }
    }

    return image;
}

juce::Image drawResponsePlot (const std::vector<ResponsePoint>& response, const PlotOptions& options)
{
    PlotCurve curve;
    for (const auto& point : response)
        curve.points.emplace_back (point.frequency, point.gainDb);
    return drawPlot ({ curve }, options);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without the deletion the new image
    // would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        throw HostError ("cannot write " + file.getFullPathName().toStdString() + ": "
                         + stream.getStatus().getErrorMessage().toStdString());

    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        throw HostError ("cannot write the PNG image " + file.getFullPathName().toStdString());
}

void writeResponseCsv (const std::vector<ResponsePoint>& response, const juce::File& file)
{
    juce::String text ("frequency_hz,gain_db\n");
    for (const auto& point : response)
        text << juce::String (point.frequency, 3) << "," << juce::String (point.gainDb, 4) << "\n";

    // The text is built completely before the file is touched; replaceWithText writes it to a
    // temporary file first, then puts that in place of the old one.
    if (! file.replaceWithText (text))
        throw HostError ("cannot write " + file.getFullPathName().toStdString());
}

} // namespace qshost
