/*
 * Checks the gain reduction lamp, first on its own and then as the fallback face drives it. The
 * lamp tests call setLevel with a glow and a decibel figure, then read back the level, the spoken
 * description or painted pixels. The face tests go the long way round: a block is published,
 * frameTick eases the glow towards its target, and the lamp's level and description follow. A
 * frame counts a reduction only if a block was published since the frame before, so publishing has
 * to come first.
 */
#include "FaceFixtures.h"

#include <gtest/gtest.h>

namespace
{
/** Frames of the fallback face, each after one block with this gain reduction. */
void runFrames (EditorFixture& face, float grDb, int frames, float dt = 1.0f / 30.0f)
{
    for (int i = 0; i < frames; ++i)
    {
        face.publishBlock (grDb);
        face.editor->frameTick (dt);
    }
}

/** Runs of the pixels along a row whose alpha passes a test. */
int widestRun (const juce::Image& image, int y, const std::function<bool (juce::Colour)>& inside)
{
    auto widest = 0, run = 0;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        // A pixel that fails the test resets the count, so separate runs along the row are never
        // added together.
        run = inside (image.getPixelAt (x, y)) ? run + 1 : 0;
        widest = juce::jmax (widest, run);
    }

    return widest;
}
} // namespace

TEST (GrLamp, SaysWhatItShowsToAScreenReader)
{
    const ZarvEditor::GrLamp lamp;
    EXPECT_EQ (lamp.getTitle(), "Gain reduction");
    EXPECT_EQ (lamp.getDescription(), "Gain reduction: none");
    EXPECT_EQ (lamp.getHelpText(),
               "Glows brighter the harder Zarv is pressing the room down. Dark means no gain reduction.");
}

TEST (GrLamp, SpeaksWholeDecibels)
{
    // Halves go to the even number: 0.5 reads as none, while 1.5 and 2.5 both read as 2. Negative
    // values read as none.
    const std::pair<float, const char*> cases[] = {
        { 0.4f, "Gain reduction: none" },       { 0.5f, "Gain reduction: none" },
        { 1.5f, "Gain reduction: 2 decibels" }, { 2.5f, "Gain reduction: 2 decibels" },
        { -3.0f, "Gain reduction: none" },      { 6.0f, "Gain reduction: 6 decibels" },
        { 0.0f, "Gain reduction: none" },
    };

    ZarvEditor::GrLamp lamp;
    EXPECT_EQ (lamp.getTitle(), "Gain reduction");
    EXPECT_EQ (lamp.getDescription(), "Gain reduction: none");
    EXPECT_EQ (lamp.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);

    // Both start true, so the check passes only if the call clears them.
    bool clicks = true, childClicks = true;
    lamp.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    for (auto [db, description] : cases)
    {
        lamp.setLevel (0.0f, db);
        EXPECT_EQ (lamp.getDescription(), description) << db;
    }
}

TEST (GrLamp, IgnoresGlowStepsTooSmallToSee)
{
    ZarvEditor::GrLamp lamp;
    lamp.setLevel (0.003f, 0.0f);
    EXPECT_EQ (lamp.getLevel(), 0.0f);
    lamp.setLevel (0.004f, 0.0f);
    EXPECT_EQ (lamp.getLevel(), 0.004f);
    // The step counts from the level last kept, 0.004, so 0.006 is a change of just 0.002 and is
    // dropped.
    lamp.setLevel (0.006f, 0.0f);
    EXPECT_EQ (lamp.getLevel(), 0.004f);

    // A lamp that fades out goes dark at the end rather than stopping just short of it.
    lamp.setLevel (0.0f, 0.0f);
    EXPECT_EQ (lamp.getLevel(), 0.0f);
}

TEST (GrLamp, A24PixelLampHasItsBodyAndHaloSizes)
{
    ZarvEditor::GrLamp lamp;
    lamp.setBounds (0, 0, 24, 24);
    lamp.setLevel (1.0f, 20.0f);

    // Ten times the size, with room around it for the halo, which reaches past the bounds.
    constexpr float zoom = 10.0f;
    auto image = juce::Image (juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g (image);
        // The shift is applied before the zoom, so the lamp covers pixels 80 to 320 and its centre
        // falls on pixel 200.
        g.addTransform (juce::AffineTransform::translation (8.0f, 8.0f).scaled (zoom));
        lamp.paint (g);
    }

    const int centreRow = (int) ((8.0f + 12.0f) * zoom);
    auto body = widestRun (image, centreRow, [] (juce::Colour c) { return c.getAlpha() == 255; });
    auto halo = widestRun (image, centreRow, [] (juce::Colour c) { return c.getAlpha() > 0; });
    // Edge pixels are only partly covered, so a run is up to two pixels short at either end.
    EXPECT_NEAR ((float) body / zoom, 10.56f, 0.25f);
    // The halo is wider than the 24 unit bounds, by 0.96 at either side.
    EXPECT_NEAR ((float) halo / zoom, 25.92f, 0.25f);
    EXPECT_TRUE (nearColour (image.getPixelAt (centreRow + 25, centreRow + 25), ZarvEditor::lampGlow, 2));
}

TEST (GrLamp, DarkLampHasNoHalo)
{
    ZarvEditor::GrLamp lamp;
    lamp.setBounds (0, 0, 24, 24);
    auto image = juce::Image (juce::Image::ARGB, 24, 24, true);
    {
        juce::Graphics g (image);
        lamp.paint (g);
    }

    // A lit lamp's halo would cover this pixel, while the body only starts near x 6.7.
    EXPECT_EQ (image.getPixelAt (1, 12).getAlpha(), 0);
    EXPECT_TRUE (nearColour (image.getPixelAt (14, 14), ZarvEditor::slateTrack, 2));
}

TEST (GrLamp, TheScenesLampNeverPaints)
{
    EditorFixture scene;
    auto& lamp = scene.editor->getLamp();
    ASSERT_TRUE (lamp.artDrawsLamp);
    auto& probe = RepaintProbe::install (*scene.editor);

    lamp.setLevel (1.0f, 12.0f);
    EXPECT_EQ (lamp.getDescription(), "Gain reduction: 12 decibels");
    EXPECT_TRUE (probe.areas.empty());

    auto image = juce::Image (juce::Image::ARGB, lamp.getWidth(), lamp.getHeight(), true);
    {
        juce::Graphics g (image);
        lamp.paint (g);
    }

    EXPECT_TRUE (paintedBounds (image).isEmpty());
}

TEST (FallbackLamp, SettlesOnTheCurveOfTheReduction)
{
    EditorFixture plain ("flash");
    runFrames (plain, 5.0f, 120);
    // 5 dB is a quarter of the 20 dB that gives full glow, and 0.25 to the power 0.6 is about
    // 0.435.
    EXPECT_NEAR (plain.editor->getPlainGlow(), std::pow (0.25f, 0.6f), 0.001f);
    EXPECT_NEAR (plain.editor->getPlainGlow(), 0.435f, 0.001f);
    EXPECT_EQ (plain.editor->getLamp().getDescription(), "Gain reduction: 5 decibels");
    // The lamp ignores tiny steps, so it may rest slightly off the glow.
    EXPECT_NEAR (plain.editor->getLamp().getLevel(), plain.editor->getPlainGlow(), 0.004f);
}

TEST (FallbackLamp, RisesFastAndFallsSlowly)
{
    EditorFixture plain ("flash");
    runFrames (plain, 20.0f, 1, 0.01f);
    // One 10 ms frame against a 30 ms time constant lifts the glow from 0 to about 0.28.
    EXPECT_NEAR (plain.editor->getPlainGlow(), 1.0f - std::exp (-0.01f / 0.03f), 1e-5f);

    runFrames (plain, 20.0f, 60);
    ASSERT_EQ (plain.editor->getPlainGlow(), 1.0f);

    // The audio stops: the block counter stays where it is.
    plain.editor->frameTick (0.01f);
    // Falling uses 180 ms instead, so the same 10 ms only brings it down to about 0.95.
    EXPECT_NEAR (plain.editor->getPlainGlow(), std::exp (-0.01f / 0.18f), 1e-5f);
    EXPECT_EQ (plain.editor->getLamp().getDescription(), "Gain reduction: none");

    for (int i = 0; i < 60; ++i)
        plain.editor->frameTick (1.0f / 30.0f);

    // Two seconds of pure decay would still leave roughly 0.00001, so exact zero shows that the
    // fade ends.
    EXPECT_EQ (plain.editor->getPlainGlow(), 0.0f);
    EXPECT_EQ (plain.editor->getLamp().getLevel(), 0.0f);
}

TEST (FallbackLamp, IgnoresAReductionLeftFromBeforeTheAudioStopped)
{
    EditorFixture plain ("flash");
    // Raised, but no block ran since the editor last looked.
    ZarvProcessor::raiseTo (plain.processor.grPeakDb, 12.0f);
    plain.processor.lowPeak.store (0.5f);
    plain.editor->frameTick (1.0f / 30.0f);
    EXPECT_EQ (plain.editor->getPlainGlow(), 0.0f);
    // The frame empties the peaks even though it shows nothing, so they cannot light the lamp when
    // blocks resume.
    EXPECT_EQ (plain.processor.grPeakDb.load(), 0.0f);
    EXPECT_EQ (plain.processor.lowPeak.load(), 0.0f);
}

TEST (FallbackLamp, ASettledFaceRepaintsNothing)
{
    EditorFixture plain ("flash");
    auto& probe = RepaintProbe::install (*plain.editor);
    runFrames (plain, 5.0f, 120);
    ASSERT_FALSE (probe.areas.empty());

    // Forgets the repaints made while the glow was rising, leaving only those of the settled
    // frames.
    probe.areas.clear();
    runFrames (plain, 5.0f, 30);
    EXPECT_TRUE (probe.areas.empty());
}
