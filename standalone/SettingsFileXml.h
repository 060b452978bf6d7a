#pragma once

#include <juce_core/juce_core.h>

namespace standalone
{
/** Reads XML text with a parser that refuses what the framework's own parser does not see coming:
    elements nested deeper than `maxDepth` (the framework's parser recurses once per level), a
    document type with its entities (the framework writes none), anything that is not well-formed,
    and names the framework's elements cannot hold. Gives the document as the framework's element
    tree, or nothing with the reason in `fault`. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const char* text, size_t size, int maxDepth,
                                                   juce::String& fault);
} // namespace standalone
