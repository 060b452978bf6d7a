#pragma once

#include "ArtStore.h"
#include "ResourceTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <string>
#include <vector>

/** A resource table for tests, with helpers that add text and pictures. */
class TestTable : public ResourceTable
{
public:
    TestTable& add (const std::string& name, const juce::MemoryBlock& bytes);
    TestTable& text (const std::string& name, const std::string& content);
    TestTable& png (const std::string& name, const juce::Image& image);
    TestTable& png (const std::string& name, int width, int height, juce::Colour colour);

    /** Registers a name whose getter answers with no bytes. */
    TestTable& missing (const std::string& name);
};

/** Kit art over a test table: fill `table`, then `build`. */
struct TableArt
{
    const facekit::KitArt& build();

    TestTable table;
    std::unique_ptr<facekit::ArtStore> store;
    facekit::KitArt art;
};

juce::MemoryBlock pngBytes (const juce::Image& image);
juce::Image filledImage (int width, int height, juce::Colour colour);

/** A horizontal strip whose cells are filled with the given colours, left to right. */
juce::Image stripImage (int cellWidth, int height, const std::vector<juce::Colour>& cells);

/** The smallest rectangle holding every pixel that is not fully transparent. */
juce::Rectangle<int> paintedBounds (const juce::Image& image);

/** A transparent canvas of the given size. */
juce::Image canvas (int width, int height);

/** The distinct colours of the fully opaque pixels. */
std::set<juce::uint32> opaqueColours (const juce::Image& image);

/** A mouse event on a component, for calling its mouse handlers directly. */
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys modifiers = {});

/** True when every channel of two colours is within the tolerance. */
bool nearColour (juce::Colour a, juce::Colour b, int tolerance = 2);
