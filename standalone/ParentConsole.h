#pragma once

namespace standalone
{
/** Makes the application's standard output and error reach the console it was started from, so
    that --help, --version and the messages before the window opens are seen there. */
void useParentConsole();
} // namespace standalone
