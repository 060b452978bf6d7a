/*
 * Makes art in memory for the widget tests and reads pictures back. Images are encoded as PNG and
 * stored by name in a table, and `build` turns the filled table into kit art. The table's methods
 * return the table itself so that calls chain, and both `png` forms end in `add`.
 */
#include "TestArt.h"

TestTable& TestTable::add (const std::string& name, const juce::MemoryBlock& bytes)
{
    // The base class is named because a plain `add` would call this method again without end.
    ResourceTable::add (name, bytes);
    return *this;
}

TestTable& TestTable::text (const std::string& name, const std::string& content)
{
    return add (name, juce::MemoryBlock (content.data(), content.size()));
}

TestTable& TestTable::png (const std::string& name, const juce::Image& image)
{
    return add (name, pngBytes (image));
}

TestTable& TestTable::png (const std::string& name, int width, int height, juce::Colour colour)
{
    return png (name, filledImage (width, height, colour));
}

TestTable& TestTable::missing (const std::string& name)
{
    ResourceTable::missing (name);
    return *this;
}

const facekit::KitArt& TableArt::build()
{
    // The store comes first, since the art is made from a bare pointer to it; the member keeps the
    // store alive.
    store = std::make_unique<facekit::ArtStore> (table.source());
    art = facekit::KitArt (store.get());
    return art;
}

juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

juce::Image filledImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // Clearing replaces pixels instead of blending, so a translucent colour is stored as given.
    image.clear (image.getBounds(), colour);
    return image;
}

juce::Image stripImage (int cellWidth, int height, const std::vector<juce::Colour>& cells)
{
    juce::Image image (juce::Image::ARGB, cellWidth * (int) cells.size(), height, true);

    // Cell i starts at i * cellWidth: with cells 10 wide, the third covers columns 20 to 29.
    for (size_t i = 0; i < cells.size(); ++i)
        image.clear ({ (int) i * cellWidth, 0, cellWidth, height }, cells[i]);

    return image;
}

juce::Rectangle<int> paintedBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    auto any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
            {
                // The first painted pixel starts the rectangle and later ones stretch it: (2, 3)
                // and (5, 3) give x 2, y 3, width 4, height 1. With none it stays empty.
                bounds = any ? bounds.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                any = true;
            }

    return bounds;
}

juce::Image canvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

std::set<juce::uint32> opaqueColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                colours.insert (image.getPixelAt (x, y).getARGB());

    return colours;
}

juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys modifiers)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto now = juce::Time::getCurrentTime();
    // Press and current position and time are the same, with one click and no drag: a plain single
    // click.
    return { source,     { 1.0f, 1.0f }, modifiers, 0.0f,           0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component,     now,       { 1.0f, 1.0f }, now,  1,    false };
}

bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
