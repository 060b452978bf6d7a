#pragma once

#include "EmbeddedArt.h"
#include "RepaintRecorder.h"
#include "TestArt.h"
#include "ZarvEditor.h"
#include "ZarvPlugin.h"

#include <functional>
#include <memory>
#include <vector>

/** A processor and its editor at the design size; the fallback face when a stem is left out. */
struct EditorFixture
{
    EditorFixture();
    explicit EditorFixture (const juce::String& stemLeftOut);

    /** Moves the control as a host would, through the parameter. */
    void setControl (float value);
    /** Publishes one block's gain reduction and band peaks (linear) as the audio thread does. */
    void publishBlock (float grDb, float low = 0.0f, float mid = 0.0f, float high = 0.0f);

    ZarvProcessor processor;
    std::unique_ptr<EmbeddedArtWithout> table;
    std::unique_ptr<ZarvEditor> editor;
};

/** The tests record the editor's repaints on the editor itself: they look at the areas, not at
    what is painted. */
using RepaintProbe = RepaintRecorder;

/** Runs the message loop until the condition holds or the time is up; true when it held. */
bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** A mouse event at a position on a component. */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                          juce::ModifierKeys modifiers, int clicks = 1);

/** The editor painted into an image at a pixel scale. */
juce::Image renderEditor (ZarvEditor& editor, float pixelScale = 1.0f);
