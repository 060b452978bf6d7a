/*
 * Photographs one running session at set moments to make a row, then lays finished rows out as a
 * labelled grid. A session's clock only moves forward, so the pictures must be taken in the order
 * of their times. Each new picture is checked for pixels, and a failed allocation ends the row
 * with an error.
 */
#include "ContactSheet.h"

namespace snapshot
{
namespace
{
constexpr double warmUpSeconds = 1.0;
constexpr double searchSeconds = 5.0;

juce::String seconds (double t)
{
    return juce::String (t, 3) + " s";
}

/** Steps frames until one reacts to a hit, for at most the given time; false when none did. */
bool runToNextHit (FaceSession& session, double limit)
{
    const auto end = session.now() + limit;

    while (session.now() < end)
    {
        // Steps before it looks, so the frame the search starts from is not itself taken for the
        // hit.
        session.nextFrame();

        if (session.reactedLastFrame())
            return true;
    }

    return false;
}
} // namespace

juce::Result shootSheetRow (const AudioOpener& openAudio, FaceSetup face, float control,
                            std::vector<SheetFrame>& row)
{
    render::RenderSource audio;

    if (auto opened = openAudio (audio); opened.failed())
        return opened;

    // Replaces any steps in the caller's setup, held here as a copy, with one value from time 0
    // on.
    face.control = { { 0.0, control } };
    std::unique_ptr<FaceSession> session;

    if (auto created = FaceSession::create (std::move (audio), face, session); created.failed())
        return created;

    const auto name = "zarv " + juce::String (control, 0);
    row.clear();
    // Adds the frame before checking it, so after a failure the row ends in a picture without
    // pixels and should not be used.
    const auto take = [&] (const juce::String& label)
    {
        row.push_back ({ name + "  " + label, session->picture() });
        return hasPixels (row.back().picture);
    };

    if (! take ("at rest"))
        return outOfMemoryFor (face);

    session->runUntil (warmUpSeconds);
    auto hit = runToNextHit (*session, searchSeconds);
    // Without a hit this is the time the search gave up, and the next three pictures are timed
    // from there all the same.
    const auto hitTime = session->now();
    if (! take ((hit ? "hit at " : "no hit by ") + seconds (hitTime)))
        return outOfMemoryFor (face);

    // Frame counts at 60 a second: 2 / 60 is 33 ms, 6 / 60 is 100 ms and 15 / 60 is 250 ms.
    for (auto [frames, label] :
         { std::pair<int, const char*> { 2, "+33 ms" }, { 6, "+100 ms" }, { 15, "+250 ms" } })
    {
        session->runUntil (hitTime + frames / FaceSession::frameRate);
        if (! take (label))
            return outOfMemoryFor (face);
    }

    // This search begins 250 ms after the first hit, so a hit inside that gap is passed over.
    hit = runToNextHit (*session, searchSeconds);
    if (! take ((hit ? "next hit at " : "no hit by ") + seconds (session->now())))
        return outOfMemoryFor (face);
    jassert (row.size() == sheetColumns);
    return juce::Result::ok();
}

juce::Image composeSheet (const std::vector<std::vector<SheetFrame>>& rows, float scale)
{
    // Cells share the largest width and height found, so rows of different lengths or picture
    // sizes still line up.
    auto cellWidth = 0, cellHeight = 0;
    size_t columns = 0;

    for (auto& row : rows)
    {
        columns = std::max (columns, row.size());

        for (auto& frame : row)
        {
            cellWidth = juce::jmax (cellWidth, frame.picture.getWidth());
            cellHeight = juce::jmax (cellHeight, frame.picture.getHeight());
        }
    }

    const auto label = juce::roundToInt (sheetLabelHeight * scale);
    const auto space = juce::roundToInt (sheetGap * scale);
    const auto pitchX = cellWidth + space;
    const auto pitchY = cellHeight + label + space;
    // One gap leads, and each pitch carries its own trailing gap. Six columns and rows of 560x420
    // at scale 1 give 6 + 6 * 566 = 3402 by 6 + 6 * 448 = 2694 pixels. The floor of 1 covers an
    // empty sheet whose gap rounds to 0.
    juce::Image sheet (juce::Image::RGB, juce::jmax (1, space + (int) columns * pitchX),
                       juce::jmax (1, space + (int) rows.size() * pitchY), true);
    if (! hasPixels (sheet))
        return {};

    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff1f1d1b));
    g.setFont (juce::Font (14.0f * scale));

    for (size_t r = 0; r < rows.size(); ++r)
    {
        for (size_t c = 0; c < rows[r].size(); ++c)
        {
            const auto& frame = rows[r][c];
            const auto x = space + (int) c * pitchX;
            const auto y = space + (int) r * pitchY;
            g.setColour (juce::Colour (0xfff2e9dc));
            g.drawText (frame.label, x, y, cellWidth, label, juce::Justification::centredLeft, true);
            // Drawn at its own size, so a picture smaller than the cell sits at the cell's top
            // left.
            g.drawImageAt (frame.picture, x, y + label);
        }
    }

    return sheet;
}
} // namespace snapshot
