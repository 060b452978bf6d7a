#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
/** What one run of the renderer is asked to do. */
struct RenderOptions
{
    bool showHelp = false;
    bool showVersion = false;
    bool demo = false;
    juce::File input; // unused for the demo
    juce::File output;
    std::optional<float> position; // unset: the parameter's default or the loaded state's value
    int blockSize = 512;
    bool bypass = false;
    bool compensateLatency = true;
    bool replaceReadOnly = false; // a read-only OUT (or --save-state FILE) may be replaced
    juce::File stateToLoad;       // none when it is juce::File()
    juce::File stateToSave;

    // A batch: every input rendered into the directory, several at once.
    juce::File outputDirectory; // none when it is juce::File(): one input, one output
    juce::Array<juce::File> inputs;
    int jobs = 0; // renders at once; 0 for one per core
};

constexpr int maxBlockSize = 65536;
constexpr int maxJobs = 64;

/** Reads the arguments (without the program name) into options; fails with a message for the
    user on anything it cannot take. Does not look at the files. */
juce::Result parseCommandLine (const juce::StringArray& arguments, RenderOptions& options);

juce::String usageText();
} // namespace render
