// The plots' typeface on Linux: the framework's default sans-serif face.

#include "PlotTypeface.h"

namespace qshost
{

juce::String plotTypefaceName()
{
    return {};
}

} // namespace qshost
