/*
 * Redraws one line of stderr in place: update draws only when the whole percent changes, and
 * finish blanks the line and readies the object for another run.
 */
#include "TerminalProgress.h"

#include "Terminal.h"

#include <cstdio>
#include <string>

namespace render
{
TerminalProgress::TerminalProgress() : onTerminal (stderrIsATerminal()) {}

void TerminalProgress::update (double secondsDone, double secondsTotal)
{
    if (! onTerminal || secondsTotal <= shortestSeconds)
        return;

    const auto fraction = secondsDone / secondsTotal;
    const auto percent = (int) (100.0 * fraction);
    if (percent == shownPercent)
        return;
    shownPercent = percent;

    // Half done fills 20 of the 40 cells. secondsDone must stay within 0 to secondsTotal, since
    // the count of dots is an unsigned difference.
    const auto filled = (size_t) (width * fraction);
    const auto bar = std::string (filled, '#') + std::string ((size_t) width - filled, '.');
    std::fprintf (stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush (stderr);
}

void TerminalProgress::finish()
{
    // The bar takes 47 columns, so 48 spaces cover it.
    if (shownPercent >= 0)
        std::fprintf (stderr, "\r%*s\r", width + 8, "");
    shownPercent = -1;
}
} // namespace render
