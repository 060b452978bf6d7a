#pragma once

#include "TestArt.h"
#include "ZarvEditor.h"

#include <functional>
#include <memory>
#include <vector>

/** The embedded resource table with every picture of one stem left out. */
class TableWithout
{
public:
    explicit TableWithout (const juce::String& stem);

    const facekit::ArtSource& source() const noexcept { return table; }

private:
    std::vector<const char*> names;
    facekit::ArtSource table;
};

/** A processor and its editor at the design size; the fallback face when a stem is left out. */
struct EditorFixture
{
    EditorFixture();
    explicit EditorFixture (const juce::String& stemLeftOut);

    /** Moves the control as a host would, through the parameter. */
    void setControl (float value);
    /** Publishes one block's gain reduction as the audio thread does. */
    void publishBlock (float grDb);

    ZarvProcessor processor;
    std::unique_ptr<TableWithout> table;
    std::unique_ptr<ZarvEditor> editor;
};

/** Records the areas a component is asked to repaint. The component owns it and must be visible. */
class RepaintProbe : public juce::CachedComponentImage
{
public:
    /** Installs a probe on a component, making it visible; the component deletes it. */
    static RepaintProbe& install (juce::Component& component);

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

    juce::Rectangle<int> unionOfAreas() const;

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintProbe (juce::Component& componentToWatch) : component (componentToWatch) {}

    juce::Component& component;
};

/** Runs the message loop until the condition holds or the time is up; true when it held. */
bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** A mouse event at a position on a component. */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                          juce::ModifierKeys modifiers, int clicks = 1);

/** The editor painted into an image at a pixel scale. */
juce::Image renderEditor (ZarvEditor& editor, float pixelScale = 1.0f);
