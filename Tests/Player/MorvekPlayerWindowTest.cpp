// The real player with a window on the virtual display, driven by real X input from xdotool.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>
#include <Common/VirtualDisplay.h>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace MorvekTest;

namespace
{

/// Records the input events it receives, one line each, rewriting the log file after every event.
const char* const RECORDING_SCRIPT = R"(
Array<String> lines;

void Record(const String&in line)
{
    lines.Push(line);
    File@ file = File(LOG_PATH, FILE_WRITE);
    for (uint i = 0; i < lines.length; ++i)
        file.WriteLine(lines[i]);
    file.Close();
}

void Start()
{
    SubscribeToEvent("KeyDown", "HandleKeyDown");
    SubscribeToEvent("KeyUp", "HandleKeyUp");
    SubscribeToEvent("TextInput", "HandleTextInput");
    SubscribeToEvent("MouseButtonDown", "HandleMouseButtonDown");
    SubscribeToEvent("MouseButtonUp", "HandleMouseButtonUp");
    SubscribeToEvent("MouseWheel", "HandleMouseWheel");
    SubscribeToEvent("MouseMove", "HandleMouseMove");
    SubscribeToEvent("InputFocus", "HandleInputFocus");
    SubscribeToEvent("ExitRequested", "HandleExitRequested");
    Record("start");
}

void Stop() { Record("stop"); }

void HandleKeyDown(StringHash type, VariantMap& data)
{
    Record("KeyDown " + data["Key"].GetInt() + " " + data["Scancode"].GetInt() + " " + data["Repeat"].GetBool());
}

void HandleKeyUp(StringHash type, VariantMap& data) { Record("KeyUp " + data["Key"].GetInt()); }
void HandleTextInput(StringHash type, VariantMap& data) { Record("TextInput " + data["Text"].GetString()); }
void HandleMouseButtonDown(StringHash type, VariantMap& data) { Record("MouseButtonDown " + data["Button"].GetInt()); }
void HandleMouseButtonUp(StringHash type, VariantMap& data) { Record("MouseButtonUp " + data["Button"].GetInt()); }
void HandleMouseWheel(StringHash type, VariantMap& data) { Record("MouseWheel " + data["Wheel"].GetInt()); }
void HandleMouseMove(StringHash type, VariantMap& data) { Record("MouseMove " + data["DX"].GetInt() + " " + data["DY"].GetInt()); }
void HandleInputFocus(StringHash type, VariantMap& data) { Record("InputFocus " + data["Focus"].GetBool()); }
void HandleExitRequested() { Record("ExitRequested"); }
)";

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
    {
        if (l == line)
            return true;
    }
    return false;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class MorvekPlayerWindow : public DisplayTest
{
protected:
    ChildResult Xdotool(const std::vector<std::string>& arguments)
    {
        return RunChild("/usr/bin/xdotool", arguments, std::string(), {}, 20000);
    }

    /// Wait until the log holds the line. The limit only ends a run that went wrong: a sanitized player on a busy
    /// machine of two cores may take minutes to start.
    bool WaitForLine(const std::string& line, int timeoutMs = CHILD_TIMEOUT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Contains(TempDirectory::ReadLines(logPath_), line))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    /// Ask the window to close as a window manager does: WM_DELETE_WINDOW through WM_PROTOCOLS.
    void CloseWindow(unsigned long window)
    {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
        XCloseDisplay(display);
    }

    TempDirectory resources_;
    std::string logPath_ = resources_ / "events.log";
};

}

TEST_F(MorvekPlayerWindow, RealKeyAndMouseInputReachTheScript)
{
    resources_.WriteFile("Game.as", "const String LOG_PATH = \"" + logPath_ + "\";\n" + RECORDING_SCRIPT);
    auto player = std::async(std::launch::async, [this] {
        return RunChild(PlayerPath(), {"Game.as", "-w", "-x", "320", "-y", "240", "-p", resources_.Path()},
            std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
    });

    const ChildResult search = Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Morvek$"});
    ASSERT_EQ(search.exitCode_, 0) << search.stderr_;
    const std::string windowId = Trimmed(search.stdout_);
    ASSERT_FALSE(windowId.empty());
    ASSERT_TRUE(WaitForLine("start"));

    const ChildResult geometry = Xdotool({"getwindowgeometry", windowId});
    EXPECT_NE(geometry.stdout_.find("Geometry: 320x240"), std::string::npos) << geometry.stdout_;

    // Xvfb has no window manager: the window gets focus as a window manager would give it.
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", windowId}).exitCode_, 0);
    ASSERT_TRUE(WaitForLine("InputFocus true")) << TempDirectory::ReadFile(logPath_);

    EXPECT_EQ(Xdotool({"key", "a"}).exitCode_, 0);
    EXPECT_EQ(Xdotool({"key", "shift+b"}).exitCode_, 0);
    // The cursor is hidden: its motion is measured against the window centre (160, 120) each frame, and the
    // first measurement after gaining focus is dropped. A move to where the cursor already is sends nothing, so move
    // again until the script has seen one, however many frames the player takes between moves.
    bool moved = false;
    for (int attempt = 0; attempt < 600 && !moved; ++attempt)
    {
        EXPECT_EQ(Xdotool({"mousemove", "--window", windowId, "100", "100"}).exitCode_, 0);
        moved = WaitForLine("MouseMove -60 -20", 400);
    }
    ASSERT_TRUE(moved) << TempDirectory::ReadFile(logPath_);
    EXPECT_EQ(Xdotool({"click", "1"}).exitCode_, 0);
    EXPECT_EQ(Xdotool({"click", "3"}).exitCode_, 0);
    // X reports the wheel as buttons 4 (up) and 5 (down).
    EXPECT_EQ(Xdotool({"click", "4"}).exitCode_, 0);
    ASSERT_TRUE(WaitForLine("MouseWheel 1")) << TempDirectory::ReadFile(logPath_);

    CloseWindow(std::stoul(windowId));
    const ChildResult result = player.get();
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;

    const std::vector<std::string> lines = TempDirectory::ReadLines(logPath_);
    const std::string log = TempDirectory::ReadFile(logPath_);
    for (const char* expected :
        {"KeyDown 65 4 false", "TextInput a", "KeyUp 65", "KeyDown 1073742049 225 false", "KeyDown 66 5 false",
            "TextInput B", "KeyUp 66", "KeyUp 1073742049", "MouseMove -60 -20", "MouseButtonDown 1", "MouseButtonUp 1",
            "MouseButtonDown 4", "MouseButtonUp 4", "MouseWheel 1", "ExitRequested", "stop"})
        EXPECT_TRUE(Contains(lines, expected)) << expected << " missing from\n" << log;
    EXPECT_EQ(lines.back(), "stop");
}

TEST_F(MorvekPlayerWindow, NoWindowEndsWithOne)
{
    resources_.WriteFile("Game.as", "void Start() { engine.Exit(); }\n");
    const ChildResult result =
        RunChild(PlayerPath(), {"Game.as", "-w", "-x", "320", "-y", "240", "-p", resources_.Path()}, std::string(),
            {"MORVEK_NO_DIALOG=1", "DISPLAY=:9999"}, CHILD_TIMEOUT_MS);
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 1);
    EXPECT_EQ(result.stderr_.rfind("MorvekPlayer: Application has been terminated due to unexpected error.", 0), 0u)
        << result.stderr_;
    // The cause comes from the graphics device, the step named once.
    EXPECT_NE(result.stderr_.find("\nCould not open a window: "), std::string::npos) << result.stderr_;
    EXPECT_NE(result.stderr_.find(
                  "; run with -headless (or set the engine parameter \"Headless\" to true) to play without a window\n"),
        std::string::npos)
        << result.stderr_;
    EXPECT_EQ(result.stderr_.find("Could not open a window: Could not"), std::string::npos) << result.stderr_;
}

TEST_F(MorvekPlayerWindow, WindowedGameEndsWithZero)
{
    // A game that ends itself after some frames closes its window on the way out.
    resources_.WriteFile("Game.as",
        "int frames = 0;\n"
        "void Start() { SubscribeToEvent(\"Update\", \"HandleUpdate\"); }\n"
        "void HandleUpdate() { if (++frames == 10) engine.Exit(); }\n");
    const ChildResult result =
        RunChild(PlayerPath(), {"Game.as", "-w", "-x", "160", "-y", "120", "-nolimit", "-p", resources_.Path()},
            std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stderr_, "");
}
