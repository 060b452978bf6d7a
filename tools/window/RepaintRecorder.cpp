/*
 * Collects the areas a component asks to have repainted, so they can be examined singly or as
 * their union.
 */
#include "RepaintRecorder.h"

RepaintRecorder& RepaintRecorder::install (juce::Component& component)
{
    auto* recorder = new RepaintRecorder (component);
    component.setVisible (true);
    component.setCachedComponentImage (recorder);
    // Installing the cached image itself triggers a repaint, which would otherwise stand as the
    // first recorded area.
    recorder->areas.clear();
    return *recorder;
}

bool RepaintRecorder::invalidateAll()
{
    areas.push_back (component.getLocalBounds());
    // False tells the component to pass the repaint no further.
    return false;
}

bool RepaintRecorder::invalidate (const juce::Rectangle<int>& area)
{
    areas.push_back (area);
    return false;
}

juce::Rectangle<int> RepaintRecorder::unionOfAreas() const
{
    juce::Rectangle<int> all;

    for (auto& area : areas)
        all = all.isEmpty() ? area : all.getUnion (area);

    return all;
}
