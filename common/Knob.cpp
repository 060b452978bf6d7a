#include "Knob.h"

#include "Glyphs.h"
#include "Look.h"

#include <cmath>

namespace facekit
{

ValueWindow::ValueWindow (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

void ValueWindow::setText (const juce::String& shownText, const juce::String& spokenText)
{
    auto description = describe (*this, spokenText.isEmpty() ? shownText : spokenText);

    if (shownText == text && description == getDescription())
        return;

    text = shownText;
    showChangedValue (*this, description);
}

void ValueWindow::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;

    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat();
    auto scale = artScale (kitArt, g);

    if (! b.isEmpty())
        drawReadoutBackground (g, kitArt, b, scale, 4.0f);

    if (text.isEmpty())
        return;

    juce::Rectangle<float> area (b.getX() + 0.06f * b.getWidth(),
                                 b.getY() + (1.0f - textHeightFraction) * b.getHeight() / 2.0f,
                                 0.88f * b.getWidth(), textHeightFraction * b.getHeight());
    // Without kit art the glyph drawing falls back to the kit font.
    static const KitArt noArt;
    drawGlyphText (g, kitArt != nullptr ? *kitArt : noArt, text, area, juce::Justification::centred, scale,
                   dimmed ? Palette::muted : Palette::text);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    return makeStaticTextHandler (*this);
}

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
            const juce::String& name)
    : valueWindow ("Value")
{
    // An unknown ID leaves a working slider that reaches no parameter.
    if (state.getParameter (parameterID) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            state, parameterID, slider);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    useTextBox();
    slider.setTitle (name);
    slider.setDescription (name);
    addAndMakeVisible (slider);

    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (kitFont (14.0f));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    valueWindow.setTitle (name);
    valueWindow.setInterceptsMouseClicks (false, false);
    addChildComponent (valueWindow);

    slider.addMouseListener (this, true);
    // While the window is hidden its text waits for the next hover.
    slider.onValueChange = [this]
    {
        if (valueWindow.isVisible())
            updateValueText();
    };
}

Knob::~Knob()
{
    slider.removeMouseListener (this);
}

void Knob::useTextBox()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
}

void Knob::setArt (const KitArt* art, const juce::String& artName)
{
    kitArt = art;
    slider.getProperties().set ("facekitKnobArt", artName);
    valueWindow.kitArt = art;
    valueWindow.repaint();

    if (hasKnobArt())
    {
        // A panel picture carries the knob's name.
        label.setVisible (kitArt->panel == nullptr);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        showValueOnHover = valueOnHoverWanted;
        applySweepFromDocuments();
    }
    else
    {
        label.setVisible (true);
        useTextBox();
        showValueOnHover = false;
        valueWindow.setVisible (false);
    }

    resized();
    repaint();
}

void Knob::applySweepFromDocuments()
{
    constexpr float fullTurn = 6.2831855f;

    // Documents lacking either angle leave the slider's own sweep, never running backwards.
    auto rotary = slider.getRotaryParameters();
    auto [start, end] = kitArt->docs.knobRange (
        { rotary.startAngleRadians, juce::jmax (rotary.endAngleRadians, rotary.startAngleRadians) });

    // The slider wants a non-negative start.
    while (start < 0.0f)
    {
        start += fullTurn;
        end += fullTurn;
    }

    if (start < end)
        slider.setRotaryParameters (start, end, true);
}

void Knob::setLabelVisible (bool shouldBeVisible)
{
    label.setVisible (shouldBeVisible);
    resized();
}

void Knob::setShowValueOnHover (bool wanted)
{
    valueOnHoverWanted = wanted;
    showValueOnHover = wanted && hasKnobArt();

    if (! showValueOnHover)
        valueWindow.setVisible (false);
}

bool Knob::hasKnobArt() const
{
    return kitArt != nullptr && kitArt->store != nullptr &&
           kitArt->store->find (knobArtName (slider)) != nullptr;
}

void Knob::updateValueText()
{
    if (showValueOnHover)
        valueWindow.setText (slider.getTextFromValue (slider.getValue()));
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    if (! showValueOnHover)
        return;

    updateValueText();
    valueWindow.setVisible (true);
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    if (! isMouseOverOrDragging (true))
        valueWindow.setVisible (false);
}

void Knob::parentHierarchyChanged()
{
    // The framework does not tell a component that it inherits a new look when it is added to a
    // parent, so the slider would keep a text box made by the default look.
    slider.sendLookAndFeelChange();
}

void Knob::resized()
{
    auto b = getLocalBounds();

    if (label.isVisible())
        label.setBounds (b.removeFromTop (juce::jmin (18, b.getHeight())));

    slider.setBounds (b);

    // Centred across the dial, a little below its middle; halves round to even.
    auto x = (float) b.getX(), y = (float) b.getY(), w = (float) b.getWidth(), h = (float) b.getHeight();
    auto round = [] (float v) { return (int) std::nearbyint (v); };
    valueWindow.setBounds (round (x + (w - 0.62f * w) / 2.0f), round (y + (h - 0.24f * h) / 2.0f + 0.22f * h),
                           round (0.62f * w), round (0.24f * h));
}

} // namespace facekit
