#pragma once

#include "FaceSession.h"

#include <functional>

namespace snapshot
{
/** One labelled frame of a contact sheet. */
struct SheetFrame
{
    juce::String label;
    juce::Image picture;
};

/** Opens the session's audio afresh, from its start. */
using AudioOpener = std::function<juce::Result (render::RenderSource&)>;

/** The control values of the sheet's rows: one in each reaction level. */
constexpr auto sheetLevels = zarvlevels::values;

/** The pictures of a row, and the sheet's layout in editor pixels. */
constexpr std::size_t sheetColumns = 6;
constexpr int sheetLabelHeight = 22;
constexpr int sheetGap = 6;

/** One row of the sheet: a session at one control value drawn at rest, on its first hit after a
    second of playing, 33, 100 and 250 ms after it, and on the next hit. */
juce::Result shootSheetRow (const AudioOpener& openAudio, FaceSetup face, float control,
                            std::vector<SheetFrame>& row);

/** The rows side by side on a dark ground, each frame under its label; a null image when its
    memory cannot be had. */
juce::Image composeSheet (const std::vector<std::vector<SheetFrame>>& rows, float scale);
} // namespace snapshot
