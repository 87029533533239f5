// Runs a program as a child process and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace MorvekTest
{

struct ChildResult
{
    /// The exit status; -1 when the program could not be started, was killed or timed out.
    int exitCode_ = -1;
    bool timedOut_ = false;
    std::string stdout_;
    std::string stderr_;
};

/// The MorvekPlayer of this build: sanitizer builds keep theirs in the build tree, the normal build in bin/ of
/// the sources.
std::string PlayerPath();

/// How long a child may run before it is taken for hung: only a run gone wrong reaches it, so it allows for a
/// sanitized player on a busy machine of two cores, within the test's own limit of 300 seconds.
constexpr unsigned CHILD_TIMEOUT_MS = 240000;

/// Run a program with arguments in a working directory (empty: the current one), with extra
/// "NAME=value" environment entries (replacing inherited ones of the same name), and wait at most the
/// timeout; a child still running then is killed.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& workingDir = std::string(), const std::vector<std::string>& environment = {},
    unsigned timeoutMs = CHILD_TIMEOUT_MS);

}
