/*
 * Answers the host tests' platform questions for Windows, with scratch files kept under a uniquely
 * named temporary directory that a GoogleTest environment deletes after the tests.
 */
#include "HostPlatform.h"

#include <gtest/gtest.h>

namespace
{
// Unique across processes: ctest runs the tests in parallel.
const juce::File runDirectory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("zarv-host-test-" + juce::Uuid().toString());

class RunDirectory : public testing::Environment
{
public:
    void TearDown() override { runDirectory.deleteRecursively(); }
};

// GoogleTest owns the registered environment and deletes it, so this pointer must not be freed.
[[maybe_unused]] const auto* const runDirectoryRemoval =
    testing::AddGlobalTestEnvironment (new RunDirectory());
} // namespace

std::vector<Format> builtFormats()
{
    return { Format::vst3 };
}

juce::String vst3ScanPath()
{
    return juce::File (ZARV_VST3_BINARY_DIR).getChildFile ("Zarv.vst3").getFullPathName();
}

juce::File scratch()
{
    // Only the path is formed here; the fixtures' SetUp creates the directory.
    return runDirectory.getChildFile ("scratch");
}
