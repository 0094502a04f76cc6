#pragma once

// Counts what the plug-in's own runs allocate and free on the thread that runs them (in a build
// with the process-wide tripwire; a sanitizer build counts nothing).

#include "Lv2Host.h"

#include <cstdint>
#include <optional>

#if QUILLSTONE_LV2_TRIPWIRE
 #include "RealtimeTripwire.h"
#endif

class RunAllocations final : public lv2host::Lv2Instance::RunObserver
{
public:
    void runStarts() override
    {
#if QUILLSTONE_LV2_TRIPWIRE
        arm.emplace();
#endif
    }

    void runEnded() override
    {
#if QUILLSTONE_LV2_TRIPWIRE
        const auto counts = arm->disarm();
        arm.reset();
        allocations += counts.allocations;
        releases += counts.releases;
#endif
    }

    std::uint64_t allocations = 0, releases = 0;

private:
#if QUILLSTONE_LV2_TRIPWIRE
    std::optional<tripwire::ScopedArm> arm;
#endif
};
