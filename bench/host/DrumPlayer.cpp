// A JACK client that plays the generated drums round and round on two outputs, for a host's share
// of a core to be measured while a plug-in in it hears drums. It prints "ready" once its ports are
// registered and plays until it is stopped.
//
//   jack-drum-player [CLIENT_NAME]   (zarv-drums by default)

#include "DrumSignals.h"

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double patternSeconds = 8.0;

struct Player
{
    std::vector<float> drums;
    size_t position = 0;
    jack_port_t* outputs[2] {};
};

std::atomic<bool> stopRequested { false };

int play (jack_nframes_t frames, void* arg)
{
    auto& player = *static_cast<Player*> (arg);
    float* out[2];

    for (int channel = 0; channel < 2; ++channel)
        out[channel] = static_cast<float*> (jack_port_get_buffer (player.outputs[channel], frames));

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[0][i] = out[1][i] = player.drums[player.position];
        player.position = (player.position + 1) % player.drums.size();
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : "zarv-drums";
    jack_status_t status {};
    auto* client = jack_client_open (name, JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "jack-drum-player: no JACK server to join (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    Player player;
    player.drums = drumsignals::pattern ((double) jack_get_sample_rate (client), patternSeconds);
    player.outputs[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    player.outputs[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    if (player.outputs[0] == nullptr || player.outputs[1] == nullptr || player.drums.empty() ||
        jack_set_process_callback (client, play, &player) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "jack-drum-player: cannot set up the client's ports\n");
        jack_client_close (client);
        return 1;
    }

    std::signal (SIGTERM, [] (int) { stopRequested = true; });
    std::signal (SIGINT, [] (int) { stopRequested = true; });
    std::printf ("ready\n");
    std::fflush (stdout);

    while (! stopRequested)
        usleep (100000);

    jack_client_close (client);
    return 0;
}
