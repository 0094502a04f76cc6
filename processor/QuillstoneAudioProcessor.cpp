/*
 * Runs each block through the oversampler, the equaliser circuit, one analog output stage per
 * channel and the way back down, and then applies the output trim at the host's rate.
 * prepareToPlay sizes and starts all of these; after that, every block reads the parameters once
 * in updateFromParameters and passes them to the engine, the stages, the trim and the inline
 * display before any sample is processed. processBlockIn cuts the block into pieces that fit the
 * oversamplers, and processOversampled carries each piece through the chain. If the engine cannot
 * be prepared, dspBypassed makes blocks pass through with their samples as they came.
 */
#include "processor/QuillstoneAudioProcessor.h"

#include "analog/AnalogStagePair.h"
#include "analog/NoiseSeeds.h"
#include "editor/QuillstoneAudioProcessorEditor.h"
#include "numeric/PortableMath.h"
#include "processor/ParameterIds.h"
#include "processor/SampleGuard.h"
#include "processor/SilentRun.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// At 48 kHz a change of trim is spread over about 960 samples.
constexpr double trimRampSeconds = 0.02;

// The trim's gain as juce::Decibels::decibelsToGain gives it (silence from -100 dB down), with our
// own power function, which gives the same bits on every platform.
double gainOfTrim (double decibels) noexcept
{
    // The factor 0.05 is 1/20, as for any amplitude in dB: -6 dB gives 10^-0.3, about 0.501, and 0
    // dB gives exactly the unity case. At -100 dB itself the result is already 0.
    return decibels > -100.0 ? quillstone::portable::pow (10.0, decibels * 0.05) : 0.0;
}

// The circuit and the output stages take turns over this many oversampled samples, each loop
// with the registers to itself; the circuit's output waits in double precision in between.
constexpr std::size_t chainTurn = 64;
} // namespace

juce::AudioProcessor::BusesProperties QuillstoneAudioProcessor::defaultBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

QuillstoneAudioProcessor::QuillstoneAudioProcessor()
    : juce::AudioProcessor (defaultBuses()),
      parameters (*this, nullptr, "KalytParameters", createParameterLayout())
{
    const auto seeds = quillstone::makeNoiseSeeds();
    noiseSeeds[0].store (seeds[0], std::memory_order_relaxed);
    noiseSeeds[1].store (seeds[1], std::memory_order_relaxed);

    parameters.state.setProperty ("stateVersion", currentStateVersion, nullptr);
    syncNoiseSeedsWithState (parameters.state);

    namespace ids = parameterIds;
    // HeldParameterValue reads through the attached pointer without testing it, so every value
    // must be attached here before anything calls read() or peek(). Each identifier must also
    // exist in createParameterLayout(), since attach() loads from the pointer at once.
    lowFrequencyValue.attach (parameters.getRawParameterValue (ids::lowFrequency));
    lowBoostValue.attach (parameters.getRawParameterValue (ids::lowBoost));
    lowAttenValue.attach (parameters.getRawParameterValue (ids::lowAtten));
    highBoostFrequencyValue.attach (parameters.getRawParameterValue (ids::highBoostFrequency));
    highBoostValue.attach (parameters.getRawParameterValue (ids::highBoost));
    highBandwidthValue.attach (parameters.getRawParameterValue (ids::highBandwidth));
    highAttenFrequencyValue.attach (parameters.getRawParameterValue (ids::highAttenFrequency));
    highAttenValue.attach (parameters.getRawParameterValue (ids::highAtten));
    eqInValue.attach (parameters.getRawParameterValue (ids::eqIn));
    analogNoiseValue.attach (parameters.getRawParameterValue (ids::analogNoise));
    outputGainValue.attach (parameters.getRawParameterValue (ids::outputGain));
}

// Finds the held value by its position in parameterIds::all, so the table below must keep that
// order. The static_assert notices a missing or extra entry, but not two that are swapped. An
// unknown identifier gives null.
const HeldParameterValue* QuillstoneAudioProcessor::heldValueOf (const juce::String& parameterId) const noexcept
{
    // In the order of parameterIds::all.
    const HeldParameterValue* const values[] { &lowFrequencyValue, &lowBoostValue,     &lowAttenValue,
                                               &highBoostFrequencyValue, &highBoostValue, &highBandwidthValue,
                                               &highAttenFrequencyValue, &highAttenValue, &eqInValue,
                                               &analogNoiseValue,        &outputGainValue };
    static_assert (std::size (values) == parameterIds::count);
    for (int i = 0; i < parameterIds::count; ++i)
        if (parameterId == parameterIds::all[i])
            return values[i];
    return nullptr;
}

QuillstoneAudioProcessor::~QuillstoneAudioProcessor() = default;

const juce::String QuillstoneAudioProcessor::getName() const
{
    return "Quillstone";
}

const juce::String QuillstoneAudioProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}

std::array<std::uint32_t, 2> QuillstoneAudioProcessor::getNoiseSeeds() const noexcept
{
    return { noiseSeeds[0].load (std::memory_order_relaxed), noiseSeeds[1].load (std::memory_order_relaxed) };
}

// Accepts mono to mono and stereo to stereo. Unequal layouts such as mono to stereo are refused,
// and so is a disabled main bus, whose channel set is neither of the two.
bool QuillstoneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return input == layouts.getMainOutputChannelSet()
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

// One list of fields serves both ways of reading: Processor is deduced as const or not, and read
// is either the holding read() or the const peek(). A new shaping parameter is added here once.
// The noise switch is left out because it is not part of ShapingValues; updateFromParameters reads
// it by itself.
template <typename Processor, typename Read>
ShapingValues QuillstoneAudioProcessor::shapingValuesOf (Processor& self, Read&& read) noexcept
{
    ShapingValues values;
    values.lowFrequency = read (self.lowFrequencyValue);
    values.lowBoost = read (self.lowBoostValue);
    values.lowAtten = read (self.lowAttenValue);
    values.highBoostFrequency = read (self.highBoostFrequencyValue);
    values.highBoost = read (self.highBoostValue);
    values.highBandwidth = read (self.highBandwidthValue);
    values.highAttenFrequency = read (self.highAttenFrequencyValue);
    values.highAtten = read (self.highAttenValue);
    values.eqIn = read (self.eqInValue);
    values.outputGain = read (self.outputGainValue);
    return values;
}

// Each finite value read here becomes the held one, so this belongs to the audio path, prepare and
// reset.
ShapingValues QuillstoneAudioProcessor::readShapingValues() noexcept
{
    return shapingValuesOf (*this, [] (HeldParameterValue& value) noexcept { return value.read(); });
}

// Leaves the held values untouched, which lets the render thread ask for the settings while the
// audio thread is playing.
ShapingValues QuillstoneAudioProcessor::peekShapingValues() const noexcept
{
    return shapingValuesOf (*this, [] (const HeldParameterValue& value) noexcept { return value.peek(); });
}

PassiveEqSettings QuillstoneAudioProcessor::makeEqSettings() noexcept
{
    return eqSettingsOf (readShapingValues());
}

// Used by prepareToPlay and reset, where the trim jumps to its value instead of ramping to it.
double QuillstoneAudioProcessor::outputGainFromParameter() noexcept
{
    return gainOfTrim (static_cast<double> (outputGainValue.read()));
}

// Runs at the start of every block, ahead of the bypass test, so the engine's settings and the
// inline display stay current even while the circuit is bypassed.
void QuillstoneAudioProcessor::updateFromParameters() noexcept
{
    const auto values = readShapingValues();
    circuitEngine.publishSettings (eqSettingsOf (values));

    const bool noiseOn = analogNoiseValue.read() >= 0.5f;
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        auto& stage = outputStages[channel];
        stage.setNoiseEnabled (noiseOn);
        const auto seed = noiseSeeds[channel].load (std::memory_order_relaxed);
        // appliedNoiseSeeds records what each stage was last given, so setSeed is called once for
        // a new seed and not on every block.
        if (seed != appliedNoiseSeeds[channel])
        {
            stage.setSeed (seed);
            appliedNoiseSeeds[channel] = seed;
        }
    }

    const auto decibels = static_cast<double> (values.outputGain);
    // The power function runs only when the trim has moved. The comparison relies on the held
    // values being finite: a NaN would differ from itself and force the calculation on every
    // block.
    if (decibels != trimDecibels)
    {
        trimDecibels = decibels;
        trimGain = gainOfTrim (decibels);
    }
    // Setting the target it already has leaves a ramp in progress alone, so this may be called on
    // every block.
    outputTrim.setTargetValue (trimGain);
    inlineDisplay.settingsPlayed (values);
}

void QuillstoneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The order is the number of doublings, chosen so that the circuit runs at 176.4 kHz or more
    // for the usual rates: 44.1 kHz gets order 2 and runs at 176.4 kHz, 96 kHz gets order 1 and
    // runs at 192 kHz, and 192 kHz gets order 0 and stays as it is.
    const int order = sampleRate >= 176400.0 ? 0 : (sampleRate >= 88200.0 ? 1 : 2);
    const auto channels = static_cast<std::size_t> (getTotalNumInputChannels());
    constexpr auto filter = juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;

    // Both precisions are built because the host may call either processBlock. They are configured
    // alike, so the factor and latency taken from the float one below serve for both. The last
    // argument asks for a latency of whole samples, which is what the host can be told.
    floatOversampler = std::make_unique<juce::dsp::Oversampling<float>> (channels, static_cast<std::size_t> (order),
                                                                         filter, true, true);
    doubleOversampler = std::make_unique<juce::dsp::Oversampling<double>> (
        channels, static_cast<std::size_t> (order), juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, true);

    // At least 1, because processBlockIn advances by this amount and a step of 0 would never
    // finish its loop.
    preparedBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, 1);
    floatOversampler->initProcessing (static_cast<std::size_t> (preparedBlockSize));
    doubleOversampler->initProcessing (static_cast<std::size_t> (preparedBlockSize));
    floatOversampler->reset();
    doubleOversampler->reset();

    oversamplingFactor = floatOversampler->getOversamplingFactor();
    setLatencySamples (static_cast<int> (std::round (floatOversampler->getLatencyInSamples())));

    const double oversampledRate = static_cast<double> (oversamplingFactor) * sampleRate;

    // Whatever is thrown here ends in a bypass instead of reaching the host. The latency goes back
    // to 0 because a bypassed block skips the oversamplers and their delay.
    try
    {
        circuitEngine.prepare (oversampledRate, makeEqSettings());
        dspBypassed.store (false, std::memory_order_release);
    }
    catch (...)
    {
        circuitEngine.release();
        dspBypassed.store (true, std::memory_order_release);
        setLatencySamples (0);
    }

    // White noise made at the oversampled rate spreads its power over a band wider by the factor,
    // and the part outside the audio band is filtered off on the way down. The square root makes
    // up for that in amplitude: 2 at four times, 1 without oversampling.
    const double noiseLevel = std::sqrt (static_cast<double> (oversamplingFactor));
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        auto& stage = outputStages[channel];
        stage.prepare (oversampledRate);
        stage.setNoiseLevel (noiseLevel);
        const auto seed = noiseSeeds[channel].load (std::memory_order_relaxed);
        stage.setSeed (seed);
        // Recorded so that the first block does not set the same seed again.
        appliedNoiseSeeds[channel] = seed;
    }

    // The display gets the oversampled rate, the one the engine was prepared with, so that its own
    // circuit is compiled for the same rate.
    inlineDisplay.prepared (oversampledRate);

    // The trim runs after the way down, so its ramp is timed at the host's rate and not the
    // oversampled one.
    outputTrim.reset (sampleRate, trimRampSeconds);
    outputTrim.setCurrentAndTargetValue (outputGainFromParameter());

    valueAnnouncer.prepare (*this);
}

void QuillstoneAudioProcessor::lv2InlineDisplayOffered (const juce::LV2InlineDisplay* hostDisplay) noexcept
{
    inlineDisplay.offered (hostDisplay);
}

juce::LV2InlineDisplayImageSurface* QuillstoneAudioProcessor::lv2InlineDisplayRender (std::uint32_t width,
                                                                                     std::uint32_t maxHeight) noexcept
{
    return inlineDisplay.render (width, maxHeight, peekShapingValues());
}

void QuillstoneAudioProcessor::announceParameterValues()
{
    // An LV2 host learns the values from the plug-in only: a restored state is announced again.
    valueAnnouncer.restarted();
}

void QuillstoneAudioProcessor::releaseResources()
{
    circuitEngine.release();
    // With the oversamplers gone, processBlockIn returns before its loop, so the block size of 0
    // set below is never used as a step. prepareToPlay must run again before the chain does.
    floatOversampler.reset();
    doubleOversampler.reset();
    oversamplingFactor = 1;
    preparedBlockSize = 0;
}

// Puts the chain at rest and ends any trim ramp, while the buffers and the prepared rate stay, so
// processing can go on without a new prepareToPlay.
void QuillstoneAudioProcessor::reset()
{
    resetChain();
    outputTrim.setCurrentAndTargetValue (outputGainFromParameter());
}

void QuillstoneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    valueAnnouncer.announceOnRun();
    processBlockIn (buffer, midi, floatOversampler.get());
}

void QuillstoneAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    valueAnnouncer.announceOnRun();
    processBlockIn (buffer, midi, doubleOversampler.get());
}

template <typename Sample>
void QuillstoneAudioProcessor::processBlockIn (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi,
                                               juce::dsp::Oversampling<Sample>* oversampler) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    midi.clear();
    // Comes before the early returns below, so that an empty or bypassed block still takes in the
    // parameters.
    updateFromParameters();

    if (dspBypassed.load (std::memory_order_relaxed))
        return;

    circuitEngine.beginBlock (isNonRealtime());

    const int numSamples = buffer.getNumSamples();
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // There are two output stages, so at most two channels are processed.
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (oversampler == nullptr || channels == 0 || numSamples == 0)
        return;

    // Done before the way up because the half-band filters are recursive: a NaN that entered them
    // would stay in their state and spoil every later sample.
    if (sampleGuarding)
        for (int channel = 0; channel < channels; ++channel)
            sampleGuard::admitInput (buffer.getWritePointer (channel), static_cast<std::size_t> (numSamples));

    // A host block longer than announced runs in pieces the oversamplers were sized for; the
    // filters carry their state across, so the result is the same.
    juce::dsp::AudioBlock<Sample> block (buffer);
    // With 512 samples prepared, a block of 1200 runs as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, numSamples - start);
        processOversampled (block.getSubBlock (static_cast<std::size_t> (start), static_cast<std::size_t> (length)),
                            channels, *oversampler);
    }
}

// Tells whether the whole chain has come to rest on silence. Returns 0 when it has to be run;
// otherwise the number of oversampled samples after which the circuit is back in the same state,
// with each channel's constant output in output. The cheap tests come first, and a single failure
// is enough to run the chain normally.
template <typename Sample>
int QuillstoneAudioProcessor::chainRestPeriod (const juce::dsp::AudioBlock<Sample>& up, int channels,
                                               double (&output)[2]) noexcept
{
    // With noise switched on the output is not constant, so there is nothing to skip.
    if (outputStages[0].noiseEnabled || (channels == 2 && outputStages[1].noiseEnabled))
        return 0;

    // The oversampled signal is tested and not the host's block, so the tail of the upsampling
    // filters must have died away to zero first.
    for (int channel = 0; channel < channels; ++channel)
        if (! isPositiveZeroRun (up.getChannelPointer (static_cast<std::size_t> (channel)), up.getNumSamples()))
            return 0;

    std::pair<double, double> circuitOut;
    const int period = circuitEngine.restPeriodOnSilence (channels == 2, circuitOut);
    if (period == 0)
        return 0;

    // In mono the second stage is not asked, and its output stays at a defined 0. In stereo both
    // stages must rest at the level the circuit gives them.
    output[1] = 0.0;
    const bool stagesRest = outputStages[0].restsAt (circuitOut.first, output[0])
                         && (channels == 1 || outputStages[1].restsAt (circuitOut.second, output[1]));
    return stagesRest ? period : 0;
}

template <typename Sample>
void QuillstoneAudioProcessor::processOversampled (juce::dsp::AudioBlock<Sample> block, int channels,
                                                   juce::dsp::Oversampling<Sample>& oversampler) noexcept
{
    auto up = oversampler.processSamplesUp (block);
    const auto upSamples = up.getNumSamples();

    double restOutput[2] {};
    const int restPeriod = chainSkipping ? chainRestPeriod (up, channels, restOutput) : 0;
    if (restPeriod > 0)
    {
        // Every sample would put out the same value, and the chain would be back where it is
        // after every whole rest period: only the samples beyond the last whole one are run.
        for (int channel = 0; channel < channels; ++channel)
            std::fill_n (up.getChannelPointer (static_cast<std::size_t> (channel)), upSamples,
                         static_cast<Sample> (restOutput[channel]));
        // With 1024 oversampled samples and a period of 3, 341 whole periods are skipped and 1
        // sample is run, which leaves the circuit where a full run would have. The output stages
        // need no such step, since restsAt has found them at rest.
        circuitEngine.runSilence (channels == 2, upSamples % static_cast<std::size_t> (restPeriod));
        ++skippedChainRuns;
    }
    else if (channels == 2)
    {
        Sample* left = up.getChannelPointer (0);
        Sample* right = up.getChannelPointer (1);
        // Both channels' stages at once: the same bits as stage 0 and then stage 1 alone.
        AnalogStagePair stages (outputStages[0], outputStages[1]);
        double circuitLeft[chainTurn], circuitRight[chainTurn];
        for (std::size_t start = 0; start < upSamples; start += chainTurn)
        {
            // The last turn takes what is left: 100 samples run as 64 and 36.
            const auto length = std::min (chainTurn, upSamples - start);
            Sample* runLeft = left + start;
            Sample* runRight = right + start;
            for (std::size_t i = 0; i < length; ++i)
            {
                circuitLeft[i] = static_cast<double> (runLeft[i]);
                circuitRight[i] = static_cast<double> (runRight[i]);
            }
            // Input and output are the same arrays, so the circuit's result replaces its input
            // before the stages read it.
            circuitEngine.processStereoRun (circuitLeft, circuitRight, circuitLeft, circuitRight, length);
            for (std::size_t i = 0; i < length; ++i)
            {
                const auto stageOut = stages.process (circuitLeft[i], circuitRight[i]);
                runLeft[i] = static_cast<Sample> (stageOut.first);
                runRight[i] = static_cast<Sample> (stageOut.second);
            }
        }
    }
    else
    {
        Sample* mono = up.getChannelPointer (0);
        // The one stage runs in lane 0 of a pair whose lane 1 works on a copy of it and is dropped:
        // the pair keeps the state in registers for the block, with the stage's own bits.
        AnalogOutputStage dropped = outputStages[0];
        AnalogStagePair stages (outputStages[0], dropped);
        double circuitOut[chainTurn];
        for (std::size_t start = 0; start < upSamples; start += chainTurn)
        {
            const auto length = std::min (chainTurn, upSamples - start);
            Sample* runMono = mono + start;
            for (std::size_t i = 0; i < length; ++i)
                circuitOut[i] = static_cast<double> (runMono[i]);
            circuitEngine.processMonoRun (circuitOut, circuitOut, length);
            // Both lanes get the same sample, and the second lane's result is discarded.
            for (std::size_t i = 0; i < length; ++i)
                runMono[i] = static_cast<Sample> (stages.process (circuitOut[i], circuitOut[i]).first);
        }
    }

    // up is a view of the oversampler's own buffer, so what was written there above is what is now
    // filtered down into block. This is needed after a skipped run too, since it keeps the
    // downsampling filters in step.
    oversampler.processSamplesDown (block);

    Sample* first = block.getChannelPointer (0);
    Sample* second = channels == 2 ? block.getChannelPointer (1) : nullptr;
    for (std::size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // Taken once per sample and used for both channels. Asking once per channel would run the
        // ramp twice as fast and give left and right different gains.
        const auto gain = static_cast<Sample> (outputTrim.getNextValue());
        first[i] *= gain;
        if (second != nullptr)
            second[i] *= gain;
    }

    // Finite input cannot make the chain's output non-finite; should it happen all the same, the
    // track keeps playing: those samples are silenced and the chain starts again from rest.
    if (sampleGuarding)
    {
        bool nonFinite = sampleGuard::silenceNonFinite (first, block.getNumSamples());
        // The |= always evaluates its right side, so the second channel is silenced even when the
        // first has already reported a bad sample.
        if (second != nullptr)
            nonFinite |= sampleGuard::silenceNonFinite (second, block.getNumSamples());
        if (nonFinite)
        {
            // Counts pieces with at least one bad sample, not the samples themselves.
            nonFiniteOutputEvents.fetch_add (1, std::memory_order_relaxed);
            // Without this a NaN kept in a filter or circuit state would silence the following
            // pieces as well. The trim is not reset, so a ramp carries on.
            resetChain();
        }
    }
}

// Clears the signal state of the circuit, the stages and both oversamplers but not the trim, which
// reset() handles itself. processOversampled calls it in the middle of a block.
void QuillstoneAudioProcessor::resetChain() noexcept
{
    circuitEngine.reset();
    outputStages[0].reset();
    outputStages[1].reset();
    // The oversamplers are missing before the first prepareToPlay and after releaseResources, and
    // a reset may come at either time.
    if (floatOversampler != nullptr)
        floatOversampler->reset();
    if (doubleOversampler != nullptr)
        doubleOversampler->reset();
}

juce::AudioProcessorEditor* QuillstoneAudioProcessor::createEditor()
{
    // The caller takes ownership of the editor. The editor keeps to this processor, which must
    // outlive it.
    return new QuillstoneAudioProcessorEditor (*this);
}

// The module's creation function: every instance the host creates gets its own processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Ownership passes to the caller, the plug-in wrapper, which deletes the processor.
    return new QuillstoneAudioProcessor();
}
