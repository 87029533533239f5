// What the side-by-side comparisons with the peer engine share: running a program, a virtual screen for the
// windowed workloads, and the medians and ranges of the repetitions.
#pragma once

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace MorvekPeer
{

/// Starts a program with the environment plus extra variables, on one CPU when `cpu` is not negative; its output
/// is discarded. The process, or -1.
inline pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
    int cpu = -1)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (cpu >= 0)
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                _exit(126);
        }
        for (const std::string& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        if (FILE* null = std::fopen("/dev/null", "w"))
        {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

/// Waits for a started program; its exit code, or -1.
inline int Wait(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs a program to its end (see Start).
inline int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
    int cpu = -1)
{
    return Wait(Start(arguments, environment, cpu));
}

/// Starts Xvfb on a display (":N") of 1024 x 768 and gives it a second to come up; its process.
inline pid_t StartScreen(const std::string& display)
{
    const pid_t xvfb = fork();
    if (xvfb == 0)
    {
        if (FILE* null = std::fopen("/dev/null", "w"))
        {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    sleep(1);
    return xvfb;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

/// "median (lowest-highest)", or "-" without values.
inline std::string MedianAndRange(const std::vector<double>& values)
{
    if (values.empty())
        return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)", Median(values), *low, *high);
    return text;
}

}
