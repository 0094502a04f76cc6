#pragma once

// Counts what a loaded module asks of the system on one thread. While an ImportCounter lives, the
// module's import address table entries of the C runtime's and the system's allocation, lock,
// wait and signal functions point at wrappers of ours, which count the calls made on the counted
// thread and hand every call on to the function the entry held; the entries are put back when it
// goes.
//
// The module links its C++ runtime statically: its operator new and delete end in the C runtime's
// malloc and free (msvcrt.dll), its critical sections, events and sleeps in kernel32's functions,
// all reached through that table, whichever thread calls. Its std::mutex is winpthreads', linked
// into the module too, which takes a mutex nobody holds without any call out: the module's
// pthread_mutex_lock gets a breakpoint that counts it. What the counter does not reach is a
// function the module looks up with GetProcAddress.

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace realtime
{
enum class Kind
{
    allocation,   // malloc, calloc, _strdup, HeapAlloc, LocalAlloc, GlobalAlloc, VirtualAlloc, ...
    reallocation, // realloc, _aligned_realloc, HeapReAlloc, ...
    release,      // free (of a pointer), HeapFree, LocalFree, GlobalFree, VirtualFree, ...
    lock,         // EnterCriticalSection, AcquireSRWLock*, _lock, ... taken without waiting
    wait,         // WaitFor*, Sleep*, SwitchToThread, a critical section or SRW lock held by another thread
    signal,       // SetEvent, ResetEvent, ReleaseSemaphore, WakeConditionVariable, PostMessage, ...
};
inline constexpr int kindCount = 6;
// The function name under which a std::mutex the module takes is counted, as a lock.
inline constexpr const char* stdMutexLock = "pthread_mutex_lock (std::mutex)";
const char* nameOf (Kind kind) noexcept;

struct Counts
{
    std::array<std::uint64_t, kindCount> byKind {};

    std::uint64_t operator[] (Kind kind) const noexcept { return byKind[(std::size_t) kind]; }
    Counts operator- (const Counts& earlier) const noexcept;
};

// One place the module called a counted function from: the function, and the return addresses on
// the stack when it was called, innermost (in the module, right after the call) first.
struct CallSite
{
    static constexpr int maximumFrames = 10;

    const char* function = nullptr;
    Kind kind {};
    std::array<std::uintptr_t, maximumFrames> frames {};
    int frameCount = 0;
    std::uint64_t calls = 0;
};

// A function's code, from its first byte to past its last.
struct FunctionRange
{
    std::uintptr_t begin = 0, end = 0;

    bool contains (std::uintptr_t address) const noexcept { return address >= begin && address < end; }
};

// One at a time. Construct and destroy it while the module is loaded; count on any thread.
class ImportCounter
{
public:
    // Throws std::runtime_error when the module's import table cannot be read or patched, when it
    // imports no malloc or no free, or when its pthread_mutex_lock cannot be found: rather than
    // count less than it says.
    explicit ImportCounter (HMODULE module);
    ~ImportCounter();

    ImportCounter (const ImportCounter&) = delete;
    ImportCounter& operator= (const ImportCounter&) = delete;

    // "DLL!function" for every entry now pointing at a wrapper.
    const std::vector<std::string>& patchedImports() const noexcept { return patched; }

    // Counts the calling thread's calls from now on, and no other thread's; starts with nothing
    // counted and no call site recorded.
    void countThisThread() noexcept;
    void stop() noexcept;

    // What the counted thread did so far: read on that thread at any moment (nothing allocates),
    // or on another once it stopped.
    Counts counts() const noexcept;
    // The distinct places of those calls (the first 128).
    std::vector<CallSite> callSites() const;

    // A code address as the module's own: "Quillstone.vst3+0x1234 (0x21f691234)", the second at the
    // module's preferred base, as objdump and addr2line take it; another module's by its name.
    std::string describeAddress (std::uintptr_t address) const;
    bool isInModule (std::uintptr_t address) const noexcept;

    // The module's copy of a function this program links from the same static library (the C++
    // runtime, libgcc, winpthreads), found by its code; throws unless exactly one function of the
    // module has it.
    FunctionRange moduleCopyOf (const void* ownFunction, const char* name) const;

private:
    struct Slot
    {
        void** entry;
        void* original;
    };

    HMODULE module;
    std::uint8_t* mutexLock = nullptr;
    std::uintptr_t imageBase = 0, imageSize = 0, preferredBase = 0;
    std::vector<Slot> slots;
    std::vector<std::string> patched;
};
} // namespace realtime
