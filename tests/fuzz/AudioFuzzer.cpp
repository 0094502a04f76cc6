// libFuzzer target: every input is a session played through a fresh processor. Its first bytes
// choose the precision, the layout, the host rate, the announced block size and whether the host
// renders offline; the rest is a list of host calls: blocks of any length (also longer than
// announced) whose samples mix music with NaNs, infinities, huge, tiny and denormal numbers and
// raw bit patterns, parameter changes to any normalised value (NaN and out of range included),
// resets and new preparations. Every sample the processor puts out must be finite; a crash, a
// sanitizer report or a non-finite sample (reported, then trapped) is a failure. The samples one
// input can play are capped, so every input runs in bounded time.

#include "processor/QuillstoneAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;

constexpr double hostRates[] { 44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 88200.0, 176400.0, 384000.0 };
constexpr std::size_t samplesPerInput = 1 << 15;

// Reads the input front to back; past its end every read is zero.
class ByteReader final
{
public:
    ByteReader (const unsigned char* bytes, std::size_t count) noexcept : data (bytes), size (count) {}

    bool atEnd() const noexcept { return position >= size; }
    std::uint8_t byte() noexcept { return position < size ? data[position++] : 0; }
    std::uint16_t word() noexcept { return static_cast<std::uint16_t> (byte() | (byte() << 8)); }

    template <typename T>
    T bits() noexcept
    {
        unsigned char raw[sizeof (T)] {};
        for (auto& b : raw)
            b = byte();
        T value;
        std::memcpy (&value, raw, sizeof (T));
        return value;
    }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t position = 0;
};

template <typename Sample>
Sample nextSample (ByteReader& reader, std::uint8_t kind, int n)
{
    using limits = std::numeric_limits<Sample>;
    switch (kind % 12)
    {
        case 0: return std::numeric_limits<Sample>::quiet_NaN();
        case 1: return limits::infinity();
        case 2: return -limits::infinity();
        case 3: return (n % 2 == 0 ? Sample (1) : Sample (-1)) * limits::max();
        case 4: return static_cast<Sample> (n % 3 == 0 ? 1e30 : -1e30);
        case 5: return limits::denorm_min() * static_cast<Sample> (1 + (n % 100));
        case 6: return n % 2 == 0 ? Sample (0) : -Sample (0);
        case 7: return reader.bits<Sample>();
        default: return static_cast<Sample> (0.5 * std::sin (0.05 * n * (1 + kind % 5)));
    }
}

[[noreturn]] void fail (const char* what, int block, int channel, int sample)
{
    std::fprintf (stderr, "audio fuzzer: %s (block %d, channel %d, sample %d)\n", what, block, channel, sample);
    std::fflush (stderr);
    __builtin_trap();
}

template <typename Sample>
void play (ByteReader& reader, bool mono)
{
    QuillstoneAudioProcessor processor;
    if (mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        processor.setBusesLayout (layout);
    }

    const auto prepare = [&] {
        const auto settings = reader.byte();
        processor.setNonRealtime ((settings & 0x80) != 0);
        processor.prepareToPlay (hostRates[settings % 8], 1 + reader.word() % 2048);
    };
    prepare();

    const int channels = mono ? 1 : 2;
    juce::AudioBuffer<Sample> buffer (channels, 4096);
    juce::MidiBuffer midi;
    auto& parameters = processor.getParameters();
    std::size_t played = 0;
    int block = 0;
    while (! reader.atEnd() && played < samplesPerInput)
    {
        const auto call = reader.byte();
        if (call < 160)
        {
            const int length = reader.word() % 4097;
            const auto kinds = reader.word();
            buffer.setSize (channels, length, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < length; ++n)
                {
                    // Mostly music, now and then one of the faults, chosen by the input.
                    const auto kind = (n * 7 + c) % 61 == kinds % 61 ? reader.byte() : static_cast<std::uint8_t> (8 + (kinds >> 12));
                    buffer.setSample (c, n, nextSample<Sample> (reader, kind, n));
                }
            processor.processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < length; ++n)
                    if (! std::isfinite (buffer.getSample (c, n)))
                        fail ("non-finite output sample", block, c, n);
            played += static_cast<std::size_t> (length);
            ++block;
        }
        else if (call < 240)
        {
            auto* parameter = parameters[reader.byte() % parameters.size()];
            const auto choice = reader.byte();
            const float value = choice < 200 ? static_cast<float> (choice) / 199.0f
                              : choice < 230 ? reader.bits<float>()
                                             : std::numeric_limits<float>::quiet_NaN();
            parameter->setValueNotifyingHost (value);
        }
        else if (call < 250)
        {
            processor.reset();
        }
        else
        {
            prepare();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    // One short session in each precision first, so that the framework's own statics (those it
    // makes on first use) exist before the exit handler below is registered: it then runs before
    // they are destroyed, and the framework shuts down while they are still there.
    const unsigned char warmUp[] { 0, 3, 0, 2, 100, 0, 1, 0, 200, 1, 50, 245, 255, 0, 0, 100, 0, 1, 0 };
    for (const unsigned char layout : { 0, 1, 2, 3 })
    {
        ByteReader reader (warmUp, sizeof warmUp);
        if ((layout & 1) != 0)
            play<double> (reader, (layout & 2) != 0);
        else
            play<float> (reader, (layout & 2) != 0);
    }

    std::atexit ([] { juceRuntime.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, std::size_t size)
{
    ByteReader reader (data, size);
    const auto layout = reader.byte();
    if ((layout & 1) != 0)
        play<double> (reader, (layout & 2) != 0);
    else
        play<float> (reader, (layout & 2) != 0);
    return 0;
}
