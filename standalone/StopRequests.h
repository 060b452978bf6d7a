#pragma once

#include <juce_core/juce_core.h>

namespace standalone
{
/** Makes the system's requests to stop the program (a session manager's, a terminal's Ctrl-C or
    a closed terminal) quit the application exactly as its window's close button does, the state
    saved and then the settings; without this the process would die on the spot and keep neither.
    Called once, before the framework starts. */
void quitOnStopRequests();

/** The help's sentence on the requests that quit the application. */
juce::String stopRequestsHelp();

/** Asks the application to quit as its close button does, from any thread; it waits for the
    application's message loop when that is not up yet (the start-up is short). */
void requestQuitFromAnyThread();
} // namespace standalone
