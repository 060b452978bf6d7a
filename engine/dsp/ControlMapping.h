#pragma once

#include <algorithm>

/** The level the input trim brings a learned part level to, and the level assumed before any is
    learned, in dB (mean square). */
constexpr double referenceLevelDb = -24.0;

/** The control's travel. Positions from outside it are clamped into it wherever they arrive. */
constexpr double lowestPosition = 0.0;
constexpr double highestPosition = 100.0;

inline double clampedPosition (double position) noexcept
{
    return std::clamp (position, lowestPosition, highestPosition);
}

/** The control's position in a fresh instance. */
constexpr double defaultPosition = 35.0;

/** The control's parameter ID, for hosts and in the saved state. */
constexpr const char* controlParameterId = "zarv";

/** The circuit values for one position of the control. Resistances are in ohms. */
struct ControlPoint
{
    double gainResistance = 0.0;
    double chargeResistance = 0.0;
    double dischargeResistance = 0.0;
    double driveDb = 0.0;
    double trimDb = 0.0;   // brings the learned part level to -24 dB
    double outputDb = 0.0; // static make-up after undoing the trim
};

/** Maps a control position (0..100, clamped) and a learned part level to circuit values.
    Above 200/3 the component laws carry on past their end values. */
ControlPoint controlPointFor (double position, double partLevelDb);

/** The input trim that brings a learned part level to -24 dB, within +-12 dB. */
double trimDbFor (double partLevelDb);

/** Output gain in dB that holds typical material at a constant loudness, looked up bilinearly
    from a table of part levels -36..-6 dB by positions 0, 5, ..., 100 (both clamped). */
double staticMakeupDb (double position, double level);

/** The make-up table interpolated at one position, one value per part level row: the first half
    of the lookup, for a caller whose level moves while the position stays. */
struct MakeupColumn
{
    static constexpr int numLevels = 6;
    double position = -1.0; // what it was interpolated at
    double dB[numLevels] {};
};

MakeupColumn makeupColumnFor (double position);

/** The second half: the same value as staticMakeupDb (column.position, level), bit for bit. */
double makeupDbAt (const MakeupColumn& column, double level);
