#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

/** Where pictures have any colour at all, found once per picture: its tiles that hold a pixel
    that is not fully transparent within a margin wider than a resampling filter reaches.
    A resampled layer clipped to these tiles is drawn as without the clip (the renderer rounds a
    clipped fill at most a step apart), since outside them the picture adds nothing, and the
    renderer skips the rest of its rectangle. */
class PaintedTiles
{
public:
    static constexpr int tileSize = 8;
    static constexpr int margin = 2;

    /** The tiles of a picture, in its pixels; the whole picture when it has no pixel data to read. */
    const juce::RectangleList<int>& of (const juce::Image& picture);

    /** True when clipping to the tiles pays: when they leave out a fifth of the picture or more
        (the ripples' rings, a sixth to a third empty, are resampled the faster for it). A clip of
        many rectangles costs more than it saves on a picture painted nearly all over. */
    bool worthClipping (const juce::Image& picture);

    /** True when the picture's outer two pixels are fully transparent: whatever turns or
        stretches it draws nothing where the turned rectangle's edge is antialiased. */
    bool edgesClear (const juce::Image& picture);

    /** The picture's tiles whose pixels are all opaque, in its pixels: what it hides of the layers
        under it wherever it is copied pixel for pixel. */
    const juce::RectangleList<int>& opaqueTiles (const juce::Image& picture);

    /** Lets go of the pictures that no one else holds any more. */
    void forgetUnused();

private:
    struct Entry
    {
        juce::Image picture; // kept while it is in use elsewhere, so that its key is not reused
        juce::RectangleList<int> tiles;
        bool sparse = false;
        bool clearEdges = false;
        juce::RectangleList<int> opaque = {};
    };

    Entry& entryFor (const juce::Image& picture);

    static juce::RectangleList<int> find (const juce::Image& picture);
    static bool edgesClearIn (const juce::Image& picture);
    static juce::RectangleList<int> findOpaque (const juce::Image& picture);

    std::map<const juce::ImagePixelData*, Entry> entries;
};
