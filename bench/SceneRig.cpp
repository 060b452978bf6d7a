/*
 * Builds a processor, the scene's motion and its painter around one set of art files, then lets a
 * caller advance them by hand and paint the result into an image. A frame plays its audio first
 * and then steps the motion. Painting is a separate call that covers either the motion's dirty
 * regions or the whole canvas, with the panel drawn first and the layers over it. The picture
 * cache is filled in the constructor, for the density that fits the zoom.
 */
#include "SceneRig.h"

#include "DrumSignals.h"

namespace
{
// Lets the table be filled inside the initialiser list, before the store is built from its source;
// this relies on files being declared ahead of store.
ResourceTable& filledWithArt (ResourceTable& table)
{
    addArtFolders (table, { juce::File (ZARV_ART_DIR), juce::File (FACEKIT_ART_DIR) });
    return table;
}
} // namespace

SceneRig::SceneRig (float zoom, float control)
    : store (filledWithArt (files).source()), art (&store), layout (art.docs),
      drums (drumsignals::pattern (sampleRate, 8.0))
{
    art.uiScale = zoom;
    sceneTransform = juce::AffineTransform::scale (zoom);
    canvas =
        juce::Image (juce::Image::ARGB, juce::roundToInt (560 * zoom), juce::roundToInt (420 * zoom), true);

    setControl (control);
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    lastSeenBlock = processor.blockCounter.load();
    // The painter takes its levels and shown state from the motion, so the motion is made first
    // and, being declared first, destroyed after it.
    sceneMotion = std::make_unique<ZarvSceneMotion> (processor, layout, lamp, lastSeenBlock, random);
    painter = std::make_unique<ZarvScenePainter> (art, layout, sceneMotion->getLevels(),
                                                  sceneMotion->getShown(), warmCache);
    warm (facekit::ArtSet::densityForScale (zoom));
}

void SceneRig::warm (int density)
{
    // What the editor's background decoding hands back for the screen's density.
    warmedDensity = density;

    for (int i = 0; i < files.source().count; ++i)
    {
        facekit::ArtName name;

        if (! facekit::parseArtName (files.source().names[i], name) || name.extension != "png" ||
            name.density != density)
            continue;

        if (auto* set = store.find (name.stem))
            warmCache[name.stem] = set->imageAt (density);
    }
}

void SceneRig::setControl (float value)
{
    auto* parameter = processor.parameters.getParameter ("zarv");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void SceneRig::playAudio (float dt)
{
    // A 1/60 s frame is 800 samples, played as blocks of 512 and 288; the drum position carries on
    // into the next call.
    auto samples = juce::roundToInt (dt * sampleRate);

    while (samples > 0)
    {
        const auto n = juce::jmin (samples, blockSize);
        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const auto sample = drums[position];
            position = (position + 1) % drums.size();
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        processor.processBlock (buffer, midi);
        samples -= n;
    }
}

void SceneRig::tick (float dt)
{
    sceneMotion->sceneTick (dt);
}

void SceneRig::frame (float dt)
{
    playAudio (dt);
    tick (dt);
}

void SceneRig::paintClipped (const juce::RectangleList<int>& area)
{
    // Recorded before the early return, so an empty request reports an empty area and not the last
    // one painted.
    painted = area.getBounds();

    if (area.isEmpty())
        return;

    juce::Graphics g (canvas);
    g.reduceClipRegion (area);

    // The base: the panel under everything.
    if (art.panel != nullptr)
        art.panel->draw (g, canvas.getBounds().toFloat(), art.scaleFor (g),
                         juce::RectanglePlacement::stretchToFit);

    painter->paintLayers (g, sceneTransform, warmedDensity);
}

void SceneRig::paintDirty()
{
    juce::RectangleList<int> area;

    for (auto* r = sceneMotion->dirtyBegin(); r != sceneMotion->dirtyEnd(); ++r)
        area.addWithoutMerging (designRepaintArea (*r, sceneTransform, canvas.getBounds()));

    paintClipped (area);
}

void SceneRig::paintAll()
{
    paintClipped (juce::RectangleList<int> (canvas.getBounds()));
}
