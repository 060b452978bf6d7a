/*
 * Holds the tables and names that belong to each reaction level, and reads the scene's layout out
 * of the art documents. The zarvlevels functions turn a level index into picture names and
 * strengths, limiting it first so that an index outside the table takes the nearest end. The
 * ZarvSceneLayout constructor copies rectangles, points and per-level values into plain members,
 * and lipRect answers from those copies.
 */
#include "ZarvSceneLayout.h"

namespace zarvlevels
{
namespace
{
// By level index: full up to level 35, half at 50 and none from 75 up.
constexpr std::array<float, count> hoseStrengths { 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f };
}

int clamped (int index)
{
    return juce::jlimit (0, count - 1, index);
}

int integerLevel (int index)
{
    return (int) values[(size_t) clamped (index)];
}

// Index 2 gives "panel" and index 3 gives "room50".
juce::String roomName (int index)
{
    return clamped (index) == panelLevel ? juce::String ("panel")
                                         : "room" + juce::String (integerLevel (index));
}

juce::String headName (int index)
{
    return "head" + juce::String (integerLevel (index));
}

// Levels up to 35 have no lips; index 4 gives "lip75".
juce::String lipName (int index)
{
    return clamped (index) <= panelLevel ? juce::String() : "lip" + juce::String (integerLevel (index));
}

float hoseStrength (int index)
{
    return hoseStrengths[(size_t) clamped (index)];
}
} // namespace zarvlevels

// Pictures that stand in for each other at one place share an entry, as the five rooms and the six
// heads do. The array's size must follow its rows: with fewer rows than the size, the remaining
// stems and entries would be null.
const std::array<ZarvScenePicture, 42> zarvScenePictures { {
    { "room0", "room" },
    { "room20", "room" },
    { "room50", "room" },
    { "room75", "room" },
    { "room100", "room" },
    { "lip50", "lip50" },
    { "lip75", "lip75" },
    { "lip100", "lip100" },
    { "ripples", "ripples" },
    { "micL", "micL" },
    { "micR", "micR" },
    { "micShakeL", "micShakeL" },
    { "micShakeR", "micShakeR" },
    { "kickLeg", "kickLeg" },
    { "body", "body" },
    { "head0", "head" },
    { "head20", "head" },
    { "head35", "head" },
    { "head50", "head" },
    { "head75", "head" },
    { "head100", "head" },
    { "blink", "blink" },
    { "wince", "wince" },
    { "sweat", "sweat" },
    { "armsHit", "arms" },
    { "armsTomUp", "arms" },
    { "armsTomMid", "arms" },
    { "armsCymbalHit", "arms" },
    { "armsCymbalMid", "arms" },
    { "armsSilence", "arms" },
    { "kit", "kit" },
    { "tomL", "tomL" },
    { "tomR", "tomR" },
    { "cymbal", "cymbalArea" },
    { "cymbalL", "cymbalArea" },
    { "cymbalR", "cymbalArea" },
    { "kickBoom", "kickBoom" },
    { "flash", "flash" },
    { "hose", "hose" },
    { "puff", "puff" },
    { "lampLit", "lampLit" },
    { "dial", "dial" },
} };

namespace
{
// A point is stored as a rectangle of which only the corner counts.
juce::Point<float> pointOf (const facekit::ArtDocs& docs, const char* name)
{
    return docs.rect (name, {}).getPosition();
}

// A single number is stored as the x of a rectangle.
float valueOf (const facekit::ArtDocs& docs, const juce::String& name)
{
    return docs.rect (name, {}).getX();
}

// Looks up one entry for each level, named by the prefix and the level's number: "micLean" at
// index 2 reads "micLean35".
ZarvSceneLayout::PerLevel perLevel (const facekit::ArtDocs& docs, const char* prefix)
{
    ZarvSceneLayout::PerLevel values {};

    for (int i = 0; i < zarvlevels::count; ++i)
        values[(size_t) i] = valueOf (docs, prefix + juce::String (zarvlevels::integerLevel (i)));

    return values;
}
} // namespace

ZarvSceneLayout::ZarvSceneLayout (const facekit::ArtDocs& docs)
{
    auto rect = [&docs] (const char* name) { return docs.rect (name, {}); };

    room = rect ("room");
    ripples = rect ("ripples");
    micL = rect ("micL");
    micShakeL = rect ("micShakeL");
    micR = rect ("micR");
    micShakeR = rect ("micShakeR");
    clown = rect ("clown");
    kickLeg = rect ("kickLeg");
    body = rect ("body");
    head = rect ("head");
    blink = rect ("blink");
    wince = rect ("wince");
    sweat = rect ("sweat");
    arms = rect ("arms");
    kitArea = rect ("kitArea");
    cymbalArea = rect ("cymbalArea");
    tomL = rect ("tomL");
    tomR = rect ("tomR");
    kit = rect ("kit");
    kickBoom = rect ("kickBoom");
    flash = rect ("flash");
    hose = rect ("hose");
    puff = rect ("puff");
    lampLit = rect ("lampLit");
    dial = rect ("dial");
    dialHit = rect ("dialHit");

    for (int i = 0; i < zarvlevels::count; ++i)
    {
        // A level without lips is not looked up and gets an empty rectangle, which adds nothing
        // when it is united with other areas.
        auto name = zarvlevels::lipName (i);
        lips[(size_t) i] = name.isEmpty() ? Rect() : docs.rect (name, {});
    }

    floorY = pointOf (docs, "floorY").y;
    kitCentre = pointOf (docs, "kitCentre");
    micFootL = pointOf (docs, "micFootL");
    micFootR = pointOf (docs, "micFootR");
    hip = pointOf (docs, "hip");
    headCentre = pointOf (docs, "headCentre");
    dialCentre = pointOf (docs, "dialCentre");
    legLift = pointOf (docs, "legLift");
    dialAngle = valueOf (docs, "dialAngle");

    micLean = perLevel (docs, "micLean");
    micSink = perLevel (docs, "micSink");
    blinkOK = perLevel (docs, "blinkOK");
}

const ZarvSceneLayout::Rect& ZarvSceneLayout::lipRect (int levelIndex) const
{
    return lips[(size_t) zarvlevels::clamped (levelIndex)];
}
