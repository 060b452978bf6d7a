#include "SettingsFileAccess.h"

#include "SystemError.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standalone
{
namespace
{
/** The links a path may pass through before it counts as a loop, as the system counts them. */
constexpr int maxLinksFollowed = 40;

/** Names tried for the file a save is written to before it is renamed, should others be taken. */
constexpr int maxNameAttempts = 100;

juce::Result systemFailure()
{
    return juce::Result::fail (commandline::lastSystemError());
}

/** The file a path leads to once every symbolic link on the way is followed; the file itself need
    not exist, as a link may lead to where a file will be. */
juce::Result followLinks (juce::File& file)
{
    for (int followed = 0; followed <= maxLinksFollowed; ++followed)
    {
        struct stat status = {};
        if (lstat (file.getFullPathName().toRawUTF8(), &status) != 0)
            return errno == ENOENT ? juce::Result::ok() : systemFailure();
        if (! S_ISLNK (status.st_mode))
            return juce::Result::ok();

        std::vector<char> target ((size_t) status.st_size + 1);
        const auto length = readlink (file.getFullPathName().toRawUTF8(), target.data(), target.size());
        if (length < 0)
            return systemFailure();
        file = file.getParentDirectory().getChildFile (juce::String::fromUTF8 (target.data(), (int) length));
    }
    errno = ELOOP;
    return systemFailure();
}

/** A new file of this process's own beside the target, made with the user's file mode creation
    mask as any new file is; its descriptor, or -1 with the reason in errno. */
int createBeside (const juce::File& target, juce::File& temporary)
{
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        temporary = target.getSiblingFile ("." + target.getFileName() + "." + juce::String ((int) getpid()) +
                                           "-" + juce::String (attempt) + ".saving");
        const auto fd =
            open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/** A file replaced keeps its permissions. */
bool keepMode (int fd, const juce::File& target)
{
    struct stat replaced = {};
    return stat (target.getFullPathName().toRawUTF8(), &replaced) != 0 ||
           fchmod (fd, replaced.st_mode & 07777) == 0;
}

/** Writes all the bytes to the descriptor and onto the disk. */
bool writeAll (int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();)
    {
        const auto n = write (fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return fsync (fd) == 0;
}
} // namespace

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

juce::Result replaceFile (const juce::File& file, const std::string& bytes)
{
    auto target = file;
    if (const auto followed = followLinks (target); followed.failed())
        return followed;
    if (const auto folder = target.getParentDirectory().createDirectory(); folder.failed())
        return folder;

    juce::File temporary;
    const auto fd = createBeside (target, temporary);
    if (fd < 0)
        return systemFailure();

    auto result = keepMode (fd, target) && writeAll (fd, bytes) ? juce::Result::ok() : systemFailure();
    if (close (fd) != 0 && result.wasOk())
        result = systemFailure();
    if (result.wasOk() &&
        std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        result = systemFailure();
    if (result.failed())
        unlink (temporary.getFullPathName().toRawUTF8());
    return result;
}

juce::Result renameEntry (const juce::File& from, const juce::File& to)
{
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail (commandline::lastSystemError());
    return juce::Result::ok();
}
} // namespace standalone
