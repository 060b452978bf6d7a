/*
 * Turns a request for a picture at a device size into a background resampling whose result a later
 * call finds. `find` answers from the map or queues a job on the pool; the job posts its copy to
 * the message thread, which alone touches `copies` and `asked`. Jobs and messages hold the shared
 * state weakly, so neither keeps it alive past its owner.
 */
#include "ScaledPictures.h"

#include <cmath>

namespace
{
/** Resamples one picture on the art thread and hands it back, unless its scale was replaced. */
class ScaleJob : public juce::ThreadPoolJob
{
public:
    using Deliver = std::function<void (const juce::Image&)>;

    ScaleJob (const juce::Image& sourcePicture, juce::Rectangle<int> targetSize,
              std::function<bool()> stillWanted, Deliver deliverCopy)
        : juce::ThreadPoolJob ("scale"), source (sourcePicture), size (targetSize),
          wanted (std::move (stillWanted)), deliver (std::move (deliverCopy))
    {
    }

    JobStatus runJob() override
    {
        // Asked before the costly resampling, so that jobs queued for a replaced scale end at
        // once.
        if (wanted())
            deliver (
                source.rescaled (size.getWidth(), size.getHeight(), juce::Graphics::highResamplingQuality));

        return jobHasFinished;
    }

private:
    juce::Image source;
    juce::Rectangle<int> size;
    std::function<bool()> wanted;
    Deliver deliver;
};
} // namespace

ScaledPictures::ScaledPictures (juce::ThreadPool& artPool) : pool (artPool), state (std::make_shared<State>())
{
}

ScaledPictures::~ScaledPictures() = default;

bool ScaledPictures::wanted (float deviceScale)
{
    // 1.5 lies 0.5 from its nearest whole number and counts; 2.0005 is within the tolerance and
    // does not.
    return deviceScale > 0.0f && std::abs (deviceScale - std::round (deviceScale)) > 0.001f;
}

void ScaledPictures::clear()
{
    state->copies.clear();
    state->asked.clear();
}

const juce::Image* ScaledPictures::find (const juce::String& stem, const juce::Image& source,
                                         juce::Rectangle<int> size, float deviceScale)
{
    if (state->scale.load() != deviceScale)
    {
        clear();
        state->scale = deviceScale;
    }

    const auto key = stem + "@" + juce::String (size.getWidth()) + "x" + juce::String (size.getHeight());
    const auto found = state->copies.find (key);

    // The pointer stays good while other copies arrive, since map entries do not move, but not
    // past `clear` or a new scale.
    if (found != state->copies.end())
        return &found->second;

    // The insert comes last, so an empty size or invalid source is not marked as asked. A key
    // stays in `asked` after its copy arrives, which `waiting` relies on.
    if (size.isEmpty() || ! source.isValid() || ! state->asked.insert (key).second)
        return nullptr;

    const std::weak_ptr<State> weak = state;
    auto stillWanted = [weak, deviceScale]
    {
        auto live = weak.lock();
        return live != nullptr && live->scale.load() == deviceScale;
    };
    auto deliver = [weak, key, deviceScale] (const juce::Image& copy)
    {
        juce::MessageManager::callAsync (
            [weak, key, deviceScale, copy]
            {
                // A copy asked for before the requests were dropped is not taken.
                if (auto live = weak.lock(); live != nullptr && live->scale.load() == deviceScale &&
                                             copy.isValid() && live->asked.count (key) > 0)
                    live->copies[key] = copy;
            });
    };

    // True hands the job to the pool, which deletes it.
    pool.addJob (new ScaleJob (source, size, std::move (stillWanted), std::move (deliver)), true);
    return nullptr;
}
