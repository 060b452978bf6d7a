#pragma once

#include "ArtStore.h"

#include <deque>
#include <string>
#include <vector>

/** A resource table built in memory, laid out as the framework's resource builder lays out an
    embedded one. Add every resource before taking `source`. */
class ResourceTable
{
public:
    ResourceTable() = default;
    ResourceTable (const ResourceTable&) = delete;
    ResourceTable& operator= (const ResourceTable&) = delete;
    ~ResourceTable();

    void add (const std::string& name, const juce::MemoryBlock& bytes);

    /** Registers a name whose getter answers with no bytes. */
    void missing (const std::string& name);

    const facekit::ArtSource& source();
    int size() const noexcept { return (int) names.size(); }

private:
    std::deque<std::string> names;
    std::deque<juce::MemoryBlock> contents;
    std::vector<const char*> nameTable;
    facekit::ArtSource table;
};
