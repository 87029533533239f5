// A private X server for tests that open windows, render with OpenGL or read input.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace MorvekTest
{

class ScopedEnvironment;

/// Runs its own Xvfb (a 1280 x 1024 24-bit screen, display number chosen by the server) for as long as
/// it lives, and points this process at it: DISPLAY, LIBGL_ALWAYS_SOFTWARE=1 (Mesa's llvmpipe),
/// SDL_VIDEODRIVER=x11, SDL_AUDIODRIVER=dummy and MORVEK_NO_DIALOG=1 are set while it runs and
/// restored afterwards. The server dies with the thread that started it, even when the test crashes.
class VirtualDisplay
{
public:
    VirtualDisplay(int width = 1280, int height = 1024);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool IsRunning() const { return pid_ > 0; }
    /// The display name, such as ":12"; empty when the server did not start.
    const std::string& GetName() const { return name_; }
    /// Why the server did not start (with what it printed), empty when it runs.
    const std::string& GetError() const { return error_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    /// Stop the server now and restore the environment; also done by the destructor.
    void Stop();

private:
    bool Start();

    int width_;
    int height_;
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
    std::string logFile_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

/// The test program's display: started by the first call, stopped when the program exits. Call it from
/// the main thread (the thread that starts the server must outlive it).
VirtualDisplay& SharedDisplay();

/// Fixture for tests that need a display: the program's display runs before each test, which fails at
/// once when Xvfb cannot start.
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

}
