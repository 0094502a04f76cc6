#include "processor/Lv2ValueAnnouncer.h"

#include <algorithm>

namespace
{
// The processor's listener list is private to the framework's AudioProcessor, and every public way
// to call its listeners takes a lock on the calling thread (and calls the parameter's own
// listeners too: the editor's attachments post messages from there). An explicit instantiation may
// name a private member (access is not checked in one), which gives this file the list to copy,
// once, in prepare; the audio thread then calls the copies directly.
using ListenerArray = juce::Array<juce::AudioProcessorListener*>;
using ListenersMember = ListenerArray juce::AudioProcessor::*;

ListenersMember processorListeners();

template <ListenersMember member>
struct ProcessorListenersAccess
{
    friend ListenersMember processorListeners() { return member; }
};
template struct ProcessorListenersAccess<&juce::AudioProcessor::listeners>;
} // namespace

void Lv2ValueAnnouncer::prepare (juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    owner = &processor;
    const auto& all = processor.getParameters();
    jassert (static_cast<std::size_t> (all.size()) <= maxParameters);
    numParameters = std::min (static_cast<std::size_t> (all.size()), maxParameters);
    for (std::size_t i = 0; i < numParameters; ++i)
        parameters[i] = all[static_cast<int> (i)];

    const auto& registered = processor.*processorListeners();
    jassert (static_cast<std::size_t> (registered.size()) <= maxListeners);
    numListeners = 0;
    for (auto* listener : registered)
        if (listener != nullptr && numListeners < maxListeners)
            listeners[numListeners++] = listener;

    restarted();
}

void Lv2ValueAnnouncer::restarted() noexcept
{
    if (owner == nullptr)
        return;
    for (std::size_t i = 0; i < numParameters; ++i)
        valuesAtStart[i].store (parameters[i]->getValue(), std::memory_order_relaxed);
    starts.fetch_add (1, std::memory_order_release);
}

void Lv2ValueAnnouncer::announceOnRun() noexcept
{
    if (owner == nullptr)
        return;

    const auto started = starts.load (std::memory_order_acquire);
    if (started != startsSeen)
    {
        startsSeen = started;
        runsLeft = announcingRuns;
        changedMeanwhile.fill (false);
    }
    if (runsLeft == 0)
        return;
    --runsLeft;

    // The wrapper's listener only marks the parameter; it writes the value the parameter has
    // after the block.
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        auto* parameter = parameters[i];
        const float value = parameter->getValue();
        if (! juce::exactlyEqual (value, valuesAtStart[i].load (std::memory_order_relaxed)))
            changedMeanwhile[i] = true;
        if (changedMeanwhile[i])
            continue;
        for (std::size_t l = 0; l < numListeners; ++l)
            listeners[l]->audioProcessorParameterChanged (owner, parameter->getParameterIndex(), value);
    }
}
