#pragma once

#include "BenchSubject.h"
#include "StereoMaterial.h"

#include <vector>

/** Feeds the whole material through a subject in blocks, as a host would, and times only the
    subject's own work. Can keep what the subject put out, for comparing two subjects. */
class MaterialPass
{
public:
    MaterialPass (const StereoMaterial& material, int blockSize);

    /** Seconds spent inside the subject's process calls for one pass. */
    double run (BenchSubject& subject);

    /** As run, keeping the output in left and right. */
    double runAndKeep (BenchSubject& subject, std::vector<float>& left, std::vector<float>& right);

private:
    double pass (BenchSubject& subject, std::vector<float>* left, std::vector<float>* right);

    const StereoMaterial& material;
    int blockSize;
    std::vector<float> outputLeft, outputRight;
};

/** The fastest and the middle of a set of timings. */
struct TimingSummary
{
    explicit TimingSummary (std::vector<double> seconds);

    double minimum = 0.0;
    double median = 0.0;
};
