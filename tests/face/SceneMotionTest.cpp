/*
 * Steps the scene's motion frame by frame with made-up audio blocks and checks what it shows, the
 * working values behind that and the areas it asks to repaint. The feed of peaks, the hit detector
 * and the mapping of repaint areas are first tested alone. The scene tests share a fixture: start
 * builds a fresh motion, frameWith publishes one block and then ticks, and the test reads the
 * motion or the lamp. Time passes only by the steps handed to the ticks, so nothing waits on a
 * real clock.
 */
#include "SceneArt.h"
#include "ZarvProcessor.h"
#include "ZarvSceneMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace
{
using Rect = juce::Rectangle<float>;

constexpr float frame = 1.0f / 60.0f;
// In dB. publish turns this level and anything under it into a peak of exactly zero.
constexpr float silence = -100.0f;

const RealSceneArt& sceneArt()
{
    // Built on first use and then shared by the tests, so the art is read from its folders once;
    // const keeps one test from changing it for the next.
    static const RealSceneArt art;
    return art;
}

struct RecordingLamp : ZarvLampFeed
{
    void setLevel (float glow, float reductionDb) override
    {
        lastGlow = glow;
        lastDb = reductionDb;
        ++calls;
    }

    // Starts below zero, so a lamp that was never set cannot pass for a dark one.
    float lastGlow = -1.0f, lastDb = -1.0f;
    int calls = 0;
};

// Peak levels in dB. A band left out is silent, so an empty Band is still a block, just one
// without sound.
struct Band
{
    float low = silence, mid = silence, high = silence;
};

class Scene : public testing::Test
{
protected:
    // May be called again within a test for a fresh motion; the processor, the lamp and the random
    // generator carry on from the case before.
    void start (float control = 35.0f)
    {
        setControl (control);
        // Catches up with the counter, so blocks published for an earlier case do not count as
        // new.
        lastSeenBlock = processor.blockCounter.load();
        motion = std::make_unique<ZarvSceneMotion> (processor, layout(), lamp, lastSeenBlock, random);
    }

    const ZarvSceneLayout& layout() const { return sceneArt().layout; }
    const ZarvSceneShown& shown() const { return motion->getShown(); }

    void setControl (float value)
    {
        auto* parameter = processor.parameters.getParameter ("zarv");
        // The host's side of a parameter takes 0 to 1, so the control's own units are converted
        // first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // One audio block's published values, as the audio thread raises them.
    void publish (Band band, float grDb = 0.0f)
    {
        // -20 dB becomes 0.1. Silence has to be cut to zero, as the formula alone would leave
        // 0.00001.
        auto linear = [] (float db) { return db <= silence ? 0.0f : std::pow (10.0f, db / 20.0f); };
        processor.publishBlock (grDb, linear (band.low), linear (band.mid), linear (band.high));
    }

    // The block goes out before the tick, so its peaks are seen in this same frame.
    void frameWith (Band band, float grDb = 0.0f, float dt = frame)
    {
        publish (band, grDb);
        motion->sceneTick (dt);
    }

    // Frames of audio with quiet bands until the given time has passed.
    void quietFor (double seconds, float grDb = 0.0f, float dt = frame)
    {
        // The bands sit at -30 dB, well over the -60 dB under which the scene goes idle. On a
        // fresh motion the first of these frames is itself a hit, a jump from silence. The small
        // slack keeps rounding in the summed clock from adding a frame.
        for (auto end = motion->getClock() + seconds; motion->getClock() < end - 1e-9;)
            frameWith ({ -30.0f, -30.0f, -30.0f }, grDb, dt);
    }

    std::vector<Rect> dirty() const { return { motion->dirtyBegin(), motion->dirtyEnd() }; }

    ZarvProcessor processor;
    RecordingLamp lamp;
    std::int32_t lastSeenBlock = 0;
    // A fixed seed, so the random parts of the motion come out the same in each run.
    juce::Random random { 0x5a617276 };
    // Declared last and so destroyed first, before the processor, lamp and generator it was built
    // with.
    std::unique_ptr<ZarvSceneMotion> motion;
};

bool inside (const Rect& r, const Rect& outer)
{
    // The hair of margin forgives float rounding where an edge lies exactly on the outer one.
    return outer.expanded (0.01f).contains (r);
}
} // namespace

TEST (FaceFeedTake, APeakRaisedBeforeItsBlockIsCountedWaitsForTheBlockUnlessDropped)
{
    // Both modes get the same sequence: two peaks raised early, a take that finds no new block,
    // then the block itself. The early take must report nothing either way; the modes differ only
    // in whether those peaks survive it.
    for (auto unseen : { FaceFeed::Unseen::keep, FaceFeed::Unseen::drop })
    {
        const auto kept = unseen == FaceFeed::Unseen::keep;
        FaceFeed feed;
        std::int32_t lastSeenBlock = 0;

        // The audio thread is half-way through publishing a block.
        FaceFeed::raiseTo (feed.grPeakDb, 6.0f);
        FaceFeed::raiseTo (feed.highPeak, 0.5f);
        const auto early = feed.take (lastSeenBlock, unseen);
        EXPECT_FALSE (early.newBlocks);
        EXPECT_EQ (early.grDb, 0.0f);
        EXPECT_EQ (early.high, 0.0f);

        feed.publishBlock (3.0f, 0.25f, 0.0f, 0.0f);
        // With keep, the early 6 dB is still there and outweighs the block's 3 dB; with drop, the
        // first take threw it away and 3 dB is left. The high band shows the same with 0.5 against
        // 0.
        const auto late = feed.take (lastSeenBlock, unseen);
        EXPECT_TRUE (late.newBlocks);
        EXPECT_EQ (lastSeenBlock, 1);
        EXPECT_EQ (late.grDb, kept ? 6.0f : 3.0f);
        EXPECT_EQ (late.low, 0.25f);
        EXPECT_EQ (late.high, kept ? 0.5f : 0.0f);

        // Each peak is taken once.
        feed.publishBlock (0.0f, 0.0f, 0.0f, 0.0f);
        const auto next = feed.take (lastSeenBlock, unseen);
        EXPECT_TRUE (next.newBlocks);
        EXPECT_EQ (next.grDb, 0.0f);
        EXPECT_EQ (next.low, 0.0f);
        // Nothing was published since the last take, so the counter has not moved.
        EXPECT_FALSE (feed.take (lastSeenBlock, unseen).newBlocks);
    }
}

TEST (HitDetection, FindsJumpsNearTheRecentPeak)
{
    struct Case
    {
        const char* what;
        HitDetector before;
        float level;
        double gap;
        HitContext frame;
        bool hit, big;
        float strength, rise;
    };

    // A step of zero seconds, so neither the follower nor the peak falls before the comparison and
    // the rows' own numbers are what is compared.
    const HitContext playing { true, true, 0.0f, 10.0 };
    // Each detector is given as follower, peak and time of the last hit. The rise is the level
    // over the follower, -20 against -100 being 80, and -100 stands for no hit. At clock 10, a
    // last hit at 9.95 is 0.05 s old and inside the 0.09 s gap, while one at 9.9 is past it.
    // Strength is 1 at the peak, 0.5 at 6 dB under it and 0.35 at 11 dB.
    const Case cases[] = {
        { "a jump from silence", {}, -20.0f, 0.09, playing, true, true, 1.0f, 80.0f },
        { "3 dB over a follower fallen to -23",
          { -23.0f, -20.1f, 9.95 },
          -20.0f,
          0.07,
          playing,
          false,
          false,
          0,
          -100 },
        { "within the kick gap", { -40.0f, -20.0f, 9.95 }, -20.0f, 0.09, playing, false, false, 0, -100 },
        { "past the gap", { -40.0f, -20.0f, 9.9 }, -20.0f, 0.09, playing, true, true, 1.0f, 20.0f },
        { "13 dB under the peak", { -100.0f, -7.0f, 0.0 }, -20.0f, 0.09, playing, false, false, 0, -100 },
        { "11 dB under the peak", { -100.0f, -9.0f, 0.0 }, -20.0f, 0.09, playing, true, false, 0.35f, 80.0f },
        { "6 dB under the peak", { -100.0f, -14.0f, 0.0 }, -20.0f, 0.09, playing, true, false, 0.5f, 80.0f },
        { "at -50 dB", {}, -50.0f, 0.09, playing, false, false, 0, -100 },
        { "just above -50 dB", {}, -49.0f, 0.09, playing, true, true, 1.0f, 51.0f },
        { "no new audio", {}, -20.0f, 0.09, { false, true, frame, 10.0 }, false, false, 0, -100 },
        { "not active",
          { -30.0f, -20.0f, 0.0 },
          -20.0f,
          0.09,
          { true, false, frame, 10.0 },
          false,
          false,
          0,
          -100 },
    };

    for (auto& c : cases)
    {
        // A copy, because detectHit updates the detector it is given.
        auto d = c.before;
        auto result = detectHit (d, c.level, c.gap, c.frame);
        EXPECT_EQ (result.hit, c.hit) << c.what;
        EXPECT_EQ (result.big, c.big) << c.what;
        EXPECT_NEAR (result.strength, c.strength, 1e-5) << c.what;
        EXPECT_NEAR (result.rise, c.rise, 1e-4) << c.what;

        if (result.hit)
        {
            // A hit must stamp its own time, since the gap to the next one is measured from it.
            EXPECT_EQ (d.lastHit, c.frame.clock) << c.what;
        }
    }

    // The follower falls 60 dB/s and the peak 2 dB/s; inactivity forgets both.
    HitDetector d { -20.0f, -10.0f, 0.0 };
    // Half a second takes 30 dB off the follower, -20 to -50, and 1 dB off the peak, -10 to -11.
    detectHit (d, silence, 0.09, { true, true, 0.5f, 1.0 });
    EXPECT_FLOAT_EQ (d.floor, -50.0f);
    EXPECT_FLOAT_EQ (d.peak, -11.0f);
    // Without new audio the follower keeps falling, but the peak stays where it was.
    detectHit (d, silence, 0.09, { false, true, 0.5f, 1.5 });
    EXPECT_FLOAT_EQ (d.floor, -80.0f);
    EXPECT_FLOAT_EQ (d.peak, -11.0f);
    detectHit (d, silence, 0.09, { true, false, 0.5f, 2.0 });
    EXPECT_FLOAT_EQ (d.floor, -100.0f);
    EXPECT_FLOAT_EQ (d.peak, -100.0f);
}

TEST (RepaintArea, MapsDesignPixelsIntoTheEditorGrownAndClipped)
{
    const auto scene = juce::AffineTransform::scale (2.0f).translated (10.0f, 20.0f);
    const juce::Rectangle<int> area (10, 20, 1120, 840);

    // Scaled and moved, the corner lands on 36, 678 with a size of 92; two pixels more on each
    // side give 34, 676 and 96.
    EXPECT_EQ (designRepaintArea ({ 13.0f, 329.0f, 46.0f, 46.0f }, scene, area),
               juce::Rectangle<int> (34, 676, 96, 96));
    // The left edge lands on 10.4 and the right on 30.4. Grown and rounded outwards that is 8 to
    // 33, and clipping to the area's left edge at 10 leaves 23.
    EXPECT_EQ (designRepaintArea ({ 0.2f, 0.2f, 10.0f, 10.0f }, scene, area),
               juce::Rectangle<int> (10, 20, 23, 23));
    // An empty area must stay empty and not grow into a speck of its own.
    EXPECT_TRUE (designRepaintArea ({}, scene, area).isEmpty());
    // Starts at 1410, beyond the area's right edge at 1130, so clipping leaves nothing.
    EXPECT_TRUE (designRepaintArea ({ 700.0f, 0.0f, 10.0f, 10.0f }, scene, area).isEmpty());
}

TEST_F (Scene, TomAndCymbalInOneFrameGoToTheLargerRise)
{
    struct Case
    {
        float tomRise, cymbalRise;
        ZarvArmsPose pose;
    };

    for (auto c : { Case { 30, 20, ZarvArmsPose::hit }, Case { 20, 30, ZarvArmsPose::cymbalHit },
                    Case { 25, 25, ZarvArmsPose::hit } })
    {
        start();
        // Exactly -50 dB is not yet a hit, so this frame only sets the level that both bands jump
        // from. In the last case both jump alike, and the tom wins the tie.
        frameWith ({ silence, -50.0f, -50.0f });
        frameWith ({ silence, -50.0f + c.tomRise, -50.0f + c.cymbalRise });
        EXPECT_EQ (shown().shownPose, c.pose) << c.tomRise << " against " << c.cymbalRise;
        // The losing cymbal must not start rocking either.
        EXPECT_EQ (motion->getCymbalEnergy() > 0.0f, c.pose == ZarvArmsPose::cymbalHit);
    }
}

TEST_F (Scene, ArmsStrikeSwingBackAndRestAfterTheMusicStops)
{
    start();
    // Finer than a display frame, since the pose changes below are timed to within one step.
    constexpr float dt = 0.01f;
    frameWith ({ silence, -50.0f, silence }, 0.0f, dt);
    frameWith ({ silence, -20.0f, silence }, 0.0f, dt);
    const auto hitTime = motion->getClock();
    ASSERT_EQ (shown().shownPose, ZarvArmsPose::hit);

    std::vector<std::pair<double, ZarvArmsPose>> changes;

    while (motion->getClock() < hitTime + 2.0)
    {
        auto before = shown().shownPose;
        // Empty blocks keep coming, so the rest at the end comes from the silence and not from
        // missing blocks.
        frameWith ({}, 0.0f, dt);

        if (shown().shownPose != before)
            changes.emplace_back (motion->getClock() - hitTime, shown().shownPose);
    }

    // Stops here on any other count, as the lines below index three entries.
    ASSERT_EQ (changes.size(), 3u);
    EXPECT_EQ (changes[0].second, ZarvArmsPose::tomMid);
    EXPECT_NEAR (changes[0].first, 0.11, dt);
    EXPECT_EQ (changes[1].second, ZarvArmsPose::tomUp);
    EXPECT_NEAR (changes[1].first, 0.17, dt);
    EXPECT_EQ (changes[2].second, ZarvArmsPose::silence);
    EXPECT_NEAR (changes[2].first, 1.2, dt);
}

TEST_F (Scene, CrushFollowsTheHitAndTheHeldReductionThenDiesAway)
{
    struct Case
    {
        float grDb, squash;
    };

    // The crush grows from 0.3 without reduction to 1 at 18 dB and stays there: 9 dB is half-way,
    // 0.3 + 0.7 / 2 = 0.65, and 24 dB gives no more than 18.
    for (auto c : { Case { 24.0f, 1.0f }, Case { 18.0f, 1.0f }, Case { 9.0f, 0.65f }, Case { 0.0f, 0.3f } })
    {
        start();
        // Too low to be a hit, but it brings the reduction in a frame ahead of the kick.
        frameWith ({ -60.0f, silence, silence }, c.grDb);
        frameWith ({ -20.0f, silence, silence }, c.grDb);
        EXPECT_NEAR (motion->getSquash(), c.squash, 0.02f) << c.grDb;
        EXPECT_GT (shown().shownSquash, 0.0f);

        const auto hitTime = motion->getClock();

        // The time limit ends the loop if the crush never dies away; the check after it then
        // fails.
        while (motion->getSquash() > 0.0f && motion->getClock() < hitTime + 2.0)
            frameWith ({}, c.grDb);

        // The shown value must reach zero too, or a trace of the crush would stay on screen.
        EXPECT_EQ (shown().shownSquash, 0.0f);

        if (c.squash == 1.0f)
        {
            EXPECT_NEAR (motion->getClock() - hitTime, 0.53, 0.02);
        }
    }
}

TEST_F (Scene, CymbalRocksForAsLongAsItsEnergyLasts)
{
    struct Case
    {
        float peakDb, seconds;
    };

    // Strength 1 for a hit at the peak, 0.35 for one 11 dB under it.
    for (auto c : { Case { -20.0f, 0.56f }, Case { -9.0f, 0.2f } })
    {
        start();
        frameWith ({ silence, silence, c.peakDb });
        // The follower falls 60 dB/s, so after a first hit at -9 dB it is near -27 by now and -20
        // dB is a jump again. The peak loses only about 0.6 dB, which keeps the second hit a weak
        // one.
        quietFor (0.3);
        frameWith ({ silence, silence, -20.0f });
        const auto hitTime = motion->getClock();
        EXPECT_NE (shown().shownCymbal, ZarvCymbalState::still);

        // The bands stay at -30 dB because half a second of near-silence would make the scene idle
        // before the longer rocking, 0.56 s, is over.
        while (shown().shownCymbal != ZarvCymbalState::still && motion->getClock() < hitTime + 2.0)
            frameWith ({ silence, silence, -30.0f });

        EXPECT_NEAR (motion->getClock() - hitTime, c.seconds, 0.03) << c.peakDb;
    }
}

TEST_F (Scene, SweatDropsAreSpacedByTheControl)
{
    struct Case
    {
        float control;
        double minimum, maximum;
    };

    // A drop can only start on a kick, so the spacing is the control's interval rounded up to the
    // 0.15 s beat: 20 or 21 beats at 35, which is 3.0 or 3.15 s, and 6 or 7 at 100. At 10 there
    // are no drops.
    for (auto c : { Case { 10.0f, 0, 0 }, Case { 35.0f, 3.0, 3.16 }, Case { 100.0f, 0.9, 1.06 } })
    {
        start (c.control);
        std::vector<double> drops;

        // Loud kicks every 0.15 s, each one big.
        for (int i = 0; i < 70; ++i)
        {
            auto before = motion->getSweat();
            frameWith ({ -20.0f, silence, silence }, 0.0f, 0.05f);
            frameWith ({}, 0.0f, 0.05f);
            frameWith ({}, 0.0f, 0.05f);

            // The drop's progress only goes back when a new drop starts. The time noted is the end
            // of the beat, two frames after the kick, but that delay is the same for each drop and
            // cancels in the differences.
            if (motion->getSweat() < before)
                drops.push_back (motion->getClock());
        }

        if (c.maximum == 0)
        {
            EXPECT_TRUE (drops.empty()) << c.control;
            continue;
        }

        ASSERT_GE (drops.size(), 2u) << c.control;

        for (size_t i = 1; i < drops.size(); ++i)
        {
            EXPECT_GE (drops[i] - drops[i - 1], c.minimum - 1e-6) << c.control;
            EXPECT_LE (drops[i] - drops[i - 1], c.maximum) << c.control;
        }
    }
}

TEST_F (Scene, WinceAndBlinkOnlyWhereTheLevelAllowsThem)
{
    for (auto control : { 0.0f, 20.0f, 35.0f, 50.0f, 75.0f, 100.0f })
    {
        start (control);
        auto winced = false, blinked = false;

        for (int i = 0; i < 100; ++i)
        {
            frameWith ({ -20.0f, silence, silence }, 0.0f, 0.05f);
            // Looked at after each frame, quiet ones included, since a blink or wince may come and
            // go between two kicks.
            winced = winced || shown().shownWince;
            blinked = blinked || shown().shownBlink;
            for (int quiet = 0; quiet < 2; ++quiet)
            {
                frameWith ({}, 0.0f, 0.05f);
                winced = winced || shown().shownWince;
                blinked = blinked || shown().shownBlink;
            }
        }

        // Of the six settings only 35 shows a wince or a blink; the others must show neither in 15
        // s of big kicks.
        EXPECT_EQ (winced, control == 35.0f) << control;
        EXPECT_EQ (blinked, control == 35.0f) << control;
    }
}

TEST_F (Scene, TheHoseBlowsOnlyWhileTheHeldReductionFallsFast)
{
    start();
    quietFor (0.3, 60.0f);
    EXPECT_EQ (motion->getHose(), 0.0f); // a standing hold raises nothing

    // Released at once: the hold falls at its full 40 dB/s.
    quietFor (0.5, 0.0f);
    // Half a second at 40 dB/s takes about 20 of the 60 dB, so the hold is still falling when the
    // hose is read.
    EXPECT_GT (motion->getGrHold(), 0.0f);
    EXPECT_NEAR (motion->getHose(), 15.0f / 55.0f, 0.01f);
    EXPECT_GT (shown().shownHose, 0.2f);

    // The remaining 40 dB or so is gone after one second; with the hold at rest on zero the hose
    // must stop.
    quietFor (2.0, 0.0f);
    EXPECT_EQ (motion->getHose(), 0.0f);

    // Released at 20 dB/s the hold follows it down and the hose stays still.
    start();
    quietFor (0.3, 30.0f);

    // A third of a dB less per frame, half the speed at which the hold can fall, so it never lags
    // behind the reduction.
    for (auto gr = 30.0f; gr > 0.0f; gr -= 20.0f * frame)
    {
        frameWith ({ -30.0f, -30.0f, -30.0f }, gr);
        ASSERT_EQ (motion->getHose(), 0.0f) << gr;
    }
}

TEST_F (Scene, WhenTheMusicStopsTheHeldReductionDrainsWithoutMovingTheHose)
{
    // A deep hold, then no more blocks: the scene goes idle on the eleventh frame and the hold
    // drains at 40 dB/s, as fast as a release that blows the hose, but nothing of the scene moves
    // for it.
    start();
    quietFor (0.3, 60.0f);

    for (int i = 0; i < 11; ++i)
        motion->sceneTick (frame);

    ASSERT_FALSE (motion->isActive());
    // Eleven frames drain at most about 7 dB, so over a second of falling hold is left for the
    // loop below to watch.
    ASSERT_GT (motion->getGrHold(), 40.0f);

    while (motion->getGrHold() > 0.0f)
    {
        motion->sceneTick (frame);
        // The working value and the shown one are both checked, as either could move without the
        // other.
        ASSERT_EQ (motion->getHose(), 0.0f) << motion->getGrHold();
        ASSERT_EQ (shown().shownHose, 0.0f) << motion->getGrHold();
    }
}

TEST_F (Scene, TheLampFollowsTheHeldReduction)
{
    start();
    frameWith ({ -30.0f, silence, silence }, 6.0f);
    // At 6 dB the glow is 1 - 1/e, about 0.63.
    EXPECT_NEAR (lamp.lastGlow, 1.0f - std::exp (-1.0f), 1e-5);
    EXPECT_FLOAT_EQ (lamp.lastDb, 6.0f);
    EXPECT_NEAR (shown().shownLamp, lamp.lastGlow, 1e-6);

    // A stopped host: the hold falls at 40 dB/s and the lamp goes dark.
    for (int i = 0; i < 30; ++i)
        motion->sceneTick (frame);

    EXPECT_EQ (lamp.lastGlow, 0.0f);
    EXPECT_EQ (lamp.lastDb, 0.0f);
    EXPECT_EQ (shown().shownLamp, 0.0f);
}

TEST_F (Scene, GoesIdleAfterTenFramesWithoutABlockOrHalfASecondOfNearSilence)
{
    start();
    // A new scene is idle until its first block with sound.
    EXPECT_FALSE (motion->isActive());
    frameWith ({ -30.0f, silence, silence });
    EXPECT_TRUE (motion->isActive());

    for (int i = 1; i <= 10; ++i)
    {
        motion->sceneTick (frame);
        EXPECT_TRUE (motion->isActive()) << i;
    }

    motion->sceneTick (frame);
    EXPECT_FALSE (motion->isActive());

    // Blocks keep coming, but with nothing above -60 dB.
    frameWith ({ -30.0f, silence, silence });
    const auto loud = motion->getClock();

    // 29 frames are 0.483 s, just short of the half second.
    for (int i = 1; i <= 29; ++i)
    {
        frameWith ({ -70.0f, -70.0f, -70.0f });
        EXPECT_TRUE (motion->isActive()) << motion->getClock() - loud;
    }

    frameWith ({ -70.0f, -70.0f, -70.0f });
    // The thirtieth frame lands on 0.5 s, where rounding could decide either way; one more makes
    // it certain.
    frameWith ({ -70.0f, -70.0f, -70.0f });
    EXPECT_FALSE (motion->isActive());
}

TEST_F (Scene, AtRestNothingIsRepainted)
{
    start();

    // Two seconds without a block: an idle scene must not ask for a repaint on any frame, the
    // first included.
    for (int i = 0; i < 120; ++i)
    {
        motion->sceneTick (frame);
        ASSERT_EQ (motion->getDirtyCount(), 0) << i;
    }

    // Steady audio asks for nothing either, once the first hit has played out and before the
    // leg comes down 2.5 s after it.
    quietFor (1.5);

    while (motion->getClock() < 2.4)
    {
        frameWith ({ -30.0f, -30.0f, -30.0f });
        ASSERT_EQ (motion->getDirtyCount(), 0) << motion->getClock();
    }
}

TEST_F (Scene, TurningTheControlRepaintsTheDialAndOnANewLevelTheRoom)
{
    start();
    setControl (36.0f);
    motion->sceneTick (frame);
    // Compared as a whole list, so an extra area fails as much as a missing one. A move within the
    // same level touches only the dial.
    ASSERT_EQ (dirty(), std::vector<Rect> { layout().dial.expanded (2.0f) });
    EXPECT_FLOAT_EQ (shown().dialDegrees, 2.2f + layout().dialAngle);

    setControl (60.0f);
    motion->sceneTick (frame);
    EXPECT_EQ (dirty(), (std::vector<Rect> { layout().dial.expanded (2.0f), layout().room }));

    // The control stands still now, so the dial drops out, but the change of level is still under
    // way and needs the room again.
    motion->sceneTick (frame);
    EXPECT_EQ (dirty(), std::vector<Rect> { layout().room });
}

TEST_F (Scene, AHitRepaintsOnlyTheAreasOfWhatMoved)
{
    start();
    quietFor (0.3);
    frameWith ({ -20.0f, -30.0f, -30.0f });
    const auto onHit = dirty();
    EXPECT_NE (std::find (onHit.begin(), onHit.end(), layout().room), onHit.end()) << "the crush";

    // What may be repainted once the crush has settled: the character with the kit, the ripples
    // at their widest, the microphones through their wobble, the lamp, the hose and the puff.
    auto mics = motion->getPlacement().micBounds (-1.0f).getUnion (motion->getPlacement().micBounds (1.0f));
    const std::vector<Rect> allowed {
        layout().clown.getUnion (layout().kitArea).expanded (2.0f),
        layout().ripples.transformedBy (motion->getPlacement().rippleTransform (1.0f)).expanded (2.0f),
        mics.expanded (3.0f),
        layout().lampLit.expanded (1.0f),
        layout().hose.getUnion (layout().puff).expanded (1.0f),
    };

    // Which of the allowed areas came up, by position in the list above. Without it the test would
    // also pass if nothing were repainted at all.
    std::set<size_t> used;
    auto frames = 0;
    auto crushed = true;

    while (motion->getClock() < 3.0)
    {
        frameWith ({ -30.0f, -30.0f, -30.0f });

        // The frame that ends the crush still repaints the room.
        if (crushed)
        {
            crushed = motion->getSquash() > 0.0f;
            continue;
        }

        ++frames;

        for (auto& r : dirty())
        {
            // The first area that holds the rectangle gets the credit, so the order of the list
            // matters where areas overlap.
            auto found =
                std::find_if (allowed.begin(), allowed.end(), [&r] (const Rect& a) { return inside (r, a); });
            ASSERT_NE (found, allowed.end()) << r.toString();
            used.insert ((size_t) (found - allowed.begin()));
        }
    }

    // At least a second of frames must be left after the crush, or the loop has proved little.
    EXPECT_GT (frames, 60);
    // The lamp and the hose are not required, because no reduction is published here.
    EXPECT_TRUE (used.count (0) && used.count (1) && used.count (2)) << "character, ripples and microphones";
}
