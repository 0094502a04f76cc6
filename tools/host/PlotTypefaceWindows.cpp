// The plots' typeface on Windows: the face the framework's Linux code would choose by default.
// The framework's own default on Windows is Verdana, and under Wine a face Wine seldom has
// (Bitstream Vera Sans), which leaves a plot without any text.

#include "PlotTypeface.h"

namespace qshost
{

juce::String plotTypefaceName()
{
    static const juce::String name = []
    {
        const auto available = juce::Font::findAllTypefaceNames();
        for (const char* face : { "Verdana", "Bitstream Vera Sans", "Luxi Sans", "Liberation Sans", "DejaVu Sans" })
            if (available.contains (face))
                return juce::String (face);
        return juce::String();
    }();
    return name;
}

} // namespace qshost
