// Processes the drum material with our engine at one position, for counting instructions under
// callgrind: run with --collect-atstart=no --toggle-collect='*measuredPass*' so that only the
// processing counts, not making the material or preparing the engine. Says which version of the
// engine's loop it ran; `--versions` lists the versions that run here, widest last.

#include "EngineSubject.h"
#include "MaterialPass.h"
#include "Multiversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xmmintrin.h>

namespace instructions
{
__attribute__ ((noinline)) void measuredPass (MaterialPass& pass, BenchSubject& subject)
{
    pass.run (subject);
}
} // namespace instructions

namespace
{
using multiversion::Version;

constexpr Version allVersions[] = { Version::baseline, Version::x86_64_v3, Version::x86_64_v4 };

const char* nameOf (Version version)
{
    switch (version)
    {
    case Version::x86_64_v3:
        return "x86-64-v3";
    case Version::x86_64_v4:
        return "x86-64-v4";
    case Version::baseline:
        break;
    }
    return "baseline";
}

std::optional<Version> versionNamed (const char* name)
{
    for (const auto version : allVersions)
        if (std::strcmp (name, nameOf (version)) == 0)
            return version;
    return std::nullopt;
}
} // namespace

int main (int argc, char** argv)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    if (argc == 2 && std::strcmp (argv[1], "--versions") == 0)
    {
        for (const auto version : allVersions)
            if (multiversion::runs (version))
                std::printf ("%s\n", nameOf (version));
        return 0;
    }

    char* end = nullptr;
    const auto position = argc == 3 || argc == 4 ? std::strtod (argv[1], &end) : -1.0;
    const auto valid = end != nullptr && *end == '\0' && position >= 0.0 && position <= 100.0;
    const auto seconds = valid ? std::strtod (argv[2], &end) : 0.0;
    const auto version =
        argc == 4 ? versionNamed (argv[3]) : std::optional<Version> { multiversion::current() };
    if (! valid || *end != '\0' || ! (seconds >= 1.0 && seconds <= 600.0) || ! version.has_value())
    {
        std::fputs ("usage: engine_instructions POSITION SECONDS [VERSION] (position 0 to 100, seconds 1 to "
                    "600, version baseline, x86-64-v3 or x86-64-v4; the widest that runs by default)\n"
                    "       engine_instructions --versions (the versions that run here, widest last)\n",
                    stderr);
        return 2;
    }
    if (! multiversion::pin (*version))
    {
        std::fprintf (stderr, "engine_instructions: version %s does not run here\n", nameOf (*version));
        return 1;
    }

    _mm_setcsr (_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as in a host callback

    const StereoMaterial material (sampleRate, seconds);
    EngineSubject engine (sampleRate, position);
    MaterialPass pass (material, blockSize);

    pass.run (engine); // settles the glide and the learning, as the timed benchmark's first pass
    instructions::measuredPass (pass, engine);

    std::printf ("stereo samples %d\n", material.numSamples() - material.numSamples() % blockSize);
    std::printf ("version %s\n", nameOf (multiversion::current()));
    return 0;
}
