/*
 * Renders a sound file or a generated signal through a plug-in and writes the result as a WAV
 * file. runRender settles the options first, reads the input file next and loads the plug-in last,
 * so mistakes in the call show up before the slower work. Channels and settings are applied before
 * the instance is prepared, and the latency is read afterwards because it sizes the one buffer
 * that everything shares. That buffer is filled, processed in place by renderBuffer and then
 * written through a view that leaves out the compensated part.
 */
#include "AudioFiles.h"
#include "CommandSupport.h"
#include "Commands.h"
#include "HostError.h"
#include "PluginModule.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>

namespace qshost
{

namespace
{
template <typename Sample>
void renderBuffer (HostedPlugin& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    // The branch is chosen at compile time, and both leave their result in the caller's float
    // buffer. The double branch widens the samples, processes the copy and narrows it again, so
    // the file is written from float samples in either case.
    if constexpr (std::is_same_v<Sample, float>)
    {
        plugin.processInBlocks (audio, blockSize);
    }
    else
    {
        juce::AudioBuffer<double> wide;
        wide.makeCopyOf (audio);
        plugin.processInBlocks (wide, blockSize);
        audio.makeCopyOf (wide);
    }
}

/** A render's length in samples: at least one, at most an hour at 192 kHz. */
int renderLength (double samples)
{
    // Rounding comes first, so 0.3 samples becomes 0 and is then raised to 1. The upper limit of
    // 691,200,000 is checked before the cast because it fits an int. It counts samples, not time:
    // at 768 kHz it is reached after 900 seconds.
    const auto rounded = std::max (1.0, std::round (samples));
    if (rounded > 3600.0 * 192000.0)
        throw UsageError ("a render is at most as long as an hour at 192 kHz");
    return (int) rounded;
}

int runRender (const Arguments& arguments)
{
    const auto outFile = fileArgument (requiredOption (arguments, "out", "render", "FILE.wav"));
    const bool fromFile = arguments.has ("in");
    if (fromFile && arguments.has ("signal"))
        throw UsageError ("give either --in or --signal, not both");
    if (fromFile && arguments.has ("amplitude"))
        throw UsageError ("--amplitude is the generated signal's; it does not apply to --in");

    // With --in the rate, the channel count and the length default to the file's.
    const auto rate = rateOption (arguments, 48000.0, 8000.0, "");
    const auto blockSize = blockSizeOption (arguments);
    const auto channels = channelsOption (arguments);
    const auto bits = integerOption (arguments, "bits").value_or (32);
    if (bits != 16 && bits != 24 && bits != 32)
        throw UsageError ("--bits must be 16, 24 or 32");
    const auto seconds = numberOption (arguments, "seconds");
    // Written as a negated range so that a value which compares false with everything, such as
    // NaN, is refused as well.
    if (seconds && ! (*seconds > 0.0 && *seconds <= 3600.0))
        throw UsageError ("--seconds must be above 0 and at most 3600");
    std::optional<TestSignal> signal;
    if (! fromFile)
    {
        // A signal text that does not parse is the caller's mistake, so the parser's HostError is
        // turned into a UsageError that names the option.
        try
        {
            signal = TestSignal::parse (arguments.get ("signal", "sine:1000"));
        }
        catch (const HostError& error)
        {
            throw UsageError (std::string ("--signal: ") + error.what());
        }
        signal->amplitude = amplitudeOption (arguments, signal->amplitude);
    }
    const auto precision = precisionOption (arguments);
    const bool compensate = arguments.hasFlag ("compensate-latency");
    // Worked out before the plug-in loads, so an overlong request fails early; by default it is 2
    // seconds times 48000, or 96000 samples. With --in the length has to wait for the file's own
    // rate.
    const auto generatedLength = fromFile ? 0 : renderLength (seconds.value_or (2.0) * rate);

    const auto bundle = bundleArgument (arguments);
    requireWritableLocation (outFile);
    if (arguments.has ("state-out"))
        requireWritableLocation (fileArgument (arguments.get ("state-out")));
    const PluginSettings settings (arguments);

    // The input file, before the plug-in loads: a missing or unreadable file is reported first.
    AudioFile input;
    if (fromFile)
    {
        input = readAudioFile (fileArgument (arguments.get ("in")));
        // Together with --in, --rate acts as a check on the file and not as a conversion; a
        // difference of up to a millionth of a hertz passes.
        if (arguments.has ("rate") && std::abs (rate - input.sampleRate) > 1.0e-6)
            throw UsageError ("the input file's rate is " + std::to_string (input.sampleRate) + " Hz; it is not resampled");
        // This rate comes from the file and has not been through rateOption, so its range is
        // tested here.
        if (! (input.sampleRate >= 8000.0 && input.sampleRate <= 768000.0))
            throw HostError ("the input file's rate " + std::to_string (input.sampleRate) + " Hz is outside 8000 to 768000 Hz");
    }
    const auto sampleRate = fromFile ? input.sampleRate : rate;
    // A mono file renders as one channel and a six-channel file as two, unless --channels decides.
    const auto channelCount = channels.value_or (fromFile ? std::min (input.audio.getNumChannels(), 2) : 2);
    // With --in, --seconds overrides the file's length: a shorter time cuts the file, a longer one
    // leaves silence after its end.
    const auto numSamples = fromFile ? renderLength (seconds ? *seconds * sampleRate : (double) input.audio.getNumSamples())
                                     : generatedLength;

    // Declared before the instance and therefore destroyed after it, so the module outlives the
    // plug-in made from it.
    const PluginModule module (bundle);
    const auto plugin = module.createInstance (sampleRate, blockSize);
    applyChannels (*plugin, channelCount);
    settings.applyTo (*plugin);

    plugin->prepare (sampleRate, blockSize, precision, ! arguments.hasFlag ("realtime"));
    const auto latency = plugin->getLatencySamples();
    // With a latency of 64 and 96000 samples wanted, 96064 are processed and the first 64 are left
    // out of the file.
    const auto extra = compensate ? latency : 0;

    juce::AudioBuffer<float> audio (channelCount, numSamples + extra);
    // The silence matters: whatever the input does not cover, including the extra samples at the
    // end, is fed to the plug-in as zeros.
    audio.clear();
    if (fromFile)
    {
        // A channel the file lacks repeats its last one, so a mono file feeds both sides of a
        // stereo render. A mono render of a stereo file takes the first channel alone.
        for (int channel = 0; channel < channelCount; ++channel)
            audio.copyFrom (channel, 0, input.audio, std::min (channel, input.audio.getNumChannels() - 1), 0,
                            std::min (numSamples, input.audio.getNumSamples()));
    }
    else
    {
        // A view on the same memory, not a copy: the signal lands in the render buffer, but its
        // length is the requested one and the extra samples stay silent.
        juce::AudioBuffer<float> inputPart (audio.getArrayOfWritePointers(), channelCount, 0, numSamples);
        generateSignal (*signal, sampleRate, inputPart);
    }

    // The sample type has to agree with the precision handed to prepare above.
    if (precision == Precision::doubled)
        renderBuffer<double> (*plugin, audio, blockSize);
    else
        renderBuffer<float> (*plugin, audio, blockSize);

    // Also a view, starting behind the dropped latency, so both the file and the peak below cover
    // exactly numSamples.
    juce::AudioBuffer<float> output (audio.getArrayOfWritePointers(), channelCount, extra, numSamples);
    writeWavFile (outFile, output, sampleRate, bits);

    // Saved after the render, so the state is the one the plug-in has once the audio has passed
    // through it.
    if (arguments.has ("state-out"))
        writeBinaryFile (fileArgument (arguments.get ("state-out")), plugin->saveState(), "state file");

    // The peak is a linear gain; complete silence prints as -200.00 because of the floor given to
    // the conversion.
    const auto peak = output.getMagnitude (0, numSamples);
    std::cout << "Rendered " << numSamples << " samples (" << channelText (channelCount) << ", " << sampleRate << " Hz, blocks of "
              << blockSize << ", " << (precision == Precision::doubled ? "double" : "single") << " precision, "
              << settings.summary() << ") to " << outFile.getFullPathName() << "\n";
    std::cout << "Latency " << latency << " samples" << (compensate ? " (compensated)" : "") << "; output peak "
              << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << " dBFS\n";
    return 0;
}
} // namespace

// Options that take a value and plain flags are in separate lists, and their names must stay the
// same as the strings runRender looks up.
Command renderCommand()
{
    return { "render",
             "BUNDLE --out OUT.wav [--in IN.wav | --signal sine:FREQ|noise|impulse|sweep|silence]\n"
             "[--seconds S] [--rate R] [--block B] [--channels 1|2] [--amplitude A] [--double]\n"
             "[--bits 16|24|32] [--compensate-latency] [--realtime]\n"
             "[--state-in FILE] [--preset FILE.vstpreset] [--set ID=VALUE ...] [--state-out FILE]",
             "Render audio through the plug-in. Without --in the input is a generated signal (default\n"
             "sine:1000, amplitude 0.25, 2 seconds, 48000 Hz, stereo). With --in the rate and channel\n"
             "count default to the file's; the file is not resampled. The output is a 32-bit float WAV\n"
             "unless --bits says otherwise. --compensate-latency drops the plug-in's latency from the\n"
             "start (and renders as much more at the end) so that output lines up with input.\n"
             "Processing is offline (non-real-time) unless --realtime is given.",
             { "the plug-in bundle" },
             { "out", "in", "signal", "seconds", "rate", "block", "channels", "amplitude", "bits", "state-in", "preset", "state-out", "set" },
             { "double", "compensate-latency", "realtime" }, runRender };
}

} // namespace qshost
