#include "ArtFiles.h"

#include <map>

namespace
{
// The getter has no context, so the tables answer by the address of the name asked.
std::map<const char*, const juce::MemoryBlock*>& registry()
{
    static std::map<const char*, const juce::MemoryBlock*> entries;
    return entries;
}

const char* getResource (const char* name, int& size)
{
    auto found = registry().find (name);

    if (found == registry().end())
    {
        size = 0;
        return nullptr;
    }

    size = (int) found->second->getSize();
    return static_cast<const char*> (found->second->getData());
}

// The resource builder keeps letters, digits and underscores and drops the rest; the extension
// follows an underscore.
std::string resourceName (const juce::File& file)
{
    auto keep = [] (const juce::String& text)
    {
        juce::String kept;

        for (auto c : text)
            if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_')
                kept << juce::String::charToString (c);

        return kept;
    };

    return (keep (file.getFileNameWithoutExtension()) + "_" + file.getFileExtension().substring (1))
        .toStdString();
}
} // namespace

ArtFiles::ArtFiles (const std::vector<juce::File>& folders)
{
    for (auto& folder : folders)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.png;*.json");
        files.sort();

        for (auto& file : files)
        {
            juce::MemoryBlock bytes;

            if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
                continue;

            names.push_back (resourceName (file));
            contents.push_back (std::move (bytes));
            registry()[names.back().c_str()] = &contents.back();
        }
    }

    for (auto& name : names)
        nameTable.push_back (name.c_str());

    table = { nameTable.data(), (int) nameTable.size(), getResource };
}

ArtFiles::~ArtFiles()
{
    for (auto& name : names)
        registry().erase (name.c_str());
}
