/*
 * Supplies the face tests with two sets of art. The real set goes from the art folders through a
 * resource table into a store; the flat one keeps the real JSON documents but swaps each scene
 * picture for a one-colour PNG. In both, the table must be complete before it is read, and the
 * layout comes last, from the loaded documents.
 */
#include "SceneArt.h"

namespace
{
juce::File artFolder()
{
    return juce::File (ZARV_ART_DIR);
}

juce::File kitFolder()
{
    return juce::File (FACEKIT_ART_DIR);
}

std::string textOf (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

// The table is filled before the store reads it.
ResourceTable& filled (ResourceTable& table)
{
    addArtFolders (table, { artFolder(), kitFolder() });
    return table;
}

} // namespace

// Members initialise in declaration order, which this chain needs: store reads the filled files,
// art points at store, and layout reads the documents art holds.
RealSceneArt::RealSceneArt() : store (filled (files).source()), art (&store), layout (art.docs) {}

FlatSceneArt::FlatSceneArt (const juce::StringArray& omitted)
{
    table.table.text ("common_json", textOf (kitFolder().getChildFile ("common.json")))
        .text ("art_json", textOf (artFolder().getChildFile ("art.json")));

    facekit::ArtDocs docs;
    auto artText = artFolder().getChildFile ("art.json").loadFileAsString().toStdString();
    docs.addDocument (artText.data(), (int) artText.size());

    // Omitted pictures are counted too, so leaving one out does not shift the colours of the rest:
    // the panel is 1 and gets 93, 137, 71.
    auto index = 0;
    std::vector<ZarvScenePicture> pictures { { "panel", "room" } };
    pictures.insert (pictures.end(), zarvScenePictures.begin(), zarvScenePictures.end());

    for (auto& [stem, entry] : pictures)
    {
        // Distinct, fully opaque colours, far enough apart to tell after resampling.
        ++index;
        auto colour =
            juce::Colour ((juce::uint8) (40 + (index * 53) % 200), (juce::uint8) (40 + (index * 97) % 200),
                          (juce::uint8) (40 + (index * 31) % 200));
        auto r = docs.rect (entry, {});
        // Recorded ahead of the omission check, so colourOf still answers for a picture that must
        // not appear.
        colours[stem] = colour;

        if (omitted.contains (stem))
            continue;

        table.table.png (std::string (stem) + "_png", juce::roundToInt (r.getWidth()),
                         juce::roundToInt (r.getHeight()), colour);
    }

    table.build();
    layout = ZarvSceneLayout (table.art.docs);
}

juce::Colour FlatSceneArt::colourOf (const juce::String& stem) const
{
    auto found = colours.find (stem);
    return found != colours.end() ? found->second : juce::Colour();
}
