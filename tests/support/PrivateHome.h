#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

#include <unistd.h>

/** A home directory of the test's own (one per process: ctest runs several at once), set as HOME
    while the object lives, so that nothing the user keeps under their home is read or touched. */
class PrivateHome
{
public:
    explicit PrivateHome (const juce::String& name)
        : directory (juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile (name + "-" + juce::String ((int) getpid())))
    {
        directory.createDirectory();
        if (const auto* home = std::getenv ("HOME"))
            previous = home;
        setenv ("HOME", directory.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
        directory.deleteRecursively();
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    const juce::File directory;

private:
    juce::String previous;
};
