#include "DisplayCheck.h"

#include <windows.h>

namespace standalone
{
juce::String missingDisplay()
{
    // A service or a scheduled task without a logged-on desktop runs in a window station that
    // nobody sees; windows opened there never show.
    USEROBJECTFLAGS flags = {};
    if (auto* station = GetProcessWindowStation();
        station != nullptr &&
        GetUserObjectInformationW (station, UOI_FLAGS, &flags, sizeof (flags), nullptr) &&
        (flags.dwFlags & WSF_VISIBLE) == 0)
        return "no desktop to open the window on (this session's window station is not visible)";
    return {};
}

juce::String displayHelp()
{
    return "The window needs a desktop; zarv-render runs the same processor on files without one.\n";
}
} // namespace standalone
