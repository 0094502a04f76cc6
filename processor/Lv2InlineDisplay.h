#pragma once

// The processor's side of the LV2 inline display. The audio thread tells it the shaping values of
// every block, and it asks the host for a redraw (the host's queue_draw) once whenever they differ
// from the last block's, and on the first block after a prepare: never on a steady block, and
// without allocating, locking or waiting. The host's render thread has it draw the picture of the
// chain's response for the values the parameters hold at that moment, so that a track that does
// not run still shows what its settings do.

#include "engine/CompiledCircuit.h"
#include "processor/ShapingValues.h"

#include <juce_audio_plugin_client/LV2/juce_LV2InlineDisplay.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class Lv2InlineDisplay final
{
public:
    Lv2InlineDisplay();
    ~Lv2InlineDisplay();

    // On instantiating, before the first block: the host's queue_draw, or null.
    void offered (const juce::LV2InlineDisplay* hostDisplay) noexcept;

    // In prepareToPlay, with no block running: the circuit's engine rate from now on.
    void prepared (double engineRate) noexcept;

    // On the audio thread, once per block, with the values the block plays.
    void settingsPlayed (const ShapingValues& values) noexcept;

    // On the host's render thread: the picture for these values, at most width wide and maxHeight
    // high; valid until the next render or until the processor goes. Null when the host offers no
    // room or memory runs out.
    juce::LV2InlineDisplayImageSurface* render (std::uint32_t width, std::uint32_t maxHeight,
                                                const ShapingValues& values) noexcept;

    Lv2InlineDisplay (const Lv2InlineDisplay&) = delete;
    Lv2InlineDisplay& operator= (const Lv2InlineDisplay&) = delete;

private:
    void askForRedraw() const noexcept;

    // Set on instantiating, read by the audio thread.
    void* hostHandle = nullptr;
    void (*hostQueueDraw) (void*) = nullptr;

    // Written in prepare, read by the render thread.
    std::atomic<double> engineRate;

    // The audio thread's own (and prepare's, which never runs beside it).
    ShapingValues lastPlayed {};
    bool redrawDue = true;

    // The render thread's own.
    std::unique_ptr<CompiledCircuit> compiled;
    std::vector<double> columnDb;
    std::vector<std::uint32_t> pixels;
    juce::LV2InlineDisplayImageSurface surface {};
};
