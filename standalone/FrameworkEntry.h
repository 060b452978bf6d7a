#pragma once

namespace standalone
{
/** Runs the framework's application (the one its createInstance makes) to its end, through the
    framework's entry for this system, and gives its exit status. */
int enterFramework (int argc, char* argv[]);
} // namespace standalone
