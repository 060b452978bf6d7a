// Output peaks of full-scale drums with the control jumping every block, with and without a
// prepareToPlay in the middle of the material (a host re-preparing while loud audio plays).
// A plain program: prints one line per rate and case.

#include "DrumSignals.h"
#include "ZarvProcessor.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int blockSize = 512;

enum class Jumps
{
    random,
    betweenEnds
};

// Returns the loudest output sample from the middle of the pattern on, in dBFS. The seed fixes
// both the drums and the random jumps, so runs with and without the second prepare get the same
// input and control moves.
double peakAfterMiddleDb (double rate, bool reprepare, Jumps jumps, unsigned seed)
{
    auto drums = drumsignals::pattern (rate, 6.0, seed);
    float inputPeak = 0.0f;
    for (auto x : drums)
        inputPeak = std::max (inputPeak, std::abs (x));
    // The loudest input sample becomes 1.0, so a result above 0 dB is level the processor added.
    for (auto& x : drums)
        x /= inputPeak;

    ZarvProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    auto* parameter = processor.parameters.getParameter ("zarv");
    juce::Random random ((juce::int64) seed);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Rounded down to a whole block, or start would step over it and the second prepare would not
    // run: at 48 kHz 144000 / 512 is 281.25, so middle is 281 * 512 = 143872.
    const auto middle = (size_t) (3.0 * rate) / blockSize * blockSize;
    float peak = 0.0f;
    for (size_t start = 0; start + blockSize <= drums.size(); start += blockSize)
    {
        if (reprepare && start == middle)
            processor.prepareToPlay (rate, blockSize);
        parameter->setValueNotifyingHost (jumps == Jumps::random ? random.nextFloat()
                                                                 : (float) ((start / blockSize) % 2));
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, drums.data() + start, blockSize);
        processor.processBlock (buffer, midi);
        // Both cases measure the same stretch, beginning with the first block after the second
        // prepare.
        if (start >= middle)
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }
    return 20.0 * std::log10 (peak);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    for (const auto jumps : { Jumps::random, Jumps::betweenEnds })
        for (const auto rate : { 48000.0, 384000.0 })
            for (const auto reprepare : { false, true })
            {
                // A silent run gives minus infinity, which leaves this start value standing.
                double worst = -1000.0;
                for (unsigned seed = 1; seed <= 5; ++seed)
                    worst = std::max (worst, peakAfterMiddleDb (rate, reprepare, jumps, seed));
                std::printf (
                    "%s jumps, %6.0f Hz, %s: output peak %+.1f dBFS (worst of 5 patterns, last 3 s)\n",
                    jumps == Jumps::random ? "random" : "0/100", rate,
                    reprepare ? "re-prepared in the middle" : "prepared once           ", worst);
            }
    return 0;
}
