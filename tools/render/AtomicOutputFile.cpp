#include "AtomicOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace render
{
AtomicOutputFile::AtomicOutputFile (const juce::File& destination)
    : target (destination), temporary (destination, juce::TemporaryFile::useHiddenFile)
{
}

juce::Result AtomicOutputFile::open()
{
    if (target.isDirectory())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": it is a directory");

    stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " +
                                   stream->getStatus().getErrorMessage());
    return juce::Result::ok();
}

juce::Result AtomicOutputFile::commit()
{
    // The framework's move deletes the destination first; rename replaces it atomically.
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(),
                     target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " +
                                   juce::String (std::strerror (errno)));
    return juce::Result::ok();
}
} // namespace render
