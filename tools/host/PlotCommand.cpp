/*
 * Turns a CSV file into a PNG plot. The handler settles the options first and then reads the file
 * into one curve per column after the first, which it passes to the drawing and writing functions.
 * Bad option values raise UsageError before the CSV is opened, while unusable file contents raise
 * HostError. The command description at the end lists the option names that the handler looks up.
 */
#include "CommandSupport.h"
#include "Commands.h"
#include "HostError.h"
#include "ResponsePlot.h"

#include <cmath>
#include <iostream>

namespace qshost
{

namespace
{
/** The columns of a CSV file with a header line: the first column is x, every further one a
    curve named by its header. A cell that is not a number (empty, "nan") leaves a gap. */
std::vector<PlotCurve> readCurves (const juce::File& file)
{
    if (! file.existsAsFile())
        throw HostError ("cannot read " + file.getFullPathName().toStdString() + ": no such file");
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // Blank lines are dropped before counting, so a header followed by empty lines is still
    // refused as having no data.
    lines.removeEmptyStrings();
    if (lines.size() < 2)
        throw HostError (file.getFullPathName().toStdString() + " has no data below its header line");

    // Quoted text may contain commas: the header x,"a,b" gives two tokens, not three. The quotes
    // stay in the token, hence the unquoting below.
    const auto header = juce::StringArray::fromTokens (lines[0], ",", "\"");
    if (header.size() < 2)
        throw HostError (file.getFullPathName().toStdString() + ": the header names no curve (x,curve,...)");
    // Column 0 is x, so column n fills curve n - 1; the size check above guarantees at least one
    // curve.
    std::vector<PlotCurve> curves ((std::size_t) header.size() - 1);
    for (int column = 1; column < header.size(); ++column)
        curves[(std::size_t) column - 1].label = header[column].unquoted().trim();

    for (int row = 1; row < lines.size(); ++row)
    {
        const auto cells = juce::StringArray::fromTokens (lines[row], ",", "\"");
        const auto x = parseNumber (cells[0]);
        // Refusing rows wider than the header keeps the curve index below within bounds. A shorter
        // row is accepted and adds no point to the curves it does not reach.
        if (! x || cells.size() > header.size())
            throw HostError (file.getFullPathName().toStdString() + ", line " + std::to_string (row + 1)
                             + ": not a number followed by at most " + std::to_string (header.size() - 1) + " values");
        // The x value is kept even when y is missing, with NaN as its partner. Under the header
        // x,a,b the row 100,,3 adds (100, NaN) to a and (100, 3) to b.
        for (int column = 1; column < cells.size(); ++column)
            if (const auto y = parseNumber (cells[column]))
                curves[(std::size_t) column - 1].points.emplace_back (*x, *y);
            else
                curves[(std::size_t) column - 1].points.emplace_back (*x, std::nan (""));
    }
    return curves;
}

// Splits at the first colon, so "-12:12" gives -12 and 12. Without a colon the upper part is
// empty, and the explicit colon test refuses the text.
std::pair<double, double> rangeOption (const Arguments& arguments, const juce::String& name)
{
    const auto text = arguments.get (name);
    const auto low = parseNumber (text.upToFirstOccurrenceOf (":", false, false));
    const auto high = parseNumber (text.fromFirstOccurrenceOf (":", false, false));
    // Written as a negated comparison so that NaN is refused along with equal or reversed bounds;
    // "5:5" fails.
    if (! text.containsChar (':') || ! low || ! high || ! (*high > *low))
        throw UsageError ("--" + name.toStdString() + " needs LOW:HIGH with LOW below HIGH, got '" + text.toStdString() + "'");
    return { *low, *high };
}

int runPlot (const Arguments& arguments)
{
    const auto outFile = fileArgument (requiredOption (arguments, "out", "plot", "FILE.png"));
    PlotOptions options;
    options.title = arguments.get ("title");
    // The current label is passed as the fallback, so leaving the option out keeps the default
    // from PlotOptions.
    options.xLabel = arguments.get ("x-label", options.xLabel);
    options.yLabel = arguments.get ("y-label", options.yLabel);
    options.logarithmicX = ! arguments.hasFlag ("linear-x");
    if (arguments.has ("y-range"))
        options.yRange = rangeOption (arguments, "y-range");
    if (arguments.has ("x-range"))
    {
        const auto range = rangeOption (arguments, "x-range");
        // Zero and negative values have no logarithm. Testing the lower bound is enough, since the
        // upper one is already known to be greater.
        if (options.logarithmicX && ! (range.first > 0.0))
            throw UsageError ("a logarithmic x axis needs --x-range above 0");
        options.lowHz = range.first;
        options.highHz = range.second;
    }
    else if (! options.logarithmicX)
    {
        // The default x limits are meant for the logarithmic axis, so a linear one has to be given
        // its own.
        throw UsageError ("--linear-x needs --x-range");
    }
    const auto legend = arguments.get ("legend", "top-right");
    if (legend != "top-right" && legend != "top-left" && legend != "bottom-right" && legend != "bottom-left")
        throw UsageError ("--legend must be top-left, top-right, bottom-left or bottom-right");
    // The two tests below can decode the corner because the text is already known to be one of
    // four names; "bottom-left" makes both false.
    options.legendAtTop = legend.startsWith ("top");
    options.legendAtRight = legend.endsWith ("right");
    // Comes before the CSV is read and drawn, so a problem with the output location can surface
    // ahead of that work.
    requireWritableLocation (outFile);

    const auto curves = readCurves (fileArgument (arguments.positional.front()));
    writePng (drawPlot (curves, options), outFile);
    std::cout << "Plotted " << curves.size() << " curve(s) to " << outFile.getFullPathName() << "\n";
    return 0;
}
} // namespace

// The names in the lists must match the strings used in runPlot, without dashes. Options that take
// a value stand apart from "linear-x", which is a plain flag.
Command plotCommand()
{
    return { "plot",
             "IN.csv --out OUT.png [--title T] [--x-label L] [--y-label L]\n"
             "[--linear-x] [--x-range LOW:HIGH] [--y-range LOW:HIGH] [--legend CORNER]",
             "Draw the curves of a CSV file in one plot, in the style of 'response': the first column\n"
             "is x, every further column a curve named in the legend by its header (x,name,...);\n"
             "a cell that is not a number leaves a gap. The x axis is logarithmic from 20 Hz to\n"
             "20 kHz unless --x-range or --linear-x (which needs --x-range) says otherwise; the y\n"
             "axis fits the data unless --y-range gives it. Labels default to Frequency (Hz) and\n"
             "Gain (dB). The legend sits in the top-right corner unless --legend names another\n"
             "(top-left, bottom-left, bottom-right). Nothing is loaded but the file.",
             { "the CSV file" },
             { "out", "title", "x-label", "y-label", "x-range", "y-range", "legend" }, { "linear-x" }, runPlot };
}

} // namespace qshost
