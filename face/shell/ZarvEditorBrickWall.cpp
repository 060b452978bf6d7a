#include "ZarvEditor.h"

namespace
{
// Per-brick brightness steps, so the wall does not look printed.
constexpr float jitter[] = { 0.0f, 0.06f, -0.05f, 0.1f, -0.02f, 0.04f, -0.08f, 0.07f, 0.02f, -0.04f, 0.09f };
constexpr int jitterCount = (int) std::size (jitter);

const juce::Colour mortar { 0xff24221f };
const juce::Colour brick { 0xff4d4f55 };
} // namespace

void ZarvEditor::drawBrickWall (juce::Graphics& g, juce::Rectangle<float> a)
{
    if (a.getWidth() <= 0.0f || a.getHeight() <= 0.0f)
        return;

    auto u = a.getHeight() / 48.0f;
    auto bw = 34.0f * u;
    auto bh = 12.0f * u;
    auto m = juce::jmax (2.0f * u, 1.0f);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (a.toNearestInt());
    g.setColour (mortar);
    g.fillRect (a);

    auto row = 0;
    auto rowSeed = 0;

    for (auto y = a.getY() + m / 2.0f; y < a.getBottom(); y += bh, ++row, rowSeed += 7)
    {
        // Every other row is offset by half a brick.
        auto x = a.getX() - ((row % 2) != 0 ? bw / 2.0f : 0.0f);

        for (auto k = rowSeed; x < a.getRight(); x += bw, k += 3)
        {
            auto j = jitter[k % jitterCount];
            auto colour = j >= 0.0f ? brick.brighter (2.0f * j) : brick.darker (-2.0f * j);
            g.setColour (colour.interpolatedWith (slateTrack, 0.25f));
            g.fillRect (x + m / 2.0f, y, bw - m, bh - m);
        }
    }

    // The face casts a shadow on the top of the wall.
    auto shadow = juce::jmax (18.0f * u, 0.0f);
    const auto ink = facekit::Palette::ink;
    g.setGradientFill ({ ink, 0.0f, a.getY(), ink.withAlpha (0.0f), 0.0f, a.getY() + shadow, false });
    g.fillRect (a.getX(), a.getY(), a.getWidth(), shadow);
}
