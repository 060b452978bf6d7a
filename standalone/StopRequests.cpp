#include "StopRequests.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace standalone
{
void requestQuitFromAnyThread()
{
    const auto requestQuit = []
    {
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
    };
    // Before the loop is up a message cannot be posted.
    while (juce::MessageManager::getInstanceWithoutCreating() == nullptr ||
           ! juce::MessageManager::callAsync (requestQuit))
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
}
} // namespace standalone
