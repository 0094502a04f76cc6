#pragma once

// Shared pieces of the hostile-host tests: the host does what a careless or adversarial host
// would, and these helpers judge the plug-in's output and the process's resources.

#include "IntegrationSupport.h"

#include "EditorWindow.h"

#include <atomic>
#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>

#include <dlfcn.h>
#include <ucontext.h>

namespace hostile
{

#define HOSTILE_REQUIRE_DISPLAY()                                                                       \
    if (! qshost::hasDisplay())                                                                         \
    GTEST_SKIP() << "no X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\""

/** What was wrong in some output: samples that are NaN or infinite, samples that are subnormal. */
struct OutputFaults
{
    long nonFinite = 0;
    long subnormal = 0;
    long samples = 0;

    void add (const OutputFaults& other)
    {
        nonFinite += other.nonFinite;
        subnormal += other.subnormal;
        samples += other.samples;
    }
};

template <typename Sample>
OutputFaults inspect (const juce::AudioBuffer<Sample>& block, int channels)
{
    OutputFaults faults;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = block.getSample (c, i);
            faults.nonFinite += std::isfinite (x) ? 0 : 1;
            faults.subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
            ++faults.samples;
        }
    return faults;
}

inline std::ostream& operator<< (std::ostream& out, const OutputFaults& f)
{
    return out << f.nonFinite << " non-finite and " << f.subnormal << " subnormal of " << f.samples << " samples";
}

/** Floating-point exceptions that a block must never raise, whatever the flush-to-zero mode:
    an invalid operation (a NaN made from numbers, an out-of-range conversion) and a division by
    zero. Underflow and inexact results are ordinary in filters under flush-to-zero. */
inline constexpr int forbiddenExceptions = FE_INVALID | FE_DIVBYZERO;

/** Floating-point operations that trapped while the forbidden exceptions were unmasked. */
struct TrapRecord
{
    std::atomic<long> invalid { 0 };
    std::atomic<long> divideByZero { 0 };
    std::atomic<std::uintptr_t> firstAddress { 0 };
};

inline TrapRecord& trapRecord()
{
    static TrapRecord record;
    return record;
}

// On x86-64 the forbidden exceptions trap where they happen (below). An arm64 processor need not
// trap at all (most do not, nor does qemu), but there the plug-in's flush-to-zero scope saves and
// restores only the control register (FPCR), so the raised flags (FPSR) outlive it and tell.
#if defined(__x86_64__)
 #define QUILLSTONE_TRAP_FLOATING_POINT 1
#endif

#if QUILLSTONE_TRAP_FLOATING_POINT
/** Counts the trap, then masks the exceptions in the interrupted context so that the faulting
    instruction runs again and completes with its default result (the block goes on). */
inline void onFloatingPointTrap (int, siginfo_t* info, void* context)
{
    auto& record = trapRecord();
    if (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF)
    {
        // An integer division cannot be masked: let it end the process as it would anyway.
        signal (SIGFPE, SIG_DFL);
        return;
    }
    if (info->si_code == FPE_FLTDIV)
        ++record.divideByZero;
    else
        ++record.invalid;
    std::uintptr_t none = 0;
    record.firstAddress.compare_exchange_strong (none, reinterpret_cast<std::uintptr_t> (info->si_addr));

    auto* fpu = static_cast<ucontext_t*> (context)->uc_mcontext.fpregs;
    fpu->mxcsr |= 0x0280u;   // SSE: mask invalid (bit 7) and divide-by-zero (bit 9)
    fpu->mxcsr &= ~0x003fu;  // and clear the raised flags
    fpu->cwd |= 0x0005u;     // x87: mask invalid and zero-divide
    fpu->swd &= ~0x80ffu;    // and clear its pending exceptions
}

inline void installFloatingPointTrapHandler()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onFloatingPointTrap;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        return sigaction (SIGFPE, &action, nullptr) == 0;
    }();
    (void) installed;
}
#endif

/** Where the first trap happened: the module and the nearest symbol, when known. */
inline std::string firstTrapLocation()
{
    const auto address = trapRecord().firstAddress.load();
    if (address == 0)
        return "nowhere";
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (address), &info) == 0)
        return "an unknown address";
    std::string text = info.dli_fname != nullptr ? info.dli_fname : "?";
    text += " + " + std::to_string (address - reinterpret_cast<std::uintptr_t> (info.dli_fbase));
    if (info.dli_sname != nullptr)
        text += std::string (" near ") + info.dli_sname;
    return text;
}

/** Processes the block with the forbidden exceptions trapping on the calling thread, and returns
    the exceptions raised meanwhile: those that trapped, and those whose flags are set after the
    block. On x86-64 the flags alone would not do: the plug-in's flush-to-zero scope restores the
    whole SSE control and status register on its way out, flags included, so whatever its own
    code raised is cleared again; a trap catches it where it happens. */
template <typename Operation>
int runWatchingFlags (Operation&& operation)
{
    auto& record = trapRecord();
    const auto invalidBefore = record.invalid.load();
    const auto divideBefore = record.divideByZero.load();

    std::feclearexcept (FE_ALL_EXCEPT);
#if QUILLSTONE_TRAP_FLOATING_POINT
    installFloatingPointTrapHandler();
    feenableexcept (forbiddenExceptions);
#endif
    operation();
#if QUILLSTONE_TRAP_FLOATING_POINT
    fedisableexcept (forbiddenExceptions);
#endif

    auto flags = std::fetestexcept (FE_ALL_EXCEPT);
    if (record.invalid.load() != invalidBefore)
        flags |= FE_INVALID;
    if (record.divideByZero.load() != divideBefore)
        flags |= FE_DIVBYZERO;
    return flags;
}

template <typename Sample>
int processWatchingFlags (qshost::HostedPlugin& plugin, juce::AudioBuffer<Sample>& block)
{
    return runWatchingFlags ([&] { plugin.processBlock (block); });
}

inline std::string describeFlags (int flags)
{
    std::string text;
    if ((flags & FE_INVALID) != 0) text += " invalid";
    if ((flags & FE_DIVBYZERO) != 0) text += " divide-by-zero";
    if ((flags & FE_OVERFLOW) != 0) text += " overflow";
    if ((flags & FE_UNDERFLOW) != 0) text += " underflow";
    if ((flags & FE_INEXACT) != 0) text += " inexact";
    if ((flags & forbiddenExceptions) != 0)
        text += " (first trap in " + firstTrapLocation() + ")";
    return text.empty() ? " none" : text;
}

/** Fills the first channels of the block with uniform noise of the given peak. */
template <typename Sample>
void fillNoise (juce::AudioBuffer<Sample>& block, std::mt19937& random, double peak = 0.5)
{
    std::uniform_real_distribution<double> noise (-peak, peak);
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, static_cast<Sample> (noise (random)));
}

inline int channelsOf (qshost::HostedPlugin& plugin)
{
    return std::max (plugin.getNumInputChannels(), plugin.getNumOutputChannels());
}

/** The process's threads and open file descriptors (the count's own directory handle included,
    the same every time). */
inline int countEntries (const char* directory)
{
    return juce::File (directory).getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
}

inline int threadCount() { return countEntries ("/proc/self/task"); }
inline int openFileCount() { return countEntries ("/proc/self/fd"); }

} // namespace hostile
