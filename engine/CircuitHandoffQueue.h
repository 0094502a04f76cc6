#pragma once

// Compiled circuits on their way from the compile worker to the audio thread: a single-producer,
// single-consumer queue of two preallocated items. The producer only writes a slot the consumer
// cannot be reading: with one item queued it writes the other slot, with two it does not write.

#include "engine/CompiledCircuit.h"

#include <atomic>
#include <cstdint>

struct QueuedCircuit final
{
    CompiledCircuit circuit {};
    std::uint64_t sequence = 0; // sequence number of the settings it was built from
};

struct CircuitHandoffQueue final
{
    QueuedCircuit slots[2] {}; // item k lives in slot k & 1
    std::atomic<std::uint64_t> writeCount { 0 };
    std::atomic<std::uint64_t> readCount { 0 };

    // Producer side. False when two items are already waiting.
    bool push (const CompiledCircuit& circuit, std::uint64_t sequence) noexcept
    {
        const auto written = writeCount.load (std::memory_order_relaxed);
        if (written - readCount.load (std::memory_order_acquire) >= 2)
            return false;

        auto& slot = slots[written & 1];
        slot.circuit = circuit;
        slot.sequence = sequence;
        writeCount.store (written + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when nothing is waiting; the item is copied into the two outputs.
    bool pop (CompiledCircuit& circuit, std::uint64_t& sequence) noexcept
    {
        const auto read = readCount.load (std::memory_order_relaxed);
        if (read == writeCount.load (std::memory_order_acquire))
            return false;

        const auto& item = slots[read & 1];
        circuit = item.circuit;
        sequence = item.sequence;
        readCount.store (read + 1, std::memory_order_release);
        return true;
    }

    // Only while neither side can be using the queue.
    void clear() noexcept
    {
        writeCount.store (0, std::memory_order_relaxed);
        readCount.store (0, std::memory_order_relaxed);
    }
};
