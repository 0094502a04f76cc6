/*
 * Static functions reach into a processor for the tests, handing out settings and counters by
 * value and the engine and output stages by reference, while setParameter takes the ordinary way
 * through the value tree.
 */
#pragma once

// Reaches the processor's internals that the host cannot see.

#include "processor/QuillstoneAudioProcessor.h"

#include <stdexcept>
#include <string>

struct QuillstoneProcessorTestAccess
{
    static PassiveEqSettings eqSettings (QuillstoneAudioProcessor& p) { return p.makeEqSettings(); }
    static std::size_t oversamplingFactor (const QuillstoneAudioProcessor& p) { return p.oversamplingFactor; }
    static const AnalogOutputStage& stage (const QuillstoneAudioProcessor& p, int i) { return p.outputStages[(std::size_t) i]; }
    // The writable form lets a test spoil a stage's state, for instance with a NaN in lp1Out; i
    // must be the index of an existing stage.
    static AnalogOutputStage& stage (QuillstoneAudioProcessor& p, int i) { return p.outputStages[(std::size_t) i]; }
    static CircuitEngine& engine (QuillstoneAudioProcessor& p) { return p.circuitEngine; }
    static void setChainSkipping (QuillstoneAudioProcessor& p, bool on) { p.chainSkipping = on; }
    static std::uint64_t skippedChainRuns (const QuillstoneAudioProcessor& p) { return p.skippedChainRuns; }
    static void setSampleGuarding (QuillstoneAudioProcessor& p, bool on) { p.sampleGuarding = on; }
    static std::uint64_t nonFiniteOutputEvents (const QuillstoneAudioProcessor& p) { return p.nonFiniteOutputEvents.load(); }
};

// Sets a parameter by identifier in its own units, as the host would.
inline void setParameter (QuillstoneAudioProcessor& p, const char* id, float value)
{
    // An unknown identifier gives nullptr here; the exception then names it instead of letting the
    // call below crash.
    auto* parameter = p.getValueTreeState().getParameter (id);
    if (parameter == nullptr)
        throw std::invalid_argument (std::string ("no parameter ") + id);
    // setValueNotifyingHost expects a value from 0 to 1, hence the conversion.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
