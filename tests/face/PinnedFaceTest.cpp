// What the face draws and how it moves, held against committed references: the real editor's
// pictures and a table of the scene's motion after scripted hits. When the art or a motion is
// changed on purpose, tests/face/write-pinned writes the references again.

#include "ContactSheet.h"
#include "PictureDifference.h"
#include "SceneArt.h"
#include "ZarvProcessor.h"
#include "ZarvSceneMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
bool writingReferences()
{
    return juce::SystemStats::getEnvironmentVariable ("ZARV_WRITE_PINNED", {}).isNotEmpty();
}

juce::File referenceFile (const juce::String& name)
{
    return juce::File (ZARV_PINNED_DIR).getChildFile (name);
}

/** Where a picture unlike its reference is left, for a look. */
juce::File mismatchFile (const juce::String& name)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile ("pinned-mismatch").getChildFile (name);
}

bool writePng (const juce::Image& picture, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out);
}

render::RenderSource demoDrums()
{
    render::RenderOptions options;
    options.demo = true;
    render::RenderSource source;
    EXPECT_TRUE (render::openSource (options, source).wasOk());
    return source;
}

/** The picture of each named reference, checked or, when writing, written. */
void expectPinned (const juce::String& name, const juce::Image& picture)
{
    const auto file = referenceFile (name);

    if (writingReferences())
    {
        ASSERT_TRUE (writePng (picture, file)) << file.getFullPathName();
        return;
    }

    const auto reference = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reference.isValid()) << "no reference " << file.getFullPathName();
    const auto difference = PictureDifference::between (picture, reference);

    if (! difference.withinRounding())
        writePng (picture, mismatchFile (name));

    EXPECT_TRUE (difference.withinRounding())
        << name << ": " << difference.describe() << " (drawn now: " << mismatchFile (name).getFullPathName()
        << ")";
}

struct Shot
{
    const char* name;
    snapshot::FaceSetup face;
    double at;
};

snapshot::FaceSetup setup (int width, int height, float scale,
                           std::vector<snapshot::ControlStep> control = {}, bool fallback = false)
{
    snapshot::FaceSetup face;
    face.width = width;
    face.height = height;
    face.scale = scale;
    face.control = std::move (control);
    face.fallback = fallback;
    return face;
}
} // namespace

TEST (PinnedPictures, TheContactSheetAtOneTimes)
{
    // The snapshot tool's sheet without its labels: a row per reaction level, at rest, on a hit,
    // after it and on the next hit.
    std::vector<std::vector<snapshot::SheetFrame>> rows;
    const snapshot::AudioOpener drums = [] (render::RenderSource& source)
    {
        source = demoDrums();
        return juce::Result::ok();
    };

    for (auto control : snapshot::sheetLevels)
    {
        rows.emplace_back();
        ASSERT_TRUE (snapshot::shootSheetRow (drums, setup (560, 420, 1.0f), control, rows.back()).wasOk());
    }

    juce::Image sheet (juce::Image::RGB, 560 * (int) rows.front().size(), 420 * (int) rows.size(), true);
    {
        juce::Graphics g (sheet);

        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                g.drawImageAt (rows[r][c].picture, 560 * (int) c, 420 * (int) r);
    }

    expectPinned ("sheet-1x.png", sheet);
}

TEST (PinnedPictures, FramesAtTwoTimesAndAtAZoomAndTheFallbackFace)
{
    const Shot shots[] = {
        { "rest-2x.png", setup (560, 420, 2.0f), 0.0 },
        { "hit-2x.png", setup (560, 420, 2.0f), 1.283 },
        { "past-the-panel-hit-2x.png", setup (560, 420, 2.0f, { { 0.0, 100.0f } }), 1.283 },
        { "dissolve-2x.png", setup (560, 420, 2.0f, { { 1.0, 100.0f } }), 1.133 },
        // Between two levels with lips, each through its own mask.
        { "dissolve-back-2x.png", setup (560, 420, 2.0f, { { 0.0, 100.0f }, { 1.0, 50.0f } }), 1.133 },
        { "hit-840x630.png", setup (840, 630, 1.0f), 1.283 },
        { "fallback-rest-1x.png", setup (560, 420, 1.0f, {}, true), 0.0 },
        { "fallback-hit-2x.png", setup (560, 420, 2.0f, {}, true), 1.3 },
    };

    for (auto& shot : shots)
    {
        std::unique_ptr<snapshot::FaceSession> session;
        ASSERT_TRUE (snapshot::FaceSession::create (demoDrums(), shot.face, session).wasOk());
        session->runUntil (shot.at);
        expectPinned (shot.name, session->picture());
    }
}

TEST (PinnedPictures, AWindowPaintingOnlyWhatIsAskedShowsTheWholePicture)
{
    // A window repaints only the areas the frames ask for: anything that moves and is left out of
    // them stays behind. Played drums, a level change and its dissolve, at 1x and at a zoom.
    for (auto face : { setup (560, 420, 1.0f, { { 2.0, 100.0f }, { 3.0, 0.0f } }),
                       setup (840, 630, 1.0f, { { 2.0, 100.0f }, { 3.0, 0.0f } }) })
    {
        std::unique_ptr<snapshot::FaceSession> session;
        ASSERT_TRUE (snapshot::FaceSession::create (demoDrums(), face, session).wasOk());
        session->getEditor().repaint();
        session->paintAskedFor();

        for (auto at : { 0.9, 1.3, 1.55, 2.1, 2.15, 2.6, 3.12 })
        {
            while (session->now() < at - 1e-9)
            {
                session->nextFrame();
                session->paintAskedFor();
            }

            const auto difference = PictureDifference::between (session->windowPicture(), session->picture());
            EXPECT_TRUE (difference.withinRounding())
                << face.width << " at " << at << " s: " << difference.describe();
        }
    }
}

namespace
{
constexpr float frame = 1.0f / 60.0f;

/** The scripted session of the motion table: the audio's band levels and reduction per frame,
    and the control's moves. */
struct ScriptedFrame
{
    bool audio = true;
    float low = -40.0f, mid = -40.0f, high = -40.0f;
    float grDb = 0.0f;
    float control = 35.0f;
};

ScriptedFrame scriptAt (int f)
{
    ScriptedFrame s;
    // 18 dB held through the first hits, then let go: the hose blows while the hold falls.
    s.grDb = f >= 25 && f < 60 ? 18.0f : (f >= 200 && f < 230 ? 9.0f : 0.0f);

    if (f == 30 || f == 45 || f == 215 || f == 305)
        s.low = -20.0f; // kicks: big on a fresh detector, the later ones past the sweat's interval
    if (f == 90)
        s.mid = -20.0f; // a tom
    if (f == 93)
        s.mid = -18.0f; // too soon for another
    if (f == 150)
        s.high = -20.0f; // a cymbal
    if (f == 152)
        s.high = -31.0f; // a weaker one, too soon
    if (f == 170)
    {
        s.mid = -22.0f; // tom and cymbal at once: the larger rise wins
        s.high = -19.0f;
    }

    // To the next level and back, twice: the first return's dissolve falls on the first blink and
    // holds it off, the second holds the wince off its big kick.
    s.control =
        (f >= 150 && f < 176) || (f >= 260 && f < 300) ? 50.0f : (f >= 380 && f < 460 ? 100.0f : 35.0f);
    s.audio = f < 330 || f >= 390;

    if (f == 395)
        s.low = -20.0f; // past the panel
    return s;
}

constexpr int scriptFrames = 760;

/** A frame step as a window's timer measures it: around the 60 Hz period, never quite on it, so
    that the thresholds of the shown values matter. */
float stepOf (int f)
{
    return frame * (0.75f + 0.125f * (float) ((f * 7) % 5));
}

float degreesOf (const juce::AffineTransform& t)
{
    return juce::radiansToDegrees (std::atan2 (t.mat10, t.mat00));
}

/** The motion table's columns: what each frame shows, the working values behind it, where the
    turned and moved layers go, and the area the frame asks to repaint. */
const char* const motionColumns[] = { "t",      "level",  "from",   "dissolve", "pose",    "lift",
                                      "legDeg", "boom",   "ripple", "ripScale", "tom",     "tomDy",
                                      "flash",  "cymbal", "energy", "squash",   "shiftDy", "spring",
                                      "micDeg", "shake",  "sweat",  "sweatDy",  "wince",   "blink",
                                      "hold",   "hose",   "hoseK",  "lamp",     "glow",    "dial",
                                      "x",      "y",      "w",      "h" };

juce::StringArray motionRow (const ZarvSceneMotion& motion, float glow, juce::Rectangle<float> dirty)
{
    const auto& s = motion.getShown();
    const auto& p = motion.getPlacement();
    const auto& levels = motion.getLevels();
    const double values[] = { motion.getClock(),
                              (double) levels.getLevel(),
                              (double) levels.getPreviousLevel(),
                              levels.getTransition(),
                              (double) s.shownPose,
                              s.shownLift,
                              degreesOf (p.legTransform()),
                              s.shownBoom,
                              s.shownRipple,
                              s.shownRipple < 1.0f ? p.rippleTransform (s.shownRipple).mat00 : 1.0f,
                              s.shownTomBounce,
                              p.tomTransform().mat12,
                              s.shownFlash,
                              (double) s.shownCymbal,
                              motion.getCymbalEnergy(),
                              s.shownSquash,
                              p.shiftTransform().mat12,
                              s.shownSpring,
                              degreesOf (p.micTransform (ZarvScenePlacement::Side::left, s.shownSpring)),
                              s.shownShake,
                              s.shownSweat,
                              s.shownSweat < 1.0f ? p.sweatTransform (s.shownSweat).mat12 : 0.0f,
                              s.shownWince ? 1.0 : 0.0,
                              s.shownBlink ? 1.0 : 0.0,
                              motion.getGrHold(),
                              s.shownHose,
                              p.hoseStrength(),
                              s.shownLamp,
                              glow,
                              s.dialDegrees,
                              dirty.getX(),
                              dirty.getY(),
                              dirty.getWidth(),
                              dirty.getHeight() };
    static_assert (std::size (values) == std::size (motionColumns));

    juce::StringArray row;

    for (auto v : values)
        row.add (juce::String (v, 4));

    return row;
}

struct GlowProbe : ZarvLampFeed
{
    void setLevel (float g, float) override { glow = g; }
    float glow = 0.0f;
};
} // namespace

TEST (PinnedMotion, TheSceneMovesAsTheTableSaysAfterScriptedHits)
{
    RealSceneArt real;
    ZarvProcessor processor;
    GlowProbe lamp;
    std::int32_t lastSeenBlock = processor.blockCounter.load();
    juce::Random random { 0x5a617276 };
    auto* parameter = processor.parameters.getParameter ("zarv");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (35.0f));
    ZarvSceneMotion motion (processor, real.layout, lamp, lastSeenBlock, random);

    juce::StringArray table;
    table.add (juce::StringArray (motionColumns, (int) std::size (motionColumns)).joinIntoString (" "));

    for (int f = 0; f < scriptFrames; ++f)
    {
        const auto s = scriptAt (f);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.control));

        if (s.audio)
        {
            auto linear = [] (float db) { return std::pow (10.0f, db / 20.0f); };
            ZarvProcessor::raiseTo (processor.lowPeak, linear (s.low));
            ZarvProcessor::raiseTo (processor.midPeak, linear (s.mid));
            ZarvProcessor::raiseTo (processor.highPeak, linear (s.high));
            ZarvProcessor::raiseTo (processor.grPeakDb, s.grDb);
            processor.blockCounter.fetch_add (1);
        }

        motion.sceneTick (stepOf (f));
        juce::Rectangle<float> dirty;

        for (auto* r = motion.dirtyBegin(); r != motion.dirtyEnd(); ++r)
            dirty = dirty.isEmpty() ? *r : dirty.getUnion (*r);

        table.add (motionRow (motion, lamp.glow, dirty).joinIntoString (" "));
    }

    const auto file = referenceFile ("motion.txt");

    if (writingReferences())
    {
        ASSERT_TRUE (file.replaceWithText (table.joinIntoString ("\n") + "\n"));
        return;
    }

    juce::StringArray reference;
    reference.addLines (file.loadFileAsString().trimEnd());
    ASSERT_EQ (reference.size(), table.size()) << "no reference " << file.getFullPathName();
    EXPECT_EQ (reference[0], table[0]) << "the columns changed";
    auto mismatches = 0;

    for (int row = 1; row < table.size() && mismatches < 10; ++row)
    {
        auto expected = juce::StringArray::fromTokens (reference[row], " ", {});
        auto actual = juce::StringArray::fromTokens (table[row], " ", {});
        ASSERT_EQ (expected.size(), actual.size()) << "row " << row;

        for (int c = 0; c < actual.size(); ++c)
        {
            // Written to 4 places: a value a rounding away from a half may print either way.
            if (std::abs (expected[c].getDoubleValue() - actual[c].getDoubleValue()) > 2.0e-4)
            {
                ADD_FAILURE() << motionColumns[c] << " at frame " << row << " (" << actual[0]
                              << " s): " << actual[c] << ", the table says " << expected[c];
                ++mismatches;
            }
        }
    }
}
