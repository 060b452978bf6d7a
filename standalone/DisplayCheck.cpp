/*
 * Opens a trial connection to the X display that DISPLAY names and closes it at once, giving a
 * reason on failure and an empty string on success.
 */
#include "DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace standalone
{
juce::String missingDisplay()
{
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "no X display to open the window on (DISPLAY is not set)";

    auto* display = XOpenDisplay (name);
    if (display == nullptr)
        return "cannot open the X display \"" + juce::String::fromUTF8 (name) + "\"";

    XCloseDisplay (display);
    return {};
}
} // namespace standalone
