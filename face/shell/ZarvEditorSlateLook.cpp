/*
 * Draws the rotary slider through the kit's vector knob, passing the inset bounds, the slider's
 * enabled state and the slate colours.
 */
#include "ZarvEditor.h"

void ZarvEditor::SlateLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                              juce::Slider& slider)
{
    drawVectorKnob (g, knobInset (x, y, width, height), sliderPos, rotaryStartAngle, rotaryEndAngle,
                    slider.isEnabled(), { slateTrack, slateArc });
}
