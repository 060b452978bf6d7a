/*
 * Draws knobs, buttons, toggles and text through the kit's look onto small canvases and reads
 * pixels back. Without kit art, or without the picture asked for, the look draws vector shapes in
 * palette colours; with art it picks a cell of a strip or turns a single picture. Tests that need
 * art fill a table first, then build a fixture that points the look at it. Flat, distinct colours
 * mean that one pixel tells which cell was drawn. Further tests cover menu placement, slider text
 * boxes and the embedded typeface.
 */
#include "Look.h"
#include "TestArt.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

using facekit::Palette;

namespace
{
// The index of a colour is the number of its strip cell, so expected cells can be written as plain
// integers.
const std::vector<juce::Colour> cellColours { juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                              juce::Colours::yellow, juce::Colours::magenta };

/** A look pointed at kit art built from a table. */
struct LookFixture
{
    // The look keeps a pointer to art, which is declared before it and therefore outlives it.
    explicit LookFixture (TestTable& table) : store (table.source()), art (&store) { look.kitArt = &art; }

    facekit::ArtStore store;
    facekit::KitArt art;
    facekit::LookAndFeel look;
};

juce::Image drawKnob (facekit::LookAndFeel& look, juce::Slider& slider, int width, int height,
                      float sliderPos)
{
    auto image = canvas (width, height);
    juce::Graphics g (image);
    // The sweep runs from -2.5 to 2.5 radians about twelve o'clock, so a position of 0.5 is angle
    // 0, straight up, and a position of 0 points down and to the left.
    look.drawRotarySlider (g, 0, 0, width, height, sliderPos, -2.5f, 2.5f, slider);
    return image;
}

// A point on the vector knob's arc of a 100 x 100 slider, at an angle clockwise from twelve o'clock.
juce::Colour arcPixel (const juce::Image& image, float angle)
{
    // The middle of the stroke: the radius is 50 less an inset of 6, the stroke is 0.14 of that,
    // and half its width comes off, giving 44 - 3.08 = 40.92. At an angle of -1.5 the pixel is (9,
    // 47).
    const auto arcRadius = 44.0f - 0.14f * 44.0f / 2.0f;
    return image.getPixelAt (juce::roundToInt (50.0f + arcRadius * std::sin (angle)),
                             juce::roundToInt (50.0f - arcRadius * std::cos (angle)));
}

} // namespace

TEST (Look, VectorKnobArcsPointerAndDisabledColours)
{
    facekit::LookAndFeel look;
    juce::Slider slider;

    struct Case
    {
        bool enabled;
        float sliderPos;
        juce::Colour valueArc, track;
    };

    // At 0.5 the value arc covers -2.5 to 0, so the sample at -1.5 lies on it and the one at 1.5
    // on the bare track. At 0 the value arc has no length, and both samples show the track.
    const Case cases[] = {
        { true, 0.5f, Palette::accent, Palette::accentDeep },
        { false, 0.5f, Palette::muted, Palette::line },
        { true, 0.0f, Palette::accentDeep, Palette::accentDeep },
    };

    for (auto& c : cases)
    {
        slider.setEnabled (c.enabled);
        auto image = drawKnob (look, slider, 100, 100, c.sliderPos);
        EXPECT_EQ (arcPixel (image, -1.5f), c.valueArc);
        EXPECT_EQ (arcPixel (image, 1.5f), c.track);
        // A point 15 below the centre is on the knob's body, clear of the arc and of the pointer
        // at both positions tested.
        EXPECT_EQ (image.getPixelAt (50, 65), Palette::surface);

        // The pointer turns with the value: up at the middle, towards the start at 0.
        auto pointerAtTop = image.getPixelAt (50, 28) == Palette::text;
        EXPECT_EQ (pointerAtTop, c.sliderPos == 0.5f);
    }
}

TEST (Look, KnobStripCellFollowsThePositionWithTiesToEven)
{
    TestTable table;
    table.png ("knob1x_png", stripImage (10, 10, cellColours))
        .text ("art_json", R"({ "frames": { "knob": 5 } })");
    LookFixture fixture (table);
    juce::Slider slider;

    // Five cells make the position times 4 the cell number. The ties are exact in binary: 0.125
    // gives 0.5 and goes to 0, 0.375 gives 1.5 and goes to 2, and 0.625 gives 2.5 and goes to 2.
    // Rounding halves up would give 1, 2 and 3.
    const std::pair<float, int> cases[] = {
        { 0.0f, 0 }, { 0.125f, 0 }, { 0.375f, 2 }, { 0.625f, 2 }, { 1.0f, 4 }
    };

    for (auto& [position, cell] : cases)
    {
        auto image = drawKnob (fixture.look, slider, 200, 100, position);
        EXPECT_EQ (image.getPixelAt (100, 50), cellColours[(size_t) cell]) << position;
        // A strip fills the whole inset area, square or not.
        EXPECT_EQ (paintedBounds (image), juce::Rectangle<int> (6, 6, 188, 88)) << position;
    }
}

TEST (Look, KnobPictureWithoutFramesIsTurnedInACentredSquare)
{
    TestTable table;
    table.png ("knob1x_png", 20, 20, juce::Colours::red).png ("dial1x_png", 20, 20, juce::Colours::blue);
    LookFixture fixture (table);
    juce::Slider slider;

    // Position 0.5 turns the picture by nothing, so its edges stay upright and can be measured.
    // The square's side is the height less two insets of 6, 88, which centred on 100 spans 56 to
    // 144; the tolerance allows for resampled edges.
    auto image = drawKnob (fixture.look, slider, 200, 100, 0.5f);
    auto painted = paintedBounds (image);
    EXPECT_NEAR (painted.getX(), 56, 1);
    EXPECT_NEAR (painted.getRight(), 144, 1);
    EXPECT_EQ (image.getPixelAt (100, 50), juce::Colours::red);

    // The slider's property picks another art set.
    slider.getProperties().set ("facekitKnobArt", "dial");
    EXPECT_EQ (drawKnob (fixture.look, slider, 200, 100, 0.5f).getPixelAt (100, 50), juce::Colours::blue);

    // A set name with no picture falls back to the vector knob, recognised by its body colour 15
    // below the centre.
    slider.getProperties().set ("facekitKnobArt", "absent");
    EXPECT_EQ (drawKnob (fixture.look, slider, 200, 100, 0.5f).getPixelAt (100, 65), Palette::surface);
}

TEST (Look, DisabledArtKnobGetsAnInkVeil)
{
    TestTable table;
    table.png ("knob1x_png", 20, 20, juce::Colours::red);
    LookFixture fixture (table);
    juce::Slider slider;
    slider.setEnabled (false);

    auto image = drawKnob (fixture.look, slider, 100, 100, 0.5f);
    // The expected colour is the picture with ink laid over it at 55 percent. The comparison is a
    // near one because blending rounds.
    auto veiled = juce::Colours::red.overlaidWith (Palette::ink.withAlpha (0.55f));
    EXPECT_TRUE (nearColour (image.getPixelAt (50, 50), veiled)) << image.getPixelAt (50, 50).toString();
}

TEST (Look, ButtonStripShowsItsHoverCellOnlyWhenItHasOne)
{
    struct Case
    {
        int frames;
        bool highlighted, down, on;
        int cell;
    };

    // Pressed or switched on wins over hovering and shows cell 1. Hovering alone shows cell 2 if
    // the strip has three cells, and with two it stays on cell 0 rather than reading past the
    // strip.
    const Case cases[] = {
        { 2, true, false, false, 0 }, { 2, false, true, false, 1 }, { 3, true, false, false, 2 },
        { 3, true, true, false, 1 },  { 3, true, false, true, 1 },  { 3, false, false, false, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frames << " frames, highlighted " << c.highlighted << ", down "
                                         << c.down << ", on " << c.on);
        TestTable table;
        // The strip is cut to the case's number of cells and the same number is declared in the
        // JSON, so picture and frame count agree.
        table
            .png ("button1x_png",
                  stripImage (10, 10, { cellColours.begin(), cellColours.begin() + c.frames }))
            .text ("art_json", "{ \"frames\": { \"button\": " + std::to_string (c.frames) + " } }");
        LookFixture fixture (table);
        juce::TextButton button ("b");
        button.setBounds (0, 0, 40, 20);
        button.setToggleState (c.on, juce::dontSendNotification);

        auto image = canvas (40, 20);
        juce::Graphics g (image);
        fixture.look.drawButtonBackground (g, button, {}, c.highlighted, c.down);
        EXPECT_EQ (image.getPixelAt (20, 10), cellColours[(size_t) c.cell]);
        // The picture fills the button except for a margin of one pixel on each side.
        EXPECT_EQ (paintedBounds (image), juce::Rectangle<int> (1, 1, 38, 18));
    }
}

TEST (Look, VectorButtonsAndTogglesUseThePalette)
{
    facekit::LookAndFeel look;
    juce::ToggleButton toggle ("On");
    toggle.setBounds (0, 0, 60, 24);

    struct Case
    {
        bool on, highlighted, down;
        juce::Colour fill;
    };

    // The on state chooses the base fill, then the pointer adjusts it. The last case is both
    // highlighted and down, and the darker fill shows that down wins.
    const Case cases[] = {
        { false, false, false, Palette::surface },
        { true, false, false, Palette::accent },
        { false, true, false, Palette::surface.brighter (0.08f) },
        { true, true, true, Palette::accent.darker (0.2f) },
    };

    for (auto& c : cases)
    {
        toggle.setToggleState (c.on, juce::dontSendNotification);
        auto image = canvas (60, 24);
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, c.highlighted, c.down);
        // Sampled near the left edge, where the fill is not covered by the caption.
        EXPECT_EQ (image.getPixelAt (4, 12), c.fill);
        EXPECT_EQ (opaqueColours (image).count ((c.on ? Palette::ink : Palette::text).getARGB()), 1u);
    }
}

TEST (Look, ArtToggleCaptionIsLeftToAPanelPicture)
{
    for (auto withPanel : { false, true })
    {
        TestTable table;
        // No frame count is declared for this strip, yet a toggle that is on must show its second
        // cell, blue.
        table.png ("toggle1x_png", stripImage (10, 10, { juce::Colours::red, juce::Colours::blue }));

        if (withPanel)
            table.png ("panel1x_png", 4, 4, juce::Colours::grey);

        LookFixture fixture (table);
        juce::ToggleButton toggle ("ON");
        toggle.setBounds (0, 0, 80, 40);
        toggle.setToggleState (true, juce::dontSendNotification);

        auto image = canvas (80, 40);
        juce::Graphics g (image);
        fixture.look.drawToggleButton (g, toggle, false, false);
        auto colours = opaqueColours (image);
        EXPECT_TRUE (colours.count (juce::Colours::blue.getARGB()));
        // The caption is the only thing looked for in the text colour: present without a panel,
        // absent with one.
        EXPECT_EQ (colours.count (Palette::text.getARGB()) != 0, ! withPanel) << "panel " << withPanel;
    }
}

TEST (Look, ComboMenusDropStraightDownInATallEnoughEditor)
{
    TestProcessor processor;
    facekit::LookAndFeel look;

    // Ten items of 20 with a border of 2 need 212 pixels; the editor gives its height less 32.
    const std::pair<int, int> cases[] = { { 300, 0 }, { 244, 0 }, { 243, 3 }, { 240, 3 } };

    // With 244 the menu has 244 - 32 = 212 pixels and just fits, so no item is forced into view
    // and it drops straight down. With 243 it is one pixel short, and the selected item, 3, is
    // named as the one to keep visible.
    for (auto& [editorHeight, mustBeVisible] : cases)
    {
        PlainEditor editor (processor);
        editor.setSize (400, editorHeight);
        juce::Component holder;
        juce::ComboBox box;
        juce::Label label;
        editor.addAndMakeVisible (holder);
        // The box sits one level below the editor, so finding the menu's parent means climbing
        // past the holder.
        holder.addAndMakeVisible (box);

        for (int id = 1; id <= 10; ++id)
            box.addItem ("Item " + juce::String (id), id);

        box.setSelectedId (3, juce::dontSendNotification);
        // JUCE's stock look takes the row height of a combo menu from this label.
        label.setSize (100, 20);

        ASSERT_EQ (look.getPopupMenuBorderSizeWithOptions ({}), 2);
        auto options = look.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getItemThatMustBeVisible(), mustBeVisible) << editorHeight;
        EXPECT_EQ (look.getParentComponentForMenuOptions (options), &editor);
    }

    // A box outside any editor, with nothing selected, must be handled too and names no item.
    juce::ComboBox loose;
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (loose, *std::make_unique<juce::Label>())
                   .getItemThatMustBeVisible(),
               0);
    // A parent already given in the options is returned as it is.
    juce::Component parent;
    EXPECT_EQ (
        look.getParentComponentForMenuOptions (juce::PopupMenu::Options().withParentComponent (&parent)),
        &parent);
}

TEST (Look, SliderTextBoxesUseTheKitFontCentred)
{
    facekit::LookAndFeel look;
    juce::Slider slider;
    // The caller owns the label that createSliderTextBox returns, so it is held in a unique_ptr.
    std::unique_ptr<juce::Label> label (look.createSliderTextBox (slider));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), Palette::accent);
}

TEST (Look, TextIsDrawnInTheShippedTypefaceWhateverTheMachineHas)
{
    // A look once made, every default font of the process resolves to the embedded typeface: the
    // kit's, the stock widgets' (the framework's default look's) and the kit look's own.
    facekit::LookAndFeel look;
    const auto& shipped = facekit::KitTypeface::shipped();
    ASSERT_NE (shipped.regular, nullptr);
    ASSERT_NE (shipped.bold, nullptr);
    EXPECT_EQ (shipped.regular->getName(), "DejaVu Sans");
    EXPECT_EQ (shipped.bold->getStyle(), "Bold");

    // These compare typeface pointers, not names, so an installed font that is also called DejaVu
    // Sans would not pass.
    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr(), shipped.regular);
    EXPECT_EQ (facekit::kitFont (14.0f).getTypefacePtr(), shipped.regular);
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (14.0f)), shipped.regular);
    EXPECT_EQ (facekit::kitBoldFont (16.0f).getTypefacePtr(), shipped.bold);
    EXPECT_FLOAT_EQ (facekit::kitBoldFont (16.0f).getHeight(), 16.0f);

    // And what is drawn is the shipped outlines, not a system face of the same name.
    auto drawn = [] (const juce::Font& font)
    {
        auto image = canvas (120, 30);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("Zarv 35", image.getBounds(), juce::Justification::centred);
        return image;
    };
    const auto viaDefault = drawn (facekit::kitFont (20.0f));
    // This font is built from the typeface object itself and so bypasses any lookup by name, which
    // makes it the reference for the picture drawn through the kit font.
    const auto direct = drawn (juce::Font (shipped.regular).withHeight (20.0f));

    for (int y = 0; y < direct.getHeight(); ++y)
        for (int x = 0; x < direct.getWidth(); ++x)
            ASSERT_EQ (viaDefault.getPixelAt (x, y), direct.getPixelAt (x, y)) << x << ", " << y;
}
