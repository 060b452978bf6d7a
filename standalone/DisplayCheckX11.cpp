#include "DisplayCheck.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace standalone
{
juce::String missingDisplay()
{
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "no X display to open the window on (DISPLAY is not set)";

    // A busy server can turn a connection away now and then (the framework retries for the same
    // reason), so a display is given up on only when it stays away for a moment.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (auto* display = XOpenDisplay (name))
        {
            XCloseDisplay (display);
            return {};
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return "cannot open the X display \"" + juce::String::fromUTF8 (name) + "\"";
}

juce::String displayHelp()
{
    return "The window needs an X display; zarv-render runs the same processor on files without one.\n";
}
} // namespace standalone
