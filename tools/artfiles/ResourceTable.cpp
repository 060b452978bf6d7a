/*
 * Answers resource requests from memory through a plain function that receives only a name. Lookup
 * compares the pointer and not the text, so the name must be a pointer taken from the table's own
 * list; an equal string elsewhere finds nothing.
 */
#include "ResourceTable.h"

#include <map>

namespace
{
// The resource getter has no context, so the tables answer by the address of the name asked.
std::map<const char*, const juce::MemoryBlock*>& registry()
{
    static std::map<const char*, const juce::MemoryBlock*> entries;
    return entries;
}

const char* getResource (const char* name, int& size)
{
    auto found = registry().find (name);

    if (found == registry().end() || found->second == nullptr)
    {
        size = 0;
        return nullptr;
    }

    size = (int) found->second->getSize();
    return static_cast<const char*> (found->second->getData());
}
} // namespace

ResourceTable::~ResourceTable()
{
    for (auto& name : names)
        registry().erase (name.c_str());
}

void ResourceTable::add (const std::string& name, const juce::MemoryBlock& bytes)
{
    // A deque leaves existing elements in place when it grows at the end, so the addresses kept in
    // the registry stay valid.
    names.push_back (name);
    contents.push_back (bytes);
    registry()[names.back().c_str()] = &contents.back();
}

void ResourceTable::missing (const std::string& name)
{
    names.push_back (name);
    registry()[names.back().c_str()] = nullptr;
}

const facekit::ArtSource& ResourceTable::source()
{
    nameTable.clear();

    for (auto& name : names)
        nameTable.push_back (name.c_str());

    table = { nameTable.data(), (int) nameTable.size(), getResource };
    return table;
}
