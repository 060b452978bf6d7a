#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/** How a program run by runChild ended. */
struct ChildFinished
{
    int exitCode = -1;
    int signal = 0;
    std::string errors; // its stderr
};

/** Runs the program (argv[0]) without a display, with its stderr collected; `inChild` runs after
    the fork (limits, signal dispositions), `whileRunning` in the parent with the child's pid. */
template <typename InChild, typename WhileRunning>
ChildFinished runChild (std::vector<std::string> arguments, InChild inChild, WhileRunning whileRunning)
{
    int pipeEnds[2];
    EXPECT_EQ (::pipe (pipeEnds), 0);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const auto pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (pipeEnds[1], 2);
        ::close (pipeEnds[0]);
        ::unsetenv ("DISPLAY");
        inChild();
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    ::close (pipeEnds[1]);
    whileRunning (pid);

    ChildFinished finished;
    char buffer[4096];
    for (ssize_t n; (n = ::read (pipeEnds[0], buffer, sizeof buffer)) > 0;)
        finished.errors.append (buffer, (size_t) n);
    ::close (pipeEnds[0]);

    int status = 0;
    ::waitpid (pid, &status, 0);
    if (WIFEXITED (status))
        finished.exitCode = WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        finished.signal = WTERMSIG (status);
    return finished;
}
