#include "StandaloneApp.h"

#include "DefaultDevice.h"
#include "FeedbackGuard.h"
#include "SettingsFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace standalone
{
namespace
{
constexpr const char* muteInputKey = "shouldMuteInput"; // the framework's key for its feedback guard

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp() { appProperties.setStorageParameters (settingsOptions (JucePlugin_Name)); }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto& settings = *appProperties.getUserSettings();
        const auto muteChoiceSaved = settings.containsKey (muteInputKey);
        chooseDefaultDevice (settings);

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            &settings, false);

        auto& holder = *mainWindow->getPluginHolder();
        feedbackGuard = std::make_unique<FeedbackGuard> (holder.deviceManager, holder.getMuteInputValue(),
                                                         muteChoiceSaved);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        feedbackGuard = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    /** The state is saved first; an open dialog is closed before the quit, as a window's close
        button would find none. */
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->getPluginHolder()->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* application = juce::JUCEApplicationBase::getInstance())
                                                 application->systemRequestedQuit();
                                         });
            return;
        }
        quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<FeedbackGuard> feedbackGuard;
};
} // namespace

juce::JUCEApplicationBase* createApplication()
{
    return new StandaloneApp();
}
} // namespace standalone
