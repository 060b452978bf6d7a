/*
 * Asks isatty about the process's standard error descriptor at each call.
 */
#include "Terminal.h"

#include <unistd.h>

namespace render
{
bool stderrIsATerminal()
{
    return isatty (STDERR_FILENO) != 0;
}
} // namespace render
