#pragma once

#include "Lv2Subject.h"

#include <string>
#include <vector>

/** An open compressor from the system's LV2 packages, set so that it reduces gain on the drum
    material (peaks near -6 dBFS). */
struct Peer
{
    std::string name;
    std::string setting; // what the controls were set to, for the table
    std::string package; // the Debian package that installs it
    Lv2PeerSettings lv2;
};

std::vector<Peer> peerList();
