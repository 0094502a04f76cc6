// The module binary of a Linux VST3 bundle: where it lies, how it is opened and entered, and
// whether it is mapped.

#include "ModuleFactory.h"

#include "HostError.h"
#include "OpenedModule.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qshost
{

OpenedModule::OpenedModule (const juce::File& binary)
{
    // RTLD_NOW resolves the module's function symbols here, so a missing one fails with dlerror's
    // reason instead of ending the process at a later call. RTLD_LOCAL keeps its symbols out of
    // the lookup of libraries loaded afterwards.
    handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        throw HostError ("cannot load " + binary.getFullPathName().toStdString() + ": "
                         + (reason != nullptr ? reason : "unknown reason"));
    }

    using EntryFunction = bool (*) (void*);
    // A binary without ModuleEntry is accepted: entered stays false, and the destructor then skips
    // ModuleExit as well.
    if (auto* entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry")))
    {
        if (! entry (handle))
        {
            // The destructor does not run for an object whose constructor throws, so the handle
            // has to be closed here.
            dlclose (handle);
            throw HostError ("the module " + binary.getFullPathName().toStdString() + " refused to initialise");
        }
        entered = true;
    }
}

OpenedModule::~OpenedModule()
{
    using ExitFunction = bool (*)();
    if (entered)
        if (auto* exitFunction = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit")))
            exitFunction();

    dlclose (handle);
}

void* OpenedModule::symbol (const char* name) const noexcept
{
    return dlsym (handle, name);
}

juce::File moduleBinaryOfBundle (const juce::File& bundle)
{
    struct utsname machine {};
    const juce::String machineName = uname (&machine) == 0 ? juce::String (machine.machine) : juce::String ("x86_64");
    // For machine "x86_64", a bundle Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile ("Contents")
        .getChildFile (machineName + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

bool isModuleBinaryMapped (const juce::File& bundle)
{
    const auto binary = moduleBinaryOfBundle (bundle);
    // The maps show the path the loader was given; links in it may or may not have been resolved.
    const auto given = binary.getFullPathName().toStdString();
    std::string resolved = given;
    // realpath returns null when the file does not exist; resolved then stays equal to given. Its
    // buffer comes from malloc, hence the free.
    if (char* real = realpath (given.c_str(), nullptr))
    {
        resolved = real;
        std::free (real);
    }

    std::ifstream maps ("/proc/self/maps");
    std::string line;
    while (std::getline (maps, line))
    {
        // The address, permission, offset, device and inode columns hold no slash, so the first
        // one starts the path; anonymous mappings have none.
        const auto slash = line.find ('/');
        if (slash == std::string::npos)
            continue;
        const auto path = line.substr (slash);
        if (path == given || path == resolved)
            return true;
    }
    return false;
}

} // namespace qshost
