/*
 * Turns a command-line signal name into a TestSignal and renders that signal into an audio buffer.
 * Parsing picks the kind and, for a sine, the frequency; the amplitude keeps its default.
 * Rendering writes channel 0 only and then copies it to the other channels, so they are identical.
 * Phase and noise state start afresh on each call, so consecutive buffers do not continue one
 * another.
 */
#include "TestSignals.h"

#include "HostError.h"

#include <cmath>
#include <cstdint>

namespace qshost
{

TestSignal TestSignal::parse (const juce::String& text)
{
    TestSignal signal;
    const auto lower = text.trim().toLowerCase();

    if (lower.startsWith ("sine:"))
    {
        const auto frequencyText = lower.fromFirstOccurrenceOf (":", false, false).trim();
        const auto frequency = frequencyText.getDoubleValue();
        // The character check refuses trailing text that getDoubleValue would ignore, so
        // "sine:1000hz" is an error and not 1000 Hz. Writing the comparison as a negated "greater
        // than" also refuses NaN.
        if (frequencyText.isEmpty() || ! frequencyText.containsOnly ("0123456789.eE+-") || ! (frequency > 0.0))
            throw HostError ("the sine needs a positive frequency in hertz, as in sine:1000");
        signal.kind = Kind::sine;
        signal.frequency = frequency;
    }
    else if (lower == "noise")
        signal.kind = Kind::noise;
    else if (lower == "impulse")
        signal.kind = Kind::impulse;
    else if (lower == "sweep")
        signal.kind = Kind::sweep;
    else if (lower == "silence")
        signal.kind = Kind::silence;
    else
        throw HostError ("unknown signal '" + text.toStdString() + "' (sine:FREQ, noise, impulse, sweep or silence)");

    return signal;
}

template <typename Sample>
void generateSignal (const TestSignal& signal, double sampleRate, juce::AudioBuffer<Sample>& buffer)
{
    const auto length = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || length == 0)
        return;

    // Cleared first: a cleared buffer remembers it is silent until a write pointer is taken again.
    buffer.clear();
    auto* first = buffer.getWritePointer (0);
    switch (signal.kind)
    {
        case TestSignal::Kind::sine:
        {
            // Phase advance per sample in radians: 1000 Hz at 48000 Hz gives about 0.1309, one
            // cycle every 48 samples. Each phase is computed from the index, so rounding errors do
            // not add up over a long buffer.
            const double step = juce::MathConstants<double>::twoPi * signal.frequency / sampleRate;
            for (int i = 0; i < length; ++i)
                first[i] = (Sample) (signal.amplitude * std::sin (step * (double) i));
            break;
        }
        case TestSignal::Kind::noise:
        {
            // xorshift32 from a fixed seed: the same noise on every run and machine.
            std::uint32_t state = 0x9E3779B9u;
            for (int i = 0; i < length; ++i)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Maps the 32-bit state onto -1 to 1 before scaling. Xorshift never reaches zero
                // from a nonzero seed, so the lowest value lies just above -1.
                first[i] = (Sample) (signal.amplitude * ((double) state / 4294967295.0 * 2.0 - 1.0));
            }
            break;
        }
        case TestSignal::Kind::impulse:
            first[0] = (Sample) signal.amplitude;
            break;
        case TestSignal::Kind::silence:
            break;
        case TestSignal::Kind::sweep:
        {
            const double low = 20.0;
            // Keeps the top of the sweep below half the sample rate: 48000 Hz allows the full
            // 20000 Hz, while 22050 Hz stops at 9922.5 Hz.
            const double high = std::min (20000.0, 0.45 * sampleRate);
            const double duration = (double) length / sampleRate;
            // Natural log of the frequency ratio, about 6.91 for 20 Hz to 20 kHz. The phase below
            // is the integral of the rising frequency; the -1 in it makes the sweep start at phase
            // 0.
            const double rate = std::log (high / low);
            for (int i = 0; i < length; ++i)
            {
                const double t = (double) i / sampleRate;
                // Phase of a sweep whose frequency rises as low * (high / low)^(t / duration).
                const double phase = juce::MathConstants<double>::twoPi * low * duration / rate
                                   * (std::exp (rate * t / duration) - 1.0);
                first[i] = (Sample) (signal.amplitude * std::sin (phase));
            }
            break;
        }
    }

    for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
        buffer.copyFrom (channel, 0, buffer, 0, 0, length);
}

template void generateSignal<float> (const TestSignal&, double, juce::AudioBuffer<float>&);
template void generateSignal<double> (const TestSignal&, double, juce::AudioBuffer<double>&);

} // namespace qshost
