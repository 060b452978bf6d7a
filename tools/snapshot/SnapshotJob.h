#pragma once

#include "SnapshotCommandLine.h"

namespace snapshot
{
/** Draws every picture the options ask for and puts them in place only when all are complete;
    fails with a message for the user, leaving no file behind. The files written are listed. */
juce::Result takeSnapshots (const SnapshotOptions& options, juce::Array<juce::File>& written);
} // namespace snapshot
