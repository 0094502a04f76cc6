#pragma once

// The host parameters' identifiers, display names and choice lists, shared by the parameter
// layout, the settings read-out and the editor's selectors. Standard library only.

#include <cstdint>

namespace parameterIds
{
inline constexpr const char* lowFrequency = "lowFrequency";
inline constexpr const char* lowBoost = "lowBoost";
inline constexpr const char* lowAtten = "lowAtten";
inline constexpr const char* highBoostFrequency = "highBoostFrequency";
inline constexpr const char* highBoost = "highBoost";
inline constexpr const char* highBandwidth = "highBandwidth";
inline constexpr const char* highAttenFrequency = "highAttenFrequency";
inline constexpr const char* highAtten = "highAtten";
inline constexpr const char* eqIn = "eqIn";
inline constexpr const char* analogNoise = "analogNoise";
inline constexpr const char* outputGain = "outputGain";

// In the order the host lists them.
inline constexpr const char* all[] { lowFrequency, lowBoost,           lowAtten,  highBoostFrequency,
                                     highBoost,    highBandwidth,      highAttenFrequency,
                                     highAtten,    eqIn,               analogNoise, outputGain };
inline constexpr int count = 11;
} // namespace parameterIds

// One row of a choice list: the enumerator the settings record stores and the label shown.
struct ChoiceRow final
{
    std::int32_t value;
    const char* label;
};

namespace choiceLists
{
// Hertz.
inline constexpr ChoiceRow lowFrequency[] { { 0, "20" }, { 1, "30" }, { 2, "60" }, { 3, "100" } };
// Kilohertz.
inline constexpr ChoiceRow highBoostFrequency[] { { 0, "3" },  { 1, "4" },  { 2, "5" }, { 3, "8" },
                                                  { 4, "10" }, { 5, "12" }, { 6, "16" } };
// Kilohertz.
inline constexpr ChoiceRow highAttenFrequency[] { { 0, "5" }, { 1, "10" }, { 2, "20" } };

inline constexpr int lowFrequencyDefault = 2;
inline constexpr int highBoostFrequencyDefault = 3;
inline constexpr int highAttenFrequencyDefault = 1;
} // namespace choiceLists
