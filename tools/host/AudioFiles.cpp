/*
 * Reads and writes audio and binary files through JUCE, turning each failure it detects into a
 * HostError that names the path where there is one to name. Both readers first run the same checks
 * on the file, so that common causes get a precise message. Audio is held whole in memory as
 * floating-point samples, which limits a file's length to what an int can count.
 */
#include "AudioFiles.h"

#include "HostError.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace qshost
{

namespace
{
std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// A directory is tested first because existsAsFile is false for it too, and the message would
// wrongly say that there is no such file.
void requireReadableFile (const juce::File& file, const char* whatItIs)
{
    if (file.isDirectory())
        throw HostError (std::string ("cannot read ") + whatItIs + " " + pathOf (file) + ": it is a directory");
    if (! file.existsAsFile())
        throw HostError (std::string ("cannot read ") + whatItIs + " " + pathOf (file) + ": no such file");
    if (! file.hasReadAccess())
        throw HostError (std::string ("cannot read ") + whatItIs + " " + pathOf (file) + ": permission denied");
}
} // namespace

AudioFile readAudioFile (const juce::File& file)
{
    requireReadableFile (file, "audio file");

    juce::AudioFormatManager formats;
    // Without registered formats createReaderFor would find no reader for any file.
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw HostError ("cannot read audio file " + pathOf (file) + ": not a WAV or AIFF file");
    // The reader's length is a 64-bit number, while the buffer takes an int. This test must come
    // before the casts below, which would otherwise cut off a longer length.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels < 1)
        throw HostError ("cannot read audio file " + pathOf (file) + ": unsupported length or channel count");

    AudioFile result;
    result.sampleRate = reader->sampleRate;
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true))
        throw HostError ("cannot read audio file " + pathOf (file) + ": read error");
    return result;
}

void writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // Checked before the old file is deleted, so an unsupported bit depth leaves that file in
    // place.
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        throw HostError ("WAV files are written with 16, 24 or 32 bits per sample");

    // A FileOutputStream opens an existing file at its end, so without this the new WAV data would
    // follow the old contents.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw HostError ("cannot write " + pathOf (file) + ": " + stream->getStatus().getErrorMessage().toStdString());

    juce::WavAudioFormat wav;
    // The writer gets a plain pointer while the unique_ptr keeps ownership. If no writer is
    // created, the stream is still freed by the throw below; releasing it earlier would leak it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw HostError ("cannot write " + pathOf (file) + ": the WAV format refused these settings");
    stream.release(); // the writer owns the stream now

    // The writer is destroyed on return, which completes the WAV header and closes the stream.
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw HostError ("cannot write " + pathOf (file) + ": write error");
}

juce::MemoryBlock readBinaryFile (const juce::File& file, const char* whatItIs)
{
    requireReadableFile (file, whatItIs);

    juce::MemoryBlock data;
    // Loading can still fail after the checks above, for example on a read error.
    if (! file.loadFileAsData (data))
        throw HostError (std::string ("cannot read ") + whatItIs + " " + pathOf (file));
    return data;
}

void writeBinaryFile (const juce::File& file, const juce::MemoryBlock& data, const char* whatItIs)
{
    // JUCE writes the data to a temporary file and then moves it over the target, so a failed
    // write keeps the previous contents, unlike in writeWavFile.
    if (! file.replaceWithData (data.getData(), data.getSize()))
        throw HostError (std::string ("cannot write ") + whatItIs + " " + pathOf (file));
}

} // namespace qshost
