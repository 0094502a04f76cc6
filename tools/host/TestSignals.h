#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qshost
{

/** A generated input signal: "sine:FREQ", "noise", "impulse", "sweep" or "silence". */
struct TestSignal
{
    enum class Kind
    {
        sine,
        noise,
        impulse,
        sweep,
        silence
    };

    Kind kind = Kind::sine;
    double frequency = 1000.0;  ///< sine only
    double amplitude = 0.25;    ///< peak amplitude

    /** Parses the command-line form; throws HostError for anything else. */
    static TestSignal parse (const juce::String& text);
};

/** Fills every channel of the buffer with the same signal at the given sample rate:
    - sine: a sine of the given frequency starting at phase 0;
    - noise: uniform white noise from a fixed seed (the same every run);
    - impulse: one sample of the amplitude at the start, silence after it;
    - sweep: a logarithmic sine sweep from 20 Hz to 20 kHz (or 0.45 times the rate, if lower)
      over the buffer's length.
    - silence: zeros (what a plug-in adds of its own, such as noise, is all that comes out). */
template <typename Sample>
void generateSignal (const TestSignal& signal, double sampleRate, juce::AudioBuffer<Sample>& buffer);

} // namespace qshost
