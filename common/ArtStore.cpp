/*
 * Turns an embedded resource table into picture sets and JSON documents that an editor can draw
 * from. Building a store sorts the table's entries by name and registers PNG bytes under stem and
 * density without decoding them. A drawing call turns its scale into a density, picks a registered
 * slot and decodes it on first use; the decoded image then stays in the slot until it is unloaded.
 * The cache owns the stores and a store owns its sets, so the raw pointers handed out last only as
 * long as those owners.
 */
#include "ArtStore.h"

#include <cmath>

namespace facekit
{

namespace
{
bool isDensityDigit (juce::juce_wchar c)
{
    return c >= '1' && c <= '3';
}

const juce::Image& emptyImage()
{
    static const juce::Image empty;
    return empty;
}
} // namespace

// The last underscore splits off the extension, then an optional density suffix is cut from the
// rest: "armsHit2x_png" gives stem "armsHit", density 2 and "png". A base of just "2x" is too
// short for a suffix and stays a stem at density 1. On false, result is left untouched.
bool parseArtName (const juce::String& name, ArtName& result)
{
    auto underscore = name.lastIndexOfChar ('_');

    if (underscore <= 0)
        return false;

    auto extension = name.substring (underscore + 1).toLowerCase();
    auto base = name.substring (0, underscore);
    auto density = 1;
    auto length = base.length();

    // The underscore form must be tested first, or "knob_2x" would match the shorter form and keep
    // the stem "knob_".
    if (length >= 3 && base[length - 3] == '_' && isDensityDigit (base[length - 2]) &&
        base[length - 1] == 'x')
    {
        density = (int) base[length - 2] - '0';
        base = base.dropLastCharacters (3);
    }
    else if (length > 2 && isDensityDigit (base[length - 2]) && base[length - 1] == 'x')
    {
        density = (int) base[length - 2] - '0';
        base = base.dropLastCharacters (2);
    }

    if (base.isEmpty())
        return false;

    result = { base, density, extension };
    return true;
}

//==============================================================================
int ArtSet::densityForScale (float scale)
{
    // The 0.001 keeps a scale just above a whole number on that number's density.
    // A scale that is not a number is treated as the smallest.
    auto wanted = std::ceil (scale - 0.001f);

    if (! (wanted >= 1.0f))
        return 1;

    // Capping while the value is still a float keeps a huge or infinite scale out of the int
    // conversion.
    return wanted > 3.0f ? 3 : (int) wanted;
}

const juce::Image& ArtSet::decoded (Slot& slot) const
{
    if (! slot.image.isValid())
        slot.image = juce::ImageFileFormat::loadFrom (slot.data, (size_t) slot.size);

    return slot.image;
}

// With densities 1 and 3 registered, a scale of 2 takes 3, since shrinking loses less than
// enlarging; with only 1 registered it takes 1. The choice looks at registered bytes, not at
// decoding, so callers still check that the image is valid.
const juce::Image& ArtSet::imageFor (float scale) const
{
    if (highestDensity == 0)
        return emptyImage();

    auto wanted = densityForScale (scale);

    for (auto density = wanted; density <= 3; ++density)
        if (slots[(size_t) density - 1].data != nullptr)
            return decoded (slots[(size_t) density - 1]);

    for (auto density = wanted - 1; density >= 1; --density)
        if (slots[(size_t) density - 1].data != nullptr)
            return decoded (slots[(size_t) density - 1]);

    return emptyImage();
}

const juce::Image& ArtSet::imageAt (int density) const
{
    if (density < 1 || density > 3)
        return emptyImage();

    auto& slot = slots[(size_t) density - 1];
    return slot.data != nullptr ? decoded (slot) : emptyImage();
}

// Decodes the highest density to measure it, then divides in whole numbers: a 300 by 150 picture
// at density 3 gives 100 by 50.
std::pair<int, int> ArtSet::designSize() const
{
    if (highestDensity == 0)
        return { 0, 0 };

    auto& image = imageAt (highestDensity);

    if (! image.isValid())
        return { 0, 0 };

    return { image.getWidth() / highestDensity, image.getHeight() / highestDensity };
}

bool ArtSet::draw (juce::Graphics& g, juce::Rectangle<float> area, float scale,
                   juce::RectanglePlacement placement) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;

    auto& image = imageFor (scale);

    if (! image.isValid())
        return false;

    g.drawImage (image, area, placement, false);
    return true;
}

bool ArtSet::drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float scale, int frame,
                        int frameCount) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || frameCount <= 0)
        return false;

    auto& image = imageFor (scale);

    if (! image.isValid())
        return false;

    // Columns left over at the right edge belong to no frame.
    auto cellWidth = image.getWidth() / frameCount;

    if (cellWidth <= 0)
        return false;

    // Out-of-range frames stick to the first or last cell. For a strip 100 wide with 3 frames,
    // cells are 33 wide, so frame 5 becomes 2 and starts at column 66.
    auto index = juce::jlimit (0, frameCount - 1, frame);
    auto cell = image.getClippedImage ({ index * cellWidth, 0, cellWidth, image.getHeight() });
    g.drawImage (cell, area, juce::RectanglePlacement::stretchToFit, false);
    return true;
}

bool ArtSet::drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float scale, float angle) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return false;

    auto& image = imageFor (scale);

    if (! image.isValid() || image.getWidth() <= 0)
        return false;

    auto k = area.getWidth() / (float) image.getWidth();
    // The picture's centre is moved to the origin first, so that scaling and turning both happen
    // about it, before it is placed at the area's centre. Only the width sets the scale, so the
    // area's height does not limit the picture.
    auto transform = juce::AffineTransform::translation (-(float) image.getWidth() / 2.0f,
                                                         -(float) image.getHeight() / 2.0f)
                         .scaled (k, k)
                         .rotated (angle)
                         .translated (area.getCentreX(), area.getCentreY());

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (image, transform, false);
    return true;
}

// The registered bytes stay in place, so the next draw decodes again. References obtained earlier
// from imageFor see an empty image afterwards.
std::int64_t ArtSet::unload()
{
    std::int64_t released = 0;

    for (auto& slot : slots)
    {
        if (slot.image.isValid())
            released += (std::int64_t) slot.image.getWidth() * slot.image.getHeight() * 4;

        slot.image = {};
    }

    return released;
}

// Unusable input is ignored. Registering a density again replaces its bytes and drops its decoded
// image, so of "knob2x_png" and "knob_2x_png" the later in the table wins.
void ArtSet::setSlot (int density, const char* data, int size)
{
    if (density < 1 || density > 3 || data == nullptr || size <= 0)
        return;

    slots[(size_t) density - 1] = { data, size, {} };
    highestDensity = juce::jmax (highestDensity, density);
}

//==============================================================================
ArtStore::ArtStore (const ArtSource& source)
{
    if (source.names == nullptr || source.count <= 0 || source.get == nullptr)
        return;

    // Shared defaults first, so the product's own document is read first.
    loadDocuments (source, "common");
    loadDocuments (source, "art");
    registerPictures (source);
}

void ArtStore::loadDocuments (const ArtSource& source, const juce::String& stem)
{
    for (int i = 0; i < source.count; ++i)
    {
        ArtName parsed;

        if (! parseArtName (source.names[i], parsed) || parsed.extension != "json" || parsed.stem != stem)
            continue;

        auto size = 0;
        auto* bytes = source.get (source.names[i], size);
        documents.addDocument (bytes, size);
    }
}

void ArtStore::registerPictures (const ArtSource& source)
{
    for (int i = 0; i < source.count; ++i)
    {
        ArtName parsed;

        if (! parseArtName (source.names[i], parsed) || parsed.extension != "png")
            continue;

        auto size = 0;
        auto* bytes = source.get (source.names[i], size);

        // Checked before the map is touched, so an entry without bytes creates no set.
        if (bytes == nullptr || size <= 0)
            continue;

        auto& set = images[parsed.stem.toStdString()];

        if (set == nullptr)
            set = std::make_unique<ArtSet>();

        set->setSlot (parsed.density, bytes, size);
    }
}

const ArtSet* ArtStore::find (const juce::String& stem) const
{
    auto found = images.find (stem.toStdString());

    if (found == images.end() || found->second->highest() == 0)
        return nullptr;

    return found->second.get();
}

std::int64_t ArtStore::unloadAll()
{
    std::int64_t released = 0;

    for (auto& entry : images)
        released += entry.second->unload();

    return released;
}

//==============================================================================
std::shared_ptr<ArtStoreCache> ArtStoreCache::shared()
{
    static juce::SpinLock weakLock;
    static std::weak_ptr<ArtStoreCache> weakCache;

    // Held over both the check and the creation, so two threads cannot each make a cache. The weak
    // pointer lets the cache die with its last holder; a later call makes a new one.
    const juce::SpinLock::ScopedLockType scoped (weakLock);

    if (auto live = weakCache.lock())
        return live;

    auto made = std::make_shared<ArtStoreCache>();
    weakCache = made;
    return made;
}

ArtStore* ArtStoreCache::storeFor (const ArtSource& source)
{
    const juce::ScopedLock scoped (lock);

    // The address of the names array is the key, so a second source with the same array gets the
    // existing store and its other fields are not read.
    auto& store = stores[static_cast<const void*> (source.names)];

    if (store == nullptr)
        store = std::make_unique<ArtStore> (source);

    return store.get();
}

//==============================================================================
KitArt::KitArt (ArtStore* artStore) : store (artStore)
{
    if (store == nullptr)
        return;

    knob = store->find ("knob");
    toggle = store->find ("toggle");
    button = store->find ("button");
    lamp = store->find ("lamp");
    bezel = store->find ("bezel");
    glyphs = store->find ("glyphs");
    panel = store->find ("panel");
    lettering = store->find ("lettering");
    selector = store->find ("selector");
    docs = store->docs();
}

const ArtSet* KitArt::find (const juce::String& stem) const
{
    return store != nullptr ? store->find (stem) : nullptr;
}

// A physical scale of 2 at a zoom of 1.25 gives 2.5, which densityForScale rounds up to density 3.
float KitArt::scaleFor (juce::Graphics& g) const
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() * uiScale;
}

} // namespace facekit
