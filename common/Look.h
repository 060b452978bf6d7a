#pragma once

#include "ArtStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace facekit
{

/** The kit's named colours, shared by every face. */
struct Palette
{
    static inline const juce::Colour ink { 0xff1f1d1b };
    static inline const juce::Colour surface { 0xff2a2724 };
    static inline const juce::Colour line { 0xff4a453f };
    static inline const juce::Colour text { 0xfff2e9dc };
    static inline const juce::Colour muted { 0xff9a918a };
    static inline const juce::Colour accent { 0xffff7a3d };
    static inline const juce::Colour accentDeep { 0xff8a4a2a };
    static inline const juce::Colour green { 0xff7ed07e };
    static inline const juce::Colour amber { 0xffffc857 };
};

/** The typeface the kit ships (DejaVu Sans, regular and bold, embedded with its licence in
    common/fonts), so that a face's text is the same on every machine whatever fonts it has. The
    first use makes the regular face the framework's default typeface for the whole process. */
struct KitTypeface
{
    static const KitTypeface& shipped();

    juce::Typeface::Ptr regular, bold;

private:
    KitTypeface();
};

/** The framework's default typeface, which the kit's shipped one has replaced. */
juce::Font kitFont (float height);
/** The shipped typeface's bold face. */
juce::Font kitBoldFont (float height);

/** The cell of a push-button strip: 1 when down or on; on a strip of three or more, 2 for an idle
    button under the pointer. */
int buttonCell (int frameCount, bool highlighted, bool down, bool on);

/** The box behind a readout: the bezel picture when the kit art has one, else a dark rounded box,
    or nothing over a panel picture. */
void drawReadoutBackground (juce::Graphics& g, const KitArt* art, juce::Rectangle<float> bounds, float scale,
                            float cornerSize);

/** The art scale of a widget: its kit art's scale for the context, or 1 without kit art. */
float artScale (const KitArt* art, juce::Graphics& g);

/** Readouts and lamps are read by screen readers as static text. */
std::unique_ptr<juce::AccessibilityHandler> makeStaticTextHandler (juce::Component& component);

/** The accessible description of a readout: its title, ": " and what it shows. */
juce::String describe (const juce::Component& component, const juce::String& valueText);

/** Sets a readout's new description, tells a listening screen reader and repaints. */
void showChangedValue (juce::Component& component, const juce::String& description);

/** The art set a rotary slider draws from: its "facekitKnobArt" property, "knob" by default. */
juce::String knobArtName (const juce::Slider& slider);

/** The kit look: stock widgets in the kit palette, rotary sliders, buttons and toggles from art
    strips when the kit art has them and from vector shapes otherwise, and popup menus kept inside
    the plug-in editor. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                           bool down) override;

    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                             juce::Label& label) override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    /** Not owned; must outlive the look. While null every control takes its vector path. */
    const KitArt* kitArt = nullptr;

protected:
    /** The two enabled arc colours of the vector knob: its track and its value arc. */
    struct KnobColours
    {
        juce::Colour track, arc;
    };

    /** The knob's drawing area inside the slider's rotary bounds. */
    static juce::Rectangle<float> knobInset (int x, int y, int width, int height);

    /** The vector knob: track, value arc, body and pointer; a disabled knob greys only its arcs. */
    static void drawVectorKnob (juce::Graphics& g, juce::Rectangle<float> inset, float sliderPos,
                                float startAngle, float endAngle, bool enabled, KnobColours colours);

private:
    bool drawKnobArt (juce::Graphics& g, juce::Rectangle<float> inset, float angle, float sliderPos,
                      const juce::Slider& slider);
};

} // namespace facekit
