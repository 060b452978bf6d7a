#pragma once

#include "ArtDocs.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace facekit
{

/** A product's embedded resource table, as the framework's resource builder lays it out. The
    address of `names` identifies the table. */
struct ArtSource
{
    const char* const* names = nullptr;
    int count = 0;
    const char* (*get) (const char* name, int& size) = nullptr;
};

/** The parts of a resource identifier such as "armsHit2x_png". */
struct ArtName
{
    juce::String stem;
    int density = 1;
    juce::String extension;
};

/** Splits a resource identifier into stem, density and extension; false when it is rejected. */
bool parseArtName (const juce::String& name, ArtName& result);

/** The pictures of one stem at up to three densities, each decoded on first use. The registered
    bytes point into the embedded data and are never copied. */
class ArtSet
{
public:
    ArtSet() = default;
    ArtSet (const ArtSet&) = delete;
    ArtSet& operator= (const ArtSet&) = delete;

    /** The image of the density that suits this scale: the nearest registered one, larger first. */
    const juce::Image& imageFor (float scale) const;
    const juce::Image& imageAt (int density) const;

    /** Width and height in design pixels, from the highest density registered. */
    std::pair<int, int> designSize() const;

    bool draw (juce::Graphics& g, juce::Rectangle<float> area, float scale,
               juce::RectanglePlacement placement) const;

    /** Draws one cell of a horizontal strip of equal cells, stretched to fill the area. */
    bool drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float scale, int frame,
                    int frameCount) const;

    /** Draws the picture scaled to the area's width and turned about the area's centre. */
    bool drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float scale, float angle) const;

    /** Drops every decoded image; returns the bytes released, 4 per pixel. */
    std::int64_t unload();

    void setSlot (int density, const char* data, int size);

    int highest() const noexcept { return highestDensity; }

    static int densityForScale (float scale);

private:
    struct Slot
    {
        const char* data = nullptr;
        int size = 0;
        juce::Image image;
    };

    const juce::Image& decoded (Slot& slot) const;

    // Decoding is lazy, so the slots change under const access; message thread only.
    mutable std::array<Slot, 3> slots;
    int highestDensity = 0;
};

/** The art of one resource table: its picture sets by stem and its parsed documents. */
class ArtStore
{
public:
    explicit ArtStore (const ArtSource& source);

    const ArtSet* find (const juce::String& stem) const;
    std::int64_t unloadAll();

    const ArtDocs& docs() const noexcept { return documents; }

private:
    void loadDocuments (const ArtSource& source, const juce::String& stem);
    void registerPictures (const ArtSource& source);

    std::map<std::string, std::unique_ptr<ArtSet>> images;
    ArtDocs documents;
};

/** The process's stores, one per resource table, alive while any editor holds it. */
class ArtStoreCache
{
public:
    static std::shared_ptr<ArtStoreCache> shared();

    ArtStore* storeFor (const ArtSource& source);

private:
    juce::CriticalSection lock;
    std::map<const void*, std::unique_ptr<ArtStore>> stores;
};

/** An editor's view of its store: the kit's well-known sets and the editor's zoom. */
struct KitArt
{
    KitArt() = default;
    explicit KitArt (ArtStore* artStore);

    const ArtSet* find (const juce::String& stem) const;

    /** The art scale for this context: its physical pixel scale times the editor's zoom. */
    float scaleFor (juce::Graphics& g) const;

    const ArtSet* knob = nullptr;
    const ArtSet* toggle = nullptr;
    const ArtSet* button = nullptr;
    const ArtSet* lamp = nullptr;
    const ArtSet* bezel = nullptr;
    const ArtSet* glyphs = nullptr;
    const ArtSet* panel = nullptr;
    const ArtSet* lettering = nullptr;
    const ArtSet* selector = nullptr;
    ArtDocs docs;
    ArtStore* store = nullptr;
    float uiScale = 1.0f;
};

} // namespace facekit
