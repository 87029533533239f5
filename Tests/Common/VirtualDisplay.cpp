/*
 * Starts an Xvfb child process that picks its own display number, waits until it reports that
 * number through a pipe, then points the process environment at it for SDL and Mesa. Start runs
 * from the constructor and Stop from the destructor; Stop restores the environment and ends the
 * server. SharedDisplay holds one such display for the whole program, and DisplayTest fails any
 * test whose setup finds it not running.
 */
#include "VirtualDisplay.h"
#include "ScopedEnvironment.h"
#include "SystemLibraries.h"
#include "TempDirectory.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace MorvekTest
{

namespace
{

// A loaded machine running several test programs at once can take a while to bring a server up.
constexpr int START_TIMEOUT_MS = 30000;
constexpr int STOP_TIMEOUT_MS = 5000;

bool WaitForExit(pid_t pid, int timeoutMs)
{
    // Polls every 5 ms, so a 5000 ms limit makes up to 1001 checks.
    const timespec pause{0, 5 * 1000 * 1000};
    for (int waited = 0; waited <= timeoutMs; waited += 5)
    {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // ECHILD means the child is already reaped, which also counts as exited.
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        nanosleep(&pause, nullptr);
    }
    return false;
}

}

VirtualDisplay::VirtualDisplay(int width, int height) : width_(width), height_(height) { Start(); }

VirtualDisplay::~VirtualDisplay() { Stop(); }

bool VirtualDisplay::Start()
{
    // mkstemp fills in the X characters, so logName holds the real path afterwards.
    char logName[] = "/tmp/morvek-xvfb-XXXXXX";
    const int logFd = mkstemp(logName);
    if (logFd < 0)
    {
        error_ = "cannot create the server's log file";
        return false;
    }
    logFile_ = logName;

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
    {
        close(logFd);
        error_ = "cannot create the display pipe";
        return false;
    }

    // Everything the child needs is prepared before fork: only async-signal-safe calls happen there.
    const std::string fdText = std::to_string(pipeFds[1]);
    // E.g. the default 1280 by 1024 gives 1280x1024x24.
    const std::string screen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
    std::vector<std::string> args{"Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
        "+extension", "GLX"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0)
    {
        // The child gets SIGKILL when the thread that forked it ends; checking the parent
        // afterwards catches a parent that died before prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        // The child closes the read end and keeps the write end open as the descriptor named by
        // -displayfd.
        close(pipeFds[0]);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when exec fails; _exit skips the parent's atexit handlers and stdio
        // buffers.
        _exit(127);
    }
    // The parent keeps only the read end; once the child exits without writing, read returns 0
    // instead of blocking.
    close(pipeFds[1]);
    close(logFd);
    if (pid < 0)
    {
        close(pipeFds[0]);
        error_ = "fork failed";
        return false;
    }

    // The server writes its display number and a line end once it accepts connections.
    std::string number;
    bool complete = false;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!complete)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= START_TIMEOUT_MS)
            break;
        pollfd pfd{pipeFds[0], POLLIN, 0};
        // Each poll waits only for the time left of the total limit.
        const int ready = poll(&pfd, 1, (int)(START_TIMEOUT_MS - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[32];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
        {
            if (buffer[i] == '\n')
                complete = true;
            else if (!complete)
                number += buffer[i];
        }
    }
    close(pipeFds[0]);

    if (!complete || number.empty())
    {
        // A server that never reported is killed and reaped so no child is left behind.
        kill(pid, SIGKILL);
        WaitForExit(pid, STOP_TIMEOUT_MS);
        error_ = "Xvfb did not report a display: " + TempDirectory::ReadFile(logFile_);
        unlink(logFile_.c_str());
        logFile_.clear();
        return false;
    }

    pid_ = pid;
    name_ = ":" + number;
    PinSystemLibraries();
    environment_.emplace_back(new ScopedEnvironment("DISPLAY", name_.c_str()));
    environment_.emplace_back(new ScopedEnvironment("LIBGL_ALWAYS_SOFTWARE", "1"));
    environment_.emplace_back(new ScopedEnvironment("SDL_VIDEODRIVER", "x11"));
    environment_.emplace_back(new ScopedEnvironment("SDL_AUDIODRIVER", "dummy"));
    environment_.emplace_back(new ScopedEnvironment("MORVEK_NO_DIALOG", "1"));
    environment_.emplace_back(new ScopedEnvironment("WAYLAND_DISPLAY", nullptr));
    return true;
}

void VirtualDisplay::Stop()
{
    // Restored in reverse order of setting.
    while (!environment_.empty())
        environment_.pop_back();
    if (pid_ > 0)
    {
        // SIGTERM first, then SIGKILL if the server has not exited within the stop limit.
        kill(pid_, SIGTERM);
        if (!WaitForExit(pid_, STOP_TIMEOUT_MS))
        {
            kill(pid_, SIGKILL);
            WaitForExit(pid_, STOP_TIMEOUT_MS);
        }
        pid_ = -1;
    }
    name_.clear();
    if (!logFile_.empty())
    {
        unlink(logFile_.c_str());
        logFile_.clear();
    }
}

VirtualDisplay& SharedDisplay()
{
    // A function-local static starts on the first call and is destroyed at program exit.
    static VirtualDisplay display;
    return display;
}

void DisplayTest::SetUp()
{
    const VirtualDisplay& display = SharedDisplay();
    ASSERT_TRUE(display.IsRunning()) << "No virtual display: " << display.GetError();
}

}
