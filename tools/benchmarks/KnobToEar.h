#pragma once

// Knob to ear: how long a new setting takes from publication to being heard alone, with a thread
// that plays the host's audio thread in real time (48 kHz, 512-sample blocks, 4x inside).

struct KnobToEarFigures
{
    int changes = 0;
    double medianMs = 0.0;      // audio time from publication to the end of the crossfade
    double percentile99Ms = 0.0;
    double wallMedianMs = 0.0;  // wall-clock time until the audio thread saw it applied
    double wallPercentile99Ms = 0.0;
};

KnobToEarFigures measureKnobToEar (int changes);
