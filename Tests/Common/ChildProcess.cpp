/*
 * Starts a program with posix_spawn, with stdin from /dev/null and its stdout and stderr going to
 * files in a temporary directory. It polls until the program ends or its time runs out, then
 * returns the exit code, the timeout flag and both outputs read back from those files. PlayerPath
 * picks the player binary, preferring the one in the build tree over bin/ of the sources.
 */
#include "ChildProcess.h"
#include "TempDirectory.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace MorvekTest
{

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& workingDir, const std::vector<std::string>& environment, unsigned timeoutMs)
{
    ChildResult result;
    TempDirectory output;
    const std::string outName = output / "stdout";
    const std::string errName = output / "stderr";

    // The child gets a full copy of this process's environment, so extra entries only have to name
    // what changes.
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry; ++entry)
        envStrings.emplace_back(*entry);
    // An extra entry replaces an inherited one of the same name.
    for (const std::string& extra : environment)
    {
        // The prefix runs up to and including the first '=', so "HOME=/tmp" replaces every entry
        // starting "HOME="; an extra without '=' gives npos + 1 == 0, an empty prefix, and is only
        // appended.
        const std::string prefix = extra.substr(0, extra.find('=') + 1);
        bool replaced = false;
        for (std::string& entry : envStrings)
        {
            if (!prefix.empty() && entry.compare(0, prefix.size(), prefix) == 0)
            {
                entry = extra;
                replaced = true;
            }
        }
        if (!replaced)
            envStrings.push_back(extra);
    }
    // envp points into envStrings, and argv below into argStrings, so neither vector may change
    // size after this.
    std::vector<char*> envp;
    for (std::string& entry : envStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;

    int status = 0;
    const timespec pause{0, 10 * 1000 * 1000};
    // waited counts only the 10 ms sleeps, so with the default of 240000 the child is killed after
    // about 24000 polls.
    for (unsigned waited = 0;; waited += 10)
    {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // A waitpid error returns at once, with exit code -1 and neither output read.
        if (done < 0)
            return result;
        if (waited >= timeoutMs)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut_ = true;
            break;
        }
        nanosleep(&pause, nullptr);
    }

    // A child ended by a signal, or killed here, keeps exitCode_ at -1.
    if (!result.timedOut_ && WIFEXITED(status))
        result.exitCode_ = WEXITSTATUS(status);
    result.stdout_ = TempDirectory::ReadFile(outName);
    result.stderr_ = TempDirectory::ReadFile(errName);
    return result;
}

std::string PlayerPath()
{
    const std::string inBuild = std::string(MORVEK_BINARY_DIR) + "/bin/MorvekPlayer";
    if (std::filesystem::exists(inBuild))
        return inBuild;
    return std::string(MORVEK_SOURCE_DIR) + "/bin/MorvekPlayer";
}

}
