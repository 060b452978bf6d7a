/*
 * Loads art from folders on disk into a resource table, under names derived from the file names.
 */
#include "ArtFiles.h"

namespace
{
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

    // The extension comes with its dot, which is dropped here; the rest of it is not filtered.
    return (keep (file.getFileNameWithoutExtension()) + "_" + file.getFileExtension().substring (1))
        .toStdString();
}
} // namespace

void addArtFolders (ResourceTable& table, const std::vector<juce::File>& folders)
{
    for (auto& folder : folders)
    {
        // The search promises no order, so sorting keeps the table's order the same on every
        // machine.
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.png;*.json");
        files.sort();

        for (auto& file : files)
        {
            juce::MemoryBlock bytes;

            // Empty files are skipped too.
            if (file.loadFileAsData (bytes) && bytes.getSize() > 0)
                table.add (resourceName (file), bytes);
        }
    }
}
