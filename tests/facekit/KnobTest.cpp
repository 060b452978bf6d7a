/*
 * Checks a rotary knob and its readout window against small picture tables filled by the tests. A
 * table feeds an art store, the store feeds kit art, and a knob bound to that art through setArt
 * trades its slider's text box for a window shown while the pointer is over it. Without matching
 * art it stays a plain slider with a text box. Other tests drive the window alone, checking what
 * it paints and what it tells a screen reader.
 */
#include "Knob.h"
#include "Look.h"
#include "TestArt.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

using facekit::Knob;
using facekit::Palette;

namespace
{
/** A knob on the test processor's "gain" and kit art over a table of the test's choosing. */
struct KnobFixture
{
    // The knob starts unbound: a test that wants pictures still has to call setArt with this
    // fixture's art.
    explicit KnobFixture (TestTable& table) : store (table.source()), art (&store)
    {
        knob.setSize (250, 250);
    }

    TestProcessor processor;
    // The kit art takes this store's address, so the store is declared before it. Destruction runs
    // in reverse, so the knob goes before the parameters and art it was given.
    facekit::ArtStore store;
    facekit::KitArt art;
    Knob knob { processor.parameters, "gain", "Gain" };
};
} // namespace

TEST (Knob, LayoutWithItsLabel)
{
    TestTable table;
    KnobFixture fixture (table);
    auto& knob = fixture.knob;

    // The label takes the top 18 rows and the slider the other 232. The window is centred across
    // the width, (250 - 155) / 2 = 47.5 placed at 48, and ends at row 213, inside the slider.
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 250, 18));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 250, 232));
    EXPECT_EQ (knob.valueWindow.getBounds(), juce::Rectangle<int> (48, 157, 155, 56));

    knob.setLabelVisible (false);
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 250, 250));
}

TEST (Knob, WithoutKnobArtItKeepsItsTextBoxAndNeverShowsTheWindow)
{
    // Both ways of having no picture must end alike: setArt never called, or called for "knob"
    // when the table holds only "dial".
    for (auto withStore : { false, true })
    {
        SCOPED_TRACE (withStore ? "store lacks the set" : "never bound");
        TestTable table;
        table.png ("dial1x_png", 10, 10, juce::Colours::red);
        KnobFixture fixture (table);
        auto& knob = fixture.knob;

        if (withStore)
            knob.setArt (&fixture.art, "knob");

        // Hover display is on and the pointer enters, so only the missing art can keep the window
        // hidden.
        knob.setShowValueOnHover (true);
        knob.mouseEnter (mouseEventOn (knob));
        EXPECT_FALSE (knob.hasKnobArt());
        EXPECT_FALSE (knob.valueWindow.isVisible());
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.slider.isTextBoxEditable());
        EXPECT_TRUE (knob.label.isVisible());
        EXPECT_EQ (knob.slider.getTitle(), "Gain");
        EXPECT_EQ (knob.slider.getDescription(), "Gain");
    }
}

TEST (Knob, BoundToArtItShowsTheValueWhileHovered)
{
    TestTable table;
    table.png ("knob1x_png", 10, 10, juce::Colours::red)
        .text ("common_json", R"({ "knob": { "startDegrees": -150, "endDegrees": 150 } })");
    KnobFixture fixture (table);
    auto& knob = fixture.knob;
    knob.setArt (&fixture.art, "knob");

    EXPECT_TRUE (knob.hasKnobArt());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.label.isVisible());
    // The sweep is given in degrees but stored in radians with a full turn added, which keeps both
    // angles positive: -150 + 360 = 210 degrees is 3.66519, and 150 + 360 = 510 degrees is
    // 8.90118.
    EXPECT_NEAR (knob.slider.getRotaryParameters().startAngleRadians, 3.66519f, 1.0e-5f);
    EXPECT_NEAR (knob.slider.getRotaryParameters().endAngleRadians, 8.90118f, 1.0e-5f);

    // Changing the value while the pointer is away leaves the window alone.
    knob.slider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_TRUE (knob.valueWindow.getText().isEmpty());

    // Entering fills in the value set while the pointer was away. Nothing has called
    // setShowValueOnHover, so showing on hover is the default.
    knob.mouseEnter (mouseEventOn (knob));
    EXPECT_TRUE (knob.valueWindow.isVisible());
    auto shown = knob.slider.getTextFromValue (5.0);
    EXPECT_EQ (knob.valueWindow.getText(), shown);
    EXPECT_EQ (knob.valueWindow.getDescription(), "Gain: " + shown);

    knob.slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueWindow.getText(), knob.slider.getTextFromValue (7.0));

    // The pointer is not really over the knob, so leaving hides the window.
    knob.mouseExit (mouseEventOn (knob));
    EXPECT_FALSE (knob.valueWindow.isVisible());

    knob.setShowValueOnHover (false);
    knob.mouseEnter (mouseEventOn (knob));
    EXPECT_FALSE (knob.valueWindow.isVisible());
}

TEST (Knob, SweepNeedsBothAnglesAndAPanelHidesTheLabel)
{
    TestTable table;
    table.png ("knob1x_png", 10, 10, juce::Colours::red)
        .png ("panel1x_png", 10, 10, juce::Colours::grey)
        .text ("art_json", R"({ "knob": { "startDegrees": -90 } })");
    KnobFixture fixture (table);
    auto& knob = fixture.knob;
    // Known starting angles reveal whether setArt touches the sweep: without endDegrees neither is
    // replaced, not even the start that the table does give.
    knob.slider.setRotaryParameters (1.0f, 2.0f, true);
    knob.setArt (&fixture.art, "knob");

    EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().startAngleRadians, 1.0f);
    EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().endAngleRadians, 2.0f);
    EXPECT_FALSE (knob.label.isVisible());
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 250, 250));
}

TEST (Knob, AnUnknownParameterLeavesAWorkingSlider)
{
    TestProcessor processor;
    Knob knob (processor.parameters, "absent", "Absent");
    // No parameter supplies a range here, so the slider has to work with one set by hand.
    knob.slider.setRange (0.0, 1.0);
    knob.slider.setValue (0.5);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.5);
}

TEST (ValueWindow, BoxFollowsTheArt)
{
    TestTable table;
    table.png ("panel1x_png", 10, 10, juce::Colours::grey);
    facekit::ArtStore panelStore (table.source());
    facekit::KitArt panelArt (&panelStore);
    TestTable bezelTable;
    // This table holds a panel too, so the third case shows that the bezel is drawn even when a
    // panel is present.
    bezelTable.png ("bezel1x_png", 10, 10, juce::Colours::blue)
        .png ("panel1x_png", 10, 10, juce::Colours::grey);
    facekit::ArtStore bezelStore (bezelTable.source());
    facekit::KitArt bezelArt (&bezelStore);

    struct Case
    {
        const char* what;
        const facekit::KitArt* art;
        juce::Colour corner, middle;
    };

    const Case cases[] = {
        { "no kit art", nullptr, juce::Colour (0x00000000), juce::Colour (0xff161413) },
        { "panel, no bezel", &panelArt, juce::Colour (0x00000000), juce::Colour (0x00000000) },
        { "bezel", &bezelArt, juce::Colours::blue, juce::Colours::blue },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        facekit::ValueWindow window ("Value");
        window.kitArt = c.art;
        window.setSize (100, 40);
        auto image = canvas (100, 40);
        juce::Graphics g (image);
        window.paint (g);
        EXPECT_EQ (image.getPixelAt (0, 0), c.corner);
        EXPECT_EQ (image.getPixelAt (50, 3), c.middle);

        // The text is drawn over the box, in the kit font without a sheet.
        window.setText ("42");
        // Dimming changes only the colour: the text still appears, in muted, in all three cases.
        window.setDimmed (true);
        auto withText = canvas (100, 40);
        juce::Graphics textGraphics (withText);
        window.paint (textGraphics);
        EXPECT_TRUE (opaqueColours (withText).count (Palette::muted.getARGB()));
    }
}

TEST (ValueWindow, DescriptionSpeaksTheSpokenText)
{
    facekit::ValueWindow window ("Value");
    window.setTitle ("Gain");
    window.setText ("12", "twelve");
    EXPECT_EQ (window.getText(), "12");
    EXPECT_EQ (window.getDescription(), "Gain: twelve");
    // The shown text is unchanged but the spoken form is gone, so the description must be updated
    // even when the new text equals the old.
    window.setText ("12");
    EXPECT_EQ (window.getDescription(), "Gain: 12");
    EXPECT_EQ (window.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
}

TEST (Knob, TextBoxTakesTheLookOfTheParentItJoins)
{
    TestTable table;
    KnobFixture fixture (table);
    facekit::LookAndFeel look;
    juce::Component parent;
    parent.setLookAndFeel (&look);
    parent.addAndMakeVisible (fixture.knob);

    juce::Label* textBox = nullptr;

    // Searched for after the knob has joined the parent, because a slider replaces its text box
    // when its look changes and an earlier pointer could dangle.
    for (auto* child : fixture.knob.slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            textBox = label;

    ASSERT_NE (textBox, nullptr);
    EXPECT_FLOAT_EQ (textBox->getFont().getHeight(), 14.0f);
    EXPECT_EQ (textBox->findColour (juce::Label::outlineColourId).getAlpha(), 0);

    // The fixture was declared first and so outlives the parent and the look; the knob is detached
    // before they are destroyed.
    parent.removeChildComponent (&fixture.knob);
    parent.setLookAndFeel (nullptr);
}
