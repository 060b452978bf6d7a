// Processes the drum material with our engine at one position, for counting instructions under
// callgrind: run with --collect-atstart=no --toggle-collect='*measuredPass*' so that only the
// processing counts, not making the material or preparing the engine.

#include "EngineSubject.h"
#include "MaterialPass.h"

#include <cstdio>
#include <cstdlib>
#include <xmmintrin.h>

namespace instructions
{
__attribute__ ((noinline)) void measuredPass (MaterialPass& pass, BenchSubject& subject)
{
    pass.run (subject);
}
} // namespace instructions

int main (int argc, char** argv)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    char* end = nullptr;
    const auto position = argc == 3 ? std::strtod (argv[1], &end) : -1.0;
    const auto valid = end != nullptr && *end == '\0' && position >= 0.0 && position <= 100.0;
    const auto seconds = valid ? std::strtod (argv[2], &end) : 0.0;
    if (! valid || *end != '\0' || ! (seconds >= 1.0 && seconds <= 600.0))
    {
        std::fputs ("usage: engine_instructions POSITION SECONDS (position 0 to 100, seconds 1 to 600)\n",
                    stderr);
        return 2;
    }

    _mm_setcsr (_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as in a host callback

    const StereoMaterial material (sampleRate, seconds);
    EngineSubject engine (sampleRate, position);
    MaterialPass pass (material, blockSize);

    pass.run (engine); // settles the glide and the learning, as the timed benchmark's first pass
    instructions::measuredPass (pass, engine);

    std::printf ("stereo samples %d\n", material.numSamples() - material.numSamples() % blockSize);
    return 0;
}
