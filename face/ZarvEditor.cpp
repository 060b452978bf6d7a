/*
 * Runs the plug-in's window in one of two forms, chosen once at construction: a drawn scene with a
 * dial when all its pictures are present, otherwise a plain knob, lamp and brick wall. A timer
 * drives both; each tick measures the time since the last and either follows the parameter with
 * the dial or fades the lamp. The scene is laid out in design units, which one shared transform
 * maps to the window for child bounds, repaint areas and drawing alike. Painting prefers pictures
 * warmed for the current pixel density and falls back to the art set.
 */
#include "ZarvEditor.h"

#include "EmbeddedArt.h"

#include <cmath>

namespace
{
constexpr int faceWidth = 560;
constexpr int faceHeight = 420;
constexpr int sceneHz = 60;
constexpr int fallbackHz = 30;

const facekit::ProductInfo zarvProduct { "Zarv", ZARV_VERSION, ZARV_WEBSITE };

// The scene needs every one of these pictures besides the panel, which is its room at level 35.
const char* const sceneStems[] = {
    "room0",         "room20",      "room50", "room75",  "room100",   "lip50",      "lip75",
    "lip100",        "ripples",     "micL",   "micR",    "micShakeL", "micShakeR",  "kickLeg",
    "body",          "head0",       "head20", "head35",  "head50",    "head75",     "head100",
    "blink",         "wince",       "sweat",  "armsHit", "armsTomUp", "armsTomMid", "armsCymbalHit",
    "armsCymbalMid", "armsSilence", "kit",    "tomL",    "tomR",      "cymbal",     "cymbalL",
    "cymbalR",       "kickBoom",    "flash",  "hose",    "puff",      "lampLit",    "dial",
};

const juce::String knobHelp =
    "How hard the room is pushed. Low: held down, peaks caught. Middle: a heavy 20:1 with the fast "
    "attack. High: past the panel -- the room crushed on the hit and breathing back up after it. The "
    "loudness stays the same all the way round. Double-click to reset.";

// "Zarv" as four ASCII bytes, most significant first.
constexpr juce::int64 randomSeed = 0x5A617276;
} // namespace

juce::AudioProcessorEditor* ZarvProcessor::createEditor()
{
    return new ZarvEditor (*this);
}

//==============================================================================
ZarvEditor::ZarvEditor (ZarvProcessor& owner) : ZarvEditor (owner, embeddedArt()) {}

ZarvEditor::ZarvEditor (ZarvProcessor& owner, const facekit::ArtSource& art)
    : EditorBase (owner, art, faceWidth, faceHeight, zarvProduct), processor (owner), artSource (art),
      sceneFace (hasSceneArt()), zarvValue (*owner.parameters.getRawParameterValue ("zarv")),
      knob (owner.parameters, "zarv", "Zarv"), random (randomSeed), warmPool (1)
{
    // Set before setUpScene, which builds the dial's help text from the slider's.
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

    // Starting from the current count means that blocks processed before the window opened do not
    // pass for new audio.
    lastSeenBlock = processor.blockCounter.load();

    frameTimer.callback = [this] { frameTick (nextFrameStep (juce::Time::getMillisecondCounterHiRes())); };
    frameTimer.startTimerHz (sceneFace ? sceneHz : fallbackHz);

    applyInitialSize();
}

ZarvEditor::~ZarvEditor()
{
    // Asks the running job to stop and waits up to 4000 ms, ahead of the destruction of the
    // members.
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

    if (auto* parameter = processor.parameters.getParameter ("zarv"))
    {
        // The knob and the dial are both bound to the same parameter, so the hidden knob stays in
        // step.
        dialAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, dial, nullptr);
        // The parameter's default is normalised to 0..1 and has to be converted to the dial's
        // range. A click with Alt held resets as well.
        dial.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);
    }

    addAndMakeVisible (dial);
    lamp.artDrawsLamp = true;
    // Set in advance so that the first tick finds no change and asks for no repaint.
    dialDegrees = dialDegreesFor (zarvValue.load());
}

// All or nothing: a single missing picture, or no panel, selects the plain knob.
bool ZarvEditor::hasSceneArt() const
{
    auto& art = getKitArt();

    for (auto* stem : sceneStems)
        if (art.find (stem) == nullptr)
            return false;

    return art.panel != nullptr;
}

juce::AffineTransform ZarvEditor::sceneTransform() const
{
    auto area = designArea();
    auto s = uiScale();
    // Scales first and then moves, so the offset is in window pixels: at scale 1.5 with the area
    // at (20, 0), design point (100, 50) lands on (170, 75).
    return juce::AffineTransform::scale (s).translated ((float) area.getX(), (float) area.getY());
}

juce::Rectangle<float> ZarvEditor::layout (const juce::String& name) const
{
    return getKitArt().docs.rect (name, {});
}

void ZarvEditor::layoutContent (juce::Rectangle<int>)
{
    if (sceneFace)
    {
        auto place = [this] (juce::Component& component, const juce::String& name) {
            component.setBounds (
                layout (name).transformedBy (sceneTransform()).getSmallestIntegerContainer());
        };

        place (dial, "dialHit");
        place (lamp, "lampLit");
        return;
    }

    knob.setBounds (layoutRect ("knob", { 155.0f, 92.0f, 250.0f, 250.0f }));
    lamp.setBounds (layoutRect ("lamp", { 268.0f, 50.0f, 24.0f, 24.0f }));
    wallsArea = layoutRect ("walls", { 0.0f, 372.0f, 504.0f, 48.0f }).toFloat();
}

//==============================================================================
float ZarvEditor::nextFrameStep (double nowMs)
{
    // The first tick has no predecessor and takes the nominal frame time. Later steps are held
    // between 1 ms and 100 ms, so a stall of half a second advances the animation by only 0.1 s.
    auto dt = lastTickMs > 0.0 ? juce::jlimit (0.001f, 0.1f, (float) ((nowMs - lastTickMs) * 0.001))
                               : 1.0f / (float) (sceneFace ? sceneHz : fallbackHz);
    lastTickMs = nowMs;
    return dt;
}

float ZarvEditor::approach (float current, float target, float dt, float tau)
{
    // Exponential approach, independent of the frame rate: a step of 0.033 s with tau 0.03 covers
    // about 67% of the distance. Within 0.001 it snaps to the target, which it would otherwise
    // only creep towards.
    auto result = current + (target - current) * (1.0f - std::exp (-dt / tau));
    return std::abs (target - result) < 0.001f ? target : result;
}

void ZarvEditor::frameTick (float dt)
{
    if (sceneFace)
        sceneTick (dt);
    else
        lampGlowFallback (dt);
}

void ZarvEditor::lampGlowFallback (float dt)
{
    // Reading and clearing in one atomic step keeps a peak that arrives in between for the next
    // frame. The three band peaks are cleared unread, since this face does not show them.
    auto gr = processor.grPeakDb.exchange (0.0f);
    processor.lowPeak.store (0.0f);
    processor.midPeak.store (0.0f);
    processor.highPeak.store (0.0f);

    // An unchanged block counter means no audio ran since the last frame.
    auto counter = processor.blockCounter.load();

    if (counter == lastSeenBlock)
        gr = 0.0f;

    lastSeenBlock = counter;

    // Full glow is reached at 20 dB. The exponent lifts small reductions: 5 dB is a quarter of the
    // range but gives about 0.44.
    auto target = std::pow (juce::jlimit (0.0f, 1.0f, gr / 20.0f), 0.6f);
    // Brightens with a time constant of 30 ms and fades with 180 ms.
    plainGlow = approach (plainGlow, target, dt, plainGlow < target ? 0.03f : 0.18f);
    lamp.setLevel (plainGlow, gr);
}

void ZarvEditor::sceneTick (float)
{
    auto degrees = dialDegreesFor (zarvValue.load());

    // The angle is stored before the repaint is requested, so the paint that follows uses the new
    // one; an unmoved dial costs no repaint.
    if (degrees != dialDegrees)
    {
        dialDegrees = degrees;
        invalidateDesign (layout ("dial").expanded (2.0f));
    }
}

float ZarvEditor::dialDegreesFor (float value) const
{
    // A value of 35 gives the angle the dial has in the art, and each unit adds 2.2 degrees: 45
    // lies 22 degrees further on, 0 lies 77 degrees back.
    return (value - 35.0f) * 2.2f + layout ("dialAngle").getX();
}

void ZarvEditor::invalidateDesign (juce::Rectangle<float> designRect)
{
    // Tested before the expansion below, which would turn an empty rectangle into one four pixels
    // wide.
    if (designRect.getWidth() <= 0.0f || designRect.getHeight() <= 0.0f)
        return;

    auto area = designRect.transformedBy (sceneTransform()).getSmallestIntegerContainer().expanded (2);
    repaint (area.getIntersection (designArea()));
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

    auto density = facekit::ArtSet::densityForScale (getKitArt().scaleFor (g));

    if (density != warmedDensity)
        warmArt (density);

    paintScene (g);
}

void ZarvEditor::paintScene (juce::Graphics& g)
{
    drawLayer (g, "dial", layout ("dial"), dialTransform(), 1.0f);
}

juce::AffineTransform ZarvEditor::dialTransform() const
{
    // The picture shows the dial at 35; the art's own angle is already in it.
    constexpr float radiansPerDegree = 0.017453292f;
    auto centre = layout ("dialCentre");
    // The art's angle, added in dialDegreesFor, is taken off again, so a value of 35 draws the
    // picture unturned and 45 turns it by 22 degrees, about 0.384 radians.
    return juce::AffineTransform::rotation ((dialDegrees - layout ("dialAngle").getX()) * radiansPerDegree,
                                            centre.getX(), centre.getY());
}

void ZarvEditor::drawLayer (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> rect,
                            const juce::AffineTransform& transform, float opacity)
{
    auto* set = getKitArt().find (name);

    if (set == nullptr || rect.getWidth() <= 0.0f || rect.getHeight() <= 0.0f || opacity <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // The root of the area scale is the layer's mean linear scale: 1 for a pure rotation, 2 when
    // both axes double. The absolute value covers mirrored layers.
    auto k = std::sqrt (std::abs (transform.getDeterminant()));
    auto s = getKitArt().scaleFor (g);
    // The layer's own transform acts in design units, so it must come before the one that maps the
    // design to the window.
    g.addTransform (transform.followedBy (sceneTransform()));
    g.setOpacity (juce::jmin (opacity, 1.0f));

    auto density = facekit::ArtSet::densityForScale (k * s);
    auto warmed = warmCache.find (name);

    // A warmed picture is used only if it was made for the density this layer needs, so a layer
    // scaled by its own transform may bypass the cache.
    if (density == warmedDensity && warmed != warmCache.end() && warmed->second.isValid())
        g.drawImage (warmed->second, rect, juce::RectanglePlacement::stretchToFit, false);
    else
        set->draw (g, rect, k * s, juce::RectanglePlacement::stretchToFit);
}
