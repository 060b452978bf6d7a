/*
 * Gives the render tests a private directory that is removed after use, and writes and reads audio
 * files through JUCE's formats. Failures are recorded through GoogleTest inside these helpers, so
 * a caller gets no error value and its test carries on after a failed call.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

ScratchDirectory::ScratchDirectory()
    // Unique across processes: ctest runs the tests in parallel.
    : directory (juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zarv-render-test-" + juce::Uuid().toString()))
{
    directory.createDirectory();
}

ScratchDirectory::~ScratchDirectory()
{
    directory.deleteRecursively();
}

void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                     int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFullPathName();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created; had creation failed, the unique_ptr
    // would still free it. The writer completes the file when it is destroyed at the end of this
    // function.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

AudioFile readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFile audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }

    // The read below fills the buffer at the size it has, so that size is taken from the reader
    // first.
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    return audio;
}
