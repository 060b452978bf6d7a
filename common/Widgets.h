#pragma once

#include "ArtStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace facekit
{

/** A status light with four states: off, amber, green and lit. */
class Lamp : public juce::Component
{
public:
    explicit Lamp (const juce::String& title);

    /** Sets the state; a screen reader hears the spoken text, or "off" without one. */
    void setState (int newState, const juce::String& spokenText = {});
    int getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const KitArt* kitArt = nullptr;

private:
    int state = 0;
};

/** A horizontal bar from the left edge, or from the middle when centred, with up to four ticks. */
class Lane : public juce::Component
{
public:
    static constexpr int markerCount = 4;

    explicit Lane (const juce::String& title);

    void setValue (float newValue, const juce::String& spokenText = {});
    float getValue() const noexcept { return value; }
    void setCentred (bool shouldBeCentred);
    void setFillColour (juce::Colour colour);
    void setMarker (int index, float position, juce::Colour colour, const juce::String& label);
    void clearMarkers();

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const KitArt* kitArt = nullptr;

private:
    struct Marker
    {
        float position = 0.0f;
        juce::Colour colour;
        juce::String label;
        bool active = false;
    };

    float value = 0.0f;
    bool centred = false;
    juce::Colour fillColour;
    std::array<Marker, markerCount> markers;
};

/** A combo box that can show its choice as a strip cell and, in stepping mode, moves to the next
    choice on a left click instead of opening its menu. */
class Selector : public juce::ComboBox
{
public:
    static constexpr int menuMode = 0;
    static constexpr int stepMode = 1;

    Selector (const juce::String& title, int mode);

    void setArt (const KitArt* art, const juce::String& artName);
    bool hasArt() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    const KitArt* kitArt = nullptr;
    juce::String artName { "selector" };
    int mode;
};

/** A push button drawn from the button strip, with a word cut from the "words" strip or its text
    in glyphs. */
class ArtButton : public juce::TextButton
{
public:
    explicit ArtButton (const juce::String& name);

    void setWord (int index, int count);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const KitArt* kitArt = nullptr;

private:
    int wordIndex = -1;
    int wordCount = 0;
};

/** A row of radio buttons, one per choice of a choice parameter. */
class ButtonGroup : public juce::Component
{
public:
    /** The first group that finds its parameter takes this radio group id; each next one the next. */
    static constexpr int firstRadioGroupId = 39680;

    ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                 const juce::String& title);

    void setVertical (bool shouldBeVertical);
    void setArt (const KitArt* art);
    void setHelpText (const juce::String& text);

    int getNumButtons() const noexcept { return buttons.size(); }
    ArtButton& getButton (int index) const { return *buttons[index]; }

    void resized() override;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    juce::OwnedArray<ArtButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool vertical = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonGroup)
};

/** A developer readout left in faces for builds that want one; in this kit it stays hidden and
    draws nothing. */
class DevReadout : public juce::Component
{
public:
    DevReadout();

    void setText (const juce::String&) {}
    void paint (juce::Graphics&) override {}
};

} // namespace facekit
