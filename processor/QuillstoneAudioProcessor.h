#pragma once

// The host-facing processor: owns the parameters, the circuit engine, the two analog output
// stages, the two oversamplers and the output trim, and runs the audio path of every block in
// single and double precision. If the engine cannot be prepared it enters a bypassed state in
// which audio passes untouched. In an LV2 host that asks for it, it also draws the inline display:
// the chain's response for the current settings, as a small picture for the host's mixer strip.

#include "analog/AnalogOutputStage.h"
#include "engine/CircuitEngine.h"
#include "numeric/GainRamp.h"
#include "processor/HeldParameterValue.h"
#include "processor/Lv2InlineDisplay.h"
#include "processor/Lv2ValueAnnouncer.h"
#include "processor/ProcessingChain.h"
#include "processor/ShapingValues.h"

#include <juce_audio_plugin_client/LV2/juce_LV2InlineDisplay.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QuillstoneAudioProcessor final : public juce::AudioProcessor, public juce::LV2InlineDisplayClient
{
public:
    QuillstoneAudioProcessor();
    ~QuillstoneAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Read by the editor on the message thread.
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    bool isDspBypassed() const noexcept { return dspBypassed.load (std::memory_order_acquire); }
    CircuitStatus getCircuitStatus() const noexcept { return circuitEngine.getStatus(); }

    // The left and right analog-noise seeds this instance plays and saves.
    std::array<std::uint32_t, 2> getNoiseSeeds() const noexcept;

    static constexpr int currentStateVersion = 1;

    // The LV2 inline display: the host's queue_draw, on instantiating; the picture, on a thread
    // other than the audio one.
    void lv2InlineDisplayOffered (const juce::LV2InlineDisplay* hostDisplay) noexcept override;
    juce::LV2InlineDisplayImageSurface* lv2InlineDisplayRender (std::uint32_t width, std::uint32_t maxHeight) noexcept override;

private:
    static BusesProperties defaultBuses();
    PassiveEqSettings makeEqSettings() noexcept;
    // The shaping parameters' values: as the audio path reads them (holding the last finite
    // value), or as that read would give them now, from any thread.
    ShapingValues readShapingValues() noexcept;
    ShapingValues peekShapingValues() const noexcept;
    template <typename Processor, typename Read>
    static ShapingValues shapingValuesOf (Processor& self, Read&& read) noexcept;
    double outputGainFromParameter() noexcept;
    void updateFromParameters() noexcept;
    // Exchanges the noise seeds with a tree that is not yet the live one (or with the live one
    // while no other thread can see it): valid seeds in the tree are taken, missing or invalid
    // ones are written into it.
    void syncNoiseSeedsWithState (juce::ValueTree& tree);
    const HeldParameterValue* heldValueOf (const juce::String& parameterId) const noexcept;
    void resetChain() noexcept;
    void announceParameterValues();

    template <typename Sample>
    void processBlockIn (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi,
                         juce::dsp::Oversampling<Sample>* oversampler) noexcept;

    // Whether the circuit and the output stages rest on this oversampled run: it is all positive
    // zeros, noise is off, no crossfade runs, the circuit comes back to its state bit for bit
    // every so many samples (the period returned; 0 when it does not rest) with the same output
    // on each, and the stages keep theirs on that output. Output gets the chain's output per
    // channel, the same on every sample of the run.
    template <typename Sample>
    int chainRestPeriod (const juce::dsp::AudioBlock<Sample>& up, int channels, double (&output)[2]) noexcept;

    template <typename Sample>
    void processOversampled (juce::dsp::AudioBlock<Sample> block, int channels,
                             juce::dsp::Oversampling<Sample>& oversampler) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    CircuitEngine circuitEngine;
    std::array<AnalogOutputStage, 2> outputStages {};
    // Written by a state restore, read by the audio thread at block starts.
    std::array<std::atomic<std::uint32_t>, 2> noiseSeeds {};
    std::array<std::uint32_t, 2> appliedNoiseSeeds {};
    std::unique_ptr<juce::dsp::Oversampling<float>> floatOversampler;
    std::unique_ptr<juce::dsp::Oversampling<double>> doubleOversampler;
    quillstone::GainRamp outputTrim { 1.0 };
    // The trim's last value in decibels and its gain: the gain's power function is worked out
    // again only when the value changes, not every block.
    double trimDecibels = 0.0;
    double trimGain = 1.0;
    std::size_t oversamplingFactor = 1;
    // Set when the engine failed to prepare; read by the editor's timer.
    std::atomic<bool> dspBypassed { false };
    // The block length the oversamplers were sized for; longer host blocks run in pieces.
    int preparedBlockSize = 0;
    // A run on which the chain rests is not computed; its output is known. Tests switch this
    // off to compare, and count the runs that were left out.
    bool chainSkipping = true;
    std::uint64_t skippedChainRuns = 0;
    // Input samples are made safe for the chain and non-finite output never leaves (SampleGuard.h).
    // Tests switch this off to compare with the chain on its own.
    bool sampleGuarding = true;
    // Blocks whose chain output was not finite despite the input guard: their non-finite samples
    // were silenced and the chain reset. Written by the audio thread, read by tests.
    std::atomic<std::uint64_t> nonFiniteOutputEvents { 0 };
    // A host saving on one thread while another restores: one state call at a time.
    std::mutex stateCallLock;

    HeldParameterValue lowFrequencyValue;
    HeldParameterValue lowBoostValue;
    HeldParameterValue lowAttenValue;
    HeldParameterValue highBoostFrequencyValue;
    HeldParameterValue highBoostValue;
    HeldParameterValue highBandwidthValue;
    HeldParameterValue highAttenFrequencyValue;
    HeldParameterValue highAttenValue;
    HeldParameterValue eqInValue;
    HeldParameterValue analogNoiseValue;
    HeldParameterValue outputGainValue;

    // Repeats the values to an LV2 host on the first runs after a prepare or a restore.
    Lv2ValueAnnouncer valueAnnouncer;

    // The picture for an LV2 host's mixer strip, and the redraws asked of the host.
    Lv2InlineDisplay inlineDisplay;

    friend struct QuillstoneProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillstoneAudioProcessor)
};
