/*
 * Keeps parsed JSON documents in a list and answers typed questions about them by dotted key path.
 * The getters build a path, pass it to lookup, which walks the list from the last document added
 * to the first, and convert what comes back. Where the value is missing, the caller's fallback is
 * returned, so the art can leave out settings.
 */
#include "ArtDocs.h"

namespace facekit
{

namespace
{
bool isRectEntry (const juce::var& value)
{
    // A fifth or later element is ignored: [1, 2, 3, 4, 5] still gives a rectangle at 1, 2 sized 3
    // by 4.
    return value.isArray() && value.size() >= 4;
}
} // namespace

void ArtDocs::addDocument (const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return;

    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text, length));

    // Arrays also report isObject, so ask for the object itself.
    if (parsed.getDynamicObject() != nullptr)
        documents.push_back (std::move (parsed));
}

juce::var ArtDocs::lookup (const juce::String& path) const
{
    if (path.isEmpty())
        return {};

    juce::StringArray names;
    names.addTokens (path, ".", {});

    for (auto doc = documents.rbegin(); doc != documents.rend(); ++doc)
    {
        // Copying the var only adds a reference to the object, so walking down copies no tree.
        auto value = *doc;
        auto found = true;

        for (auto& name : names)
        {
            auto* object = value.getDynamicObject();

            if (name.isEmpty() || object == nullptr || ! object->hasProperty (name))
            {
                found = false;
                break;
            }

            value = object->getProperty (name);
        }

        // JSON null parses to void, so a null entry falls through like a missing one.
        if (found && ! value.isVoid())
            return value;
    }

    return {};
}

juce::Rectangle<float> ArtDocs::rect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    auto value = lookup ("layout." + name);

    if (! isRectEntry (value))
        return fallback;

    return { (float) value[0], (float) value[1], (float) value[2], (float) value[3] };
}

bool ArtDocs::hasRect (const juce::String& name) const
{
    return isRectEntry (lookup ("layout." + name));
}

int ArtDocs::frames (const juce::String& kind, int fallback) const
{
    auto value = lookup ("frames." + kind);
    // A count of 0 or less in a document becomes 1; the fallback is passed on as it is.
    return value.isVoid() ? fallback : juce::jmax (1, (int) value);
}

juce::String ArtDocs::glyphOrder (const juce::String& fallback) const
{
    auto value = lookup ("glyphs.order");
    return value.isVoid() ? fallback : value.toString();
}

std::pair<float, float> ArtDocs::knobRange (std::pair<float, float> fallback) const
{
    auto startDegrees = lookup ("knob.startDegrees");
    auto endDegrees = lookup ("knob.endDegrees");

    // One angle alone is not combined with half of the fallback.
    if (startDegrees.isVoid() || endDegrees.isVoid())
        return fallback;

    auto start = juce::degreesToRadians ((float) startDegrees);
    // A start of 200 and an end of 100 degrees give 200 for both, an empty sweep.
    return { start, juce::jmax (juce::degreesToRadians ((float) endDegrees), start) };
}

std::pair<int, int> ArtDocs::designSize (std::pair<int, int> fallback) const
{
    auto width = lookup ("design.width");
    auto height = lookup ("design.height");

    if (width.isVoid() || height.isVoid())
        return fallback;

    return { (int) width, (int) height };
}

} // namespace facekit
