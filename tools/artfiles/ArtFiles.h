#pragma once

#include "ArtStore.h"

#include <deque>
#include <string>
#include <vector>

/** A resource table read from art folders on disk, named as the embedded table names its
    resources ("room50@2x.png" as "room502x_png", "art.json" as "art_json"), for tests and
    benchmarks that need the real art without the embedded copy. */
class ArtFiles
{
public:
    /** Reads every .png and .json file directly inside each folder; unreadable files are skipped. */
    explicit ArtFiles (const std::vector<juce::File>& folders);
    ~ArtFiles();

    ArtFiles (const ArtFiles&) = delete;
    ArtFiles& operator= (const ArtFiles&) = delete;

    const facekit::ArtSource& source() const noexcept { return table; }
    int size() const noexcept { return (int) names.size(); }

private:
    std::deque<std::string> names;
    std::deque<juce::MemoryBlock> contents;
    std::vector<const char*> nameTable;
    facekit::ArtSource table;
};
