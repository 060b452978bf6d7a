#pragma once

#include "ArtFiles.h"
#include "TestArt.h"
#include "ZarvSceneLayout.h"

#include <map>

/** The product's real art, read from its folders. */
struct RealSceneArt
{
    RealSceneArt();

    ResourceTable files;
    facekit::ArtStore store;
    facekit::KitArt art;
    ZarvSceneLayout layout;
};

/** The real documents with every scene picture a flat colour of its own, sized to its layout
    rectangle at 1x, so that a pixel tells which picture was drawn there. */
struct FlatSceneArt
{
    /** Every scene stem but the omitted ones, which then draw nothing. */
    explicit FlatSceneArt (const juce::StringArray& omitted = {});

    juce::Colour colourOf (const juce::String& stem) const;

    TableArt table;
    ZarvSceneLayout layout;
    std::map<juce::String, juce::Colour> colours;
};
