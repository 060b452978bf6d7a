#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <string>

/** A fresh directory for one test, removed with everything in it afterwards. The framework is
    initialised for as long, as the processor's parameter tree needs it. */
class ScratchDirectory
{
public:
    ScratchDirectory();
    ~ScratchDirectory();

    juce::File operator/ (const juce::String& name) const { return directory.getChildFile (name); }
    const juce::File& file() const noexcept { return directory; }

private:
    juce::ScopedJuceInitialiser_GUI framework;
    juce::File directory;
};

/** An audio file's samples as the framework reads them, with its format's facts. */
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

/** Writes the buffer with the format that the file's extension names (.wav, .aif, .flac). */
void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                     int bitsPerSample);

AudioFile readAudioFile (const juce::File& file);

/** Names a parameterised test after its case's `name`. */
struct CaseName
{
    template <typename Info> std::string operator() (const Info& info) const { return info.param.name; }
};
