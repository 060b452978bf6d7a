#include "SettingsFileAccess.h"

#include "SystemError.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standalone
{
juce::String settingsFolderName()
{
    return "~/.config";
}

juce::String settingsPlaceHelp()
{
    return "~/.config/Zarv.settings";
}

bool nothingAt (const juce::File& file)
{
    struct stat status = {};
    return stat (file.getFullPathName().toRawUTF8(), &status) != 0 && errno == ENOENT;
}

juce::Result readRegularFile (const juce::File& file, juce::int64 limitBytes, std::string& bytes,
                              juce::int64& sizeBytes)
{
    const auto fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return juce::Result::fail ("cannot be read (" + commandline::lastSystemError() + ")");

    struct stat status = {};
    auto result = juce::Result::ok();
    if (fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
        result = juce::Result::fail ("is not a regular file");
    else if ((sizeBytes = (juce::int64) status.st_size) <= limitBytes)
    {
        bytes.resize ((size_t) limitBytes + 1);
        size_t got = 0;
        while (got < bytes.size())
        {
            const auto n = read (fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (size_t) n;
        }
        bytes.resize (got);
    }
    close (fd);
    return result;
}

juce::Result renameEntry (const juce::File& from, const juce::File& to)
{
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail (commandline::lastSystemError());
    return juce::Result::ok();
}
} // namespace standalone
