#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qshost
{

struct AudioFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** Reads a WAV or AIFF file; throws HostError when it is missing or not readable audio. */
AudioFile readAudioFile (const juce::File& file);

/** Writes a WAV file with 16 or 24-bit integer or 32-bit float samples (bitsPerSample 16, 24 or
    32); throws HostError when the file cannot be written. */
void writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 32);

/** Reads a whole file into memory; throws HostError when it is missing or not readable. */
juce::MemoryBlock readBinaryFile (const juce::File& file, const char* whatItIs);

/** Writes a whole file; throws HostError on failure. */
void writeBinaryFile (const juce::File& file, const juce::MemoryBlock& data, const char* whatItIs);

} // namespace qshost
