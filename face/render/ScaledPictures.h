#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>

/** Copies of pictures resampled once to the device pixels of a screen whose scale is no whole
    density (a window at 1.5 times the design size, say), so that a frame copies them instead of
    resampling every layer. The copies are made on the editor's art thread and handed back through
    the message queue; until a copy has arrived its layer is resampled as before. Message thread
    only, but for the jobs. */
class ScaledPictures
{
public:
    explicit ScaledPictures (juce::ThreadPool& pool);
    ~ScaledPictures();

    ScaledPictures (const ScaledPictures&) = delete;
    ScaledPictures& operator= (const ScaledPictures&) = delete;

    /** True for a device scale that no density draws pixel for pixel. */
    static bool wanted (float deviceScale);

    /** The copy of a picture at a device size for this device scale, or null: then it is asked
        for, once. A new scale drops every copy of the old one. */
    const juce::Image* find (const juce::String& stem, const juce::Image& source, juce::Rectangle<int> size,
                             float deviceScale);

    /** Drops every copy and every request, as when the art thread's jobs were removed. */
    void clear();

    /** The copies asked for that have not arrived yet. */
    int waiting() const noexcept { return (int) (state->asked.size() - state->copies.size()); }

private:
    struct State
    {
        std::atomic<float> scale { 0.0f };
        std::map<juce::String, juce::Image> copies;
        std::set<juce::String> asked;
    };

    juce::ThreadPool& pool;
    std::shared_ptr<State> state;
};
