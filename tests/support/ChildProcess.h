#pragma once

// Runs a program in a child process, for tests that must see what another process
// prints or how it ends (a loader's verdict, a leak report at unload).

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace emberline
{

struct ProcessResult
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

/** Runs a program with stdout and stderr captured separately; no shell involved. */
inline ProcessResult runProcess (const juce::StringArray& args)
{
    ProcessResult result;
    juce::TemporaryFile outFile (".out"), errFile (".err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFile().getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFile().getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> storage;

    for (const auto& arg : args)
        storage.push_back (arg.toStdString());

    std::vector<char*> argv;

    for (auto& arg : storage)
        argv.push_back (arg.data());

    argv.push_back (nullptr);

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        result.err = "could not start " + args[0];
        return result;
    }

    int status = 0;
    waitpid (pid, &status, 0);
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    result.out = outFile.getFile().loadFileAsString();
    result.err = errFile.getFile().loadFileAsString();
    return result;
}

} // namespace emberline
