/*
 * Turns the shaping values into redraw requests on the audio thread and into a finished picture on
 * the host's render thread. settingsPlayed compares each block's values with the previous block's
 * and calls back into the host when they differ. render compiles a circuit of its own from the
 * values it is given, samples the chain's level once per column and has the picture drawn into
 * pixels. The engine rate is the one thing that prepare hands to the render side, and it travels
 * through an atomic.
 */
#include "processor/Lv2InlineDisplay.h"

#include "analog/AnalogOutputStage.h"
#include "processor/InlineResponsePicture.h"
#include "engine/PassiveEqCircuit.h"
#include "processor/ChainResponse.h"

#include <exception>

namespace
{
// The engine rate before the first prepare: a 48 kHz host, oversampled four times.
constexpr double engineRateBeforePrepare = 4.0 * 48000.0;
} // namespace

Lv2InlineDisplay::Lv2InlineDisplay() : engineRate (engineRateBeforePrepare) {}

Lv2InlineDisplay::~Lv2InlineDisplay() = default;

void Lv2InlineDisplay::offered (const juce::LV2InlineDisplay* hostDisplay) noexcept
{
    // Handle and function are stored together or not at all, so askForRedraw need only test the
    // function.
    if (hostDisplay == nullptr || hostDisplay->queue_draw == nullptr)
        return;
    hostHandle = hostDisplay->handle;
    hostQueueDraw = hostDisplay->queue_draw;
}

void Lv2InlineDisplay::prepared (double rate) noexcept
{
    engineRate.store (rate, std::memory_order_relaxed);
    // A new rate can change the curve while the values stay the same, so the next block asks in
    // any case.
    redrawDue = true;
}

void Lv2InlineDisplay::settingsPlayed (const ShapingValues& values) noexcept
{
    if (! values.sameAs (lastPlayed))
    {
        lastPlayed = values;
        redrawDue = true;
    }
    if (redrawDue)
    {
        redrawDue = false;
        askForRedraw();
    }
}

void Lv2InlineDisplay::askForRedraw() const noexcept
{
    if (hostQueueDraw != nullptr)
        hostQueueDraw (hostHandle);
}

juce::LV2InlineDisplayImageSurface* Lv2InlineDisplay::render (std::uint32_t width, std::uint32_t maxHeight,
                                                              const ShapingValues& values) noexcept
{
    const auto size = inlineResponse::pictureSize (width, maxHeight);
    if (size.width == 0)
        return nullptr;

    try
    {
        // Created on the first render and kept for later ones. It sits inside the try because the
        // allocation may throw and render is noexcept.
        if (compiled == nullptr)
            compiled = std::make_unique<CompiledCircuit>();
        buildPassiveEqCircuit (*compiled, engineRate.load (std::memory_order_relaxed), eqSettingsOf (values));

        const AnalogOutputStage stage {};
        columnDb.resize (static_cast<std::size_t> (size.width));
        for (int x = 0; x < size.width; ++x)
            columnDb[static_cast<std::size_t> (x)] = chainMagnitudeDb (*compiled, stage, static_cast<double> (values.outputGain),
                                                                       inlineResponse::columnHz (x, size.width));

        pixels.resize (static_cast<std::size_t> (size.width) * static_cast<std::size_t> (size.height));
    }
    catch (const std::exception&)
    {
        return nullptr;
    }

    inlineResponse::draw (pixels.data(), size.width, size.height, columnDb.data(), values.eqSwitchedIn());
    surface.data = reinterpret_cast<unsigned char*> (pixels.data());
    surface.width = size.width;
    surface.height = size.height;
    // Bytes per row: four for each 32-bit pixel with no padding, so a picture 200 wide has a
    // stride of 800.
    surface.stride = size.width * 4;
    return surface.data != nullptr ? &surface : nullptr;
}
