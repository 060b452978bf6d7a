#pragma once

namespace render
{
/** Whether the standard error stream is shown on a terminal (a console), where a progress bar
    that redraws its line reads well; not when it goes to a file or a pipe. */
bool stderrIsATerminal();
} // namespace render
