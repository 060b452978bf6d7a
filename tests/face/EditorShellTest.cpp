/*
 * Checks the editor around its pictures: which of two faces it shows, where its components sit,
 * how the dial takes the mouse and follows the control, and how frames are timed. Most tests build
 * an EditorFixture, with the full art for the scene or with a stem left out for the fallback face,
 * then drive the parameter, mouse handlers or frameTick directly. Control changes reach the
 * picture through a frame, so a test sets the value, ticks, and then looks at the angle or at the
 * repaint areas.
 */
#include "FaceFixtures.h"

#include <gtest/gtest.h>

namespace
{
// The parent is compared as well as the visible flag, because a component that was never added to
// the editor can still have its flag set.
bool isShownChild (ZarvEditor& editor, juce::Component& child)
{
    return child.getParentComponent() == &editor && child.isVisible();
}

float controlValue (ZarvProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("zarv")->load();
}
} // namespace

TEST (EditorShell, TheSceneNeedsEveryStem)
{
    EditorFixture scene;
    EXPECT_TRUE (scene.editor->hasSceneArt());
    EXPECT_TRUE (isShownChild (*scene.editor, scene.editor->getDial()));
    EXPECT_TRUE (isShownChild (*scene.editor, scene.editor->getLamp()));
    EXPECT_FALSE (isShownChild (*scene.editor, scene.editor->getKnob()));
    // 16 ms gives about 62 frames a second for the scene; the fallback face below runs at 33 ms,
    // about 30.
    EXPECT_EQ (scene.editor->getFrameTimer().getTimerInterval(), 16);

    // One missing picture is enough to lose the scene, so each stem is left out on its own, with a
    // new editor each time.
    for (auto* stem : { "flash", "room0", "dial", "panel" })
    {
        EditorFixture plain (stem);
        EXPECT_FALSE (plain.editor->hasSceneArt()) << stem;
        EXPECT_TRUE (isShownChild (*plain.editor, plain.editor->getKnob())) << stem;
        EXPECT_TRUE (isShownChild (*plain.editor, plain.editor->getLamp())) << stem;
        // The unused dial is not merely hidden: it has no parent, so it cannot be reached through
        // the editor's children.
        EXPECT_EQ (plain.editor->getDial().getParentComponent(), nullptr) << stem;
        EXPECT_EQ (plain.editor->getFrameTimer().getTimerInterval(), 33) << stem;
    }
}

TEST (EditorShell, ComponentsSitWhereTheLayoutPutsThem)
{
    struct Case
    {
        int width, height;
        // The second case follows from the first by the zoom: the dial's 58 becomes 58 x 1.5 = 87,
        // and its left edge 7 x 1.5 + 140 = 150.5, which lands on 150.
        juce::Rectangle<int> dial, lamp;
    };

    // At 1120 x 630 the face is 840 x 630 at x 140, zoomed 1.5 times.
    const Case cases[] = {
        { 560, 420, { 7, 323, 58, 58 }, { 0, 276, 78, 81 } },
        { 1120, 630, { 150, 484, 87, 87 }, { 140, 414, 117, 122 } },
    };

    // One editor goes through both sizes, so the second case also shows that a resize moves
    // components already laid out.
    EditorFixture scene;

    for (auto& c : cases)
    {
        scene.editor->setSize (c.width, c.height);
        EXPECT_EQ (scene.editor->getDial().getBounds(), c.dial) << c.width;
        EXPECT_EQ (scene.editor->getLamp().getBounds(), c.lamp) << c.width;
    }

    EditorFixture plain ("flash");
    // Knob and lamp share the centre line of the 560 wide face: 155 + 125 = 280 and 268 + 12 =
    // 280.
    EXPECT_EQ (plain.editor->getKnob().getBounds(), juce::Rectangle<int> (155, 92, 250, 250));
    EXPECT_EQ (plain.editor->getLamp().getBounds(), juce::Rectangle<int> (268, 50, 24, 24));
    EXPECT_EQ (plain.editor->getWallsArea(), juce::Rectangle<float> (0.0f, 372.0f, 504.0f, 48.0f));
}

TEST (EditorShell, WithoutItsLayoutTheSceneLeavesTheDialUnreachable)
{
    // All the pictures, but not the product's art document.
    EditorFixture scene ("art");
    // Having the pictures decides that the scene is shown; the missing document costs only the
    // positions, so the bounds below are empty.
    ASSERT_TRUE (scene.editor->showsScene());
    EXPECT_TRUE (scene.editor->getDial().getBounds().isEmpty());
    EXPECT_TRUE (scene.editor->getLamp().getBounds().isEmpty());
    EXPECT_FLOAT_EQ (scene.editor->getDialDegrees(), 0.0f);

    auto image = renderEditor (*scene.editor);
    EXPECT_EQ (image.getWidth(), 560);
    // Nothing is expected of this frame beyond returning: animating without a layout must not
    // fail.
    scene.editor->frameTick (1.0f / 60.0f);
}

TEST (EditorShell, OnlyTheDialsCircleTakesTheMouse)
{
    EditorFixture scene;
    // getComponentAt finds nothing in an invisible component, and the fixture does not show the
    // editor itself.
    scene.editor->setVisible (true);
    auto& dial = scene.editor->getDial();
    ASSERT_EQ (dial.getWidth(), 58);

    // The circle has radius 29 about (29, 29). The point (0, 29) lies on its edge and counts as
    // inside, while (2, 2) is 27 off on both axes, about 38 away, and falls outside.
    EXPECT_TRUE (dial.hitTest (29, 29));
    EXPECT_TRUE (dial.hitTest (0, 29));
    EXPECT_FALSE (dial.hitTest (2, 2));
    EXPECT_FALSE (dial.hitTest (56, 56));
    // The editor passes a click in the square's corner to what lies beneath.
    EXPECT_NE (scene.editor->getComponentAt (dial.getX() + 2, dial.getY() + 2), &dial);
    EXPECT_EQ (scene.editor->getComponentAt (dial.getBounds().getCentre()), &dial);
}

TEST (EditorShell, TheDialResetsAndCoversTheRangeIn250Pixels)
{
    EditorFixture scene;
    auto& dial = scene.editor->getDial();
    const juce::Point<float> centre { 29.0f, 29.0f };

    // The control is moved off 35 before each reset gesture, or a gesture that did nothing would
    // pass too.
    scene.setControl (80.0f);
    dial.mouseDoubleClick (mouseAt (dial, centre, centre, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (controlValue (scene.processor), 35.0f);

    scene.setControl (80.0f);
    auto altClick = mouseAt (
        dial, centre, centre,
        juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
    dial.mouseDown (altClick);
    dial.mouseUp (altClick);
    EXPECT_FLOAT_EQ (controlValue (scene.processor), 35.0f);

    scene.setControl (0.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    dial.mouseDown (mouseAt (dial, centre, centre, left));
    // Both drags are measured from the same press point, so the second is 250 pixels in total and
    // not 250 more: 125 up gives half the range, 250 up gives all of it.
    dial.mouseDrag (mouseAt (dial, centre.translated (0.0f, -125.0f), centre, left));
    EXPECT_NEAR (controlValue (scene.processor), 50.0f, 0.05f);
    dial.mouseDrag (mouseAt (dial, centre.translated (0.0f, -250.0f), centre, left));
    dial.mouseUp (mouseAt (dial, centre.translated (0.0f, -250.0f), centre, left));
    EXPECT_FLOAT_EQ (controlValue (scene.processor), 100.0f);
}

TEST (EditorShell, TheDialTurnsWithTheControlAndRepaintsOnlyThen)
{
    EditorFixture scene;
    auto& probe = RepaintProbe::install (*scene.editor);
    auto frames = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            scene.editor->frameTick (1.0f / 60.0f);
    };

    // The picture shows 35; each unit turns it 2.2 degrees, clockwise as the value rises. These
    // values change the level too, so the frames after them redraw the whole room for a while.
    const std::pair<float, float> turns[] = { { 0.0f, -77.0f }, { 35.0f, 0.0f }, { 100.0f, 143.0f } };

    for (auto [value, turn] : turns)
    {
        scene.setControl (value);
        frames (30);
        // The dial stands at -21.98 degrees when the control is 35, so that angle is taken off
        // first. At 0 the turn is (0 - 35) x 2.2 = -77, at 100 it is 65 x 2.2 = 143.
        EXPECT_NEAR (scene.editor->getDialDegrees() - -21.98f, turn, 1e-3f) << value;
    }

    // Within a level only the dial is redrawn, once.
    scene.setControl (38.0f);
    // Thirty frames let the redraws of the last level change die down; without them the areas
    // recorded below would hold more than the dial.
    frames (30);

    for (auto value : { 39.5f, 36.0f })
    {
        scene.setControl (value);
        // Cleared after the value is set and before the frame, so what is recorded comes from that
        // single tick.
        probe.areas.clear();
        frames (1);
        // The "dial" picture (13, 329, 46, 46) grown by 2, to whole pixels and by 2 again.
        EXPECT_TRUE (probe.unionOfAreas().contains (juce::Rectangle<int> (9, 325, 54, 54))) << value;
        // The two checks bracket the repaint: it must cover the grown picture, yet stay within the
        // dial's own bounds.
        EXPECT_TRUE (juce::Rectangle<int> (7, 323, 58, 58).contains (probe.unionOfAreas())) << value;

        probe.areas.clear();
        // The value has not moved since the last frame, so further frames must ask for no repaint.
        frames (5);
        EXPECT_TRUE (probe.areas.empty()) << value;
    }
}

TEST (EditorShell, FramesAdvanceInMeasuredTime)
{
    struct Case
    {
        const char* stemLeftOut;
        float firstStep;
    };

    const Case cases[] = { { "", 1.0f / 60.0f }, { "flash", 1.0f / 30.0f } };

    for (auto& c : cases)
    {
        EditorFixture face (c.stemLeftOut);
        auto& editor = *face.editor;
        // The first call has no earlier time to measure from, so it gives the face's nominal step
        // whatever the clock says.
        EXPECT_FLOAT_EQ (editor.nextFrameStep (1000.0), c.firstStep) << c.stemLeftOut;
        // A stalled message thread moves the animation at most a tenth of a second.
        EXPECT_FLOAT_EQ (editor.nextFrameStep (1500.0), 0.1f);
        // Only 0.2 ms have passed, and the step is raised to a floor of 1 ms. The next call is 17
        // ms later, between floor and cap, and passes through as measured.
        EXPECT_FLOAT_EQ (editor.nextFrameStep (1500.2), 0.001f);
        EXPECT_NEAR (editor.nextFrameStep (1517.2), 0.017f, 1e-6f);
    }
}

TEST (EditorShell, ApproachSnapsOnlyWithinAThousandth)
{
    // The third argument is the time step and the fourth the time constant. A step of one time
    // constant covers 1 - 1/e of the way, about 0.632.
    EXPECT_FLOAT_EQ (approach (0.0f, 1.0f, 0.03f, 0.03f), 1.0f - std::exp (-1.0f));
    EXPECT_FLOAT_EQ (approach (0.9995f, 1.0f, 0.001f, 1.0f), 1.0f);
    // The gap of 0.01 is too wide to snap, and a step of a thousandth of the time constant closes
    // only about 0.00001 of it.
    EXPECT_LT (approach (0.99f, 1.0f, 0.001f, 1.0f), 1.0f);
}

TEST (EditorShell, TheFallbackKnobIsSlateWithItsTextBox)
{
    EditorFixture plain ("flash");
    auto& slider = plain.editor->getKnob().slider;
    EXPECT_NE (dynamic_cast<ZarvEditor::SlateLook*> (&slider.getLookAndFeel()), nullptr);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider.getHelpText().startsWith ("How hard the room is pushed."));

    auto image = plain.editor->createComponentSnapshot (plain.editor->getKnob().getBounds());
    auto slate = 0, orange = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto pixel = image.getPixelAt (x, y);
            // Each comparison adds 0 or 1. Colours must match exactly, so blended edge pixels are
            // not counted, which is why the slate count is only held above a loose minimum.
            slate += pixel == ZarvEditor::slateArc || pixel == ZarvEditor::slateTrack;
            orange += pixel == facekit::Palette::accent || pixel == facekit::Palette::accentDeep;
        }

    EXPECT_GT (slate, 100);
    EXPECT_EQ (orange, 0);
}

TEST (EditorShell, TheDialSpeaksAsTheControl)
{
    EditorFixture scene;
    auto& dial = scene.editor->getDial();
    EXPECT_EQ (dial.getTitle(), "Zarv");
    EXPECT_EQ (dial.getDescription(), "Zarv");
    EXPECT_TRUE (dial.getHelpText().endsWith ("The bouncy castle goes down as it goes up."));
    EXPECT_EQ (dial.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (dial.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_NE (dynamic_cast<ZarvEditor::Blank*> (&dial.getLookAndFeel()), nullptr);
}

TEST (EditorShell, CreateEditorGivesTheProductsEditor)
{
    ZarvPlugin processor;
    ASSERT_TRUE (processor.hasEditor());
    // createEditor hands over ownership. The pointer is declared after the processor, so the
    // editor is destroyed first, while the processor it refers to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* zarvEditor = dynamic_cast<ZarvEditor*> (editor.get());
    ASSERT_NE (zarvEditor, nullptr);
    EXPECT_TRUE (editor->isResizable());
    // The maker is the build's.
    EXPECT_EQ (zarvEditor->getLogoBadge().getTitle(), ZARV_MAKER_NAME);
}

TEST (SlateLook, ADisabledKnobGreysOnlyItsArcs)
{
    ZarvEditor::SlateLook look;
    juce::Slider slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRange (0.0, 1.0);

    for (auto enabled : { true, false })
    {
        slider.setEnabled (enabled);
        auto image = canvas (120, 120);
        {
            juce::Graphics g (image);
            // At half way the value arc ends in the middle of the sweep from 3.77 to 8.80 radians,
            // which leaves both the arc and the bare track visible for the colour checks.
            look.drawRotarySlider (g, 0, 0, 120, 120, 0.5f, 3.77f, 8.80f, slider);
        }

        auto colours = opaqueColours (image);
        auto has = [&colours] (juce::Colour c) { return colours.count (c.getARGB()) > 0; };
        // Both arc colours must vanish when the knob is disabled and the muted one take their
        // place, while surface and text colours stay in either state.
        EXPECT_EQ (has (ZarvEditor::slateTrack), enabled);
        EXPECT_EQ (has (ZarvEditor::slateArc), enabled);
        EXPECT_EQ (has (facekit::Palette::muted), ! enabled);
        EXPECT_TRUE (has (facekit::Palette::surface));
        EXPECT_TRUE (has (facekit::Palette::text));
    }
}
