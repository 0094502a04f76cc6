#pragma once

// The host parameters' identifiers, shared by the parameter layout, the settings read-out, the
// saved state and the editor's attachments. Standard library only. The choice lists are the
// equaliser's own (engine/ChoiceLists.h).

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
