/*
 * Turns a control position and a learned part level into component values, drive, trim and output
 * gain. The components follow from the position alone by power laws; the output gain comes from a
 * measured table, first interpolated along the position and then along the level. controlPointFor
 * and staticMakeupDb go through the same two lookup halves that a caller may use separately, so
 * the results agree. No state is kept between calls.
 */
#include "ControlMapping.h"

#include "CircuitParts.h"
#include "PortableMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int numLevelRows = 6;
constexpr int numPositionColumns = 21;

constexpr double levelAxisDb[numLevelRows] = { -36.0, -30.0, -24.0, -18.0, -12.0, -6.0 };

// Measured make-up per part level (rows) and position 0, 5, ..., 100 (columns), in dB.
constexpr double makeupTableDb[numLevelRows][numPositionColumns] = {
    { -0.2,   -1.48,  -2.67,  -3.93,  -5.38, -7.05,  -8.76,  -10.26, -11.21, -12.17, -13.15,
      -14.12, -15.12, -16.13, -17.15, -18.2, -19.26, -20.33, -21.43, -22.57, -23.72 },
    { -0.18,  -1.47, -2.66,  -3.92,  -5.37,  -7.04,  -8.76,  -10.25, -11.2,  -12.16, -13.14,
      -14.11, -15.1, -16.12, -17.14, -18.19, -19.25, -20.33, -21.43, -22.55, -23.72 },
    { -0.19,  -1.48,  -2.67,  -3.92,  -5.37,  -7.04,  -8.76,  -10.25, -11.2,  -12.17, -13.13,
      -14.11, -15.11, -16.12, -17.14, -18.19, -19.25, -20.33, -21.43, -22.56, -23.72 },
    { -0.19,  -1.48,  -2.67,  -3.93,  -5.38,  -7.04,  -8.76,  -10.26, -11.22, -12.18, -13.15,
      -14.12, -15.12, -16.13, -17.15, -18.21, -19.26, -20.34, -21.44, -22.57, -23.72 },
    { -0.26,  -1.54,  -2.73,  -3.98,  -5.42, -7.09,  -8.8,   -10.29, -11.25, -12.21, -13.17,
      -14.15, -15.13, -16.14, -17.16, -18.2, -19.26, -20.33, -21.42, -22.56, -23.72 },
    { 4.19,  2.9,    1.71,   0.65,   -0.57,  -2.03,  -3.61,  -5.02,  -5.97,  -6.93, -7.94,
      -8.98, -10.06, -11.18, -12.34, -13.53, -14.72, -15.98, -17.23, -18.45, -19.64 },
};

constexpr double maxTrimDb = 12.0;
} // namespace

ControlPoint controlPointFor (double position, double partLevelDb)
{
    const auto p = clampedPosition (position);
    const auto d = 1.5 * p; // d = 100 (position 200/3) is where the components reach their end values

    // The two gain resistance branches meet at d = 50 (position 33.3), where 56000 * 39.2857 gives
    // 2.2 MOhm.
    ControlPoint cp;
    // Bases are 2.2 MOhm / 56 kOhm and 10 MOhm / 2.2 MOhm.
    cp.gainResistance = d <= 50.0 ? 56000.0 * portable::pow (39.285714285714285, d / 50.0)
                                  : 2200000.0 * portable::pow (4.545454545454546, (d - 50.0) / 50.0);
    // Only one of these two moves at a time: the charge resistance falls from 1000 to 220 ohms up
    // to d = 50 and then holds, while the discharge resistance holds 27000 ohms until there and
    // reaches 15000 at d = 100.
    cp.chargeResistance = 1000.0 * portable::pow (0.22, std::min (d, 50.0) / 50.0);
    cp.dischargeResistance = 27000.0 * portable::pow (0.5555555555555556, std::max (d - 50.0, 0.0) / 50.0);
    cp.driveDb =
        20.0 * portable::log10 (circuit::threshold1For (circuit::sidechainGainFor (cp.gainResistance))) +
        std::max (12.0 * d / 100.0 - 7.0, -3.75);
    cp.trimDb = trimDbFor (partLevelDb);
    // The trim is taken back out here: a part at -30 dB gets +6 dB at the input and 6 dB less at
    // the output.
    cp.outputDb = staticMakeupDb (p, partLevelDb) - cp.trimDb;
    return cp;
}

double trimDbFor (double partLevelDb)
{
    return std::clamp (referenceLevelDb - partLevelDb, -maxTrimDb, maxTrimDb);
}

static_assert (MakeupColumn::numLevels == numLevelRows);

double staticMakeupDb (double position, double level)
{
    return makeupDbAt (makeupColumnFor (position), level);
}

MakeupColumn makeupColumnFor (double position)
{
    const auto p = clampedPosition (position);
    const auto q = p / 5.0;
    // The cap keeps column j + 1 inside the table: position 100 gives q = 20, j = 19 and fq = 1,
    // which is the last column exactly.
    const auto j = std::min (static_cast<int> (q), numPositionColumns - 2);
    const auto fq = q - j;

    MakeupColumn column;
    column.position = position;
    for (int row = 0; row < numLevelRows; ++row)
        column.dB[row] = (1.0 - fq) * makeupTableDb[row][j] + fq * makeupTableDb[row][j + 1];
    return column;
}

double makeupDbAt (const MakeupColumn& column, double level)
{
    const auto l = std::clamp (level, levelAxisDb[0], levelAxisDb[numLevelRows - 1]);

    // Finds the first interval whose upper end reaches the level: -27 dB gives row 1 and fl = 0.5,
    // halfway between the -30 and -24 dB rows.
    auto i = numLevelRows - 2;
    for (int row = 0; row < numLevelRows - 1; ++row)
    {
        if (l <= levelAxisDb[row + 1])
        {
            i = row;
            break;
        }
    }
    const auto fl = (l - levelAxisDb[i]) / (levelAxisDb[i + 1] - levelAxisDb[i]);

    return column.dB[i] * (1.0 - fl) + column.dB[i + 1] * fl;
}
