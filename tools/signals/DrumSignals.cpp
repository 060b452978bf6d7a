/*
 * Builds mono test signals from decaying sines and noise. Each buffer holds seconds times
 * sampleRate samples, rounded down, and sample i stands for the time i / sampleRate. The sines and
 * decays come from the portable functions and the noise from a seeded generator, so that a signal
 * can be repeated.
 */
#include "DrumSignals.h"

#include "PortableMath.h"

#include <random>

namespace drumsignals
{
namespace
{
constexpr double twoPi = 6.283185307179586;
}

std::vector<float> kick (double sampleRate, double seconds, double amplitude)
{
    std::vector<float> out ((size_t) (seconds * sampleRate), 0.0f);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto frequency = 50.0 + 100.0 * portable::exp (-t / 0.03); // pitch drop of a kick
        // The phase is summed step by step because the frequency falls from 150 Hz towards 50 Hz;
        // multiplying the current frequency by t would give another pitch curve.
        phase += twoPi * frequency / sampleRate;
        out[i] = (float) (amplitude * portable::exp (-t / 0.15) * portable::sin (phase));
    }
    return out;
}

std::vector<float> pattern (double sampleRate, double seconds, unsigned seed)
{
    std::vector<float> out ((size_t) (seconds * sampleRate), 0.0f);
    // Snares and hats draw from this one generator in turn, so changing the length or order of a
    // hit changes the noise of those after it.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    const auto beat = (size_t) (0.25 * sampleRate); // a grid of sixteenths at 60 beats a minute
    const auto addHit = [&] (size_t start, double length, auto&& voice)
    {
        // Hits are added, not assigned, because a 0.4 s kick runs on into the next 0.25 s step. A
        // hit that passes the end of the buffer is cut off.
        for (size_t i = 0; i < (size_t) (length * sampleRate) && start + i < out.size(); ++i)
            out[start + i] += (float) voice ((double) i / sampleRate);
    };

    for (size_t step = 0; step * beat < out.size(); ++step)
    {
        const auto start = step * beat;
        // In each group of eight steps the kicks fall on 0 and 5, so at 0 s, 1.25 s, 2 s and 3.25
        // s.
        if (step % 8 == 0 || step % 8 == 5)
        {
            double phase = 0.0;
            // The voice keeps its phase between calls, which works because addHit calls it once a
            // sample, in order, before phase goes out of scope.
            addHit (start, 0.4,
                    [&] (double t)
                    {
                        phase += twoPi * (50.0 + 100.0 * portable::exp (-t / 0.03)) / sampleRate;
                        return 0.45 * portable::exp (-t / 0.12) * portable::sin (phase);
                    });
        }
        if (step % 8 == 2 || step % 8 == 6)
            addHit (start, 0.25,
                    [&] (double t)
                    {
                        return 0.3 * portable::exp (-t / 0.06) *
                               (0.6 * noise (random) + 0.4 * portable::sin (twoPi * 190.0 * t));
                    });
        addHit (start, 0.05, [&] (double t) { return 0.08 * portable::exp (-t / 0.01) * noise (random); });
    }
    return out;
}

std::vector<float> sine (double sampleRate, double seconds, double frequency, double amplitude)
{
    std::vector<float> out ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (amplitude * portable::sin (twoPi * frequency * (double) i / sampleRate));
    return out;
}
} // namespace drumsignals
