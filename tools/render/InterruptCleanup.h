#pragma once

#include <juce_core/juce_core.h>

namespace render
{
/** Removes the files being written when the program is ended by a signal (any whose default is to
    end it, unless it is ignored or handled when the program starts; on Windows a console's stop
    events), then lets the signal end the program as it would have. The handler only unlinks paths
    kept in fixed storage, so it stays async-signal-safe. */
namespace interruptcleanup
{
/** Installs the handlers (the program's main calls this once). */
void install();

/** Starts removing this file on an interrupt; returns a slot for `forget`, or -1 when all slots
    are taken (then the file is not removed). Safe from several threads at once, as a batch
    renders. */
int watch (const juce::File& file);

/** Stops removing the file of this slot (it was renamed into place, or removed). */
void forget (int slot);
} // namespace interruptcleanup
} // namespace render
