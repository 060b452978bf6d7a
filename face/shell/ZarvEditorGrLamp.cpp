/*
 * Turns gain reduction into two outputs, a spoken description and a drawn glow. setLevel feeds
 * both, each with its own threshold, so one can change while the other stays. paint works from the
 * stored level alone and leaves the drawing to the scene when artDrawsLamp is set.
 */
#include "ZarvEditor.h"

#include <cmath>

ZarvEditor::GrLamp::GrLamp()
{
    setTitle ("Gain reduction");
    setDescription ("Gain reduction: none");
    setHelpText ("Glows brighter the harder Zarv is pressing the room down. Dark means no gain reduction.");
    setInterceptsMouseClicks (false, false);
}

void ZarvEditor::GrLamp::setLevel (float glow, float reductionDb)
{
    // Whole decibels, halves to even, so the spoken value does not chatter.
    auto db = (int) std::nearbyint (juce::jmax (reductionDb, 0.0f));

    // shownDb starts at -1, so the first call sets the text even at 0 dB.
    if (db != shownDb)
    {
        shownDb = db;
        setDescription (db == 0 ? juce::String ("Gain reduction: none")
                                : "Gain reduction: " + juce::String (db) + " decibels");
    }

    // Steps too small to see are not repainted, but dark and full are always reached.
    if (std::abs (glow - level) < 0.004f && ! ((glow == 0.0f || glow == 1.0f) && glow != level))
        return;

    // A skipped step leaves level as it was, so slow drifts add up: from 0.5, 0.503 is skipped but
    // 0.505 is taken.
    level = glow;

    if (! artDrawsLamp)
        repaint();
}

void ZarvEditor::GrLamp::paint (juce::Graphics& g)
{
    if (artDrawsLamp)
        return;

    auto b = getLocalBounds().toFloat();
    auto d = juce::jmin (b.getWidth(), b.getHeight());
    auto s = 0.44f * d;
    juce::Rectangle<float> body (b.getX() + (b.getWidth() - d) / 2.0f + 0.28f * d,
                                 b.getY() + (b.getHeight() - d) / 2.0f + 0.28f * d, s, s);
    auto L = level;

    if (L > 0.0f)
    {
        // The widest ring is the faintest.
        for (int k = 4; k >= 1; --k)
        {
            // At level 1 with d = 100, ring 4 is 108 wide at alpha 0.028 and ring 1 is 60 wide at
            // 0.082; they overlap, so the glow builds towards the body.
            auto e = (0.6f * L + 0.4f) * 0.08f * d * (float) k;
            auto side = juce::jmax (s + 2.0f * e, 0.0f);
            g.setColour (lampGlow.withAlpha ((1.0f - 0.18f * (float) k) * 0.1f * L));
            g.fillEllipse (juce::Rectangle<float> (side, side).withCentre (body.getCentre()));
        }
    }

    g.setColour (slateTrack.interpolatedWith (lampGlow, L));
    g.fillEllipse (body);

    g.setColour (juce::Colours::white.withAlpha (0.3f * L + 0.12f));
    g.fillEllipse (body.getX() + 0.18f * s, body.getY() + 0.18f * s, 0.4f * s, 0.4f * s);

    g.setColour (facekit::Palette::ink.withAlpha (0.7f));
    g.drawEllipse (body, juce::jmax (0.04f * d, 1.0f));
}

std::unique_ptr<juce::AccessibilityHandler> ZarvEditor::GrLamp::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}
