#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace facekit
{

/** The parsed art documents of one resource table, shared defaults first and the product's own
    document last. Lookups read from the end, so a later document wins key path by key path.
    Copies share the parsed objects. */
class ArtDocs
{
public:
    /** Parses UTF-8 JSON text and appends it when it is an object; anything else is skipped. */
    void addDocument (const char* text, int length);

    /** The value at a dotted key path, or void when no document has it. A JSON null counts as
        missing, so it falls through to the earlier documents. */
    juce::var lookup (const juce::String& path) const;

    juce::Rectangle<float> rect (const juce::String& name, juce::Rectangle<float> fallback) const;
    bool hasRect (const juce::String& name) const;
    int frames (const juce::String& kind, int fallback) const;
    juce::String glyphOrder (const juce::String& fallback) const;

    /** The knob's sweep (start, end) in radians; the end is never before the start. */
    std::pair<float, float> knobRange (std::pair<float, float> fallback) const;
    std::pair<int, int> designSize (std::pair<int, int> fallback) const;

    int size() const noexcept { return (int) documents.size(); }

private:
    std::vector<juce::var> documents;
};

} // namespace facekit
