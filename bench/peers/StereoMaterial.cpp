/*
 * Generates the left channel with seed 1, the right with seed 2.
 */
#include "StereoMaterial.h"

#include "DrumSignals.h"

StereoMaterial::StereoMaterial (double rate, double seconds)
    : sampleRate (rate), left (drumsignals::pattern (rate, seconds, 1)),
      right (drumsignals::pattern (rate, seconds, 2))
{
}
