/*
 * Checks how a control position from 0 to 100 and a part level in dB turn into circuit values, an
 * input trim and an output gain. Most checks go through controlPointFor, whose result is compared
 * with tabulated figures, with its own values on the other side of a join or a clamp, or with
 * staticMakeupDb. The last test calls staticMakeupDb directly, because the output gain is that
 * makeup minus the trim. The tests share no state, so their order does not matter.
 */
#include "ControlMapping.h"
#include "CircuitParts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Derives the first threshold from the gain resistance alone, by way of the side-chain gain. The
// second threshold is computed from this result, so an error here shows in both checks.
double threshold1Of (const ControlPoint& cp)
{
    return circuit::threshold1For (circuit::sidechainGainFor (cp.gainResistance));
}

struct TellingValue
{
    double position, gainResistance, chargeResistance, dischargeResistance, driveDb, threshold1, threshold2;
};

// The circuit values at the part level -24 dB that the control's design is checked against.
const TellingValue tellingValues[] = {
    { 0.0, 56000.0, 1000.0, 27000.0, 3.069, 2.192, 5.507 },
    { 35.0, 2373021.0, 220.0, 26218.0, 19.078, 9.747, 24.484 },
    { 50.0, 4690416.0, 220.0, 20124.6, 24.232, 12.930, 32.479 },
    { 200.0 / 3.0, 10000000.0, 220.0, 15000.0, 29.964, 17.708, 44.482 },
    { 100.0, 45454545.0, 220.0, 8333.3, 41.432, 33.235, 83.482 },
};
} // namespace

TEST (ControlMapping, TellingValuesAtThePartLevelMinus24)
{
    for (const auto& v : tellingValues)
    {
        SCOPED_TRACE (v.position);
        const auto cp = controlPointFor (v.position, referenceLevelDb);
        // The tolerance grows with the value: about 1.06 at 56000, but about 46.5 at 45454545.
        EXPECT_NEAR (cp.gainResistance, v.gainResistance, v.gainResistance * 1e-6 + 1.0);
        EXPECT_NEAR (cp.chargeResistance, v.chargeResistance, 0.5);
        EXPECT_NEAR (cp.dischargeResistance, v.dischargeResistance, 0.5);
        EXPECT_NEAR (cp.driveDb, v.driveDb, 0.0006);
        EXPECT_NEAR (threshold1Of (cp), v.threshold1, 0.0006);
        EXPECT_NEAR (circuit::threshold2For (threshold1Of (cp)), v.threshold2, 0.0006);
        EXPECT_EQ (cp.trimDb, 0.0);
    }

    EXPECT_NEAR (controlPointFor (35.0, -24.0).outputDb, -10.25, 1e-9);
    EXPECT_NEAR (controlPointFor (100.0, -24.0).outputDb, -23.72, 1e-9);
}

TEST (ControlMapping, LawsMeetAtTheirJoinsAndPositionsClamp)
{
    // Both laws must give 2200000 where they meet, so the join is approached from either side.
    const auto join = 100.0 / 3.0;
    EXPECT_NEAR (controlPointFor (join - 1e-9, -24.0).gainResistance, 2200000.0, 0.01);
    EXPECT_NEAR (controlPointFor (join + 1e-9, -24.0).gainResistance, 2200000.0, 0.01);
    EXPECT_NEAR (controlPointFor (join, -24.0).chargeResistance, 220.0, 1e-9);
    EXPECT_NEAR (controlPointFor (90.0, -24.0).chargeResistance, 220.0, 1e-9);

    for (const auto& [outside, inside] : { std::pair { -20.0, 0.0 }, std::pair { 250.0, 100.0 } })
    {
        const auto a = controlPointFor (outside, -24.0);
        const auto b = controlPointFor (inside, -24.0);
        EXPECT_EQ (a.gainResistance, b.gainResistance);
        EXPECT_EQ (a.dischargeResistance, b.dischargeResistance);
        EXPECT_EQ (a.driveDb, b.driveDb);
        EXPECT_EQ (a.outputDb, b.outputDb);
    }
}

TEST (ControlMapping, TrimClampsAndOutputUndoesIt)
{
    // The trim aims for -24 dB within 12 dB either way: -40 would need 16 and gets 12. The table
    // is read at the untrimmed level, clamped to -36 to -6.
    const struct
    {
        double level, trimDb, tableLevel;
    } cases[] = { { -40.0, 12.0, -36.0 }, { -30.0, 6.0, -30.0 }, { 0.0, -12.0, -6.0 } };

    for (const auto& c : cases)
    {
        const auto cp = controlPointFor (60.0, c.level);
        EXPECT_EQ (cp.trimDb, c.trimDb);
        EXPECT_DOUBLE_EQ (cp.outputDb, staticMakeupDb (60.0, c.tableLevel) - c.trimDb);
    }
}

TEST (StaticMakeup, BilinearLookupAndClamps)
{
    // At 2.5 and -9 the four surrounding table entries weigh equally: 5.29 / 4 = 1.3225.
    const struct
    {
        double position, level, expectedDb;
    } cases[] = {
        { 0.0, -24.0, -0.19 },
        { 100.0, -24.0, -23.72 },
        { 35.0, -27.0, -10.25 },
        { 37.5, -24.0, -10.725 },
        { 0.0, -6.0, 4.19 },
        { 100.0, -6.0, -19.64 },
        { -5.0, -24.0, -0.19 },
        { 130.0, -24.0, -23.72 },
        { 0.0, -60.0, -0.2 },
        { 0.0, 12.0, 4.19 },
        { 2.5, -9.0, (-0.26 + -1.54 + 4.19 + 2.9) / 4.0 },
        { 97.5, -36.0, (-22.57 + -23.72) / 2.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (staticMakeupDb (c.position, c.level), c.expectedDb, 1e-9)
            << "position " << c.position << ", level " << c.level;
}
