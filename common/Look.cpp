/*
 * Draws the stock widgets in one pattern: a paint routine first tries the kit art, and when there
 * is no picture, or its draw call returns false, it falls through to vector shapes in the palette.
 * The frame count of a strip picks the cell, and the art's scale for the current graphics context
 * goes with it into the draw call. Text relies on one process-wide typeface object, whose first
 * use also changes the framework's default look, so the font helpers go through it before they
 * build a font. Popup menus are steered into the enclosing plug-in editor, found by walking up
 * from the component they belong to. The remaining helpers keep a readout's accessible text in
 * step with what it shows.
 */
#include "Look.h"

#include "Glyphs.h"

#include <FacekitTypeface.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace facekit
{

const KitTypeface& KitTypeface::shipped()
{
    // Made once per process, and handed to the framework's default look before any text is laid
    // out with it: the framework resolves a font's typeface through that look, whichever look the
    // component has.
    static const KitTypeface typeface;
    return typeface;
}

// Construction has a process-wide side effect, which is why the constructor is private and reached
// through shipped(). Just the regular face becomes the framework's default; the bold one is merely
// held here for kitBoldFont.
KitTypeface::KitTypeface()
    : regular (juce::Typeface::createSystemTypefaceFor (FacekitTypeface::DejaVuSans_ttf,
                                                        (size_t) FacekitTypeface::DejaVuSans_ttfSize)),
      bold (juce::Typeface::createSystemTypefaceFor (FacekitTypeface::DejaVuSansBold_ttf,
                                                     (size_t) FacekitTypeface::DejaVuSansBold_ttfSize))
{
    // Set before the cache is cleared, so that a font resolved after the clearing finds the new
    // default rather than caching the old one again.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (regular);
    // Fonts resolved before this (a test's, a host's) would keep the system's typeface.
    juce::Typeface::clearTypefaceCache();
}

juce::Font kitFont (float height)
{
    // Called for its side effect, the result being unused: the first call installs the default
    // typeface that the plain font below resolves to.
    KitTypeface::shipped();
    return juce::Font (height, juce::Font::plain);
}

// A font built from a typeface starts at the framework's default height, so the wanted height is
// applied afterwards.
juce::Font kitBoldFont (float height)
{
    // The framework's default look has one default typeface for every style, so the bold face is
    // named directly.
    return juce::Font (KitTypeface::shipped().bold).withHeight (height);
}

// The property is read on each call, so a changed value shows at the slider's next paint.
// drawKnobArt uses the name twice, to find the art set and to look up its frame count.
juce::String knobArtName (const juce::Slider& slider)
{
    return slider.getProperties().getWithDefault ("facekitKnobArt", "knob").toString();
}

// Down and on share cell 1 and win over hovering. With 3 frames, an idle button under the pointer
// gives 2, while one that is also on stays at 1. The strip must have at least one frame.
int buttonCell (int frameCount, bool highlighted, bool down, bool on)
{
    auto state = (down || on) ? 1 : 0;

    if (frameCount > 2 && highlighted && state == 0)
        state = 2;

    // Keeps the cell inside a short strip: with a single frame, a pressed button's 1 becomes 0.
    return juce::jmin (state, frameCount - 1);
}

void drawReadoutBackground (juce::Graphics& g, const KitArt* art, juce::Rectangle<float> bounds, float scale,
                            float cornerSize)
{
    // A bezel that fails to draw does not end the function; the panel test and then the plain box
    // still follow.
    if (art != nullptr && art->bezel != nullptr &&
        art->bezel->draw (g, bounds, scale, juce::RectanglePlacement::stretchToFit))
        return;

    if (art != nullptr && art->panel != nullptr)
        return;

    g.setColour (Palette::ink.darker (0.4f));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (Palette::line);
    // The stroke straddles its path, so half a unit of inset keeps the 1-unit line within the
    // bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);
}

float artScale (const KitArt* art, juce::Graphics& g)
{
    return art != nullptr ? art->scaleFor (g) : 1.0f;
}

std::unique_ptr<juce::AccessibilityHandler> makeStaticTextHandler (juce::Component& component)
{
    return std::make_unique<juce::AccessibilityHandler> (component, juce::AccessibilityRole::staticText);
}

juce::String describe (const juce::Component& component, const juce::String& valueText)
{
    return component.getTitle() + ": " + valueText;
}

void showChangedValue (juce::Component& component, const juce::String& description)
{
    // The description changes before the event goes out, so a screen reader that asks for it on
    // hearing the event gets the new text.
    component.setDescription (description);

    // The handler can be null, for instance while the component is not in a window; the
    // description is still stored for later.
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    component.repaint();
}

namespace
{
juce::AudioProcessorEditor* editorOf (juce::Component* component)
{
    // The component itself is tested first because the parent search below starts one level up. A
    // null component passes through the cast and comes out as null.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (component))
        return editor;

    return component != nullptr ? component->findParentComponentOfClass<juce::AudioProcessorEditor>()
                                : nullptr;
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // The constructor of KitTypeface changes the framework's default look, not this one, so the
    // regular face is set here as well.
    setDefaultSansSerifTypeface (KitTypeface::shipped().regular);

    const auto transparent = juce::Colour (0x00000000);

    setColour (juce::ResizableWindow::backgroundColourId, Palette::ink);
    setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::accentDeep);
    setColour (juce::Slider::thumbColourId, Palette::text);
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::TextButton::buttonColourId, Palette::surface);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::ink);
    setColour (juce::ToggleButton::textColourId, Palette::text);
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
    setColour (juce::ComboBox::backgroundColourId, Palette::surface);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::outlineColourId, Palette::line);
    setColour (juce::PopupMenu::backgroundColourId, Palette::surface);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::ink);
}

// The colour argument is ignored and the fill comes from the toggle state, so a colour set on a
// single button does not alter this background.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    auto area = button.getLocalBounds().toFloat().reduced (1.0f);

    if (kitArt != nullptr && kitArt->button != nullptr)
    {
        auto frameCount = kitArt->docs.frames ("button", 2);
        auto cell = buttonCell (frameCount, highlighted, down, button.getToggleState());

        if (kitArt->button->drawFrame (g, area, kitArt->scaleFor (g), cell, frameCount))
            return;
    }

    auto colour = button.getToggleState() ? Palette::accent : Palette::surface;

    // Pressed is tested before highlighted because a pressed button is usually under the pointer
    // too, and it should darken.
    if (down)
        colour = colour.darker (0.2f);
    else if (highlighted)
        colour = colour.brighter (0.08f);

    g.setColour (colour);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (Palette::line);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                    bool down)
{
    auto area = button.getLocalBounds().toFloat();

    if (kitArt != nullptr && kitArt->toggle != nullptr)
    {
        auto frameCount = kitArt->docs.frames ("toggle", 2);
        auto scale = kitArt->scaleFor (g);

        if (kitArt->toggle->drawFrame (
                g, area, scale, juce::jmin (button.getToggleState() ? 1 : 0, frameCount - 1), frameCount))
        {
            // The toggle strip is asked for an off or an on cell and nothing else, so hovering is
            // shown by a faint wash over the picture.
            if (highlighted && ! down)
            {
                g.setColour (Palette::text.withAlpha (0.08f));
                g.fillRoundedRectangle (area, 4.0f);
            }

            // A panel picture carries its own captions.
            if (kitArt->panel != nullptr)
                return;

            // The caption takes the middle 40% of the height: an area 60 by 40 gives a box 56 by
            // 16, starting 2 in and 12 down. The lower limits stop a tiny button from giving a
            // negative size.
            juce::Rectangle<float> caption (area.getX() + 2.0f, area.getY() + 0.3f * area.getHeight(),
                                            juce::jmax (area.getWidth() - 4.0f, 0.0f),
                                            juce::jmax (0.4f * area.getHeight(), 0.0f));
            drawGlyphText (g, *kitArt, button.getButtonText(), caption, juce::Justification::centred, scale,
                           Palette::text);
            return;
        }
    }

    // Reached without toggle art or when its draw fails. The toggle then looks like a push button,
    // and its text turns dark when on to stand out from the accent fill.
    drawButtonBackground (g, button, juce::Colour (0x00000000), highlighted, down);
    g.setColour (button.getToggleState() ? Palette::ink : Palette::text);
    g.setFont (kitFont (14.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// An explicitly chosen parent wins, then the editor around the target component, then the
// framework's own choice.
juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* editor = editorOf (options.getTargetComponent()))
        return editor;

    return LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
    auto* editor = editorOf (box.getParentComponent());

    if (editor == nullptr)
        return options;

    // Estimates the menu's height from rows as tall as the label. Ten items at 20 units with a
    // border of 2 need 200 + 8 + 4 = 212, which fits an editor at least 244 high, given the 32
    // units kept spare below.
    auto needed = box.getNumItems() * juce::jmax (label.getHeight(), 1) + 8 +
                  2 * getPopupMenuBorderSizeWithOptions (options);

    // A tall enough editor lets the menu drop straight down rather than scroll to the selection.
    if (needed <= editor->getHeight() - 32)
        return options.withItemThatMustBeVisible (0);

    return options;
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

// Takes 6 units off each side, so 60 by 60 becomes 48 by 48; a side under 12 becomes 0 rather than
// negative.
juce::Rectangle<float> LookAndFeel::knobInset (int x, int y, int width, int height)
{
    return { (float) x + 6.0f, (float) y + 6.0f, (float) juce::jmax (width - 12, 0),
             (float) juce::jmax (height - 12, 0) };
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto inset = knobInset (x, y, width, height);
    auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    if (drawKnobArt (g, inset, angle, sliderPos, slider))
        return;

    drawVectorKnob (g, inset, sliderPos, rotaryStartAngle, rotaryEndAngle, slider.isEnabled(),
                    { Palette::accentDeep, Palette::accent });
}

// Returns false whenever nothing was drawn, which tells drawRotarySlider to draw the vector knob
// instead.
bool LookAndFeel::drawKnobArt (juce::Graphics& g, juce::Rectangle<float> inset, float angle, float sliderPos,
                               const juce::Slider& slider)
{
    if (kitArt == nullptr || kitArt->store == nullptr)
        return false;

    auto name = knobArtName (slider);
    auto* set = kitArt->store->find (name);

    if (set == nullptr)
        return false;

    auto frameCount = kitArt->docs.frames (name, 1);
    auto scale = kitArt->scaleFor (g);
    auto drawn = inset;

    // A strip holds the knob already turned, so the position picks a cell: 3 frames at 0.25 give
    // 0.5, which rounds to cell 0, and at 0.75 give 1.5, which rounds to cell 2. A single picture
    // is turned by the angle instead.
    if (frameCount > 1)
    {
        // Ties go to the even cell, as the strips were cut.
        auto frame = (int) std::nearbyint ((float) (frameCount - 1) * sliderPos);

        if (! set->drawFrame (g, inset, scale, frame, frameCount))
            return false;
    }
    else
    {
        // A centred square keeps the turning picture's pivot at the middle of the inset, whatever
        // the slider's shape.
        auto side = juce::jmin (inset.getWidth(), inset.getHeight());
        drawn = juce::Rectangle<float> (side, side).withCentre (inset.getCentre());

        if (! set->drawRotated (g, drawn, scale, angle))
            return false;
    }

    if (! slider.isEnabled())
    {
        g.setColour (Palette::ink.withAlpha (0.55f));
        g.fillRect (drawn);
    }

    return true;
}

void LookAndFeel::drawVectorKnob (juce::Graphics& g, juce::Rectangle<float> inset, float sliderPos,
                                  float startAngle, float endAngle, bool enabled, KnobColours colours)
{
    auto angle = startAngle + sliderPos * (endAngle - startAngle);
    auto centre = inset.getCentre();
    auto r = juce::jmin (inset.getWidth(), inset.getHeight()) / 2.0f;
    auto lineWidth = juce::jmax (0.14f * r, 3.0f);
    auto arcRadius = r - lineWidth / 2.0f;
    juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (enabled ? colours.track : Palette::line);
    g.strokePath (track, stroke);

    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
        g.setColour (enabled ? colours.arc : Palette::muted);
        g.strokePath (value, stroke);
    }

    // Leaves a gap of 0.9 line widths between the arc's inner edge and the body; in the 60-unit
    // case the body radius is 27.9 - 5.88 = 22.02.
    auto bodyRadius = arcRadius - 1.4f * lineWidth;
    auto body = juce::Rectangle<float> (2.0f * bodyRadius, 2.0f * bodyRadius).withCentre (centre);
    g.setColour (Palette::surface);
    g.fillEllipse (body);
    g.setColour (Palette::line);
    g.drawEllipse (body, 1.5f);

    // The pointer's tip sits 4 units inside the body's edge.
    auto pointerWidth = juce::jmax (0.12f * bodyRadius, 3.0f);
    juce::Path pointer;
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, 4.0f - bodyRadius, pointerWidth, 0.45f * bodyRadius,
                                 pointerWidth / 2.0f);
    g.setColour (Palette::text);
    // The pointer is built around the origin pointing up, so it must be rotated before it is moved
    // to the centre. Angles run clockwise from the top, as they do for the arcs.
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre));
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    // The font set on the label is the one drawn, since getLabelFont hands back the label's own.
    label->setFont (kitFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

} // namespace facekit
