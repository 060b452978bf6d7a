#pragma once

// What the shared list of files being written and the system's stop handling need of each other.
namespace render::interruptcleanup
{
/** Removes every watched file; safe in a signal handler (called from the system's stop handler). */
void removeWatchedFiles();

/** Removes the file at this UTF-8 path at once; safe in a signal handler (the system's part). */
void removeFileNow (const char* path);
} // namespace render::interruptcleanup
