#include "ZarvEditor.h"

#include "ControlMapping.h"
#include "EmbeddedArt.h"
#include "FreedMemory.h"

#include <cmath>

namespace
{
constexpr int sceneHz = 60;
constexpr int fallbackHz = 30;

const facekit::ProductInfo zarvProduct { "Zarv", ZARV_VERSION, ZARV_MAKER, ZARV_WEBSITE };

const juce::String knobHelp =
    "How hard the room is pushed. Low: held down, peaks caught. Middle: a heavy 20:1 with the fast "
    "attack. High: past the panel -- the room crushed on the hit and breathing back up after it. The "
    "loudness stays the same all the way round. Double-click to reset.";

// "Zarv" as four ASCII bytes, most significant first.
constexpr juce::int64 randomSeed = 0x5A617276;
} // namespace

//==============================================================================
ZarvEditor::ZarvEditor (ZarvProcessor& owner) : ZarvEditor (owner, embeddedArt()) {}

ZarvEditor::ZarvEditor (ZarvProcessor& owner, const facekit::ArtSource& art)
    : EditorBase (owner, art, firstWidth, firstHeight, zarvProduct), processor (owner), artSource (art),
      sceneFace (hasSceneArt()), knob (owner.parameters, controlParameterId, "Zarv"),
      sceneLayout (getKitArt().docs), random (randomSeed), warmPool (1)
{
    knob.slider.setHelpText (knobHelp);
    addAndMakeVisible (lamp);

    if (sceneFace)
    {
        setUpScene();
    }
    else
    {
        knob.slider.setLookAndFeel (&slateLook);
        addAndMakeVisible (knob);
    }

    lastSeenBlock = processor.blockCounter.load();

    frameTimer.callback = [this] { frameTick (nextFrameStep (juce::Time::getMillisecondCounterHiRes())); };
    frameTimer.startTimerHz (sceneFace ? sceneHz : fallbackHz);

    applyInitialSize();
}

ZarvEditor::~ZarvEditor()
{
    warmPool.removeAllJobs (true, 4000);
    frameTimer.stopTimer();
    // Neither control may refer to a look while the looks are destroyed.
    knob.slider.setLookAndFeel (nullptr);
    dial.setLookAndFeel (nullptr);
}

void ZarvEditor::setUpScene()
{
    dial.setLookAndFeel (&blankLook);
    dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    dial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    dial.setTitle ("Zarv");
    dial.setDescription (knob.slider.getDescription());
    dial.setHelpText (knob.slider.getHelpText() +
                      " On the face it is the dial on the blower: drag up or down. The bouncy castle "
                      "goes down as it goes up.");
    dial.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    if (auto* parameter = processor.parameters.getParameter (controlParameterId))
    {
        dialAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, dial, nullptr);
        dial.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);
    }

    addAndMakeVisible (dial);
    lamp.artDrawsLamp = true;

    // The motion sets the level, its masks and the dial's angle from the control as it is now.
    scene = std::make_unique<ZarvSceneMotion> (processor, sceneLayout, lamp, lastSeenBlock, random);
    scenePainter = std::make_unique<ZarvScenePainter> (getKitArt(), sceneLayout, scene->getLevels(),
                                                       scene->getShown(), warmCache);
    scenePainter->useScaledPictures (&scaledPictures);
}

bool ZarvEditor::hasSceneArt() const
{
    auto& art = getKitArt();

    for (auto& picture : zarvScenePictures)
        if (art.find (picture.stem) == nullptr)
            return false;

    return art.panel != nullptr;
}

juce::AffineTransform ZarvEditor::sceneTransform() const
{
    auto area = designArea();
    auto s = uiScale();
    return juce::AffineTransform::scale (s).translated ((float) area.getX(), (float) area.getY());
}

void ZarvEditor::layoutContent (juce::Rectangle<int>)
{
    if (sceneFace)
    {
        auto place = [this] (juce::Component& component, juce::Rectangle<float> designRect)
        { component.setBounds (designRect.transformedBy (sceneTransform()).getSmallestIntegerContainer()); };

        place (dial, sceneLayout.dialHit);
        place (lamp, sceneLayout.lampLit);
        return;
    }

    knob.setBounds (layoutRect ("knob", { 155.0f, 92.0f, 250.0f, 250.0f }));
    lamp.setBounds (layoutRect ("lamp", { 268.0f, 50.0f, 24.0f, 24.0f }));
    wallsArea = layoutRect ("walls", { 0.0f, 372.0f, 504.0f, 48.0f }).toFloat();
}

//==============================================================================
float ZarvEditor::nextFrameStep (double nowMs)
{
    auto dt = lastTickMs > 0.0 ? juce::jlimit (0.001f, 0.1f, (float) ((nowMs - lastTickMs) * 0.001))
                               : 1.0f / (float) (sceneFace ? sceneHz : fallbackHz);
    lastTickMs = nowMs;
    return dt;
}

void ZarvEditor::frameTick (float dt)
{
    if (sceneFace)
    {
        sceneTick (dt);
        returnMemoryOnceSettled();
    }
    else
        lampGlowFallback (dt);
}

void ZarvEditor::lampGlowFallback (float dt)
{
    // A frame without a new block shows no reduction (no audio ran since the last one) and drops
    // what was raised without one; the plain face shows no band peaks.
    const auto gr = processor.take (lastSeenBlock, FaceFeed::Unseen::drop).grDb;

    auto target = std::pow (juce::jlimit (0.0f, 1.0f, gr / 20.0f), 0.6f);
    plainGlow = approach (plainGlow, target, dt, plainGlow < target ? 0.03f : 0.18f);
    lamp.setLevel (plainGlow, gr);
}

void ZarvEditor::sceneTick (float dt)
{
    scene->sceneTick (dt);

    const auto& crush = scene->getCrushChange();

    for (auto* region = scene->dirtyBegin(); region != scene->dirtyEnd(); ++region)
    {
        if (crush.moved && *region == sceneLayout.room && scenePainter != nullptr)
        {
            for (auto& area : scenePainter->crushChangeArea (crush.before, crush.after, sceneTransform()))
                if (const auto shown = area.getIntersection (designArea()); ! shown.isEmpty())
                    repaint (shown);

            continue;
        }

        invalidateDesign (*region);
    }
}

float ZarvEditor::getDialDegrees() const noexcept
{
    return scene != nullptr ? scene->getShown().dialDegrees : 0.0f;
}

void ZarvEditor::invalidateDesign (juce::Rectangle<float> designRect)
{
    auto area = designRepaintArea (designRect, sceneTransform(), designArea());

    if (! area.isEmpty())
        repaint (area);
}

//==============================================================================
void ZarvEditor::paint (juce::Graphics& g)
{
    EditorBase::paint (g);

    if (! sceneFace)
    {
        drawBrickWall (g, wallsArea);
        return;
    }

    const auto scale = getKitArt().scaleFor (g);
    auto density = facekit::ArtSet::densityForScale (scale);

    if (density != warmedDensity)
        warmArt (density);

    scenePainter->paintLayers (g, sceneTransform(), warmedDensity);

    // The last size's pictures went in this paint (the copies scaled for it, the resampled
    // layers, the canvas, a density's decoded pictures).
    if (scale != paintedScale)
    {
        paintedScale = scale;
        memoryToReturn = true;
    }
}

void ZarvEditor::returnMemoryOnceSettled()
{
    // Once the pictures for the new size have all come, nothing of the old one is being made or
    // dropped any more: what the allocator keeps from then on would stay.
    if (! memoryToReturn || warmsPending > 0 || scaledPictures.waiting() > 0)
        return;

    memoryToReturn = false;

    // The layers are drawn from the warm cache: what the art store decoded on demand until it was
    // full (this density's pictures, or another's from before) would only be kept.
    if (auto* store = getKitArt().store)
        store->unloadAll();

    scenePainter->forgetUnusedPictures();
    returnFreedMemory();
}

void ZarvEditor::useScaledCopies (bool use)
{
    if (scenePainter != nullptr)
        scenePainter->useScaledPictures (use ? &scaledPictures : nullptr);
}

void ZarvEditor::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float scale)
{
    // The scene draws its room with its layers, from the pictures kept for the screen.
    if (scenePainter == nullptr || ! scenePainter->drawsPanel())
        EditorBase::drawPanel (g, area, scale);
}

bool ZarvEditor::panelIsOpaque (float scale) const
{
    // The scene draws its panel over its room's rectangle, which must cover the face.
    return (scenePainter == nullptr ||
            sceneLayout.room.contains (juce::Rectangle<float> ((float) firstWidth, (float) firstHeight))) &&
           EditorBase::panelIsOpaque (scale);
}
