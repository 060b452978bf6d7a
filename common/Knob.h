#pragma once

#include "ArtStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace facekit
{

/** One line of text over a bezel picture or a drawn box; floats over a knob while it is hovered. */
class ValueWindow : public juce::Component
{
public:
    explicit ValueWindow (const juce::String& title);

    /** Shows a text; a screen reader hears the spoken text instead when one is given. */
    void setText (const juce::String& shownText, const juce::String& spokenText = {});
    void setDimmed (bool shouldBeDimmed);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Not owned; must outlive the window. */
    const KitArt* kitArt = nullptr;

private:
    juce::String text;
    float textHeightFraction = 0.62f;
    bool dimmed = false;
};

/** A rotary control bound to one parameter, with its name above it. Bound to knob art it drops
    its text box and shows the value in a window while the pointer is over it. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
          const juce::String& name);
    ~Knob() override;

    /** Binds the knob to kit art (not owned; must outlive the knob) and the art set to draw. */
    void setArt (const KitArt* art, const juce::String& artName);
    void setLabelVisible (bool shouldBeVisible);
    void setShowValueOnHover (bool wanted);
    bool hasKnobArt() const;
    void updateValueText();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void resized() override;
    void parentHierarchyChanged() override;

    juce::Slider slider;
    juce::Label label;
    ValueWindow valueWindow;

private:
    void useTextBox();
    void applySweepFromDocuments();

    const KitArt* kitArt = nullptr;
    bool showValueOnHover = false;
    bool valueOnHoverWanted = true;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace facekit
