/*
 * Turns the snapshot tool's arguments into options, names the picture files and writes the help
 * text. parseCommandLine splits the arguments into words, gives each option to its own parser, and
 * checks at the end that no two pictures share a name. That check and the naming of frames both
 * rest on frameFile, so a changed name pattern is checked as well. The help text takes its memory
 * figures from sheetBytes, which follows the layout constants of the contact sheet.
 */
#include "SnapshotCommandLine.h"

#include "CommandLineParts.h"
#include "ContactSheet.h"
#include "ControlMapping.h"
#include "DecodedFile.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

namespace snapshot
{
namespace
{
using commandline::refuse;
using commandline::resolvePath;
using commandline::takeFileName;

// Lists like "1.25, 2.5" may carry spaces around their numbers.
std::optional<double> parseNumber (const juce::String& text)
{
    return commandline::parseFiniteNumber (text.trim());
}

juce::Result parseTimes (const juce::String& value, std::vector<double>& times)
{
    // The list is replaced, not extended: the default of 2 s goes, and a second --at overrides the
    // first.
    times.clear();

    for (auto& item : juce::StringArray::fromTokens (value, ",", ""))
    {
        const auto t = parseNumber (item);

        if (! t || *t < 0.0 || *t > longestSession)
            return refuse ("--at takes times from 0 to " + juce::String (longestSession) +
                           " seconds separated by commas, not \"" + value + "\"");

        times.push_back (*t);
    }

    // An empty value splits into no items at all, so the loop has had nothing to refuse.
    if (times.empty())
        return refuse ("--at needs at least one time");

    // Sorting comes first because unique drops only neighbouring duplicates: "2,1,2" becomes 1, 2.
    // The positions in this sorted list are the indices that frameFile takes.
    std::sort (times.begin(), times.end());
    times.erase (std::unique (times.begin(), times.end()), times.end());
    return juce::Result::ok();
}

juce::Result parseSize (const juce::String& value, FaceSetup& face)
{
    const auto parts = juce::StringArray::fromTokens (value, "x", "");
    // Anything but two parts leaves both numbers empty, so "560" and "560x420x2" are refused by
    // the same test as a bad number.
    const auto width = parts.size() == 2 ? parseNumber (parts[0]) : std::nullopt;
    const auto height = parts.size() == 2 ? parseNumber (parts[1]) : std::nullopt;
    auto whole = [] (const std::optional<double>& n)
    { return n && *n == std::floor (*n) && *n >= smallestSide && *n <= largestSide; };

    if (! whole (width) || ! whole (height))
        return refuse ("--size takes WIDTHxHEIGHT in whole pixels from " + juce::String (smallestSide) +
                       " to " + juce::String (largestSide) + ", not \"" + value + "\"");

    // Both sides are known to be whole and in range by now, so the casts lose nothing, and a
    // refused size leaves the face as it was.
    face.width = (int) *width;
    face.height = (int) *height;
    return juce::Result::ok();
}

// "35" sets the control from the start; "35,100@1.5" also turns it to 100 at 1.5 s.
juce::Result parseControl (const juce::String& value, FaceSetup& face)
{
    face.control.clear();
    auto bad = [&value]
    {
        return refuse ("--zarv takes a value from 0 to 100, then optionally VALUE@SECONDS changes in "
                       "order of time, not \"" +
                       value + "\"");
    };

    for (auto& item : juce::StringArray::fromTokens (value, ",", ""))
    {
        const auto at = item.containsChar ('@') ? parseNumber (item.fromFirstOccurrenceOf ("@", false, false))
                                                : std::optional<double> (0.0);
        const auto v = parseNumber (item.upToFirstOccurrenceOf ("@", false, false));

        // Times may be equal but not fall, since a session walks through the steps with a single
        // index and would hold back a step placed behind a later one. Of two steps at the same
        // time, the last one stays in force.
        if (! v || ! at || *v < lowestPosition || *v > highestPosition || *at < 0.0 || *at > longestSession ||
            (! face.control.empty() && *at < face.control.back().at))
            return bad();

        face.control.push_back ({ *at, (float) *v });
    }

    return face.control.empty() ? bad() : juce::Result::ok();
}
// No picture may overwrite another: the sheet and the pictures of the times, whose names carry
// the time to the millisecond.
juce::Result checkOutputNames (const SnapshotOptions& options)
{
    // Without OUT only the sheet is drawn, and there is no other name for it to meet.
    if (options.output == juce::File())
        return juce::Result::ok();

    std::map<juce::String, double> timeByName;

    for (size_t i = 0; i < options.times.size(); ++i)
    {
        // The names are compared as they will be written, after rounding: 1.0001 and 1.0004 both
        // give "1.000", so these two different times are refused.
        const auto name = frameFile (options, i).getFullPathName();

        if (name == options.sheet.getFullPathName())
            return refuse ("the --sheet FILE " + commandline::shown (name) + " is also the picture at " +
                           juce::String (options.times[i], 3) + " s; give it another name");

        // emplace leaves an entry that is already there alone, so other still holds the earlier
        // time for the message.
        if (const auto [other, added] = timeByName.emplace (name, options.times[i]); ! added)
            return refuse ("the pictures at " + juce::String (other->second) + " s and " +
                           juce::String (options.times[i]) + " s would both be " + commandline::shown (name) +
                           "; give times a millisecond apart");
    }

    return juce::Result::ok();
}
} // namespace

// Estimates the pixel memory of a contact sheet, its separate pictures and the composed image
// together. At 560x420 and scale 1 with six rows, the 36 pictures have 8,467,200 pixels and the
// sheet of 3402x2694 has 9,164,988, which makes about 53 MB.
std::size_t sheetBytes (const FaceSetup& face)
{
    // Every picture of every row is kept until the sheet is composed from them; 3 bytes a pixel.
    const auto side = [&face] (int editorPixels)
    { return (std::size_t) std::lround ((float) editorPixels * face.scale); };
    const auto rows = std::size (sheetLevels);
    const auto pictures = rows * sheetColumns * side (face.width) * side (face.height);
    // There is a gap before the first column and one after each column; the height follows the
    // same pattern, with a label added to each row.
    const auto sheetWidth = side (sheetGap) + sheetColumns * (side (face.width) + side (sheetGap));
    const auto sheetHeight =
        side (sheetGap) + rows * (side (face.height) + side (sheetLabelHeight) + side (sheetGap));
    return 3 * (pictures + sheetWidth * sheetHeight);
}

juce::Result parseCommandLine (const juce::StringArray& arguments, SnapshotOptions& options)
{
    juce::StringArray paths;
    options.times = { 2.0 };

    std::vector<commandline::CommandLineWord> words;

    // A request for help or version returns here with success, before any file name is demanded.
    // The caller must therefore look at those two flags before it uses the other options.
    if (const auto read = commandline::readWords (
            arguments, { "--audio", "--at", "--size", "--scale", "--zarv", "--sheet" }, words,
            options.showHelp, options.showVersion);
        read.failed() || options.showHelp || options.showVersion)
        return read;

    for (const auto& [argument, value, takesValue] : words)
    {
        // The order of the branches matters: the number options come before the test for an empty
        // value, so they refuse one in their own words, and --audio and --sheet come after it, so
        // they never resolve an empty name. A word that matches no branch goes to takeFileName,
        // which can refuse it.
        juce::Result parsed = juce::Result::ok();

        if (argument == "--fallback")
            options.face.fallback = true;
        else if (argument == "--force")
            options.replaceReadOnly = true;
        else if (argument == "--at")
            parsed = parseTimes (value, options.times);
        else if (argument == "--size")
            parsed = parseSize (value, options.face);
        else if (argument == "--zarv")
            parsed = parseControl (value, options.face);
        else if (argument == "--scale")
        {
            const auto scale = parseNumber (value);

            if (! scale || *scale < 1.0 || *scale > 3.0)
                return refuse ("--scale takes a pixel density from 1 to 3, not \"" + value + "\"");

            options.face.scale = (float) *scale;
        }
        else if (takesValue && value.isEmpty())
            return refuse (argument + " needs a file name");
        else if (argument == "--audio")
            options.audio = resolvePath (value);
        else if (argument == "--sheet")
            options.sheet = resolvePath (value);
        else
            parsed = takeFileName (argument, paths);

        if (parsed.failed())
            return parsed;
    }

    if (paths.size() > 1)
        return refuse ("expected one picture file name, OUT");

    // The sheet alone is enough, in which case output stays a default File.
    if (paths.isEmpty() && options.sheet == juce::File())
        return refuse ("expected a picture file name, OUT, or --sheet FILE");

    if (paths.size() == 1)
        options.output = resolvePath (paths[0]);

    // This has to wait until all words are read, because the names depend on OUT, the times and
    // the sheet together, in whatever order they were given.
    return checkOutputNames (options);
}

juce::File frameFile (const SnapshotOptions& options, size_t timeIndex)
{
    // A single time draws to OUT itself, with no time in its name. Otherwise timeIndex must be a
    // valid position in options.times.
    if (options.times.size() <= 1)
        return options.output;

    const auto& out = options.output;
    return out.getSiblingFile (out.getFileNameWithoutExtension() + "-" +
                               juce::String (options.times[timeIndex], 3) + "s" + out.getFileExtension());
}

juce::String usageText()
{
    // Units are decimal, with a change from whole megabytes to tenths of a gigabyte at 1e9 bytes.
    const auto memory = [] (const FaceSetup& face)
    {
        const auto bytes = (double) sheetBytes (face);
        return bytes < 1e9 ? juce::String (juce::roundToInt (bytes / 1e6)) + " MB"
                           : juce::String (bytes / 1e9, 1) + " GB";
    };
    FaceSetup largest;
    // A side of 3360 gives about 2.5 GB at scale 1 and 22.1 GB at scale 3, so the byte count needs
    // a 64-bit size.
    largest.width = largest.height = largestSide;
    auto largestDense = largest;
    largestDense.scale = 3.0f;

    // Only the audio formats and the memory figures are filled in from code. The defaults, ranges
    // and number of levels are written out in the text and must be changed by hand along with the
    // constants and parsers they describe.
    return "Usage: zarv-snapshot [options] OUT.png\n"
           "  or:  zarv-snapshot [options] --sheet SHEET.png [OUT.png]\n"
           "\n"
           "Draws the Zarv editor into PNG pictures without a window, for reviewing the face. The real\n"
           "editor, with its embedded art, watches a real processor that plays the audio in simulated\n"
           "time; the editor's frames are stepped at 60 per second of that time. The same arguments\n"
           "give the same pictures.\n"
           "\n"
           "Options:\n"
           "  --audio FILE      play FILE (" +
           juce::String (render::readFormatsText) +
           "; mono or stereo) instead of the\n"
           "                    built-in drum pattern (8 s, 48 kHz); after its end the audio is silent\n"
           "  --at T[,T...]     seconds of the session at which OUT is drawn (default 2); with more\n"
           "                    than one time each picture is OUT with its time before the extension,\n"
           "                    face-1.250s.png\n"
           "  --size WxH        the editor's size in pixels (default 560x420, from 56 to 3360 a side)\n"
           "  --scale S         pixels per editor pixel, 1 to 3, as on a high-density screen (default 1)\n"
           "  --zarv V[,V@T...]\n"
           "                    how hard the room is pushed, 0 to 100 (default 35); each V@T turns it\n"
           "                    to V at T seconds, to watch the room change level\n"
           "  --fallback        draw the plain face (the knob, the lamp and the brick wall) that the\n"
           "                    editor shows when its scene art is incomplete\n"
           "  --sheet FILE      also draw a contact sheet: a row for each of the six reaction levels,\n"
           "                    with the face at rest, on a hit, after it and on a later hit, labelled\n"
           "                    (--zarv does not apply to it); its pictures are held in memory until\n"
           "                    it is composed: about " +
           memory (FaceSetup {}) + " at the default size, " + memory (largest) + " at the largest,\n" +
           "                    and " + memory (largestDense) + " at the largest with --scale 3\n" +
           "  --force           replace pictures that are read-only\n"
           "  -h, --help        show this text\n"
           "  --version         show the program's name and version\n"
           "\n"
           "Pictures are written under a temporary name and put in place only when all are complete.\n"
           "Exit status: 0 done, 1 the snapshot failed, 2 bad command line.\n";
}
} // namespace snapshot
