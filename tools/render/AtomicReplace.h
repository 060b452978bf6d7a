#pragma once

#include <juce_core/juce_core.h>

namespace render
{
/** Whether this process may write the existing file: its owner has not made it read-only, and
    the system lets us (so a file that only root could replace counts as read-only for others). */
bool mayWriteExisting (const juce::File& file);

/** Puts `replacement` in the place of `destination` in one step, so that a reader sees either
    the old file or the new one: an existing destination, even a read-only one, is replaced.
    The failure is the system's reason. */
juce::Result replaceAtomically (const juce::File& replacement, const juce::File& destination);
} // namespace render
