#pragma once

#include "ResourceTable.h"

#include <vector>

/** Reads every .png and .json file directly inside each folder into the table, named as the
    embedded table names its resources ("room50@2x.png" as "room502x_png", "art.json" as
    "art_json"), for tests and benchmarks that need the real art without the embedded copy.
    Unreadable files are skipped. */
void addArtFolders (ResourceTable& table, const std::vector<juce::File>& folders);
