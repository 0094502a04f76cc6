// libFuzzer target: every input is handed to setStateInformation as a saved state, and the
// oracle's properties must hold for it (see StateFuzzOracle.h). A crash, a sanitizer report or a
// violated property (reported, then trapped) is a failure.
//
//   quillstone_state_fuzzer --write-seeds=DIR   writes the valid starting states into DIR and exits
//   quillstone_state_fuzzer [libFuzzer flags] CORPUS...

#include "StateFuzzOracle.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate (unsigned char* data, std::size_t size, std::size_t maxSize);

namespace
{
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
std::unique_ptr<stateFuzz::StateOracle> oracle;
unsigned long long acceptedCount = 0, rejectedCount = 0;

int writeSeeds (const std::string& directory)
{
    const auto seeds = stateFuzz::seedStates();
    for (std::size_t i = 0; i < seeds.size(); ++i)
    {
        const auto path = directory + "/state-" + std::to_string (i);
        std::ofstream file (path, std::ios::binary);
        file.write (reinterpret_cast<const char*> (seeds[i].data()), static_cast<std::streamsize> (seeds[i].size()));
        if (! file)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf ("wrote %zu seed states to %s\n", seeds.size(), directory.c_str());
    return 0;
}

void printText (const unsigned char* data, std::size_t size)
{
    std::fprintf (stderr, "input (%zu bytes, non-printable bytes as \\xNN):\n", size);
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] >= 0x20 && data[i] < 0x7F && data[i] != '\\')
            std::fputc (data[i], stderr);
        else
            std::fprintf (stderr, "\\x%02X", data[i]);
    }
    std::fputc ('\n', stderr);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // libFuzzer ignores flags that start with "--", so this one can sit among its own.
    const std::string seedFlag = "--write-seeds=";
    for (int i = 1; i < *argc; ++i)
    {
        if (std::strncmp ((*argv)[i], seedFlag.c_str(), seedFlag.size()) == 0)
        {
            juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            const int status = writeSeeds ((*argv)[i] + seedFlag.size());
            juceRuntime.reset();
            std::exit (status);
        }
    }

    juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    oracle = std::make_unique<stateFuzz::StateOracle>();
    // The processors go before the framework's own statics, which were made after this
    // handler's neighbours and are destroyed first at exit.
    std::atexit ([] {
        std::printf ("state fuzzer: %llu inputs accepted, %llu rejected\n", acceptedCount, rejectedCount);
        oracle.reset();
        juceRuntime.reset();
    });
    return 0;
}

// Most mutations are libFuzzer's own. One in eight repeats a short slice of the input up to a few
// thousand times, the way nesting, attributes, children and references pile up in a hostile
// state, and sets the wrapper's length field to the new text, so that the reader sees it all.
extern "C" std::size_t LLVMFuzzerCustomMutator (unsigned char* data, std::size_t size, std::size_t maxSize,
                                                unsigned int seed)
{
    std::minstd_rand random (seed);
    if (size < 2 || random() % 8 != 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    const std::size_t start = random() % size;
    const std::size_t length = 1 + random() % std::min<std::size_t> (size - start, 64);
    const std::size_t copies = 1 + random() % 5000;
    const std::vector<unsigned char> rest (data + start + length, data + size);

    std::size_t end = start + length;
    for (std::size_t i = 0; i < copies && end + length + rest.size() <= maxSize; ++i, end += length)
        std::memmove (data + end, data + start, length);
    if (! rest.empty())
        std::memcpy (data + end, rest.data(), std::min (rest.size(), maxSize - end));
    const std::size_t newSize = std::min (end + rest.size(), maxSize);

    static constexpr unsigned char magic[4] = { 0x56, 0x43, 0x32, 0x21 };
    if (newSize > 9 && std::memcmp (data, magic, 4) == 0)
    {
        const auto textLength = static_cast<std::uint32_t> (newSize - 9);
        for (int i = 0; i < 4; ++i)
            data[4 + i] = static_cast<unsigned char> (textLength >> (8 * i));
    }
    return newSize;
}

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, std::size_t size)
{
    // The host passes the size as an int.
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    const auto verdict = oracle->check (data, size);
    if (! verdict.violation.empty())
    {
        std::fprintf (stderr, "state fuzzer: property violated: %s\n", verdict.violation.c_str());
        printText (data, size);
        std::fflush (stderr);
        __builtin_trap();
    }
    ++(verdict.outcome == stateFuzz::Outcome::accepted ? acceptedCount : rejectedCount);
    return 0;
}
