#pragma once

/** The rate the signal path's parts hold until they are prepared, and the one a prepare without a
    rate (zero or less, as some hosts give before they know theirs) counts as. */
inline constexpr double defaultSampleRate = 44100.0;
