#include "FaceFixtures.h"

#include "EmbeddedArt.h"

TableWithout::TableWithout (const juce::String& stem)
{
    auto& embedded = embeddedArt();

    for (int i = 0; i < embedded.count; ++i)
    {
        facekit::ArtName parsed;

        if (! (facekit::parseArtName (embedded.names[i], parsed) && parsed.stem == stem))
            names.push_back (embedded.names[i]);
    }

    table = { names.data(), (int) names.size(), embedded.get };
}

EditorFixture::EditorFixture() : editor (std::make_unique<ZarvEditor> (processor))
{
    editor->setSize (560, 420);
}

EditorFixture::EditorFixture (const juce::String& stemLeftOut)
    : table (std::make_unique<TableWithout> (stemLeftOut)),
      editor (std::make_unique<ZarvEditor> (processor, table->source()))
{
    editor->setSize (560, 420);
}

void EditorFixture::setControl (float value)
{
    auto* parameter = processor.parameters.getParameter ("zarv");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void EditorFixture::publishBlock (float grDb)
{
    ZarvProcessor::raiseTo (processor.grPeakDb, grDb);
    processor.blockCounter.fetch_add (1);
}

RepaintProbe& RepaintProbe::install (juce::Component& component)
{
    auto* probe = new RepaintProbe (component);
    component.setVisible (true);
    component.setCachedComponentImage (probe);
    probe->areas.clear();
    return *probe;
}

bool RepaintProbe::invalidateAll()
{
    areas.push_back (component.getLocalBounds());
    return false;
}

bool RepaintProbe::invalidate (const juce::Rectangle<int>& area)
{
    areas.push_back (area);
    return false;
}

juce::Rectangle<int> RepaintProbe::unionOfAreas() const
{
    juce::Rectangle<int> all;

    for (auto& area : areas)
        all = all.isEmpty() ? area : all.getUnion (area);

    return all;
}

bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                          juce::ModifierKeys modifiers, int clicks)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto now = juce::Time::getCurrentTime();
    return { source, position, modifiers, 0.0f,       0.0f,
             0.0f,   0.0f,     0.0f,      &component, &component,
             now,    downAt,   now,       clicks,     position != downAt };
}

juce::Image renderEditor (ZarvEditor& editor, float pixelScale)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, pixelScale);
}
