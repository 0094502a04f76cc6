/*
 * Tallies, by kind and by call stack, what one chosen thread asks of the system through a loaded
 * module. The ImportCounter constructor points the module's import entries at wrappers, keeping
 * the function each held, and then arms a breakpoint on the module's own pthread_mutex_lock; if it
 * throws on the way, it undoes what it patched. From then on a call lands in a wrapper or in the
 * exception handler, which records it through noteFrames when isCounted holds and goes on to the
 * real function. The tallies, the counted thread's id, the functions handed on to and the
 * breakpoint's address are globals, so two counters alive together would overwrite each other's.
 * Nothing is recorded until countThisThread has run.
 */
#include "RealtimeImportCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include <pthread.h>

namespace realtime
{
namespace
{
// The one thread whose calls are counted (0: none; no thread has that id).
std::atomic<DWORD> countedThread { 0 };

// Relaxed order is enough: the counted thread stored its own id and so sees it, and another thread
// compares unequal whether it reads 0 or the counted id.
bool isCounted() noexcept
{
    return countedThread.load (std::memory_order_relaxed) == GetCurrentThreadId();
}

// Written only by the counted thread, read by it or, after it stopped, by another.
struct Record
{
    // The room is fixed because recording runs inside wrappers of malloc and inside an exception
    // handler, where allocating must be avoided.
    static constexpr int siteRoom = 128;

    // Atomic, so that counts() can load them from any thread; the sites and siteCount are plain
    // and must not be read elsewhere while the counted thread still records.
    std::array<std::atomic<std::uint64_t>, kindCount> counts {};
    std::array<CallSite, siteRoom> sites {};
    // Only the sites below this index are valid; those above may hold leftovers of an earlier run,
    // since clear() does not wipe them.
    int siteCount = 0;

    void clear() noexcept
    {
        for (auto& count : counts)
            count.store (0, std::memory_order_relaxed);
        siteCount = 0;
    }
};
Record record;

// Both ways of counting end here: note() for the wrappers and onBreakpoint for the mutex. A site
// is a function, a kind and a whole captured stack, so a malloc reached 1000 times along one path
// makes one site with 1000 calls, while the same malloc reached through two callers makes two
// sites. frameCount must lie between 0 and CallSite::maximumFrames, the room of a site's array.
void noteFrames (Kind kind, const char* function, const std::uintptr_t* frames, int frameCount) noexcept
{
    // The enumerators start at 0 and serve as the index, so a new Kind needs kindCount raised with
    // it, and a case in nameOf.
    record.counts[(std::size_t) kind].fetch_add (1, std::memory_order_relaxed);

    bool found = false;
    for (int i = 0; i < record.siteCount && ! found; ++i)
    {
        auto& site = record.sites[(std::size_t) i];
        // The name is compared by address, not by text: a wrapper passes the same literal each
        // time. The frame counts are compared before the frames, so std::equal does not read past
        // what the site holds.
        found = site.function == function && site.kind == kind && site.frameCount == frameCount
             && std::equal (frames, frames + frameCount, site.frames.begin());
        if (found)
            ++site.calls;
    }
    // Past the table's room a call is counted all the same, its place not kept.
    if (! found && record.siteCount < Record::siteRoom)
    {
        // With siteCount at 127 the new site takes index 127 and the count becomes 128, after
        // which the test above adds no more.
        auto& site = record.sites[(std::size_t) record.siteCount++];
        site.function = function;
        site.kind = kind;
        site.frameCount = frameCount;
        // Frames past frameCount keep whatever an earlier run left there, so a reader has to stop
        // at frameCount.
        std::copy (frames, frames + frameCount, site.frames.begin());
        site.calls = 1;
    }
}

// Called by a wrapper on the counted thread. Never inlined, so that the stack it captures starts,
// two frames up, at the return address in the module's code.
__attribute__ ((noinline)) void note (Kind kind, const char* function) noexcept
{
    void* captured[CallSite::maximumFrames] {};
    // Gives 0 to 10 addresses, fewer when the stack is shorter; the count says how many are real,
    // as the rest of the array is just zeros.
    const int frameCount = RtlCaptureStackBackTrace (2, CallSite::maximumFrames, captured, nullptr);
    std::uintptr_t frames[CallSite::maximumFrames] {};
    for (int f = 0; f < frameCount; ++f)
        frames[f] = reinterpret_cast<std::uintptr_t> (captured[f]);
    noteFrames (kind, function, frames, frameCount);
}

// A wrapper for each function: counts the call when the counted thread makes it and WHEN holds,
// and hands it on to the function the import entry held.
#define REALTIME_COUNTED(NAME, KIND, RESULT, PARAMS, ARGS, WHEN)                                 \
    struct Counted_##NAME                                                                        \
    {                                                                                            \
        using Function = RESULT (WINAPI*) PARAMS;                                                \
        static inline Function original = nullptr;                                               \
        static RESULT WINAPI call PARAMS                                                         \
        {                                                                                        \
            if (isCounted() && (WHEN))                                                           \
                note (Kind::KIND, #NAME);                                                        \
            return original ARGS;                                                                \
        }                                                                                        \
    };

// The C runtime's heap.
REALTIME_COUNTED (malloc, allocation, void*, (std::size_t size), (size), true)
REALTIME_COUNTED (calloc, allocation, void*, (std::size_t count, std::size_t size), (count, size), true)
REALTIME_COUNTED (realloc, reallocation, void*, (void* p, std::size_t size), (p, size), true)
REALTIME_COUNTED (_recalloc, reallocation, void*, (void* p, std::size_t count, std::size_t size), (p, count, size), true)
REALTIME_COUNTED (free, release, void, (void* p), (p), p != nullptr)
REALTIME_COUNTED (_strdup, allocation, char*, (const char* s), (s), true)
REALTIME_COUNTED (_wcsdup, allocation, wchar_t*, (const wchar_t* s), (s), true)
REALTIME_COUNTED (_aligned_malloc, allocation, void*, (std::size_t size, std::size_t alignment), (size, alignment), true)
REALTIME_COUNTED (_aligned_realloc, reallocation, void*, (void* p, std::size_t size, std::size_t alignment), (p, size, alignment), true)
REALTIME_COUNTED (_aligned_free, release, void, (void* p), (p), p != nullptr)
// The system's heaps and pages.
REALTIME_COUNTED (HeapAlloc, allocation, LPVOID, (HANDLE heap, DWORD flags, SIZE_T size), (heap, flags, size), true)
REALTIME_COUNTED (HeapReAlloc, reallocation, LPVOID, (HANDLE heap, DWORD flags, LPVOID p, SIZE_T size), (heap, flags, p, size), true)
REALTIME_COUNTED (HeapFree, release, BOOL, (HANDLE heap, DWORD flags, LPVOID p), (heap, flags, p), p != nullptr)
REALTIME_COUNTED (LocalAlloc, allocation, HLOCAL, (UINT flags, SIZE_T size), (flags, size), true)
REALTIME_COUNTED (LocalReAlloc, reallocation, HLOCAL, (HLOCAL h, SIZE_T size, UINT flags), (h, size, flags), true)
REALTIME_COUNTED (LocalFree, release, HLOCAL, (HLOCAL h), (h), h != nullptr)
REALTIME_COUNTED (GlobalAlloc, allocation, HGLOBAL, (UINT flags, SIZE_T size), (flags, size), true)
REALTIME_COUNTED (GlobalReAlloc, reallocation, HGLOBAL, (HGLOBAL h, SIZE_T size, UINT flags), (h, size, flags), true)
REALTIME_COUNTED (GlobalFree, release, HGLOBAL, (HGLOBAL h), (h), h != nullptr)
REALTIME_COUNTED (VirtualAlloc, allocation, LPVOID, (LPVOID p, SIZE_T size, DWORD type, DWORD protect), (p, size, type, protect), true)
REALTIME_COUNTED (VirtualFree, release, BOOL, (LPVOID p, SIZE_T size, DWORD type), (p, size, type), true)
REALTIME_COUNTED (CoTaskMemAlloc, allocation, LPVOID, (SIZE_T size), (size), true)
REALTIME_COUNTED (CoTaskMemRealloc, reallocation, LPVOID, (LPVOID p, SIZE_T size), (p, size), true)
REALTIME_COUNTED (CoTaskMemFree, release, void, (LPVOID p), (p), p != nullptr)
REALTIME_COUNTED (SysAllocString, allocation, wchar_t*, (const wchar_t* s), (s), true)
REALTIME_COUNTED (SysAllocStringLen, allocation, wchar_t*, (const wchar_t* s, UINT length), (s, length), true)
REALTIME_COUNTED (SysReAllocString, reallocation, INT, (wchar_t** b, const wchar_t* s), (b, s), true)
REALTIME_COUNTED (SysFreeString, release, void, (wchar_t* b), (b), b != nullptr)
// Locks that cannot wait, and the C runtime's own.
REALTIME_COUNTED (TryEnterCriticalSection, lock, BOOL, (LPCRITICAL_SECTION cs), (cs), true)
REALTIME_COUNTED (TryAcquireSRWLockExclusive, lock, BOOLEAN, (PSRWLOCK l), (l), true)
REALTIME_COUNTED (TryAcquireSRWLockShared, lock, BOOLEAN, (PSRWLOCK l), (l), true)
REALTIME_COUNTED (_lock, lock, void, (int which), (which), true)
// Waits.
REALTIME_COUNTED (WaitForSingleObject, wait, DWORD, (HANDLE h, DWORD ms), (h, ms), true)
REALTIME_COUNTED (WaitForSingleObjectEx, wait, DWORD, (HANDLE h, DWORD ms, BOOL alertable), (h, ms, alertable), true)
REALTIME_COUNTED (WaitForMultipleObjects, wait, DWORD, (DWORD n, const HANDLE* hs, BOOL all, DWORD ms), (n, hs, all, ms), true)
REALTIME_COUNTED (WaitForMultipleObjectsEx, wait, DWORD, (DWORD n, const HANDLE* hs, BOOL all, DWORD ms, BOOL alertable),
                  (n, hs, all, ms, alertable), true)
REALTIME_COUNTED (SignalObjectAndWait, wait, DWORD, (HANDLE s, HANDLE h, DWORD ms, BOOL alertable), (s, h, ms, alertable), true)
REALTIME_COUNTED (Sleep, wait, void, (DWORD ms), (ms), true)
REALTIME_COUNTED (SleepEx, wait, DWORD, (DWORD ms, BOOL alertable), (ms, alertable), true)
REALTIME_COUNTED (SwitchToThread, wait, BOOL, (), (), true)
REALTIME_COUNTED (SleepConditionVariableCS, wait, BOOL, (PCONDITION_VARIABLE c, PCRITICAL_SECTION cs, DWORD ms), (c, cs, ms), true)
REALTIME_COUNTED (SleepConditionVariableSRW, wait, BOOL, (PCONDITION_VARIABLE c, PSRWLOCK l, DWORD ms, ULONG flags), (c, l, ms, flags), true)
REALTIME_COUNTED (WaitOnAddress, wait, BOOL, (volatile VOID* a, PVOID compare, SIZE_T size, DWORD ms), (a, compare, size, ms), true)
REALTIME_COUNTED (SendMessageW, wait, LRESULT, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), true)
REALTIME_COUNTED (SendMessageTimeoutW, wait, LRESULT, (HWND w, UINT m, WPARAM wp, LPARAM lp, UINT f, UINT ms, PDWORD_PTR r),
                  (w, m, wp, lp, f, ms, r), true)
// What other threads wait on: events set, reset or pulsed, semaphores and mutexes released,
// condition variables and addresses woken, messages posted.
REALTIME_COUNTED (SetEvent, signal, BOOL, (HANDLE h), (h), true)
REALTIME_COUNTED (ResetEvent, signal, BOOL, (HANDLE h), (h), true)
REALTIME_COUNTED (PulseEvent, signal, BOOL, (HANDLE h), (h), true)
REALTIME_COUNTED (ReleaseSemaphore, signal, BOOL, (HANDLE h, LONG n, LPLONG previous), (h, n, previous), true)
REALTIME_COUNTED (ReleaseMutex, signal, BOOL, (HANDLE h), (h), true)
REALTIME_COUNTED (WakeConditionVariable, signal, void, (PCONDITION_VARIABLE c), (c), true)
REALTIME_COUNTED (WakeAllConditionVariable, signal, void, (PCONDITION_VARIABLE c), (c), true)
REALTIME_COUNTED (WakeByAddressSingle, signal, void, (PVOID a), (a), true)
REALTIME_COUNTED (WakeByAddressAll, signal, void, (PVOID a), (a), true)
REALTIME_COUNTED (PostMessageW, signal, BOOL, (HWND w, UINT m, WPARAM wp, LPARAM lp), (w, m, wp, lp), true)
REALTIME_COUNTED (PostThreadMessageW, signal, BOOL, (DWORD t, UINT m, WPARAM wp, LPARAM lp), (t, m, wp, lp), true)

#undef REALTIME_COUNTED

// The locks that can wait: a lock the thread gets at once is counted as a lock, one another thread
// holds as a wait (the thread then waits for it as the module asked).
struct Counted_EnterCriticalSection
{
    using Function = void (WINAPI*) (LPCRITICAL_SECTION);
    // The constructor sets this before it points the import entry at call, so call does not run
    // with it null.
    static inline Function original = nullptr;
    // A free critical section, or one this thread already owns, is entered by the try and counts
    // as one lock. One held elsewhere fails the try, counts as one wait, and is then waited for in
    // the real function.
    static void WINAPI call (LPCRITICAL_SECTION cs)
    {
        if (isCounted())
        {
            // This call goes through the imports of the code the wrapper lives in, not through the
            // counted module's table, so the try adds no count of its own.
            if (TryEnterCriticalSection (cs))
            {
                note (Kind::lock, "EnterCriticalSection");
                // The section is already entered. Going on to the original would enter it a second
                // time, and the module's single leave would then not free it.
                return;
            }
            // Noted before blocking, so a wait still in progress is already in the tally.
            note (Kind::wait, "EnterCriticalSection (held by another thread)");
        }
        original (cs);
    }
};

// The same scheme for SRW locks. TRY has to acquire in the same mode as NAME: when it succeeds the
// wrapper returns at once, and the module will later release the lock in the mode it asked for.
#define REALTIME_COUNTED_ACQUIRE(NAME, TRY)                                                    \
    struct Counted_##NAME                                                                        \
    {                                                                                            \
        using Function = void (WINAPI*) (PSRWLOCK);                                              \
        static inline Function original = nullptr;                                               \
        static void WINAPI call (PSRWLOCK l)                                                     \
        {                                                                                        \
            if (isCounted())                                                                     \
            {                                                                                    \
                if (TRY (l))                                                                     \
                {                                                                                \
                    note (Kind::lock, #NAME);                                                    \
                    return;                                                                      \
                }                                                                                \
                note (Kind::wait, #NAME " (held by another thread)");                            \
            }                                                                                    \
            original (l);                                                                        \
        }                                                                                        \
    };

REALTIME_COUNTED_ACQUIRE (AcquireSRWLockExclusive, TryAcquireSRWLockExclusive)
REALTIME_COUNTED_ACQUIRE (AcquireSRWLockShared, TryAcquireSRWLockShared)

#undef REALTIME_COUNTED_ACQUIRE

// A std::mutex is winpthreads' pthread_mutex_t, which the module links as its own code: taking one
// that no other thread holds makes no call through the import table. The module's copy of
// pthread_mutex_lock is found by its code, which is this program's copy (the same library, linked
// by the same tool chain), and its first byte, push %rbp, is replaced by a breakpoint; the handler
// below counts the call and does the push itself.
std::atomic<std::uint8_t*> mutexLockEntry { nullptr };

// The return addresses on the stack of a thread stopped at a function's first instruction.
int framesAtEntry (const CONTEXT& stopped, std::uintptr_t* frames, int room) noexcept
{
    // A copy, because the unwinder overwrites it with one caller's registers after another, while
    // the handler still needs the stopped thread's own.
    CONTEXT context = stopped;
    // Nothing has been pushed at the first instruction, so Rsp points at the return address, and
    // these two lines do what a ret would. With Rsp at 0x1000 holding 0x7000, the walk starts at
    // Rip 0x7000 and Rsp 0x1008, and frames[0] becomes 0x7000.
    context.Rip = *reinterpret_cast<const DWORD64*> (stopped.Rsp);
    context.Rsp = stopped.Rsp + 8;
    int count = 0;
    // Ends when the room is used up or when the unwinder reaches a zero return address, the bottom
    // of the stack.
    while (count < room && context.Rip != 0)
    {
        frames[count++] = (std::uintptr_t) context.Rip;
        DWORD64 imageBase = 0;
        // On x64 a function that calls others has a table entry, so an address without one, such
        // as code generated at run time, cannot be unwound. The walk ends there with that address
        // already kept.
        auto* function = RtlLookupFunctionEntry (context.Rip, &imageBase, nullptr);
        if (function == nullptr)
            break;
        void* handlerData = nullptr;
        DWORD64 establisherFrame = 0;
        // Replaces context with the state of the caller, ready for the next round.
        // UNW_FLAG_NHANDLER means that no exception handler is looked for; the two outputs are
        // demanded by the call and not used.
        RtlVirtualUnwind (UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisherFrame, nullptr);
    }
    return count;
}

// Runs for exceptions on any thread of the process. Threads that are not counted meet the
// breakpoint too, so the push is done for them as well and only the recording depends on
// isCounted.
LONG CALLBACK onBreakpoint (EXCEPTION_POINTERS* exception) noexcept
{
    auto* entry = mutexLockEntry.load (std::memory_order_acquire);
    const auto* at = static_cast<std::uint8_t*> (exception->ExceptionRecord->ExceptionAddress);
    // Both addresses are accepted because a breakpoint may be reported at the one-byte instruction
    // or just after it. Any other exception, including a breakpoint somewhere else, is passed on
    // to the next handler.
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT || entry == nullptr || (at != entry && at != entry + 1))
        return EXCEPTION_CONTINUE_SEARCH;

    // A reference, not a copy: the thread resumes with the registers written here.
    auto& context = *exception->ContextRecord;
    if (isCounted())
    {
        std::uintptr_t frames[CallSite::maximumFrames] {};
        // Has to come before the push below, since framesAtEntry expects Rsp to point at the
        // return address still.
        const int frameCount = framesAtEntry (context, frames, CallSite::maximumFrames);
        noteFrames (Kind::lock, stdMutexLock, frames, frameCount);
    }
    // Does by hand what the replaced byte did: with Rsp at 0x2008, Rbp is stored at 0x2000 and Rsp
    // becomes 0x2000. The breakpoint itself stays in place, so there is no moment at which another
    // thread could slip past it uncounted.
    context.Rsp -= 8;
    *reinterpret_cast<DWORD64*> (context.Rsp) = context.Rbp;
    // Reckoned from entry rather than from the reported address, so that both accepted cases
    // resume at the instruction after the one-byte push.
    context.Rip = reinterpret_cast<DWORD64> (entry) + 1;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Changes a single byte, so a thread running into it meets either the old instruction or the new
// one, not a mixture. Returns false with the code untouched when the page cannot be made writable.
bool writeCode (std::uint8_t* at, std::uint8_t value) noexcept
{
    DWORD previous = 0;
    // Execution stays allowed while the byte is written, because other threads may be running code
    // on the same page.
    if (! VirtualProtect (at, 1, PAGE_EXECUTE_READWRITE, &previous))
        return false;
    *at = value;
    DWORD ignored = 0;
    VirtualProtect (at, 1, previous, &ignored);
    // Without this a processor might go on executing the instruction it fetched before the change.
    FlushInstructionCache (GetCurrentProcess(), at, 1);
    return true;
}

// Whether two copies of a function are the same code linked at two places: the same bytes but in
// four-byte windows, where calls and data addressed relative to the instruction hold displacements
// that differ, and those windows no more than a quarter of the code.
bool sameCodeLinkedElsewhere (const std::uint8_t* a, const std::uint8_t* b, DWORD length) noexcept
{
    // The opening bytes have to match exactly, with no allowance for displacements. The minimum
    // keeps the comparison inside functions shorter than 8 bytes.
    const DWORD prologue = std::min<DWORD> (length, 8);
    if (std::memcmp (a, b, prologue) != 0)
        return false;
    DWORD displaced = 0;
    for (DWORD i = prologue; i < length;)
    {
        if (a[i] == b[i])
        {
            ++i;
            continue;
        }
        // A window opens at the first byte that differs and its other three are not compared. If
        // the low byte of a displacement happens to agree, the window opens one byte later and so
        // also covers the byte after the displacement.
        displaced += 4;
        i += 4;
    }
    // For a length of 100, six windows pass (24 * 4 = 96) and seven do not (28 * 4 = 112).
    return displaced * 4 <= length;
}

// The function of the module whose code is this program's function's, found by the module's
// function table (the unwind information every x64 function but a leaf has): the same length,
// the same code.
FunctionRange findCopy (const void* ownFunction, const std::uint8_t* base, const char* name)
{
    const auto* own = static_cast<const std::uint8_t*> (ownFunction);
    DWORD64 ownBase = 0;
    const auto* ownEntry = RtlLookupFunctionEntry (reinterpret_cast<DWORD64> (own), &ownBase, nullptr);
    // The entry must begin exactly at the pointer. A pointer to a jump stub or into the middle of
    // a function would otherwise give the length of some other code.
    if (ownEntry == nullptr || ownBase + ownEntry->BeginAddress != reinterpret_cast<DWORD64> (own))
        throw std::runtime_error (std::string ("this program's ") + name + " has no function table entry of its own");
    // Both are offsets from the image base, so their difference is the length in bytes wherever
    // the image is loaded.
    const auto length = ownEntry->EndAddress - ownEntry->BeginAddress;

    // The headers are trusted here: the constructor checks the signatures before its call, and
    // moduleCopyOf needs a constructed counter.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + reinterpret_cast<const IMAGE_DOS_HEADER*> (base)->e_lfanew);
    const auto& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
    const auto* functions = reinterpret_cast<const RUNTIME_FUNCTION*> (base + table.VirtualAddress);
    FunctionRange found;
    int matches = 0;
    // A table of 2400 bytes holds 200 entries of 12 bytes. An empty table gives no match and ends
    // in the throw below. Lengths are compared first, which is quick and keeps the byte comparison
    // inside both functions.
    for (std::size_t i = 0; i < table.Size / sizeof (RUNTIME_FUNCTION); ++i)
        if (functions[i].EndAddress - functions[i].BeginAddress == length
            && sameCodeLinkedElsewhere (base + functions[i].BeginAddress, own, length))
        {
            found = { reinterpret_cast<std::uintptr_t> (base) + functions[i].BeginAddress,
                      reinterpret_cast<std::uintptr_t> (base) + functions[i].EndAddress };
            ++matches;
        }
    // No match and several matches are refused alike: with several there is no telling which one
    // the caller means, and found holds merely the last.
    if (matches != 1)
        throw std::runtime_error ("the module has " + std::to_string (matches) + " functions with the code of this program's "
                                  + name + ", not one");
    return found;
}

// A row of the table that the constructor searches by import name. The types are erased so that
// one loop can patch functions of any signature.
struct Wrapper
{
    const char* function;
    void* replacement;
    // Where the wrapper keeps the function it hands on to; the constructor fills it through this
    // pointer.
    void** original;
};

#define REALTIME_WRAPPER(NAME) \
    Wrapper { #NAME, reinterpret_cast<void*> (&Counted_##NAME::call), reinterpret_cast<void**> (&Counted_##NAME::original) }

// A wrapper takes effect only when it is listed here: the constructor looks nowhere else, so a
// Counted_ struct left out would never be called.
const Wrapper wrappers[] {
    REALTIME_WRAPPER (malloc), REALTIME_WRAPPER (calloc), REALTIME_WRAPPER (realloc), REALTIME_WRAPPER (_recalloc),
    REALTIME_WRAPPER (free), REALTIME_WRAPPER (_strdup), REALTIME_WRAPPER (_wcsdup), REALTIME_WRAPPER (_aligned_malloc),
    REALTIME_WRAPPER (_aligned_realloc), REALTIME_WRAPPER (_aligned_free), REALTIME_WRAPPER (HeapAlloc),
    REALTIME_WRAPPER (HeapReAlloc), REALTIME_WRAPPER (HeapFree), REALTIME_WRAPPER (LocalAlloc), REALTIME_WRAPPER (LocalReAlloc),
    REALTIME_WRAPPER (LocalFree), REALTIME_WRAPPER (GlobalAlloc), REALTIME_WRAPPER (GlobalReAlloc), REALTIME_WRAPPER (GlobalFree),
    REALTIME_WRAPPER (VirtualAlloc), REALTIME_WRAPPER (VirtualFree), REALTIME_WRAPPER (CoTaskMemAlloc),
    REALTIME_WRAPPER (CoTaskMemRealloc), REALTIME_WRAPPER (CoTaskMemFree), REALTIME_WRAPPER (SysAllocString),
    REALTIME_WRAPPER (SysAllocStringLen), REALTIME_WRAPPER (SysReAllocString), REALTIME_WRAPPER (SysFreeString),
    REALTIME_WRAPPER (EnterCriticalSection), REALTIME_WRAPPER (TryEnterCriticalSection),
    REALTIME_WRAPPER (AcquireSRWLockExclusive), REALTIME_WRAPPER (AcquireSRWLockShared),
    REALTIME_WRAPPER (TryAcquireSRWLockExclusive), REALTIME_WRAPPER (TryAcquireSRWLockShared), REALTIME_WRAPPER (_lock),
    REALTIME_WRAPPER (WaitForSingleObject), REALTIME_WRAPPER (WaitForSingleObjectEx), REALTIME_WRAPPER (WaitForMultipleObjects),
    REALTIME_WRAPPER (WaitForMultipleObjectsEx), REALTIME_WRAPPER (SignalObjectAndWait), REALTIME_WRAPPER (Sleep),
    REALTIME_WRAPPER (SleepEx), REALTIME_WRAPPER (SwitchToThread), REALTIME_WRAPPER (SleepConditionVariableCS),
    REALTIME_WRAPPER (SleepConditionVariableSRW), REALTIME_WRAPPER (WaitOnAddress), REALTIME_WRAPPER (SendMessageW),
    REALTIME_WRAPPER (SendMessageTimeoutW), REALTIME_WRAPPER (SetEvent), REALTIME_WRAPPER (ResetEvent),
    REALTIME_WRAPPER (PulseEvent), REALTIME_WRAPPER (ReleaseSemaphore), REALTIME_WRAPPER (ReleaseMutex),
    REALTIME_WRAPPER (WakeConditionVariable), REALTIME_WRAPPER (WakeAllConditionVariable),
    REALTIME_WRAPPER (WakeByAddressSingle), REALTIME_WRAPPER (WakeByAddressAll), REALTIME_WRAPPER (PostMessageW),
    REALTIME_WRAPPER (PostThreadMessageW),
};

#undef REALTIME_WRAPPER

// Writes one import address table entry, whatever protection the loader left its page with.
bool writeEntry (void** entry, void* value) noexcept
{
    // An aligned pointer is stored whole on x64, so a thread calling through the entry at that
    // moment reaches either the old function or the new one. On false the entry is unchanged.
    DWORD previous = 0;
    if (! VirtualProtect (entry, sizeof (void*), PAGE_READWRITE, &previous))
        return false;
    *entry = value;
    DWORD ignored = 0;
    VirtualProtect (entry, sizeof (void*), previous, &ignored);
    return true;
}

// Gives one character for each UTF-16 unit and a question mark for those outside ASCII, so a name
// with one accented letter keeps its length. The text must not be null.
std::string narrow (const wchar_t* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += *text < 128 ? (char) *text : '?';
    return result;
}

// The buffer starts zeroed, so the result is an empty name if the path cannot be had.
std::string fileNameOf (HMODULE module)
{
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW (module, path, MAX_PATH);
    const auto* slash = std::wcsrchr (path, L'\\');
    return narrow (slash != nullptr ? slash + 1 : path);
}

// The image base that the module's file asks for (the loader may map it elsewhere), at which
// objdump and addr2line show the module's addresses.
std::uintptr_t preferredBaseOf (HMODULE module)
{
    // The base is read from the file because the loader writes the address it chose over ImageBase
    // in the mapped headers. A result of 0 means that it could not be found out.
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW (module, path, MAX_PATH);
    const auto file = CreateFileW (path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char head[4096] {};
    DWORD read = 0;
    // If the read fails, read stays 0 and the size test below returns 0.
    ReadFile (file, head, sizeof (head), &read, nullptr);
    CloseHandle (file);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (head);
    // The order matters: the size is tested before any field is used, and a negative e_lfanew is
    // ruled out before the cast to unsigned. The NT headers must lie wholly within the bytes read,
    // so a file that keeps them past the first 4096 gives 0.
    if (read < sizeof (IMAGE_DOS_HEADER) || dos->e_magic != IMAGE_DOS_SIGNATURE
        || dos->e_lfanew < 0 || (DWORD) dos->e_lfanew + sizeof (IMAGE_NT_HEADERS64) > read)
        return 0;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (head + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? (std::uintptr_t) nt->OptionalHeader.ImageBase : 0;
}
} // namespace

const char* nameOf (Kind kind) noexcept
{
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a Kind is added.
    switch (kind)
    {
        case Kind::allocation: return "allocations";
        case Kind::reallocation: return "reallocations";
        case Kind::release: return "frees";
        case Kind::lock: return "locks";
        case Kind::wait: return "waits";
        case Kind::signal: return "signals";
    }
    return "?";
}

// Meant for two snapshots of the same run: 7 locks less 4 earlier gives 3. The values are
// unsigned, so subtracting a snapshot taken before countThisThread reset the tallies can wrap
// round to a huge number.
Counts Counts::operator- (const Counts& earlier) const noexcept
{
    Counts difference;
    for (std::size_t k = 0; k < byKind.size(); ++k)
        difference.byKind[k] = byKind[k] - earlier.byKind[k];
    return difference;
}

// The checks come first and change nothing. Then the import entries are patched, and the
// breakpoint comes last, once the handler is in place.
ImportCounter::ImportCounter (HMODULE moduleToCount) : module (moduleToCount)
{
    if (module == nullptr)
        throw std::runtime_error ("no module to count");

    auto* base = reinterpret_cast<std::uint8_t*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE
        || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        throw std::runtime_error ("the module is not a 64-bit PE image");
    imageBase = reinterpret_cast<std::uintptr_t> (base);
    imageSize = nt->OptionalHeader.SizeOfImage;
    // A base of 0, when the file could not be read, is no error: describeAddress then shows the
    // bare offset twice.
    preferredBase = preferredBaseOf (module);

    const auto& directories = nt->OptionalHeader.DataDirectory;
    if (directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size != 0)
        throw std::runtime_error ("the module has delay-loaded imports, which this counter does not reach");
    const auto& imports = directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0)
        throw std::runtime_error ("the module imports nothing");

    std::vector<std::string> patchedNames;
    // Which function each wrapper was found bound to, since a wrapper has room for just one
    // original.
    std::vector<std::pair<const Wrapper*, void*>> bound;
    try
    {
        // The descriptors have no count; a zeroed one, with no Name, ends them.
        for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress);
             descriptor->Name != 0; ++descriptor)
        {
            const auto* library = reinterpret_cast<const char*> (base + descriptor->Name);
            // The names are in the lookup table; the address table beside it holds what the loader bound.
            const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*> (
                base + (descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk : descriptor->FirstThunk));
            auto* entries = reinterpret_cast<IMAGE_THUNK_DATA64*> (base + descriptor->FirstThunk);
            // Both tables have one element per import in the same order, so they must advance
            // together.
            for (; names->u1.AddressOfData != 0; ++names, ++entries)
            {
                // An import by ordinal has no name to compare, so its entry stays as the loader
                // bound it.
                if (IMAGE_SNAP_BY_ORDINAL64 (names->u1.Ordinal))
                    continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData);
                const auto* name = reinterpret_cast<const char*> (byName->Name);
                for (const auto& wrapper : wrappers)
                {
                    if (std::strcmp (wrapper.function, name) != 0)
                        continue;
                    auto** entry = reinterpret_cast<void**> (&entries->u1.Function);
                    // The same name may turn up twice if both entries lead to one function. With
                    // two different mallocs, the second would replace the first as original, and
                    // calls meant for one heap would go to the other.
                    for (const auto& [other, function] : bound)
                        if (other == &wrapper && function != *entry)
                            throw std::runtime_error (std::string ("the module imports ") + name + " from two places");
                    bound.push_back ({ &wrapper, *entry });
                    *wrapper.original = *entry;
                    // Recorded before the entry is written, like the original above: other threads
                    // may enter the wrapper the moment it is in the table, and a throw from here
                    // on finds the slot in the list to restore. Restoring an entry whose write
                    // failed does no harm.
                    slots.push_back ({ entry, *entry });
                    if (! writeEntry (entry, wrapper.replacement))
                        throw std::runtime_error ("cannot make an import table entry writable (error "
                                                  + std::to_string (GetLastError()) + ")");
                    patched.push_back (std::string (library) + "!" + name);
                    patchedNames.push_back (name);
                }
            }
        }

        const auto has = [&patchedNames] (const char* function)
        { return std::find (patchedNames.begin(), patchedNames.end(), function) != patchedNames.end(); };
        if (! has ("malloc") || ! has ("free"))
            throw std::runtime_error ("the module imports no malloc or no free: its allocations would go uncounted");

        // Static, so the handler is added once per process and stays there for later counters. The
        // 1 puts it ahead of the handlers already registered.
        static const auto handler = AddVectoredExceptionHandler (1, onBreakpoint);
        if (handler == nullptr)
            throw std::runtime_error ("cannot add an exception handler");
        // Should it ever be missing, a std::mutex would go uncounted: that fails here.
        mutexLock = reinterpret_cast<std::uint8_t*> (findCopy (reinterpret_cast<const void*> (&pthread_mutex_lock), base,
                                                               "pthread_mutex_lock").begin);
        // The handler imitates this one instruction and resumes one byte further on, so a function
        // that begins in any other way would go wrong after the breakpoint.
        if (*mutexLock != 0x55)
            throw std::runtime_error ("the module's pthread_mutex_lock does not begin with push %rbp");
        // Published before the breakpoint is written, because another thread may hit it at once
        // and the handler would not know it for its own.
        mutexLockEntry.store (mutexLock, std::memory_order_release);
        if (! writeCode (mutexLock, 0xcc))
            throw std::runtime_error ("cannot make the module's code writable (error " + std::to_string (GetLastError()) + ")");
        patched.push_back (std::string ("(its own) pthread_mutex_lock"));
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the undoing is done here.
        // mutexLock may be set while the breakpoint is not yet written, hence the look at the byte
        // itself.
        if (mutexLock != nullptr && *mutexLock == 0xcc)
            writeCode (mutexLock, 0x55);
        for (auto it = slots.rbegin(); it != slots.rend(); ++it)
            writeEntry (it->entry, it->original);
        throw;
    }
}

ImportCounter::~ImportCounter()
{
    stop();
    // mutexLock is not null here, since a counter that was fully constructed has found it. The
    // module must still be loaded, as its code and its table are written to.
    writeCode (mutexLock, 0x55);
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        writeEntry (it->entry, it->original);
    // A call that read a wrapper from the table just before it was put back still finds the
    // function it hands on to, and a thread that met the breakpoint just before it went is still
    // let through: the originals and the entry stay (the next counter sets them again).
}

void ImportCounter::countThisThread() noexcept
{
    // Counting is switched off while the record is emptied and the caller's id goes in last. A
    // different thread counted until now must have finished its calls, or it could still be
    // writing to the record.
    countedThread.store (0, std::memory_order_relaxed);
    record.clear();
    countedThread.store (GetCurrentThreadId(), std::memory_order_release);
}

// Leaves the tallies and sites as they are, to be read afterwards. A call that has already passed
// isCounted still completes its recording.
void ImportCounter::stop() noexcept
{
    countedThread.store (0, std::memory_order_release);
}

// The kinds are loaded one by one, so the snapshot is consistent only if the counted thread is the
// caller or has stopped. Take one before and one after the code of interest and subtract.
Counts ImportCounter::counts() const noexcept
{
    Counts counts;
    for (std::size_t k = 0; k < counts.byKind.size(); ++k)
        counts.byKind[k] = record.counts[k].load (std::memory_order_relaxed);
    return counts;
}

std::vector<CallSite> ImportCounter::callSites() const
{
    // Copies just the valid part of the table. Later calls or a reset do not alter the copy, and
    // the function names in it stay valid because they are literals.
    return { record.sites.begin(), record.sites.begin() + record.siteCount };
}

FunctionRange ImportCounter::moduleCopyOf (const void* ownFunction, const char* name) const
{
    // While the counter lives, the module's pthread_mutex_lock begins with the breakpoint, so a
    // search for that one function fails on its first byte and throws.
    return findCopy (ownFunction, reinterpret_cast<const std::uint8_t*> (module), name);
}

bool ImportCounter::isInModule (std::uintptr_t address) const noexcept
{
    // The lower bound is tested first, as the subtraction would wrap for a smaller address. With a
    // base of 0x10000 and a size of 0x3000, 0x12fff is inside and 0x13000 is not.
    return address >= imageBase && address - imageBase < imageSize;
}

std::string ImportCounter::describeAddress (std::uintptr_t address) const
{
    // snprintf cuts a long file name off at this size rather than writing past it.
    char text[160] {};
    if (isInModule (address))
    {
        // The offset is the same wherever the module is loaded: 0x1234 past the actual base is
        // 0x21f691234 when the preferred base is 0x21f690000.
        const auto offset = address - imageBase;
        std::snprintf (text, sizeof (text), "%s+0x%llx (0x%llx)", fileNameOf (module).c_str(), (unsigned long long) offset,
                       (unsigned long long) (preferredBase + offset));
        return text;
    }
    HMODULE other = nullptr;
    // With the first flag the name parameter carries an address instead of a string. The second
    // leaves the reference count alone, so there is no handle to free afterwards.
    if (GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (address), &other))
    {
        // A module handle is the address the module is loaded at, so the difference is the offset
        // within it.
        std::snprintf (text, sizeof (text), "%s+0x%llx", fileNameOf (other).c_str(),
                       (unsigned long long) (address - reinterpret_cast<std::uintptr_t> (other)));
        return text;
    }
    // The address belongs to no loaded module, so the bare number is all there is to show.
    std::snprintf (text, sizeof (text), "0x%llx", (unsigned long long) address);
    return text;
}
} // namespace realtime
