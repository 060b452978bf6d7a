#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

/** A home directory of the test's own (one per process: ctest runs several at once), set as HOME
    while the object lives, with the XDG folders inside it, so that nothing the user keeps under
    their home is read or touched, by us or by a library a started program loads (a sound
    server's client writes its own folder there). */
class PrivateHome
{
public:
    explicit PrivateHome (const juce::String& name)
        : directory (juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile (name + "-" + juce::String ((int) getpid())))
    {
        directory.createDirectory();
        const std::pair<const char*, const char*> folders[] = { { "HOME", "" },
                                                                { "XDG_CONFIG_HOME", ".config" },
                                                                { "XDG_DATA_HOME", ".local/share" },
                                                                { "XDG_STATE_HOME", ".local/state" },
                                                                { "XDG_CACHE_HOME", ".cache" } };
        for (const auto& [variable, folder] : folders)
        {
            const auto* value = std::getenv (variable);
            previous[variable] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
            const auto path = *folder == '\0' ? directory : directory.getChildFile (folder);
            setenv (variable, path.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~PrivateHome()
    {
        for (const auto& [variable, value] : previous)
            if (value.has_value())
                setenv (variable.c_str(), value->c_str(), 1);
            else
                unsetenv (variable.c_str());
        directory.deleteRecursively();
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    const juce::File directory;

private:
    std::map<std::string, std::optional<std::string>> previous;
};
