/*
 * Checks the kit's widgets by drawing them off screen and reading pixels, and by calling their
 * handlers and reading the state left behind. Art comes from three-cell strips in red, lime and
 * blue, so the colour found tells which cell was drawn. The button group is also bound to a real
 * parameter, and there the message loop has to run before results are read.
 */
#include "Widgets.h"
#include "Look.h"
#include "TestArt.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

using facekit::Palette;

namespace
{
const std::vector<juce::Colour> cellColours { juce::Colours::red, juce::Colours::lime, juce::Colours::blue };

// Paints the component and its children without a window. The canvas takes the component's size,
// so set that first.
juce::Image render (juce::Component& component)
{
    auto image = canvas (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** Kit art over a table that has three-cell strips for the given stems. */
struct StripArt : TableArt
{
    explicit StripArt (std::initializer_list<std::string> stems)
    {
        // The stem "lamp" is stored as "lamp1x_png", a picture 30 wide and 10 high.
        for (auto& stem : stems)
            table.png (stem + "1x_png", stripImage (10, 10, cellColours));

        build();
    }
};
} // namespace

TEST (Lamp, StatesPastTwoDrawLit)
{
    facekit::Lamp lamp ("Status");
    lamp.setSize (50, 50);

    // The light's circle has diameter 38 centred at 25; its halo reaches 7 further.
    const std::pair<int, juce::Colour> cases[] = {
        { 0, Palette::line },   { 1, Palette::amber },  { 2, Palette::green },
        { 3, Palette::accent }, { 7, Palette::accent }, { -4, Palette::accent },
    };

    for (auto& [state, colour] : cases)
    {
        lamp.setState (state, "state " + juce::String (state));
        auto image = render (lamp);
        // The halo is drawn over the light in its own colour, which may shift it by a step.
        EXPECT_TRUE (nearColour (image.getPixelAt (25, 25), colour, 1)) << state;
        // Row 1 is about 24 above the centre: outside the light's radius of 19, inside the halo's
        // 26. Only state 0 leaves it clear.
        auto halo = image.getPixelAt (25, 1);
        EXPECT_EQ (halo.getAlpha() > 0, state != 0) << state;
    }

    StripArt strip ({ "lamp" });
    lamp.kitArt = &strip.art;
    // State 7 lies past the strip's three cells and must show the last one.
    lamp.setState (7);
    EXPECT_EQ (render (lamp).getPixelAt (25, 25), juce::Colours::blue);
}

TEST (Lamp, DescriptionSpeaksTheState)
{
    facekit::Lamp lamp ("Status");
    EXPECT_EQ (lamp.getDescription(), "Status: off");
    // Both start true, so a lamp that left them alone would fail the check.
    bool clicks = true, childClicks = true;
    lamp.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    lamp.setState (2, "ready");
    EXPECT_EQ (lamp.getDescription(), "Status: ready");
    // Setting a state without words drops "ready", and the description goes back to "off" even at
    // state 2.
    lamp.setState (2);
    EXPECT_EQ (lamp.getDescription(), "Status: off");
    EXPECT_EQ (lamp.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
}

TEST (Lane, FillGrowsFromTheLeftOrFromTheMiddle)
{
    // A 100 x 20 lane has its bar at x 4.4, 91.2 wide, its middle at 50.
    struct Case
    {
        bool centred;
        float value;
        std::vector<std::pair<int, bool>> filledColumns;
    };

    // A value v ends at 4.4 + 91.2 * v. Centred 0.25 fills from 27.2 to 50, so column 28 is filled
    // and 26 is not; 0.75 fills from 50 to 72.8. The value 1.5 draws as a full bar, ending at
    // 95.6. Columns cut by an edge, such as 27, are left out because they hold a blend.
    const Case cases[] = {
        { true, 0.5f, { { 30, false }, { 49, false }, { 51, false }, { 70, false } } },
        { true, 0.25f, { { 26, false }, { 28, true }, { 49, true }, { 51, false } } },
        { true, 0.75f, { { 49, false }, { 51, true }, { 71, true }, { 74, false } } },
        { false, 0.25f, { { 3, false }, { 5, true }, { 26, true }, { 28, false } } },
        { false, 1.5f, { { 5, true }, { 94, true }, { 96, false } } },
    };

    for (auto& c : cases)
    {
        facekit::Lane lane ("Level");
        lane.setSize (100, 20);
        lane.setCentred (c.centred);
        lane.setValue (c.value);
        auto image = render (lane);

        for (auto& [x, filled] : c.filledColumns)
            EXPECT_EQ (image.getPixelAt (x, 10) == Palette::accent, filled)
                << "centred " << c.centred << ", value " << c.value << ", column " << x;
    }
}

TEST (Lane, MarkersSpanTheHeightAndANarrowLaneDrawsOnlyItsBox)
{
    facekit::Lane lane ("Level");
    lane.setSize (100, 20);
    lane.setMarker (2, 0.5f, juce::Colours::lime, "target");
    // The lane turns index 4 away, so no red may appear in the picture.
    lane.setMarker (4, 0.1f, juce::Colours::red, "ignored");
    auto image = render (lane);
    // A marker at 0.5 is centred on x 50 and covers the columns on both sides of it, near the top
    // and the bottom alike. Column 52 is already clear of it.
    EXPECT_EQ (image.getPixelAt (49, 1), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (50, 18), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (52, 10), juce::Colour (0xff161413));
    EXPECT_FALSE (opaqueColours (image).count (juce::Colours::red.getARGB()));

    lane.clearMarkers();
    EXPECT_FALSE (opaqueColours (render (lane)).count (juce::Colours::lime.getARGB()));

    lane.setSize (8, 20);
    // A full value would show the accent colour if a bar were drawn at this width; the description
    // must still speak the value.
    lane.setValue (1.0f, "full");
    EXPECT_FALSE (opaqueColours (render (lane)).count (Palette::accent.getARGB()));
    EXPECT_EQ (lane.getDescription(), "Level: full");
}

TEST (Selector, StepModeCyclesOnLeftClicksAndOffersTheMenuOnARightClick)
{
    facekit::Selector selector ("Shape", facekit::Selector::stepMode);
    selector.addItemList ({ "Soft", "Firm", "Hard" }, 1);
    auto changes = 0;
    selector.onChange = [&changes] { ++changes; };

    std::vector<int> seen;

    for (int click = 0; click < 4; ++click)
    {
        // Nothing is selected at first, so the first click picks item 0 and the fourth wraps from
        // 2 back to 0.
        selector.mouseDown (mouseEventOn (selector));
        seen.push_back (selector.getSelectedItemIndex());
    }

    EXPECT_EQ (seen, (std::vector<int> { 0, 1, 2, 0 }));
    // No message loop has run here, so each click must have called `onChange` before returning.
    EXPECT_EQ (changes, 4);

    selector.mouseDown (mouseEventOn (selector, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_TRUE (selector.isPopupActive());
    // The menu opened by the right click is closed before the selector goes out of scope.
    selector.hidePopup();
}

TEST (Selector, ArtShowsTheChoiceAsAStripCell)
{
    // Made before the selector so that it outlives the pointer the selector is given.
    StripArt strip ({ "selector" });
    facekit::Selector selector ("Shape", facekit::Selector::menuMode);
    selector.addItemList ({ "Soft", "Firm", "Hard" }, 1);
    selector.setSize (40, 20);
    EXPECT_FALSE (selector.hasArt());

    selector.setArt (&strip.art, "selector");
    ASSERT_TRUE (selector.hasArt());
    // The box's own text turns transparent, or it would be drawn over the art.
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId).getAlpha(), 0);

    // Without a frames entry the strip has one cell per item; nothing selected shows the first.
    EXPECT_EQ (render (selector).getPixelAt (20, 10), juce::Colours::red);
    selector.setSelectedItemIndex (2, juce::dontSendNotification);
    EXPECT_EQ (render (selector).getPixelAt (20, 10), juce::Colours::blue);

    // A stem the table does not hold brings the normal text colour back.
    selector.setArt (&strip.art, "absent");
    EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), Palette::text);
}

TEST (ArtButton, DrawsItsCellAndWord)
{
    StripArt strip ({ "button", "words" });
    facekit::ArtButton button ("Go");
    button.setSize (30, 30);
    button.kitArt = &strip.art;

    // Words drawn over the whole button, so its middle shows the word's cell.
    button.setWord (1, 3);
    EXPECT_EQ (render (button).getPixelAt (15, 15), juce::Colours::lime);

    // A word of -1 draws no word cell, so the caption appears instead. Toggled on, the button
    // shows its own cell 1, lime.
    button.setWord (-1, 0);
    button.setToggleState (true, juce::dontSendNotification);
    auto image = render (button);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::lime);
    // This area lies inside the flat lime cell, so a second opaque colour can only come from the
    // caption.
    auto caption = opaqueColours (image.getClippedImage ({ 3, 9, 24, 12 }));
    EXPECT_GT (caption.size(), 1u) << "the caption is drawn over the on cell";
    EXPECT_FALSE (caption.count (Palette::text.getARGB())) << "in ink, not in the text colour";
}

TEST (ButtonGroup, OneRadioButtonPerChoiceBoundToTheParameter)
{
    TestProcessor processor;

    facekit::ButtonGroup missing (processor.parameters, "absent", "Absent");
    // Sizing the empty group makes it lay itself out with no buttons.
    missing.setSize (100, 20);
    EXPECT_EQ (missing.getNumButtons(), 0);

    // Groups draw their radio ids from one counter, in the order they are made.
    facekit::ButtonGroup group (processor.parameters, "mode", "Mode");
    facekit::ButtonGroup next (processor.parameters, "mode", "Mode again");
    ASSERT_EQ (group.getNumButtons(), 3);
    // The group without a parameter took no id. This check needs no earlier test in the same
    // process to have made a bound group.
    EXPECT_EQ (group.getButton (0).getRadioGroupId(), facekit::ButtonGroup::firstRadioGroupId);
    EXPECT_EQ (group.getButton (2).getRadioGroupId(), facekit::ButtonGroup::firstRadioGroupId);
    EXPECT_EQ (next.getButton (0).getRadioGroupId(), facekit::ButtonGroup::firstRadioGroupId + 1);

    EXPECT_EQ (group.getButton (1).getButtonText(), "Two");
    EXPECT_EQ (group.getButton (1).getDescription(), "Mode: Two");
    EXPECT_TRUE (group.getButton (0).isConnectedOnRight());
    EXPECT_FALSE (group.getButton (0).isConnectedOnLeft());
    EXPECT_TRUE (group.getButton (1).isConnectedOnLeft() && group.getButton (1).isConnectedOnRight());
    EXPECT_FALSE (group.getButton (2).isConnectedOnRight());

    group.setSize (100, 20);
    // A width of 100 does not divide by three: the buttons get 33, 33 and 34, so the last one
    // reaches the edge.
    EXPECT_EQ (group.getButton (0).getBounds(), juce::Rectangle<int> (0, 0, 33, 20));
    EXPECT_EQ (group.getButton (1).getBounds(), juce::Rectangle<int> (33, 0, 33, 20));
    EXPECT_EQ (group.getButton (2).getBounds(), juce::Rectangle<int> (66, 0, 34, 20));
    // Taller than wide, the group stacks its buttons without being told to.
    group.setSize (20, 100);
    EXPECT_EQ (group.getButton (2).getBounds(), juce::Rectangle<int> (0, 66, 20, 34));
    group.setSize (100, 20);
    group.setVertical (true);
    // Set vertical, it stacks even when wide. The height of 20 is shared so that the third button
    // starts at 13, where a flat 6 each would put it at 12.
    EXPECT_EQ (group.getButton (2).getBounds(), juce::Rectangle<int> (0, 13, 100, 7));

    // The default choice is "Two"; a click on "Three" sets the parameter.
    EXPECT_TRUE (group.getButton (1).getToggleState());
    group.getButton (2).triggerClick();
    // `triggerClick` only posts a message, so the loop must run before the parameter is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto* mode = processor.parameters.getParameter ("mode");
    // The parameter's value is held from 0 to 1; converted back it is the choice's index, 2 for
    // "Three".
    EXPECT_EQ (juce::roundToInt (mode->convertFrom0to1 (mode->getValue())), 2);
    EXPECT_FALSE (group.getButton (1).getToggleState());

    // Now the other way round: a change made on the parameter must reach the buttons.
    mode->setValueNotifyingHost (mode->convertTo0to1 (0.0f));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (group.getButton (0).getToggleState());

    // The buttons already exist, so the group has to pass the text on to them.
    group.setHelpText ("Pick one");
    EXPECT_EQ (group.getButton (2).getHelpText(), "Pick one");
}

TEST (DevReadout, IsInert)
{
    facekit::DevReadout readout;
    readout.setSize (50, 20);
    readout.setText ("debug");
    EXPECT_FALSE (readout.isVisible());
    EXPECT_FALSE (readout.isAccessible());
    // `render` paints a component even when it is not visible, so an empty picture shows that the
    // readout itself draws nothing.
    EXPECT_TRUE (paintedBounds (render (readout)).isEmpty());
}
