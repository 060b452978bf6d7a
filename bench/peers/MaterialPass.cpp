/*
 * Cuts the material into equal blocks, passes them to a subject in order and adds up the time its
 * process calls take. Both public methods share one loop, where null vectors mean that the output
 * is not kept. TimingSummary then condenses a series of such times.
 */
#include "MaterialPass.h"

#include <algorithm>
#include <chrono>

MaterialPass::MaterialPass (const StereoMaterial& m, int block)
    : material (m), blockSize (block), outputLeft ((size_t) block), outputRight ((size_t) block)
{
}

double MaterialPass::run (BenchSubject& subject)
{
    return pass (subject, nullptr, nullptr);
}

double MaterialPass::runAndKeep (BenchSubject& subject, std::vector<float>& left, std::vector<float>& right)
{
    left.clear();
    right.clear();
    return pass (subject, &left, &right);
}

double MaterialPass::pass (BenchSubject& subject, std::vector<float>* left, std::vector<float>* right)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration spent {};
    float* outputs[] = { outputLeft.data(), outputRight.data() };

    // Whole blocks only, so that every subject sees the same calls.
    const auto total = material.numSamples() - material.numSamples() % blockSize;
    // Ten seconds at 48000 Hz are 480000 samples: with blocks of 512 that makes 937 calls, and the
    // last 256 samples are left out.
    for (int start = 0; start < total; start += blockSize)
    {
        const float* inputs[] = { material.left.data() + start, material.right.data() + start };
        const auto began = Clock::now();
        subject.process (inputs, outputs, blockSize);
        spent += Clock::now() - began;

        // The clock has stopped by now, so keeping the output does not count.
        if (left != nullptr)
        {
            left->insert (left->end(), outputLeft.begin(), outputLeft.end());
            right->insert (right->end(), outputRight.begin(), outputRight.end());
        }
    }
    return std::chrono::duration<double> (spent).count();
}

TimingSummary::TimingSummary (std::vector<double> seconds)
{
    if (seconds.empty())
        return;
    std::sort (seconds.begin(), seconds.end());
    minimum = seconds.front();
    const auto middle = seconds.size() / 2;
    // An even count takes the mean of the middle two: 1, 2, 4 and 9 give 3.
    median = seconds.size() % 2 == 1 ? seconds[middle] : 0.5 * (seconds[middle - 1] + seconds[middle]);
}
