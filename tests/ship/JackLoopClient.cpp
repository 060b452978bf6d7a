// A JACK client that plays drums into the running standalone application's inputs, records its
// outputs, and checks that what comes back is the drums compressed; and a check of the state the
// application saved when it was closed.
//
//   jack-loop-client play       plays, records, checks, then asks the application's window to close
//   jack-loop-client state FILE checks the processor state in the application's settings FILE

#include "DrumSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* clientName = "zarv-jack-test";
constexpr const char* applicationPorts = "^Zarv[^:]*:";
constexpr double playSeconds = 8.0;
constexpr double tailSeconds = 1.0;
constexpr int waitSeconds = 30;

int fail (const std::string& message)
{
    std::fprintf (stderr, "jack-loop-client: %s\n", message.c_str());
    return 1;
}

double decibels (double ratio)
{
    return 10.0 * std::log10 (std::max (ratio, 1e-30));
}

/** What the process callback shares with the main thread; everything is allocated before the
    client is activated. */
struct Loop
{
    std::vector<float> drums;
    std::vector<float> recorded[2];
    jack_port_t* play[2] {};
    jack_port_t* record[2] {};
    std::atomic<bool> playing { false };
    std::atomic<bool> finished { false };
    size_t cursor = 0;
};

int process (jack_nframes_t frames, void* arg)
{
    auto& loop = *static_cast<Loop*> (arg);
    float* out[2];
    const float* in[2];
    for (int c = 0; c < 2; ++c)
    {
        out[c] = static_cast<float*> (jack_port_get_buffer (loop.play[c], frames));
        in[c] = static_cast<const float*> (jack_port_get_buffer (loop.record[c], frames));
    }

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const auto playingNow =
            loop.playing.load (std::memory_order_relaxed) && ! loop.finished.load (std::memory_order_relaxed);
        const auto sample = playingNow && loop.cursor < loop.drums.size() ? loop.drums[loop.cursor] : 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            out[c][i] = sample;
            if (playingNow)
                loop.recorded[c][loop.cursor] = in[c][i];
        }
        if (playingNow && ++loop.cursor == loop.recorded[0].size())
            loop.finished.store (true);
    }
    return 0;
}

/** The application's audio ports of one direction, once it has registered them. */
std::vector<std::string> applicationPortNames (jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports (client, applicationPorts, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (auto** p = ports; *p != nullptr; ++p)
            names.emplace_back (*p);
        jack_free (ports);
    }
    std::sort (names.begin(), names.end());
    return names;
}

/** The lag of recorded behind played, found from the first clear onset and refined by correlation. */
size_t findLag (const std::vector<float>& played, const std::vector<float>& recorded)
{
    const auto onset = [] (const std::vector<float>& x)
    {
        const auto peak = std::abs (*std::max_element (
            x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        return (size_t) (std::find_if (x.begin(), x.end(),
                                       [peak] (float v) { return std::abs (v) > 0.05f * peak; }) -
                         x.begin());
    };
    const auto guess = (long) onset (recorded) - (long) onset (played);
    const auto window = std::min (played.size() / 2, (size_t) 48000);

    long best = std::max (0L, guess);
    double bestScore = -1.0;
    for (long lag = std::max (0L, guess - 256); lag <= guess + 256; ++lag)
    {
        double score = 0.0;
        for (size_t i = 0; i < window && i + (size_t) lag < recorded.size(); ++i)
            score += (double) played[i] * recorded[i + (size_t) lag];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return (size_t) best;
}

double crestDb (const std::vector<double>& x)
{
    double peak = 0.0, power = 0.0;
    for (auto v : x)
    {
        peak = std::max (peak, std::abs (v));
        power += v * v;
    }
    return decibels (peak * peak / (power / (double) x.size()));
}

/** Checks one recorded channel against what was played: present, changed, and with its peaks held
    down relative to its body. */
bool checkCompressed (const std::vector<float>& played, const std::vector<float>& recorded, int channel)
{
    const auto lag = findLag (played, recorded);
    const auto length = std::min (played.size(), recorded.size() - std::min (lag, recorded.size()));
    std::vector<double> in (played.begin(), played.begin() + (long) length);
    std::vector<double> out (recorded.begin() + (long) lag, recorded.begin() + (long) (lag + length));

    double inPower = 0.0, outPower = 0.0, cross = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        inPower += in[i] * in[i];
        outPower += out[i] * out[i];
        cross += in[i] * out[i];
    }
    // The part of the output that no fixed gain on the input explains: zero when it is the input.
    const auto gain = cross / std::max (inPower, 1e-30);
    double residual = 0.0;
    for (size_t i = 0; i < length; ++i)
        residual += (out[i] - gain * in[i]) * (out[i] - gain * in[i]);

    const auto levelDb = decibels (outPower / std::max (inPower, 1e-30));
    const auto residualDb = decibels (residual / std::max (outPower, 1e-30));
    const auto crestInDb = crestDb (in), crestOutDb = crestDb (out);
    std::printf (
        "channel %d: lag %zu frames, output level %+.2f dB against the input, unexplained by a fixed gain "
        "%.1f dB, crest factor %.2f dB in, %.2f dB out\n",
        channel + 1, lag, levelDb, residualDb, crestInDb, crestOutDb);

    if (std::abs (levelDb) > 12.0)
        return ! fail ("the output is silent or far from the input's level");
    if (residualDb < -30.0)
        return ! fail ("the output is the input unchanged");
    if (crestOutDb > crestInDb - 1.0)
        return ! fail ("the output's peaks are not held down");
    return true;
}

/** Finds the application's top-level window by its title. */
Window findWindow (Display* display, Window parent, const char* title)
{
    // The framework writes the title as UTF-8, which XFetchName does not return; the bytes of a
    // plain ASCII title are the same in any encoding.
    XTextProperty name {};
    if (XGetWMName (display, parent, &name) != 0 && name.value != nullptr)
    {
        const auto found = std::string (reinterpret_cast<const char*> (name.value), name.nitems) == title;
        XFree (name.value);
        if (found)
            return parent;
    }

    Window root = 0, ignored = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, parent, &root, &ignored, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow (display, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

/** The display the application runs on. The connection is opened before the application starts
    and holds the window manager's atoms: the framework looks them up without creating them, and
    on a bare virtual display with no window manager they would not exist yet. */
class WindowCloser
{
public:
    WindowCloser() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
        {
            protocols = XInternAtom (display, "WM_PROTOCOLS", False);
            deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            XSync (display, False);
        }
    }

    ~WindowCloser()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowCloser (const WindowCloser&) = delete;
    WindowCloser& operator= (const WindowCloser&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** Asks the application to close as a window manager would, so that it saves its state. */
    int close (const char* title)
    {
        const auto window = findWindow (display, DefaultRootWindow (display), title);
        if (window == 0)
            return fail ("the application's window \"" + std::string (title) + "\" is not on the display");

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XSync (display, False);
        return 0;
    }

private:
    Display* display;
    Atom protocols = 0;
    Atom deleteWindow = 0;
};

int play()
{
    WindowCloser closer;
    if (! closer.isOpen())
        return fail ("no X display to run the application on");

    // The server may still be starting.
    jack_status_t status {};
    jack_client_t* client = nullptr;
    for (int tries = 0; tries < waitSeconds * 10 && client == nullptr; ++tries)
    {
        client = jack_client_open (clientName, JackOptions (JackNoStartServer | JackUseExactName), &status);
        if (client == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    if (client == nullptr)
        return fail ("cannot reach the JACK server (status " + std::to_string ((int) status) + ")");

    Loop loop;
    const auto rate = (double) jack_get_sample_rate (client);
    const auto pattern = drumsignals::pattern (rate, playSeconds / 2.0);
    loop.drums.reserve (2 * pattern.size());
    loop.drums.insert (loop.drums.end(), pattern.begin(), pattern.end());
    loop.drums.insert (loop.drums.end(), pattern.begin(), pattern.end());
    for (auto& r : loop.recorded)
        r.assign (loop.drums.size() + (size_t) (tailSeconds * rate), 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        const auto n = std::to_string (c + 1);
        loop.play[c] =
            jack_port_register (client, ("play_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.record[c] =
            jack_port_register (client, ("record_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (loop.play[c] == nullptr || loop.record[c] == nullptr)
            return fail ("cannot register ports");
    }
    jack_set_process_callback (client, process, &loop);
    if (jack_activate (client) != 0)
        return fail ("cannot activate the client");

    std::printf ("ready: waiting for the application's ports\n");
    std::fflush (stdout);

    // The application opens its device with our ports as its input and output device; once its
    // ports are there, the connections are made here too, in case it did not make them itself.
    // It may close and open its device again while it starts (its ports go and come back), so a
    // connection that fails is tried again with the ports found then.
    std::vector<std::string> inputs, outputs;
    bool connected = false;
    for (int tries = 0; tries < waitSeconds * 10 && ! connected; ++tries)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        inputs = applicationPortNames (client, JackPortIsInput);
        outputs = applicationPortNames (client, JackPortIsOutput);
        connected = inputs.size() >= 2 && outputs.size() >= 2;
        for (int c = 0; c < 2 && connected; ++c)
        {
            const auto in = jack_connect (client, jack_port_name (loop.play[c]), inputs[(size_t) c].c_str());
            const auto out =
                jack_connect (client, outputs[(size_t) c].c_str(), jack_port_name (loop.record[c]));
            connected = (in == 0 || in == EEXIST) && (out == 0 || out == EEXIST);
        }
    }
    if (inputs.size() < 2 || outputs.size() < 2)
        return fail ("the application registered no stereo JACK ports within " +
                     std::to_string (waitSeconds) + " s");
    if (! connected)
        return fail ("cannot connect to the application's ports within " + std::to_string (waitSeconds) +
                     " s");

    std::printf ("connected to %s, %s and %s, %s at %.0f Hz\n", inputs[0].c_str(), inputs[1].c_str(),
                 outputs[0].c_str(), outputs[1].c_str(), rate);

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    loop.playing.store (true);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds ((int) (playSeconds + tailSeconds) + waitSeconds);
    while (! loop.finished.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    jack_deactivate (client);
    jack_client_close (client);
    if (! loop.finished.load())
        return fail ("the JACK server stopped running the recording");

    auto ok = true;
    for (int c = 0; c < 2; ++c)
        ok = checkCompressed (loop.drums, loop.recorded[c], c) && ok;
    const auto closed = closer.close ("Zarv");
    return ok && closed == 0 ? 0 : 1;
}

/** The processor's saved state must carry the part level that its audio thread learned and
    published after its blocks. */
int checkState (const char* settingsPath)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (juce::File (juce::String (settingsPath)), options);
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (settings.getValue ("filterState")) || blob.getSize() == 0)
        return fail ("the application saved no processor state in " + std::string (settingsPath));

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return fail ("the saved processor state is unreadable");

    const auto seconds = xml->getDoubleAttribute ("partSeconds", 0.0);
    const auto levelDb = xml->getDoubleAttribute ("partLevelDb", -1000.0);
    std::printf ("saved state: partLevelDb %.2f dB after partSeconds %.2f s\n", levelDb, seconds);
    if (seconds <= 0.0 || levelDb < -80.0 || levelDb > 6.0)
        return fail ("the saved state holds no learned part level: the processor's blocks were not seen");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "play") == 0)
        return play();
    if (argc == 3 && std::strcmp (argv[1], "state") == 0)
        return checkState (argv[2]);
    std::fprintf (stderr, "usage: jack-loop-client play | jack-loop-client state SETTINGS_FILE\n");
    return 2;
}
