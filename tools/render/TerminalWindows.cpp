#include "Terminal.h"

#include <windows.h>

namespace render
{
bool stderrIsATerminal()
{
    // Only a console has a console mode (the C runtime's isatty also says yes for NUL).
    DWORD mode = 0;
    return GetConsoleMode (GetStdHandle (STD_ERROR_HANDLE), &mode) != 0;
}
} // namespace render
