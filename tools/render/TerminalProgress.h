#pragma once

namespace render
{
/** A progress bar on stderr, drawn only when stderr is a terminal and the audio is long enough
    for a wait to be noticed. */
class TerminalProgress
{
public:
    TerminalProgress();

    void update (double secondsDone, double secondsTotal);

    /** Clears the bar's line. */
    void finish();

private:
    static constexpr double shortestSeconds = 5.0;
    static constexpr int width = 40;

    bool onTerminal;
    int shownPercent = -1;
};
} // namespace render
