/*
 * Turns raw parameter values into circuit settings, mapping the three frequency choices through
 * their lists, and compares two sets of values by their bytes.
 */
#include "processor/ShapingValues.h"

#include <cmath>
#include <cstring>

namespace
{
// Truncation comes before the range test: 2.9 picks row 2 and -0.5 row 0, while -1, N and NaN get
// the default row.
template <std::size_t N>
std::int32_t choiceRowOf (float raw, const ChoiceList<N>& list) noexcept
{
    const float truncated = std::trunc (raw);
    if (truncated >= 0.0f && truncated <= static_cast<float> (N - 1))
        return list.rows[static_cast<std::size_t> (truncated)].value;
    return list.rows[list.defaultRow].value;
}
} // namespace

bool ShapingValues::sameAs (const ShapingValues& other) const noexcept
{
    // Identical NaNs compare equal here, while 0.0 and -0.0 differ.
    return std::memcmp (this, &other, sizeof (ShapingValues)) == 0;
}

PassiveEqSettings eqSettingsOf (const ShapingValues& values) noexcept
{
    auto settings = safePassiveEqSettings;
    settings.lowFrequency = choiceRowOf (values.lowFrequency, choiceLists::lowFrequency);
    settings.lowBoost = values.lowBoost;
    settings.lowAtten = values.lowAtten;
    settings.highBoostFrequency = choiceRowOf (values.highBoostFrequency, choiceLists::highBoostFrequency);
    settings.highBoost = values.highBoost;
    settings.highBandwidth = values.highBandwidth;
    settings.highAttenFrequency = choiceRowOf (values.highAttenFrequency, choiceLists::highAttenFrequency);
    settings.highAtten = values.highAtten;

    // Must follow the copies above, which would otherwise restore the amounts.
    if (! values.eqSwitchedIn())
    {
        settings.lowBoost = 0.0f;
        settings.lowAtten = 0.0f;
        settings.highBoost = 0.0f;
        settings.highAtten = 0.0f;
    }
    return settings;
}
