#pragma once

// A parameter's raw value as the audio path reads it. A careless host can set a parameter to NaN
// through its API, and the framework stores it as it is. Such a value changes nothing here: the
// last finite value read stands in for it, so the trim keeps its level and the circuit its settings.

#include <atomic>
#include <cmath>

class HeldParameterValue final
{
public:
    // Reads from `raw` from now on; its current value (the parameter's default at construction)
    // is the first held one.
    void attach (std::atomic<float>* raw) noexcept
    {
        source = raw;
        held.store (std::isfinite (raw->load()) ? raw->load() : 0.0f, std::memory_order_relaxed);
    }

    // The raw value when it is finite (it becomes the held one), otherwise the held value. Called
    // by the audio path and by prepare and reset, which never run at the same time.
    float read() noexcept
    {
        const float value = source->load (std::memory_order_relaxed);
        if (! std::isfinite (value))
            return held.load (std::memory_order_relaxed);
        held.store (value, std::memory_order_relaxed);
        return value;
    }

    // What read() would give now, without holding anything; any thread.
    float peek() const noexcept
    {
        const float value = source->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : held.load (std::memory_order_relaxed);
    }

    // The value the audio path played last; any thread.
    float lastHeld() const noexcept { return held.load (std::memory_order_relaxed); }

private:
    std::atomic<float>* source = nullptr;
    std::atomic<float> held { 0.0f };
};
