#pragma once

// Makes a processor's engine preparation fail for real: the processor is prepared while no new
// thread can start, so the compile worker's thread cannot start. Only meaningful in a process
// where the worker has not started yet.

#include "processor/QuillstoneAudioProcessor.h"

#include "NoRoomForAThread.h"

// False when the limit could not be set or restored.
inline bool prepareWithoutRoomForAThread (QuillstoneAudioProcessor& processor, double sampleRate, int blockSize)
{
    return withoutRoomForAThread ([&] { processor.prepareToPlay (sampleRate, blockSize); });
}
