#pragma once

// What any blob handed to setStateInformation must do, checked by observation:
//   - a rejected blob changes nothing: parameter values, noise seeds and the live tree's XML;
//   - an accepted blob leaves every parameter within its range, a format version of 1 and seed
//     properties matching the seeds in play, and its state re-saves byte-identically after one
//     more load into a fresh instance.
//
// Whether a blob was accepted is seen on two probe processors whose parameters (every one of
// them) and seeds differ: an accepted blob makes their parameters equal, a rejected one leaves
// both exactly as they were, and anything else is a partial or inconsistent restore.

#include "processor/QuillstoneAudioProcessor.h"
#include "StateTextBuilder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stateFuzz
{
using Bytes = std::vector<unsigned char>;

Bytes save (QuillstoneAudioProcessor& processor);
void load (QuillstoneAudioProcessor& processor, const unsigned char* data, std::size_t size);

// The blobs a mutator starts from, each a valid state: a fresh instance's, one with changed
// parameters, a version-0 state without stateVersion, one with extra children and attributes,
// and a hand-written one with blanks, a zero-padded version and a root tag in another case.
std::vector<Bytes> seedStates();

enum class Outcome
{
    rejected,
    accepted
};

struct Verdict
{
    Outcome outcome = Outcome::rejected;
    std::string violation; // empty when every property holds
};

class StateOracle
{
public:
    StateOracle();
    ~StateOracle();

    // Loads the blob into both probes, checks the properties, and returns the probes to their
    // starting states, so that every call sees the same starting point.
    Verdict check (const unsigned char* data, std::size_t size);

    struct Snapshot
    {
        std::string treeXml;
        std::array<std::uint32_t, 11> rawBits {};
        std::array<std::uint32_t, 2> seeds {};

        bool operator== (const Snapshot& other) const;
        bool operator!= (const Snapshot& other) const { return ! (*this == other); }
    };

private:
    struct Probe
    {
        Bytes blob;
        Snapshot start;
        std::unique_ptr<QuillstoneAudioProcessor> processor;
    };

    void rebuild (Probe& probe);
    std::string checkAccepted (QuillstoneAudioProcessor& processor);

    std::array<Probe, 2> probes;
};
} // namespace stateFuzz
