#include "ResponsePlot.h"

#include "HostError.h"

#include <cmath>

namespace qshost
{

namespace
{
juce::String frequencyLabel (double hz)
{
    if (hz >= 1000.0)
    {
        const auto k = hz / 1000.0;
        return (std::abs (k - std::round (k)) < 1.0e-9 ? juce::String ((int) std::round (k)) : juce::String (k, 1)) + "k";
    }
    return juce::String ((int) std::round (hz));
}

double niceStep (double span)
{
    for (const double step : { 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 3.0, 5.0, 10.0, 20.0 })
        if (span / step <= 12.0)
            return step;
    return 50.0;
}

juce::String decibelLabel (double value, double step)
{
    const int decimals = step < 0.1 ? 2 : (step < 1.0 ? 1 : 0);
    auto text = juce::String (value, decimals);
    if (value > 0.0)
        text = "+" + text;
    return text;
}
} // namespace

juce::Image drawResponsePlot (const std::vector<ResponsePoint>& response, const PlotOptions& options)
{
    juce::Image image (juce::Image::ARGB, options.width, options.height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    // dB range: the data with a margin, at least 2 dB, on whole grid steps.
    double lowest = 0.0, highest = 0.0;
    bool first = true;
    for (const auto& point : response)
    {
        if (! std::isfinite (point.gainDb))
            continue;
        lowest = first ? point.gainDb : std::min (lowest, point.gainDb);
        highest = first ? point.gainDb : std::max (highest, point.gainDb);
        first = false;
    }
    const double centre = 0.5 * (lowest + highest);
    const double span = std::max (2.0, (highest - lowest) * 1.2);
    const double step = niceStep (span);
    const double bottomDb = std::floor ((centre - 0.5 * span) / step) * step;
    const double topDb = std::ceil ((centre + 0.5 * span) / step) * step;

    const juce::Rectangle<float> area (70.0f, 50.0f, (float) options.width - 100.0f, (float) options.height - 110.0f);
    const auto xOf = [&] (double hz)
    {
        return area.getX() + area.getWidth() * (float) (std::log (hz / options.lowHz) / std::log (options.highHz / options.lowHz));
    };
    const auto yOf = [&] (double db)
    {
        return area.getBottom() - area.getHeight() * (float) ((db - bottomDb) / (topDb - bottomDb));
    };

    const juce::Font labelFont (juce::FontOptions (14.0f));
    g.setFont (labelFont);

    // Frequency grid: every 1-9 times a power of ten, labelled at 1, 2 and 5.
    for (double decade = 1.0; decade <= options.highHz; decade *= 10.0)
    {
        for (int multiple = 1; multiple <= 9; ++multiple)
        {
            const double hz = decade * multiple;
            if (hz < options.lowHz * 0.999 || hz > options.highHz * 1.001)
                continue;
            const auto x = xOf (hz);
            const bool major = multiple == 1 || multiple == 2 || multiple == 5;
            g.setColour (major ? juce::Colour (0xffb0b0b0) : juce::Colour (0xffe0e0e0));
            g.drawVerticalLine ((int) std::round (x), area.getY(), area.getBottom());
            if (major)
            {
                g.setColour (juce::Colours::black);
                g.drawText (frequencyLabel (hz), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 4.0f, 60.0f, 18.0f),
                            juce::Justification::centredTop);
            }
        }
    }

    // Gain grid.
    for (double db = bottomDb; db <= topDb + step * 0.01; db += step)
    {
        const auto y = yOf (db);
        g.setColour (std::abs (db) < step * 0.01 ? juce::Colour (0xff808080) : juce::Colour (0xffd0d0d0));
        g.drawHorizontalLine ((int) std::round (y), area.getX(), area.getRight());
        g.setColour (juce::Colours::black);
        g.drawText (decibelLabel (std::abs (db) < step * 0.01 ? 0.0 : db, step),
                    juce::Rectangle<float> (area.getX() - 66.0f, y - 9.0f, 60.0f, 18.0f), juce::Justification::centredRight);
    }

    g.setColour (juce::Colours::black);
    g.drawRect (area, 1.0f);

    // Axis titles and the title.
    g.drawText ("Frequency (Hz)", juce::Rectangle<float> (area.getX(), area.getBottom() + 26.0f, area.getWidth(), 20.0f),
                juce::Justification::centred);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 16.0f, area.getCentreY()));
        g.drawText ("Gain (dB)", juce::Rectangle<float> (16.0f - 60.0f, area.getCentreY() - 10.0f, 120.0f, 20.0f),
                    juce::Justification::centred);
    }
    g.setFont (juce::Font (juce::FontOptions (17.0f, juce::Font::bold)));
    g.drawText (options.title, juce::Rectangle<float> (area.getX(), 12.0f, area.getWidth(), 26.0f), juce::Justification::centred);

    // The curve.
    juce::Path curve;
    bool started = false;
    for (const auto& point : response)
    {
        if (! std::isfinite (point.gainDb) || point.frequency < options.lowHz * 0.999 || point.frequency > options.highHz * 1.001)
            continue;
        const juce::Point<float> p (xOf (point.frequency), yOf (point.gainDb));
        if (! started)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
        started = true;
    }
    g.setColour (juce::Colour (0xff1f5fbf));
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    return image;
}

void writePng (const juce::Image& image, const juce::File& file)
{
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

    if (! file.replaceWithText (text))
        throw HostError ("cannot write " + file.getFullPathName().toStdString());
}

} // namespace qshost
