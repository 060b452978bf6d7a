#include "HostPlatform.h"
#include "PrivateHome.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<PrivateHome> home;

/** The framework's LV2 host looks only under the user's home (it ignores LV2_PATH): the run gets
    a home of its own with the built bundle installed in it. */
class LV2Home : public testing::Environment
{
public:
    void SetUp() override
    {
        home = std::make_unique<PrivateHome> ("zarv-host-test");
        const juce::File bundle (ZARV_LV2_BUNDLE);
        ASSERT_TRUE (bundle.copyDirectoryTo (
            home->directory.getChildFile (".lv2").getChildFile (bundle.getFileName())));
    }

    void TearDown() override { home.reset(); }
};

[[maybe_unused]] const auto* const lv2Home = testing::AddGlobalTestEnvironment (new LV2Home());
} // namespace

std::vector<Format> builtFormats()
{
    return { Format::vst3, Format::lv2 };
}

juce::String vst3ScanPath()
{
    return juce::File (ZARV_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

juce::File scratch()
{
    return home->directory.getChildFile ("scratch");
}
