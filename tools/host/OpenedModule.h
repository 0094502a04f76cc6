#pragma once

// A VST3 module binary opened by the host itself, for reading its factory below JUCE's hosting
// layer. Opening it is the platform's business: ModuleFactoryLinux.cpp and ModuleFactoryWindows.cpp.

#include <juce_core/juce_core.h>

namespace qshost
{

/** The module binary, loaded and entered with its platform's VST3 entry call (ModuleEntry on Linux,
    InitDll on Windows) while the object lives; the exit call (ModuleExit, ExitDll) runs before it
    is unloaded again. Throws HostError when the binary cannot be loaded or its entry call refuses. */
class OpenedModule final
{
public:
    explicit OpenedModule (const juce::File& binary);
    ~OpenedModule();

    /** The exported symbol of that name, or nullptr. */
    void* symbol (const char* name) const noexcept;

    OpenedModule (const OpenedModule&) = delete;
    OpenedModule& operator= (const OpenedModule&) = delete;

private:
    void* handle = nullptr;
    bool entered = false;
};

} // namespace qshost
