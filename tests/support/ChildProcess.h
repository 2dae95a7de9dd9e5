#pragma once

// Runs a program in a child process, for tests that must see what another process
// prints or how it ends (a loader's verdict, a leak report at unload).

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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

// How runProcess starts the child, beyond its arguments.
struct ProcessOptions
{
    // Variables set (or, without a value, removed) on top of this process's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;

    // stdout is a pipe whose reading end is already closed, as in "program | true".
    bool stdoutClosedPipe = false;

    // A child still running after this long is killed (exit code 128 + SIGKILL); 0 waits for ever.
    int timeoutMs = 0;

    // A limit on the size of any file the child writes (ulimit -f), in bytes; 0 for none.
    long long fileSizeLimit = 0;

    // Called with the child's process id once it has started, before it is waited for.
    std::function<void (pid_t)> whileRunning;
};

// Runs a program with stdout and stderr captured separately; no shell involved.
inline ProcessResult runProcess (const juce::StringArray& args, const ProcessOptions& options = {})
{
    ProcessResult result;
    juce::TemporaryFile outFile (".out"), errFile (".err");

    int pipeEnds[2] = { -1, -1 };

    if (options.stdoutClosedPipe && pipe (pipeEnds) != 0)
    {
        result.err = "could not make a pipe";
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    if (options.stdoutClosedPipe)
    {
        close (pipeEnds[0]);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, 1, outFile.getFile().getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }

    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFile().getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> storage;

    for (const auto& arg : args)
        storage.push_back (arg.toStdString());

    std::vector<char*> argv;

    for (auto& arg : storage)
        argv.push_back (arg.data());

    argv.push_back (nullptr);

    std::vector<std::string> environmentStorage;

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry (*variable);
        const auto name = entry.substr (0, entry.find ('='));
        bool replaced = false;

        for (const auto& change : options.environment)
            replaced = replaced || change.first == name;

        if (! replaced)
            environmentStorage.push_back (entry);
    }

    for (const auto& [name, value] : options.environment)
        if (value.has_value())
            environmentStorage.push_back (name + "=" + *value);

    std::vector<char*> envp;

    for (auto& entry : environmentStorage)
        envp.push_back (entry.data());

    envp.push_back (nullptr);

    // The child inherits the limit it starts with; this process writes nothing meanwhile.
    rlimit savedLimit {};
    getrlimit (RLIMIT_FSIZE, &savedLimit);

    if (options.fileSizeLimit > 0)
    {
        rlimit limit = savedLimit;
        limit.rlim_cur = (rlim_t) options.fileSizeLimit;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);

    if (options.fileSizeLimit > 0)
        setrlimit (RLIMIT_FSIZE, &savedLimit);

    if (options.stdoutClosedPipe)
        close (pipeEnds[1]);

    if (spawned != 0)
    {
        result.err = "could not start " + args[0];
        return result;
    }

    if (options.whileRunning)
        options.whileRunning (pid);

    int status = 0;

    if (options.timeoutMs > 0)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) options.timeoutMs;

        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                break;
            }

            juce::Thread::sleep (5);
        }
    }
    else
    {
        waitpid (pid, &status, 0);
    }

    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    result.out = outFile.getFile().loadFileAsString();
    result.err = errFile.getFile().loadFileAsString();
    return result;
}

} // namespace emberline
