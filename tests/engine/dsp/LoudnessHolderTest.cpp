/*
 * Checks the loudness correction that brings the engine's output power back to that of its input,
 * both by its parts and through a running engine. Two groups of tests examine the maths alone: the
 * fast power function and the K-weighting filters. The others let a Player feed looped drums or
 * sines into a RoomEngine and then read its LoudnessHolder, whose rows stand at every tenth
 * position from 0 to 100 and keep a side-chain state, a power ratio and a correction each.
 * Material has to be played before the rows hold anything to compare, so these tests begin with
 * some seconds of playing.
 */
#include "LoudnessHolder.h"
#include "ControlMapping.h"
#include "DrumSignals.h"
#include "RoomEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// 2400 samples. The glide test steps through exactly this many and then expects the position to
// have arrived at its target.
const int glideSamples = (int) std::lround (0.05 * rate);

/** Plays looped material into an engine in blocks, as a host would. An empty right channel
    means mono. */
struct Player
{
    // The channel count comes from whether right is empty, so it can be asked for only once both
    // vectors have been moved in, as they have been when the body runs.
    Player (std::vector<float> leftIn, std::vector<float> rightIn, double position)
        : left (std::move (leftIn)), right (std::move (rightIn))
    {
        engine.prepare (rate, channels());
        engine.setControlTarget (position);
    }

    int channels() const { return right.empty() ? 1 : 2; }

    /** Returns the output's mean square over the samples played (channel mean). */
    double play (size_t samples, int block = 512)
    {
        // The engine writes its output over its input, so the material is copied into these
        // scratch blocks and the loop itself stays intact for the next pass.
        std::vector<float> l ((size_t) block), r ((size_t) block);
        double sum = 0.0;
        for (size_t done = 0; done < samples;)
        {
            const auto n = std::min ((size_t) block, samples - done);
            // read is kept between calls, so a later play goes on where the last one stopped. Each
            // channel wraps at its own length.
            for (size_t i = 0; i < n; ++i, ++read)
            {
                l[i] = left[read % left.size()];
                if (! right.empty())
                    r[i] = right[read % right.size()];
            }
            float* buffers[] = { l.data(), r.data() };
            engine.process (buffers, channels(), (int) n);
            // Dividing by the channel count makes mono and identical stereo comparable: samples of
            // 0.5 add 0.25 in either case.
            for (size_t i = 0; i < n; ++i)
                sum += ((double) l[i] * l[i] + (right.empty() ? 0.0 : (double) r[i] * r[i])) / channels();
            done += n;
        }
        return sum / (double) samples;
    }

    double playSeconds (double seconds) { return play ((size_t) std::lround (seconds * rate)); }

    std::vector<float> left, right;
    size_t read = 0;
    RoomEngine engine;
};

// Stereo drums: the same hits on both sides, different noise in snares and hats.
Player drums (double position)
{
    return Player (drumsignals::pattern (rate, 4.0, 1), drumsignals::pattern (rate, 4.0, 2), position);
}

// A sine of amplitude A has the mean square A * A / 2, which is solved here for A. For -24 dB that
// is sqrt (2 * 0.00398), about 0.089.
double sineAmplitudeForMeanSquareDb (double db)
{
    return std::sqrt (2.0 * std::pow (10.0, db / 10.0));
}

// Evaluates the filter's transfer function on the unit circle at the given frequency. The
// coefficients are taken as normalised, with a leading 1 in the denominator, and a1 and a2 enter
// it with a plus sign.
double magnitudeDb (const BiquadCoefficients& c, double frequency, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * 3.141592653589793 * frequency / sampleRate); // z^-1
    const auto h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// Linear interpolation between a row and the next: position 35 is row 3 with fraction 0.5. The
// next row is read even at fraction 0, so the last row cannot be passed in; the cases at 100 take
// its state directly.
SideChainState interpolatedRows (const LoudnessHolder& holder, int row, double fraction)
{
    const auto a = holder.rowState (row);
    const auto b = holder.rowState (row + 1);
    return { a.timingVolts + (b.timingVolts - a.timingVolts) * fraction,
             a.reservoirVolts + (b.reservoirVolts - a.reservoirVolts) * fraction,
             a.limitEnvelope + (b.limitEnvelope - a.limitEnvelope) * fraction };
}
} // namespace

TEST (FastPow, MatchesStdPowOverTheShadowSideChainsRange)
{
    // The rows raise c / 0.958 to 1.062 for side-chain voltages c from the flush level up to twice
    // the 24 V cap.
    constexpr double exponent = 1.062;
    // Bases to try, already divided by 0.958: they run from about 1.04e-30 to 50.1, evenly spaced
    // in the logarithm so that small voltages are covered as densely as large ones.
    std::vector<double> us;
    for (double decade = -30.0; decade <= std::log10 (48.0); decade += 1e-4)
        us.push_back (std::pow (10.0, decade) / 0.958);

    // Where the mantissa folds at sqrt 2 and where the result crosses a power of two.
    for (int e = -99; e <= 5; ++e)
    {
        // 2^-99 (about 1.6e-30) and 2^5 = 32 are the lowest and highest powers of two inside the
        // swept range. The neighbouring doubles put a point on either side of each switch, which
        // the even sweep would hardly hit.
        const auto octave = std::ldexp (1.0, e);
        const auto fold = octave * std::sqrt (2.0);
        us.insert (us.end(), { octave, std::nextafter (octave, 0.0), std::nextafter (fold, 0.0),
                               std::nextafter (fold, 2.0 * fold) });
    }

    // The error is relative because the results span more than 30 decades; an absolute limit would
    // say nothing about the small ones.
    double worst = 0.0, worstU = 0.0;
    for (const auto u : us)
    {
        const auto reference = std::pow (u, exponent);
        const auto error = std::abs (fastPow (u, exponent) - reference) / reference;
        if (error > worst)
        {
            worst = error;
            worstU = u;
        }
    }

    // Measured 5.53e-8, the exp2 polynomial's own error.
    EXPECT_LT (worst, 6e-8) << "at u = " << worstU;
}

TEST (KWeighting, CoefficientsAt48kHzAreTheStandardsPublishedOnes)
{
    const auto k = KWeighting::forSampleRate (48000.0);
    const struct
    {
        const char* name;
        double actual, published;
    } cases[] = {
        { "shelf b0", k.shelf.b0, 1.53512485958697 },
        { "shelf b1", k.shelf.b1, -2.69169618940638 },
        { "shelf b2", k.shelf.b2, 1.19839281085285 },
        { "shelf a1", k.shelf.a1, -1.69065929318241 },
        { "shelf a2", k.shelf.a2, 0.73248077421585 },
        { "high-pass b0", k.highPass.b0, 1.0 },
        { "high-pass b1", k.highPass.b1, -2.0 },
        { "high-pass b2", k.highPass.b2, 1.0 },
        { "high-pass a1", k.highPass.a1, -1.99004745483398 },
        { "high-pass a2", k.highPass.a2, 0.99007225036621 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.published, 1e-13) << c.name; // published to 14 decimals
}

// The coefficients depend on the sample rate, so the other rates are held to bands of gain rather
// than to exact numbers. The highest point, 10 kHz, lies below half of even the lowest rate.
TEST (KWeighting, ResponseHasTheStandardsShapeAtEveryRate)
{
    const struct
    {
        double frequency, lowestDb, highestDb;
    } points[] = {
        { 10.0, -30.0, -20.0 }, // the high-pass removes rumble
        { 20.0, -16.0, -10.0 },
        { 100.0, -1.5, 0.0 }, // little loss above 100 Hz
        { 200.0, -0.5, 0.1 },
        { 1000.0, 0.66, 0.72 }, // the standard's own gain at 1 kHz, cancelled by its -0.691 offset
        { 8000.0, 3.8, 4.2 },   // the shelf's +4 dB
        { 10000.0, 3.8, 4.2 },
    };

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto k = KWeighting::forSampleRate (sampleRate);
        for (const auto& p : points)
        {
            // The two filters run in series, so their gains multiply and their decibels add.
            const auto db = magnitudeDb (k.shelf, p.frequency, sampleRate) +
                            magnitudeDb (k.highPass, p.frequency, sampleRate);
            EXPECT_GE (db, p.lowestDb) << p.frequency << " Hz at " << sampleRate;
            EXPECT_LE (db, p.highestDb) << p.frequency << " Hz at " << sampleRate;
        }
    }
}

TEST (LoudnessHolder, RetargetMovesAStateByTheRowsInterpolatedDifferencesAndFloorsAtZero)
{
    auto player = drums (35.0);
    player.playSeconds (3.0);
    // A copy, so the expected states and the retarget calls below work from the same fixed rows.
    const auto holder = player.engine.loudnessHolder();
    ASSERT_GT (holder.rowState (10).timingVolts, 2.0 * holder.rowState (0).timingVolts) << "rows must differ";

    // Small enough that a move to lower rows can drive it below zero. With rows of 0.4 at the
    // start and 0.1 at the end, 0.2 would become -0.1 and is held at 0; the other way round it
    // becomes 0.5.
    const SideChainState start { 0.2, 0.3, 0.001 };
    const struct
    {
        double from, to;
        SideChainState atFrom, atTo; // the rows interpolated at each end
    } cases[] = {
        { 0.0, 100.0, holder.rowState (0), holder.rowState (10) },
        { 35.0, 62.5, interpolatedRows (holder, 3, 0.5), interpolatedRows (holder, 6, 0.25) },
        { 62.5, 35.0, interpolatedRows (holder, 6, 0.25), interpolatedRows (holder, 3, 0.5) },
        { 100.0, 0.0, holder.rowState (10), holder.rowState (0) },
        { -20.0, 130.0, holder.rowState (0), holder.rowState (10) }, // clamped to the travel
        { 42.0, 42.0, interpolatedRows (holder, 4, 0.2), interpolatedRows (holder, 4, 0.2) },
    };

    for (const auto& c : cases)
    {
        // retarget changes the state in place, so every case begins from a fresh copy. The last
        // case, 42 to 42, has equal rows at both ends and must leave the state as it was.
        auto s = start;
        holder.retarget (c.from, c.to, s);
        EXPECT_NEAR (s.timingVolts,
                     std::max (0.0, start.timingVolts + c.atTo.timingVolts - c.atFrom.timingVolts), 1e-12)
            << c.from << " to " << c.to;
        EXPECT_NEAR (s.reservoirVolts,
                     std::max (0.0, start.reservoirVolts + c.atTo.reservoirVolts - c.atFrom.reservoirVolts),
                     1e-12)
            << c.from << " to " << c.to;
        EXPECT_NEAR (s.limitEnvelope,
                     std::max (0.0, start.limitEnvelope + c.atTo.limitEnvelope - c.atFrom.limitEnvelope),
                     1e-12)
            << c.from << " to " << c.to;
    }

    // From 100 down to 0 the rows fall by more than this state holds.
    auto s = start;
    // Without these two conditions the exact zeros below would not show that the floor was
    // reached.
    ASSERT_LT (start.timingVolts + holder.rowState (0).timingVolts - holder.rowState (10).timingVolts, 0.0);
    ASSERT_LT (
        start.reservoirVolts + holder.rowState (0).reservoirVolts - holder.rowState (10).reservoirVolts, 0.0);
    holder.retarget (100.0, 0.0, s);
    EXPECT_EQ (s.timingVolts, 0.0);
    EXPECT_EQ (s.reservoirVolts, 0.0);
}

TEST (LoudnessHolder, GlideCarriesTheSideChainWithTheRowsNeverBelowZero)
{
    const struct
    {
        double from, to;
    } cases[] = { { 0.0, 100.0 }, { 100.0, 0.0 } };

    for (const auto& c : cases)
    {
        auto player = drums (c.from);
        player.playSeconds (3.0);

        player.engine.setControlTarget (c.to);
        // One sample per call, so that the state can be checked after every step of the glide and
        // not only at its end.
        for (int s = 0; s < glideSamples; ++s)
        {
            player.play (1, 1);
            const auto state = player.engine.sideChainState();
            ASSERT_GE (state.timingVolts, 0.0) << c.from << " to " << c.to << ", sample " << s;
            ASSERT_GE (state.reservoirVolts, 0.0) << c.from << " to " << c.to << ", sample " << s;
            ASSERT_GE (state.limitEnvelope, 0.0) << c.from << " to " << c.to << ", sample " << s;
        }
        ASSERT_EQ (player.engine.position(), c.to);

        // 50 ms is far too short for the reservoir (0.3 s and more) to follow on its own.
        const auto after = player.engine.sideChainState();
        // The cast comes before the division, so 100 gives row 10 and 0 gives row 0. This finds
        // the right row only for targets that are multiples of ten.
        const auto row = player.engine.loudnessHolder().rowState ((int) c.to / 10);
        if (c.to > c.from)
        {
            // The ratio allows 5 % either way, relative to the row's own voltage.
            EXPECT_NEAR (after.timingVolts / row.timingVolts, 1.0, 0.05);
            EXPECT_NEAR (after.reservoirVolts / row.reservoirVolts, 1.0, 0.05);
        }
        else
        {
            // At 100 the engine sits a few tenths of a volt below its shadow; the glide carries
            // that offset down, so it lands at or under row 0's small state.
            EXPECT_LE (after.timingVolts, row.timingVolts);
            EXPECT_LE (after.reservoirVolts, row.reservoirVolts);
        }
    }
}

// Preparing again, at the same or at another rate, must not lose what was learnt. The gain is read
// before any block has been processed, so a correction that only returned with the next audio
// would fail here.
TEST (LoudnessHolder, CorrectionsSurviveAPrepareAndAreInTheOutputGainAtOnce)
{
    for (const auto newRate : { 48000.0, 44100.0 })
    {
        auto player = drums (35.0);
        player.playSeconds (16.0);
        auto& engine = player.engine;
        const auto& holder = engine.loudnessHolder();

        // Values taken before the second prepare, to compare with what the holder reports after
        // it.
        std::vector<double> corrections, ratios;
        for (int r = 0; r < LoudnessHolder::numRows; ++r)
        {
            corrections.push_back (holder.rowCorrectionDb (r));
            ratios.push_back (holder.rowPowerRatioDb (r));
        }
        ASSERT_GT (std::abs (holder.correctionDbAt (35.0)), 0.5) << "drums need a correction at 35";

        // Taken at the same moment as the ratios, since the check after the silence compares the
        // sum of the two.
        const auto trimBefore = engine.trimDb();
        engine.prepare (newRate, 2);
        const auto gainDb = engine.outputGainDb();
        EXPECT_EQ (engine.position(), 35.0);
        // The gain has three parts: the table's makeup at the smoothed level, less the trim, plus
        // the row correction at this position.
        EXPECT_NEAR (gainDb,
                     staticMakeupDb (35.0, engine.smoothedPartLevelDb()) - engine.trimDb() +
                         holder.correctionDbAt (35.0),
                     1e-9)
            << newRate;
        for (int r = 0; r < LoudnessHolder::numRows; ++r)
        {
            EXPECT_EQ (holder.rowCorrectionDb (r), corrections[(size_t) r]) << r << " at " << newRate;
            EXPECT_EQ (holder.rowPowerRatioDb (r), ratios[(size_t) r]) << r << " at " << newRate;
        }

        // Silence freezes the kept averages (held as if untrimmed, so the ratio moves only with
        // the learner's last trim slew), and the corrections recomputed from them stay.
        std::vector<float> silence (4800, 0.0f);
        float* buffers[] = { silence.data(), silence.data() };
        engine.setControlTarget (35.0);
        engine.process (buffers, 2, 4800);
        for (int r = 0; r < LoudnessHolder::numRows; ++r)
        {
            // Ratio and trim move against each other: if the trim falls from 3 to 2.9 dB, the
            // ratio rises by 0.1 dB and the sum stays.
            EXPECT_NEAR (holder.rowPowerRatioDb (r) + engine.trimDb(), ratios[(size_t) r] + trimBefore, 1e-9)
                << r << " at " << newRate;
            EXPECT_NEAR (holder.rowCorrectionDb (r), corrections[(size_t) r], 0.05) << r << " at " << newRate;
        }
        EXPECT_NEAR (engine.outputGainDb(), gainDb, 0.05) << newRate;
    }
}

TEST (LoudnessHolder, BelowTheGateFromTheStartOnlyTheStaticMakeupApplies)
{
    const struct
    {
        const char* name;
        double amplitude;
    } signals[] = { { "silence", 0.0 }, { "-80 dB sine", sineAmplitudeForMeanSquareDb (-80.0) } };

    for (const auto& signal : signals)
    {
        for (const auto position : { 0.0, 35.0, 100.0 })
        {
            // The empty right channel makes this mono. One second of 1 kHz holds 1000 whole
            // cycles, so the loop repeats without a click that could add energy.
            Player player (drumsignals::sine (rate, 1.0, 1000.0, signal.amplitude), {}, position);
            player.playSeconds (3.0);

            const auto& holder = player.engine.loudnessHolder();
            for (int r = 0; r < LoudnessHolder::numRows; ++r)
                EXPECT_EQ (holder.rowCorrectionDb (r), 0.0) << signal.name << " at " << position;
            // 0.4 s is where the averaging window starts. It grows only while the gate is open, so
            // an unchanged value shows that the gate never opened.
            EXPECT_EQ (holder.windowSeconds(), 0.4) << signal.name;
            EXPECT_EQ (player.engine.trimDb(), 0.0) << signal.name;
            // With no trim and no correction the gain is the table's entry at -24 dB, although the
            // signal is far quieter than that.
            EXPECT_DOUBLE_EQ (player.engine.outputGainDb(), staticMakeupDb (position, -24.0))
                << signal.name << " at " << position;
        }
    }
}

// A row's power ratio is the whole gain it asks for, and the correction is the part that the
// static makeup less the trim does not already give. The positions are multiples of ten, so a
// single row decides and no interpolation enters.
TEST (LoudnessHolder, GainAtARowIsTheMakeupThatRestoresItsPowerWithinTheClamp)
{
    const struct
    {
        double meanSquareDb, position;
        bool clamped;
    } cases[] = {
        { -24.0, 0.0, false },
        { -24.0, 50.0, false },
        { -24.0, 100.0, false },
        { -50.0, 100.0, true }, // trimmed only by +12 dB: the row wants more than 12 dB of correction
    };

    for (const auto& c : cases)
    {
        const auto amplitude = sineAmplitudeForMeanSquareDb (c.meanSquareDb);
        Player player (drumsignals::sine (rate, 1.0, 1000.0, amplitude), {}, c.position);
        player.playSeconds (5.0);
        // The first five seconds let the averages settle; the output is measured over the sixth,
        // which holds whole cycles of the sine.
        const auto outputPowerDb = 10.0 * std::log10 (player.playSeconds (1.0));
        const auto inputPowerDb = 10.0 * std::log10 (amplitude * amplitude / 2.0);

        const auto& engine = player.engine;
        // Six seconds have been played by now, the measured one included, so the window should be
        // 3.4 s.
        EXPECT_NEAR (engine.loudnessHolder().windowSeconds(), 0.4 + 0.5 * 6.0, 0.01)
            << "grows by half the time open";
        const auto row = (int) c.position / 10;
        const auto ratioDb = engine.loudnessHolder().rowPowerRatioDb (row);
        const auto staticDb = staticMakeupDb (c.position, engine.smoothedPartLevelDb()) - engine.trimDb();
        EXPECT_EQ (std::abs (ratioDb - staticDb) > LoudnessHolder::maxCorrectionDb, c.clamped)
            << c.meanSquareDb << " at " << c.position;

        // Without clamping this is the ratio itself. With a static gain of -20 dB and a ratio of
        // -5 dB, the wanted correction of 15 dB is cut to 12, the gain is -8 dB and the output
        // stays 3 dB short, which is the difference the last check expects.
        const auto expectedGainDb = staticDb + std::clamp (ratioDb - staticDb, -12.0, 12.0);
        EXPECT_NEAR (engine.outputGainDb(), expectedGainDb, 0.01) << c.meanSquareDb << " at " << c.position;

        // Measured on the real output: the power comes back to the input's, short by whatever
        // the clamp withheld (the shadow side chain's error here is about 0.25 dB while the
        // averages still hold the first seconds of the trim's slew).
        EXPECT_NEAR (outputPowerDb - inputPowerDb, engine.outputGainDb() - ratioDb, 0.3)
            << c.meanSquareDb << " at " << c.position;
    }

    // On drums the faster average swings with the pattern; the gain follows the slower one.
    for (const auto position : { 0.0, 50.0, 100.0 })
    {
        // The gain equals the row's ratio only if the correction is within its clamp, so this also
        // shows that drums do not reach the limit at these positions.
        auto player = drums (position);
        player.playSeconds (6.0);
        EXPECT_NEAR (player.engine.outputGainDb(),
                     player.engine.loudnessHolder().rowPowerRatioDb ((int) position / 10), 0.002)
            << position;
    }
}
