// The module binary of a Windows VST3 bundle (a DLL): where it lies, how it is opened and entered,
// and whether it is loaded.

#include "ModuleFactory.h"

#include "HostError.h"
#include "OpenedModule.h"

#include <pluginterfaces/base/fplatform.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace qshost
{

namespace
{
/** The system's words for a Windows error code, with the code. */
std::string describeError (DWORD code)
{
    wchar_t* text = nullptr;
    const auto length = FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    // Some messages name their file as an insert, which is not filled in here.
    const auto words = length > 0 ? juce::String (text, (size_t) length).trim().replace ("%1", "the file")
                                  : juce::String ("unknown reason");
    if (text != nullptr)
        LocalFree (text);
    return words.toStdString() + " (error " + std::to_string (code) + ")";
}

HMODULE moduleHandle (void* handle) noexcept
{
    return static_cast<HMODULE> (handle);
}

/** The machine part of the bundle's folder for this build's binaries. */
constexpr const char* bundleMachine()
{
#if defined(_M_ARM64) || defined(__aarch64__)
    return "arm64-win";
#else
    return "x86_64-win";
#endif
}
} // namespace

OpenedModule::OpenedModule (const juce::File& binary)
{
    handle = LoadLibraryW (binary.getFullPathName().toWideCharPointer());
    if (handle == nullptr)
        throw HostError ("cannot load " + binary.getFullPathName().toStdString() + ": " + describeError (GetLastError()));

    using EntryFunction = bool (PLUGIN_API*) ();
    if (auto* entry = reinterpret_cast<EntryFunction> (symbol ("InitDll")))
    {
        if (! entry())
        {
            FreeLibrary (moduleHandle (handle));
            throw HostError ("the module " + binary.getFullPathName().toStdString() + " refused to initialise");
        }
        entered = true;
    }
}

OpenedModule::~OpenedModule()
{
    using ExitFunction = bool (PLUGIN_API*) ();
    if (entered)
        if (auto* exitFunction = reinterpret_cast<ExitFunction> (symbol ("ExitDll")))
            exitFunction();

    FreeLibrary (moduleHandle (handle));
}

void* OpenedModule::symbol (const char* name) const noexcept
{
    return reinterpret_cast<void*> (GetProcAddress (moduleHandle (handle), name));
}

juce::File moduleBinaryOfBundle (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile (bundleMachine())
        .getChildFile (bundle.getFileNameWithoutExtension() + ".vst3");
}

bool isModuleBinaryMapped (const juce::File& bundle)
{
    // The loader knows a loaded module by its full path; asking does not add a reference.
    return GetModuleHandleW (moduleBinaryOfBundle (bundle).getFullPathName().toWideCharPointer()) != nullptr;
}

} // namespace qshost
