/*
 * Runs the plug-in as a program of its own: one application object owns the settings, the
 * framework's window and the feedback guard. The framework calls initialise once its message loop
 * exists, and shutdown when that loop has ended. The window works on the settings through a plain
 * pointer, so they have to be there before it and outlast it. Each save reports back through tell,
 * which writes failures to stderr and, while a window exists, shows a dialog. A request to quit
 * stores the processor's state first and may have to come round again if a dialog was open.
 */
#include "StandaloneApp.h"

#include "DefaultDevice.h"
#include "FeedbackGuard.h"
#include "SettingsFileStore.h"

#include <WindowIcon.h>

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace standalone
{
namespace
{
constexpr const char* muteInputKey = "shouldMuteInput"; // the framework's key for its feedback guard

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp (const juce::File& settingsFile, const juce::StringPairArray& values)
        : settings (settingsFile, values)
    {
        settings.onSaved = [this] (const juce::Result& saved) { tell (saved); };
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    // Not needed while several instances may run: the framework passes on another start only when
    // just one is allowed.
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Read before the settings are handed to anything below that could write this key, so it
        // tells whether the choice came from the saved values.
        const auto muteChoiceSaved = settings.containsKey (muteInputKey);
        // Comes before the window, whose holder sets up the audio device from these settings as it
        // is constructed.
        chooseDefaultDevice (settings);

        // The last argument keeps ownership of the settings here; otherwise the window would
        // delete a member of this object.
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            &settings, false);

        auto& holder = *mainWindow->getPluginHolder();
        feedbackGuard = std::make_unique<FeedbackGuard> (holder.deviceManager, holder.getMuteInputValue(),
                                                         muteChoiceSaved);
        mainWindow->setVisible (true);
        showIconToWindowManager();
    }

    void shutdown() override
    {
        // The guard was given the device manager inside the window's holder, so it goes before the
        // window.
        feedbackGuard = nullptr;
        mainWindow = nullptr;
        // Saved last, because the window and its holder still write to the settings while they are
        // destroyed. With the window gone, a failure shows only on stderr and in the exit status
        // of 1.
        if (settings.saveIfNeeded().failed())
            setApplicationReturnValue (1);
    }

    /** The state is saved first; an open dialog is closed before the quit, as a window's close
        button would find none. */
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->getPluginHolder()->savePluginState();

        // True when something was open and has been told to close. Closing is finished later by
        // the message loop, so quitting has to wait for it.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // The second round stores the state again and, with no dialog left, goes on to quit().
            // It looks the application up afresh instead of capturing `this`, as it may be gone by
            // then.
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
    /** The title bar's icon stays inside the window; task bars and window switchers read the one
        the window's peer gives the system, which exists once the window is shown. */
    void showIconToWindowManager()
    {
        if (auto* peer = mainWindow->getPeer())
            peer->setIcon (
                juce::ImageCache::getFromMemory (WindowIcon::zarv128_png, WindowIcon::zarv128_pngSize));
    }

    /** A save's failure goes to stderr, and to the window while there is one, once until a save
        succeeds again: the settings are saved after each change. */
    void tell (const juce::Result& saved)
    {
        if (saved.wasOk())
        {
            // Arms the dialog again. For the results fail, fail, ok, fail there are three lines on
            // stderr but only two dialogs.
            failureShown = false;
            return;
        }
        const juce::String notKept (
            "the changes since it was last saved are not kept, and the file is left as it was");
        std::cerr << "zarv: " << saved.getErrorMessage() << ": " << notKept << std::endl;
        // There is no window before initialise has made it or once shutdown has dropped it.
        if (mainWindow == nullptr || failureShown)
            return;
        failureShown = true;
        // Makes a sentence of a message fragment: "disk full" becomes "Disk full."
        const auto sentence = [] (const juce::String& text)
        { return text.substring (0, 1).toUpperCase() + text.substring (1) + "."; };
        // Returns at once, without waiting for the button, so a save made from a timer does not
        // block the message loop.
        juce::AlertWindow::showAsync (
            juce::MessageBoxOptions()
                .withIconType (juce::MessageBoxIconType::NoIcon)
                .withTitle ("Zarv cannot save its settings")
                .withMessage (sentence (saved.getErrorMessage()) + "\n\n" + sentence (notKept) +
                              " Zarv tries again at the next change and when it quits.")
                .withButton ("OK")
                .withAssociatedComponent (mainWindow.get()),
            nullptr);
    }

    // Declared ahead of the window, so it is destroyed after it; the window holds a pointer to it.
    SettingsFileStore settings;
    bool failureShown = false;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<FeedbackGuard> feedbackGuard;
};
} // namespace

juce::JUCEApplicationBase* createApplication (const juce::File& settingsFile,
                                              const juce::StringPairArray& settings)
{
    // A bare pointer because the framework's hook for creating the application asks for one; the
    // framework then owns and deletes it.
    return new StandaloneApp (settingsFile, settings);
}
} // namespace standalone
