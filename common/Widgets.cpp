/*
 * Draws and drives the small controls of a plug-in face: a lamp, a value bar, a stepping combo
 * box, an art button and a radio row bound to a parameter. Setters store state and ask for a
 * repaint; paint then reads that state together with a kitArt pointer the widgets do not own. With
 * kit art the lamp, selector and button draw strip cells, and without it they fall back to vector
 * shapes or stock JUCE painting. ButtonGroup closes a loop through its ParameterAttachment: a
 * click writes the choice index to the parameter, and a parameter change sets the toggles
 * silently.
 */
#include "Widgets.h"

#include "Glyphs.h"
#include "Look.h"

#include <atomic>
#include <cmath>

namespace facekit
{

Lamp::Lamp (const juce::String& title)
{
    setTitle (title);
    // The description starts with the title, so the title has to be set first.
    setDescription (describe (*this, "off"));
    setInterceptsMouseClicks (false, false);
}

void Lamp::setState (int newState, const juce::String& spokenText)
{
    auto description = describe (*this, spokenText.isEmpty() ? juce::String ("off") : spokenText);

    // Both are compared, so a new spoken text in an unchanged state is still announced, while a
    // repeated call costs neither an announcement nor a repaint.
    if (newState == state && description == getDescription())
        return;

    state = newState;
    showChangedValue (*this, description);
}

void Lamp::paint (juce::Graphics& g)
{
    // Every state outside 0..2, negative ones included, is drawn as lit.
    auto shown = (state >= 0 && state <= 2) ? state : 3;

    if (kitArt != nullptr && kitArt->lamp != nullptr)
    {
        auto frameCount = kitArt->docs.frames ("lamp", 3);

        // A strip with fewer cells than states shows its last cell for the rest: with 3 cells,
        // shown 3 takes cell 2. When drawFrame returns false the vector lamp below is drawn
        // instead.
        if (kitArt->lamp->drawFrame (g, getLocalBounds().toFloat(), kitArt->scaleFor (g),
                                     juce::jmin (shown, frameCount - 1), frameCount))
            return;
    }

    auto w = (float) getWidth(), h = (float) getHeight();
    // The light is a centred circle sized by the shorter side. At 100 x 60, d is 60 and the circle
    // is 45.6 across, starting at x 27.2 and y 7.2.
    auto d = juce::jmin (w, h);
    juce::Rectangle<float> light ((w - d) / 2.0f + 0.12f * d, (h - d) / 2.0f + 0.12f * d, 0.76f * d,
                                  0.76f * d);
    const juce::Colour colours[] = { Palette::line, Palette::amber, Palette::green, Palette::accent };
    auto colour = colours[shown];

    g.setColour (colour);
    g.fillEllipse (light);

    if (shown != 0)
    {
        g.setColour (colour.withAlpha (0.25f));
        g.fillEllipse (light.expanded (0.14f * d));
    }

    g.setColour (Palette::ink.withAlpha (0.6f));
    g.drawEllipse (light, juce::jmax (0.06f * d, 1.0f));
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
{
    return makeStaticTextHandler (*this);
}

//==============================================================================
Lane::Lane (const juce::String& title) : fillColour (Palette::accent)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

// The threshold compares with the stored value, not with the last one passed in, so a slow drift
// still shows: from 0.5, 0.501 is dropped and 0.503 is taken. A spoken text bypasses the
// threshold, so its description gets through even when the bar does not move.
void Lane::setValue (float newValue, const juce::String& spokenText)
{
    auto v = juce::jlimit (0.0f, 1.0f, newValue);

    // Changes too small to see are not repainted.
    if (std::abs (v - value) < 0.002f && spokenText.isEmpty())
        return;

    value = v;

    if (spokenText.isNotEmpty())
        setDescription (describe (*this, spokenText));

    repaint();
}

void Lane::setCentred (bool shouldBeCentred)
{
    centred = shouldBeCentred;
    repaint();
}

void Lane::setFillColour (juce::Colour colour)
{
    fillColour = colour;
    repaint();
}

void Lane::setMarker (int index, float position, juce::Colour colour, const juce::String& label)
{
    // An index out of range is ignored; setting a valid one again replaces its tick.
    if (index < 0 || index >= markerCount)
        return;

    markers[(size_t) index] = { juce::jlimit (0.0f, 1.0f, position), colour, label, true };
    repaint();
}

void Lane::clearMarkers()
{
    markers.fill ({ 0.0f, juce::Colour (0x00000000), {}, false });
    repaint();
}

void Lane::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat();
    drawReadoutBackground (g, kitArt, b, artScale (kitArt, g), 3.0f);

    // Margins follow the height on both axes, so the border looks even: at 200 x 20 the bar is
    // 191.2 x 11.2, inset by 4.4. A lane too narrow for its margins draws only its background,
    // without ticks.
    auto h = b.getHeight();
    juce::Rectangle<float> bar (b.getX() + 0.22f * h, b.getY() + 0.22f * h,
                                juce::jmax (b.getWidth() - 0.44f * h, 0.0f), juce::jmax (0.56f * h, 0.0f));

    if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f)
        return;

    g.setColour (fillColour);

    if (centred)
    {
        // The fill runs from the middle towards the value: 0.25 covers the quarter of the bar left
        // of centre, 0.75 the quarter right of it, and 0.5 nothing.
        auto width = std::abs (value - 0.5f) * bar.getWidth();
        auto left = value < 0.5f ? bar.getCentreX() - width : bar.getCentreX();
        g.fillRect (left, bar.getY(), width, bar.getHeight());
    }
    else
    {
        g.fillRect (bar.withWidth (value * bar.getWidth()));
    }

    for (auto& marker : markers)
    {
        if (! marker.active)
            continue;

        g.setColour (marker.colour);
        g.fillRect (bar.getX() + marker.position * bar.getWidth() - 1.0f, b.getY(), 2.0f, h);
    }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
{
    return makeStaticTextHandler (*this);
}

//==============================================================================
Selector::Selector (const juce::String& title, int modeToUse) : mode (modeToUse)
{
    setTitle (title);
    setDescription (title);
}

// The text colour is chosen only here, while paint looks the strip up afresh. If the store gains
// or loses the strip later, call this again, or the text stays hidden or shown wrongly.
void Selector::setArt (const KitArt* art, const juce::String& name)
{
    kitArt = art;
    artName = name;
    // The strip shows the choice, so the box's own text is hidden over it.
    setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colour (0x00000000) : Palette::text);
    repaint();
}

bool Selector::hasArt() const
{
    return kitArt != nullptr && kitArt->store != nullptr && kitArt->store->find (artName) != nullptr;
}

void Selector::mouseDown (const juce::MouseEvent& e)
{
    // An empty box fails this test and goes to the base class, which also keeps the modulo below
    // from dividing by zero.
    if (mode == stepMode && ! e.mods.isRightButtonDown() && getNumItems() > 0)
    {
        // Wraps from the last item to the first: with 4 items, index 3 goes to 0. With nothing
        // selected the index is -1, so the first click picks item 0.
        setSelectedItemIndex ((getSelectedItemIndex() + 1) % getNumItems(), juce::sendNotificationSync);
        return;
    }

    // The framework's box ignores a right click, but a stepping selector offers its menu there.
    if (mode == stepMode && e.mods.isRightButtonDown() && isEnabled())
    {
        showPopup();
        return;
    }

    juce::ComboBox::mouseDown (e);
}

void Selector::paint (juce::Graphics& g)
{
    if (hasArt())
    {
        auto frameCount = juce::jmax (1, kitArt->docs.frames (artName, getNumItems()));
        // No selection shows cell 0, and items beyond the strip share its last cell: with 3 cells,
        // item 4 shows cell 2.
        auto cell = juce::jmin (juce::jmax (getSelectedItemIndex(), 0), frameCount - 1);

        if (kitArt->store->find (artName)->drawFrame (g, getLocalBounds().toFloat(), kitArt->scaleFor (g),
                                                      cell, frameCount))
            return;
    }

    juce::ComboBox::paint (g);
}

//==============================================================================
ArtButton::ArtButton (const juce::String& name) : juce::TextButton (name)
{
    setTitle (name);
    setDescription (name);
}

void ArtButton::setWord (int index, int count)
{
    wordIndex = index;
    wordCount = count;
    repaint();
}

void ArtButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (kitArt == nullptr || kitArt->button == nullptr)
    {
        juce::TextButton::paintButton (g, highlighted, down);
        return;
    }

    auto bounds = getLocalBounds().toFloat();
    auto scale = kitArt->scaleFor (g);
    auto frameCount = kitArt->docs.frames ("button", 2);
    kitArt->button->drawFrame (g, bounds, scale, buttonCell (frameCount, highlighted, down, getToggleState()),
                               frameCount);

    auto* words = kitArt->find ("words");

    // A word needs a valid index, a count and the "words" strip; the initial index of -1 therefore
    // leaves the button with its text in glyphs.
    if (wordIndex >= 0 && wordCount > 0 && words != nullptr)
    {
        words->drawFrame (g, bounds, scale, wordIndex, wordCount);
        return;
    }

    auto w = bounds.getWidth(), h = bounds.getHeight();
    drawGlyphText (g, *kitArt, getButtonText(),
                   { bounds.getX() + 0.1f * w, bounds.getY() + 0.3f * h, 0.8f * w, 0.4f * h },
                   juce::Justification::centred, scale, getToggleState() ? Palette::ink : Palette::text);
}

//==============================================================================
namespace
{
// Hands out 39680, then 39681 and so on, from one counter shared by the groups of the process. Ids
// are not reused.
int takeRadioGroupId()
{
    static std::atomic<int> next { ButtonGroup::firstRadioGroupId };
    return next.fetch_add (1);
}
} // namespace

// An unknown parameter ID leaves the group empty and without an attachment; the other methods then
// simply find no buttons.
ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                          const juce::String& title)
    : parameter (state.getParameter (parameterID))
{
    setTitle (title);
    setDescription (title);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    if (parameter == nullptr)
        return;

    auto choices = parameter->getAllValueStrings();
    auto radioGroup = takeRadioGroupId();
    auto count = choices.size();

    for (int i = 0; i < count; ++i)
    {
        auto* button = buttons.add (new ArtButton (choices[i]));
        button->setButtonText (choices[i]);
        button->setTitle (choices[i]);
        button->setDescription (title + ": " + choices[i]);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (radioGroup);
        button->setConnectedEdges ((i < count - 1 ? juce::Button::ConnectedOnRight : 0) |
                                   (i > 0 ? juce::Button::ConnectedOnLeft : 0));
        button->onClick = [this, button, i]
        {
            // Only the button that is now on writes its index, so one being switched off by the
            // radio group cannot overwrite the choice.
            if (attachment != nullptr && button->getToggleState())
                attachment->setValueAsCompleteGesture ((float) i);
        };
        addAndMakeVisible (button);
    }

    // The callback captures this and walks the buttons, so they must outlive the attachment. They
    // do, because attachment is declared after buttons and is destroyed first.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [this] (float newValue)
        {
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setToggleState (juce::roundToInt (newValue) == i, juce::dontSendNotification);
        },
        state.undoManager);
    attachment->sendInitialUpdate();
}

void ButtonGroup::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    // The bounds have not changed, so JUCE would not lay the buttons out again by itself.
    resized();
}

void ButtonGroup::setArt (const KitArt* art)
{
    for (auto* button : buttons)
    {
        button->kitArt = art;
        button->repaint();
    }
}

void ButtonGroup::setHelpText (const juce::String& text)
{
    juce::Component::setHelpText (text);

    for (auto* button : buttons)
        button->setHelpText (text);
}

void ButtonGroup::resized()
{
    if (buttons.isEmpty())
        return;

    auto remaining = getLocalBounds();
    // A group taller than it is wide stacks its buttons even when setVertical was given false; a
    // square one stays a row.
    auto isVertical = vertical || getHeight() > getWidth();
    auto count = buttons.size();

    // Integer shares, with what is left over going to the last buttons: 100 in three is 33, 33, 34.
    for (int i = 0; i < count; ++i)
    {
        auto length = isVertical ? remaining.getHeight() : remaining.getWidth();
        auto share = juce::jmin (length, length / (count - i));
        buttons[i]->setBounds (isVertical ? remaining.removeFromTop (share)
                                          : remaining.removeFromLeft (share));
    }
}

//==============================================================================
DevReadout::DevReadout()
{
    // Set up so that a face can hold it without effect: it takes no clicks, is not announced and
    // starts hidden.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
}

} // namespace facekit
