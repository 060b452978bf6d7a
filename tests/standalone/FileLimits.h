#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

/** While it lives, this process is refused what a file's permissions refuse, as any user is, also
    when it runs as root (as test machines often do): root's capabilities to pass over them are set
    aside for the while, not given up, and no other process is affected. */
class PermissionsApply
{
public:
    PermissionsApply()
    {
        if (syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        restore = syscall (SYS_capset, &header, reduced) == 0;
    }

    ~PermissionsApply()
    {
        if (restore)
            syscall (SYS_capset, &header, saved);
    }

    PermissionsApply (const PermissionsApply&) = delete;
    PermissionsApply& operator= (const PermissionsApply&) = delete;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] = {};
    bool restore = false;
};

/** While it lives, this process writes no file past the size given, as on a disk that fills there:
    a write past it fails (the signal that would end the process is ignored meanwhile). Start no
    process meanwhile: it would inherit the limit for files shared with others. */
class FilesNoLargerThan
{
public:
    explicit FilesNoLargerThan (juce::int64 bytes) : previousHandler (std::signal (SIGXFSZ, SIG_IGN))
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = (rlim_t) bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FilesNoLargerThan()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FilesNoLargerThan (const FilesNoLargerThan&) = delete;
    FilesNoLargerThan& operator= (const FilesNoLargerThan&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int);
};
