// Times our engine, our LV2 build and open LV2 compressors on the same drum material in one run,
// and prints a table of nanoseconds per stereo sample, real-time factor and cost ratios.

#include "ChainSubject.h"
#include "EngineSubject.h"
#include "Lv2Subject.h"
#include "MaterialPass.h"
#include "PeerList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// The engine at this position is the yardstick for every ratio in the table.
constexpr double referencePosition = 35.0;
// A reported reduction below this counts as a failure, because timing a compressor that hardly
// compresses says little about its cost.
constexpr double leastConvincingReductionDb = 1.0;
// Largest sample difference still taken as the same output, 120 dB below a full scale of 1.0.
constexpr double sameOutputTolerance = 1.0e-6;

// Has to match the name of a row exactly, otherwise the closing summary is left out.
const char* const referencePeer = "LSP Limiter 4x"; // the peer the summary compares with

const char* const usage =
    "usage: peer_bench [--rounds N] [--seconds S] [--zarv-lv2 BUNDLE_DIR] [--compare-lv2 BUNDLE_DIR]\n"
    "  --rounds N         timed passes over the material per subject (default 7)\n"
    "  --seconds S        length of the drum material (default 10)\n"
    "  --zarv-lv2 DIR     our LV2 bundle (Zarv.lv2) to time beside the engine\n"
    "  --compare-lv2 DIR  another build's bundle of ours, in a plug-in world of its own, timed beside\n"
    "                     this build's (before and after a change in one run)\n";

struct Options
{
    int rounds = 7;
    double seconds = 10.0;
    // An empty path means that this subject is not part of the run.
    std::string zarvBundle;
    std::string compareBundle;
};

// Reads flags and values in pairs. Asking for help returns false just as a mistake does, so main
// prints the usage and exits with 2 in both cases.
bool parseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        if (flag == "--help")
            return false;
        if (i + 1 >= argc)
        {
            std::fprintf (stderr, "peer_bench: %s needs a value\n", flag.c_str());
            return false;
        }
        const std::string value = argv[++i];
        // Stays null for the two path options, which keeps the number check below from applying to
        // them.
        char* end = nullptr;
        if (flag == "--rounds")
            options.rounds = (int) std::strtol (value.c_str(), &end, 10);
        else if (flag == "--seconds")
            options.seconds = std::strtod (value.c_str(), &end);
        else if (flag == "--zarv-lv2")
            options.zarvBundle = value;
        else if (flag == "--compare-lv2")
            options.compareBundle = value;
        else
        {
            std::fprintf (stderr, "peer_bench: unknown option %s\n", flag.c_str());
            return false;
        }
        // Text left over after the number, as in "10x", is refused. An empty value needs its own
        // test, because parsing it also ends at the terminator.
        if (end != nullptr && (*end != '\0' || value.empty()))
        {
            std::fprintf (stderr, "peer_bench: %s takes a number, not '%s'\n", flag.c_str(), value.c_str());
            return false;
        }
    }
    // The range for seconds is written as a negated condition so that NaN, for which every
    // comparison is false, is refused too.
    if (options.rounds < 1 || options.rounds > 1000 || ! (options.seconds >= 1.0 && options.seconds <= 600.0))
    {
        std::fprintf (stderr, "peer_bench: --rounds must be 1 to 1000 and --seconds 1 to 600\n");
        return false;
    }
    return true;
}

/** One line of the table: a subject, its timings and where its reduction figure comes from. */
struct Row
{
    std::string name, setting;
    std::unique_ptr<BenchSubject> subject;
    // One time per round, in order, so the same index in two rows means the same round.
    std::vector<double> seconds;
    std::vector<float> firstLeft, firstRight; // the untimed first pass
    // Points into the vector of rows, so it may be set only once no more rows will be added.
    const Row* sameSignalPathAs = nullptr;    // whose reduction figure stands for this one's
    std::string reductionNote;                // in place of a reduction figure, for a subject without one
};

/** The median over the rounds of one subject's time over another's in the same round. */
double medianRatio (const std::vector<double>& numerator, const std::vector<double>& denominator)
{
    // Dividing within a round first cancels slowness that hit both subjects. Times of 2, 3 and 10
    // over 1, 1 and 4 give ratios of 2, 3 and 2.5, so the result is 2.5, where dividing the two
    // medians would give 3.
    std::vector<double> ratios;
    for (size_t i = 0; i < numerator.size() && i < denominator.size(); ++i)
        ratios.push_back (numerator[i] / denominator[i]);
    return TimingSummary (ratios).median;
}

/** The system's one-minute load average, or -1 where it cannot be read. */
double loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    double load = -1.0;
    file >> load;
    // The stream's state decides, because a failed read can leave 0 in load, which would pass for
    // an idle machine.
    return file ? load : -1.0;
}

// Compares the kept first passes sample by sample over both channels. Different lengths give
// infinity, which no tolerance accepts.
double largestDifference (const Row& a, const Row& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < a.firstLeft.size() && i < b.firstLeft.size(); ++i)
        largest = std::max ({ largest, std::abs ((double) a.firstLeft[i] - b.firstLeft[i]),
                              std::abs ((double) a.firstRight[i] - b.firstRight[i]) });
    return a.firstLeft.size() == b.firstLeft.size() ? largest : INFINITY;
}

// Asks the file system whether both paths lead to the same directory, so a trailing slash or a
// symbolic link makes no difference. A path that does not exist gives false instead of an
// exception.
bool sameDirectory (const std::string& a, const std::string& b)
{
    std::error_code failed;
    return std::filesystem::equivalent (a, b, failed) && ! failed;
}

// The format must hold exactly one conversion for a double. Results longer than 63 characters are
// cut off.
std::string formatted (const char* format, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parseOptions (argc, argv, options))
    {
        std::fputs (usage, stderr);
        return 2;
    }

    _mm_setcsr (_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as in a host callback

    const StereoMaterial material (sampleRate, options.seconds);
    // Declared before the rows and so destroyed after them, as each LV2 subject keeps a reference
    // to its world.
    Lv2World world (sampleRate, blockSize,
                    options.zarvBundle.empty() ? std::vector<std::string> {}
                                               : std::vector<std::string> { options.zarvBundle });

    std::unique_ptr<Lv2World> compareWorld; // outlives the rows, whose subjects it holds
    std::vector<Row> rows;
    for (const auto position : { 0.0, referencePosition, 62.5, 100.0 })
        rows.push_back ({ "Zarv engine",
                          formatted ("position %g", position),
                          std::make_unique<EngineSubject> (sampleRate, position),
                          {},
                          {},
                          {},
                          nullptr,
                          {} });
    // The index of referencePosition in the list of positions above; it has to follow any change
    // to that list.
    const auto referenceRow = (size_t) 1;
    // Rows are remembered by index while the vector is being filled, since adding one can move
    // them all and leave pointers dangling.
    const auto chainRow = rows.size();
    rows.push_back ({ "Zarv chain alone",
                      "position 35, trim 0 dB, with the oversampler",
                      std::make_unique<ChainSubject> (sampleRate, referencePosition),
                      {},
                      {},
                      {},
                      nullptr,
                      {} });

    // A subject that cannot be set up is reported and counted, and the run goes on with the
    // others; the count decides the exit code at the end.
    auto failures = 0;
    std::string error;
    std::optional<size_t> zarvLv2Row;
    if (! options.zarvBundle.empty())
    {
        // The parameter's default is the reference position, so no control needs sending.
        const auto provider = world.bundleDirectoryOf (ZARV_LV2_URI);
        // Stays null unless the URI is provided by the very bundle given on the command line.
        // Without the directory check, an installed copy with the same URI could be timed in its
        // place.
        std::unique_ptr<Lv2Subject> subject;
        if (provider.empty())
            error = options.zarvBundle + " holds no plug-in " + ZARV_LV2_URI + " (build the target Zarv_LV2)";
        else if (! sameDirectory (provider, options.zarvBundle))
            error =
                "another bundle, " + provider + ", provides " + ZARV_LV2_URI + "; leave it out of LV2_PATH";
        else
            subject = Lv2Subject::create (world, { ZARV_LV2_URI, {}, {}, {} }, error);
        if (subject == nullptr)
        {
            std::fprintf (stderr, "peer_bench: Zarv LV2: %s\n", error.c_str());
            ++failures;
        }
        else
        {
            zarvLv2Row = rows.size();
            rows.push_back (
                { "Zarv LV2", "position 35 (default)", std::move (subject), {}, {}, {}, nullptr, {} });
        }
    }

    // Another build of ours provides the same URI, so it lives in a world of its own.
    std::optional<size_t> compareRow;
    if (! options.compareBundle.empty())
    {
        compareWorld = std::make_unique<Lv2World> (sampleRate, blockSize,
                                                   std::vector<std::string> { options.compareBundle }, false);
        // The provider's directory needs no check here, because this world has loaded nothing but
        // the one bundle.
        auto subject = Lv2Subject::create (*compareWorld, { ZARV_LV2_URI, {}, {}, {} }, error);
        if (subject == nullptr)
        {
            std::fprintf (stderr, "peer_bench: compared build %s: %s\n", options.compareBundle.c_str(),
                          error.c_str());
            ++failures;
        }
        else
        {
            compareRow = rows.size();
            rows.push_back ({ "Zarv LV2, compared build",
                              "position 35 (default), " + options.compareBundle,
                              std::move (subject),
                              {},
                              {},
                              {},
                              nullptr,
                              {} });
        }
    }

    for (const auto& peer : peerList())
    {
        auto subject = Lv2Subject::create (world, peer.lv2, error);
        if (subject == nullptr)
        {
            std::fprintf (stderr, "peer_bench: %s: %s (Debian package %s)\n", peer.name.c_str(),
                          error.c_str(), peer.package.c_str());
            ++failures;
            continue;
        }
        rows.push_back ({ peer.name, peer.setting, std::move (subject), {}, {}, {}, nullptr, {} });
    }

    // An untimed pass first (caches, lazy set-up, the engine's learning), then the rounds, each
    // subject in turn, so that the machine's moods fall on all of them alike.
    MaterialPass pass (material, blockSize);
    // No subject has processed anything before this pass, so the kept outputs all start from a
    // fresh state and can be compared with each other.
    for (auto& row : rows)
        pass.runAndKeep (*row.subject, row.firstLeft, row.firstRight);
    // One reading before the first round and one after each, so seven rounds give eight.
    std::vector<double> loads { loadAverage() };
    for (int round = 0; round < options.rounds; ++round)
    {
        for (auto& row : rows)
            row.seconds.push_back (pass.run (*row.subject));
        loads.push_back (loadAverage());
    }

    // Another build's output is shown beside ours, not required to be the same.
    if (compareRow.has_value())
        rows[*compareRow].reductionNote =
            formatted ("no meter (output within %.2g of the engine's)",
                       largestDifference (rows[*compareRow], rows[referenceRow]));

    // The build has no reduction meter of its own; the same output as the engine's shows that its
    // reduction is the engine's.
    if (zarvLv2Row.has_value())
    {
        // The vector of rows no longer grows from here on, which makes it possible to keep a
        // pointer to one of its elements.
        auto& row = rows[*zarvLv2Row];
        const auto difference = largestDifference (row, rows[referenceRow]);
        if (difference <= sameOutputTolerance)
            row.sameSignalPathAs = &rows[referenceRow];
        else
        {
            std::fprintf (stderr, "peer_bench: Zarv LV2's output differs from the engine's by up to %g\n",
                          difference);
            ++failures;
        }
    }

    // Has to leave out the same incomplete last block as MaterialPass does, or the time per sample
    // would come out too low.
    const auto samplesPerPass = (double) (material.numSamples() - material.numSamples() % blockSize);
    // With 479744 samples in a pass, 0.0479744 s comes to 100 ns per stereo sample.
    const auto nanoseconds = [&] (double seconds) { return seconds * 1e9 / samplesPerPass; };
    const TimingSummary reference (rows[referenceRow].seconds);

    std::printf ("%d rounds of %.0f s of drums, 48 kHz, block %d, stereo; times are per stereo sample\n\n",
                 options.rounds, options.seconds, blockSize);
    std::printf ("| Subject | Setting | Gain reduction | ns min | ns median | x real time | Zarv 35 / this | "
                 "Zarv 35 / this, median of rounds |\n");
    std::printf ("|---|---|---|---:|---:|---:|---:|---:|\n");
    for (const auto& row : rows)
    {
        const TimingSummary timing (row.seconds);
        std::string reduction;
        // A note takes precedence, then the engine's figure for a row shown to give the same
        // output, then the subject's own figure with its source.
        if (! row.reductionNote.empty())
            reduction = row.reductionNote;
        else if (row.sameSignalPathAs != nullptr)
            reduction = formatted ("%.1f dB (output = engine's)",
                                   row.sameSignalPathAs->subject->largestReductionDb());
        else if (! row.subject->reductionSource().empty())
            reduction = formatted ("%.1f dB", row.subject->largestReductionDb()) + " (" +
                        row.subject->reductionSource() + ")";
        else
            reduction = "unknown";

        // At 48 kHz a sample lasts about 20833 ns, so a subject that needs 100 ns runs at 208
        // times real time. The two ratios put the engine's time on top: above 1 the row is cheaper
        // than the engine at the reference position, below 1 it costs more, and the reference row
        // itself shows 1.00.
        std::printf ("| %s | %s | %s | %.1f | %.1f | %.0f | %.2f | %.2f |\n", row.name.c_str(),
                     row.setting.c_str(), reduction.c_str(), nanoseconds (timing.minimum),
                     nanoseconds (timing.median), 1e9 / sampleRate / nanoseconds (timing.minimum),
                     reference.minimum / timing.minimum,
                     medianRatio (rows[referenceRow].seconds, row.seconds));

        // Rows with a note or a borrowed figure are left out, as their own subject's figure is not
        // the one shown.
        if (row.sameSignalPathAs == nullptr && row.reductionNote.empty() &&
            row.subject->largestReductionDb() < leastConvincingReductionDb)
        {
            std::fprintf (stderr,
                          "peer_bench: %s reduced the gain by only %.2f dB: its setting does not compress "
                          "this material\n",
                          row.name.c_str(), row.subject->largestReductionDb());
            ++failures;
        }
    }
    std::printf (
        "\nx real time and the first ratio use the minima; the ratio is Zarv engine at position 35 over "
        "the row, the last column the median over the rounds of that ratio within each round.\n");

    // The peer has no row if it could not be set up; that has already been counted as a failure,
    // so the summary is skipped.
    const auto peer =
        std::find_if (rows.begin(), rows.end(), [] (const Row& r) { return r.name == referencePeer; });
    if (peer != rows.end())
    {
        std::printf ("\nOver %s (median of per-round ratios; ratio of minima):\n", referencePeer);
        const TimingSummary peerTiming (peer->seconds);
        // Starts with the two rows that are present in every run and adds the LV2 builds only if
        // they were set up.
        std::vector<const Row*> summarised { &rows[referenceRow], &rows[chainRow] };
        if (compareRow.has_value())
            summarised.push_back (&rows[*compareRow]);
        if (zarvLv2Row.has_value())
            summarised.push_back (&rows[*zarvLv2Row]);
        // Here the peer's time is the divisor, the other way round from the table: 0.50 means that
        // the row needs half the peer's time.
        for (const auto* row : summarised)
            std::printf ("  %s, %s: %.2f; %.2f\n", row->name.c_str(), row->setting.c_str(),
                         medianRatio (row->seconds, peer->seconds),
                         TimingSummary (row->seconds).minimum / peerTiming.minimum);
    }

    const auto [leastLoad, mostLoad] = std::minmax_element (loads.begin(), loads.end());
    // An unreadable load is stored as -1, so a single one among the readings makes the minimum
    // negative and drops this line.
    if (*leastLoad >= 0.0)
        std::printf ("\nLoad average (1 min) during the rounds: %.2f to %.2f on %u cores.\n", *leastLoad,
                     *mostLoad, std::thread::hardware_concurrency());
    // The table is printed in full even after failures, so a script has to look at the exit code:
    // 1 means that at least one subject was missing or failed a check.
    return failures == 0 ? 0 : 1;
}
