/*
 * Builds editors for the face tests and stands in for what surrounds them: host, audio thread,
 * message loop and mouse. Values go in through the processor, and the editor picks them up when a
 * test ticks a frame or renders it.
 */
#include "FaceFixtures.h"

#include "EmbeddedArt.h"

EditorFixture::EditorFixture() : editor (std::make_unique<ZarvEditor> (processor))
{
    editor->setSize (560, 420);
}

// The editor is built from the table's source, so the table must exist first. The member order in
// the struct ensures that, and also that the table outlives the editor.
EditorFixture::EditorFixture (const juce::String& stemLeftOut)
    : table (std::make_unique<EmbeddedArtWithout> (stemLeftOut)),
      editor (std::make_unique<ZarvEditor> (processor, table->source()))
{
    editor->setSize (560, 420);
}

void EditorFixture::setControl (float value)
{
    auto* parameter = processor.parameters.getParameter ("zarv");
    // The host side of a parameter works in 0 to 1, so the plain value is converted first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void EditorFixture::publishBlock (float grDb, float low, float mid, float high)
{
    processor.publishBlock (grDb, low, mid, high);
}

bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before the clock, so one that already holds returns true without
    // dispatching any message.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Short slices of 5 ms let the condition be tested again soon after a message has run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                          juce::ModifierKeys modifiers, int clicks)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto now = juce::Time::getCurrentTime();
    // The last field marks the event as a drag, and is true once the position differs from the
    // press point.
    return { source, position, modifiers, 0.0f,       0.0f,
             0.0f,   0.0f,     0.0f,      &component, &component,
             now,    downAt,   now,       clicks,     position != downAt };
}

juce::Image renderEditor (ZarvEditor& editor, float pixelScale)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, pixelScale);
}
