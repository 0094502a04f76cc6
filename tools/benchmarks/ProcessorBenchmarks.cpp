// The whole processor: processBlock at the host rates, in both precisions and both layouts, with
// "Analog Noise" on; steady, and with a new setting taken over at every block (each block then
// starts a crossfade, compiled synchronously in offline mode so that it happens for certain).
// Then, with noise off, a playing block against a silent one on which the chain rests, and against
// the same playing block without the guards that keep bad samples from the chain and its output.

#include "processor/QuillstoneAudioProcessor.h"

#include "BenchmarkTable.h"
#include "ProcessorTestAccess.h"

#include <memory>
#include <string>

namespace
{
constexpr int blockSize = 512;

void setRaw (QuillstoneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

template <typename Sample>
void processBlockBenchmark (benchmark::State& state, double rate, int channels, bool crossfade)
{
    auto processor = std::make_unique<QuillstoneAudioProcessor>();
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        processor->setBusesLayout (layout);
    }
    setRaw (*processor, "analogNoise", 1.0f);
    setRaw (*processor, "highBoost", 4.0f);
    processor->setNonRealtime (crossfade);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<Sample> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    auto* highBoost = processor->getValueTreeState().getParameter ("highBoost");
    int block = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (c, n, static_cast<Sample> (((n * 37 + c * 11) % 200) * 0.004 - 0.4));
        if (crossfade)
            highBoost->setValue ((block++ % 2 == 0) ? 0.3f : 0.7f);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters[samplesCounter] = blockSize;
    state.counters[rateCounter] = rate;
}

// 48 kHz stereo, noise off, default settings: a playing block, and a silent block while the
// chain rests (here from the start: every state is zero after preparation, and a silent block
// costs the same however the chain came to rest).
template <typename Sample>
void silenceBenchmark (benchmark::State& state, bool silent, bool guarded = true)
{
    constexpr double rate = 48000.0;
    auto processor = std::make_unique<QuillstoneAudioProcessor>();
    QuillstoneProcessorTestAccess::setSampleGuarding (*processor, guarded);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<Sample> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (c, n, silent ? Sample (0) : static_cast<Sample> (((n * 37 + c * 11) % 200) * 0.004 - 0.4));
    };
    for (int warmUp = 0; warmUp < 16; ++warmUp)
    {
        fill();
        processor->processBlock (buffer, midi);
    }
    for (auto _ : state)
    {
        fill();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters[samplesCounter] = blockSize;
    state.counters[rateCounter] = rate;
}
} // namespace

void registerProcessorBenchmarks()
{
    for (const bool silent : { false, true })
    {
        const std::string suffix = silent ? "silent/48000" : "playing/48000";
        benchmark::RegisterBenchmark (("Silence<float>/stereo/" + suffix).c_str(),
                                      [=] (benchmark::State& s) { silenceBenchmark<float> (s, silent); });
        benchmark::RegisterBenchmark (("Silence<double>/stereo/" + suffix).c_str(),
                                      [=] (benchmark::State& s) { silenceBenchmark<double> (s, silent); });
    }
    benchmark::RegisterBenchmark ("Silence<float>/stereo/unguarded/48000",
                                  [] (benchmark::State& s) { silenceBenchmark<float> (s, false, false); });
    benchmark::RegisterBenchmark ("Silence<double>/stereo/unguarded/48000",
                                  [] (benchmark::State& s) { silenceBenchmark<double> (s, false, false); });

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int channels : { 2, 1 })
            for (const bool crossfade : { false, true })
            {
                const std::string suffix = std::string (channels == 2 ? "stereo/" : "mono/")
                                         + (crossfade ? "crossfade/" : "steady/") + std::to_string ((int) rate);
                benchmark::RegisterBenchmark (("ProcessBlock<float>/" + suffix).c_str(), [=] (benchmark::State& s) {
                    processBlockBenchmark<float> (s, rate, channels, crossfade);
                });
                benchmark::RegisterBenchmark (("ProcessBlock<double>/" + suffix).c_str(), [=] (benchmark::State& s) {
                    processBlockBenchmark<double> (s, rate, channels, crossfade);
                });
            }
}
