#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Records the areas a component is asked to repaint, in place of its cached image: the
    component itself then paints nothing through the framework, so record on a holder of the
    component to be painted. The component owns the recorder and must be visible. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a recorder on a component, making it visible; the component deletes it. */
    static RepaintRecorder& install (juce::Component& component);

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

    juce::Rectangle<int> unionOfAreas() const;

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintRecorder (juce::Component& componentToWatch) : component (componentToWatch) {}

    juce::Component& component;
};
