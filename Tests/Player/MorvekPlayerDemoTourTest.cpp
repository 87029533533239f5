// The default game played in a window on the virtual display with real keys from xdotool: W and Down fly the camera
// (the beacon's hum louder as it comes closer, fainter as it backs away), F2 shows the debug HUD, Tab switches to the
// light pre-pass path, F1 hides the help text and Escape quits; what the game reports and the screenshots it takes
// after each key, and the sound it played through SDL's disk audio driver.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>
#include <Common/VirtualDisplay.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace MorvekTest;

namespace
{

/// One "ready" or "key" line of the game's report.
struct ReportedState
{
    bool found_ = false;
    std::string path_;
    bool help_ = false;
    bool hud_ = false;
    std::array<float, 3> camera_{};
    float gain_ = 0.0f;
};

using Rgb = std::array<int, 3>;

Rgb PixelAt(const Morvek::Image& image, int x, int y)
{
    const unsigned char* pixel = image.GetData() + (y * image.GetWidth() + x) * 3;
    return {pixel[0], pixel[1], pixel[2]};
}

/// Pixels of the rectangle [left, right) x [top, bottom) whose channels differ by more than the tolerance.
int CountDifferent(const Morvek::Image& a, const Morvek::Image& b, int left, int top, int right, int bottom,
    int tolerance = 0)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const Rgb p = PixelAt(a, x, y);
            const Rgb q = PixelAt(b, x, y);
            for (int c = 0; c < 3; ++c)
            {
                if (std::abs(p[c] - q[c]) > tolerance)
                {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

/// The HUD's pale yellow text over the sky: red and green high, blue clearly lower. The sky (140 179 224) and the
/// help text's white are neither.
int CountHudText(const Morvek::Image& image, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const Rgb p = PixelAt(image, x, y);
            count += p[0] > 200 && p[1] > 200 && p[0] - p[2] > 25;
        }
    }
    return count;
}

/// The help text lies in the top-left corner, left of the beacon, whose sparks may glow white.
const int HELP_RIGHT = 300;
const int HELP_BOTTOM = 200;

/// The rightmost column of the help text's white in the rows [top, bottom); -1 when there is none.
int RightmostWhite(const Morvek::Image& image, int top, int bottom)
{
    int rightmost = -1;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = 0; x < HELP_RIGHT; ++x)
        {
            const Rgb p = PixelAt(image, x, y);
            if (p[0] > 235 && p[1] > 235 && p[2] > 235 && x > rightmost)
                rightmost = x;
        }
    }
    return rightmost;
}

/// The lowest row with the help text's white.
int LowestWhiteRow(const Morvek::Image& image)
{
    for (int y = HELP_BOTTOM - 1; y >= 0; --y)
    {
        if (RightmostWhite(image, y, y + 1) >= 0)
            return y;
    }
    return -1;
}

class MorvekPlayerDemoTour : public DisplayTest
{
protected:
    ChildResult Xdotool(const std::vector<std::string>& arguments)
    {
        return RunChild("/usr/bin/xdotool", arguments, std::string(), {}, 20000);
    }

    std::vector<std::string> ReportLines() const { return TempDirectory::ReadLines(dir_ / "report.txt"); }

    /// The first report line that starts with the text, parsed.
    ReportedState FindState(const std::string& start) const
    {
        static const std::regex pattern(
            R"(path=(.*) help=(true|false) hud=(true|false) camera=(\S+) (\S+) (\S+) gain=(\S+)$)");
        ReportedState state;
        for (const std::string& line : ReportLines())
        {
            std::smatch match;
            if (line.rfind(start + " ", 0) != 0 || !std::regex_search(line, match, pattern))
                continue;
            state.found_ = true;
            state.path_ = match[1];
            state.help_ = match[2] == "true";
            state.hud_ = match[3] == "true";
            for (int i = 0; i < 3; ++i)
                state.camera_[i] = std::strtof(match[4 + i].str().c_str(), nullptr);
            state.gain_ = std::strtof(match[7].str().c_str(), nullptr);
            break;
        }
        return state;
    }

    /// Wait until a report line starts with the text and its screenshot is written. The limit only ends a run that
    /// went wrong: a sanitized player on a busy machine may take minutes to start.
    bool WaitForState(const std::string& start, const std::string& shot, int timeoutMs = CHILD_TIMEOUT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!FindState(start).found_ || !std::filesystem::exists(dir_ / (shot + ".png")))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The screenshot is complete once the game has gone on to its next report line or frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    }

    /// Hold a key for a while, again until the game has seen it: the first presses may come before the window
    /// has input focus.
    bool HoldKey(const std::string& key, const std::string& reported, int holdMs)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            EXPECT_EQ(Xdotool({"keydown", key}).exitCode_, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            EXPECT_EQ(Xdotool({"keyup", key}).exitCode_, 0);
            if (WaitForState("key " + reported, reported, 1500))
                return true;
        }
        return false;
    }

    Morvek::SharedPtr<Morvek::Image> LoadShot(const std::string& name)
    {
        Morvek::SharedPtr<Morvek::Image> image(new Morvek::Image(context_));
        Morvek::File file(context_, Morvek::String((dir_ / (name + ".png")).c_str()));
        EXPECT_TRUE(image->Load(file)) << name;
        EXPECT_EQ(image->GetWidth(), 640);
        EXPECT_EQ(image->GetHeight(), 480);
        EXPECT_EQ(image->GetComponents(), 3u);
        return image;
    }

    TempDirectory dir_;
    TempDirectory home_;
    Morvek::SharedPtr<Morvek::Context> context_{new Morvek::Context()};
};

}

TEST_F(MorvekPlayerDemoTour, KeysFlyTheCameraShowTheHudAndSwitchTheRenderPath)
{
#if defined(__SANITIZE_ADDRESS__)
    // A real-time run of the whole game: the sanitizer builds play the same game, without keys, through play.sh.
    GTEST_SKIP() << "real-time play is left to the normal build";
#endif
    const std::string audioFile = dir_ / "audio.raw";
    auto player = std::async(std::launch::async, [this, audioFile] {
        return RunChild(PlayerPath(),
            {"demo.asc", "-pp", std::string(MORVEK_SOURCE_DIR) + "/bin", "-w", "-x", "640", "-y", "480", "-nolimit",
                "-report", dir_.Path()},
            std::string(),
            {"MORVEK_NO_DIALOG=1", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioFile, "HOME=" + home_.Path(),
                "XDG_DATA_HOME=" + home_.Path()},
            CHILD_TIMEOUT_MS);
    });

    const ChildResult search = Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Morvek$"});
    ASSERT_EQ(search.exitCode_, 0) << search.stderr_;
    std::string windowId = search.stdout_;
    while (!windowId.empty() && (windowId.back() == '\n' || windowId.back() == ' '))
        windowId.pop_back();
    ASSERT_TRUE(WaitForState("ready", "ready")) << TempDirectory::ReadFile(dir_ / "report.txt");
    // Xvfb has no window manager: the window gets focus as a window manager would give it.
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", windowId}).exitCode_, 0);

    ASSERT_TRUE(HoldKey("w", "W", 300)) << TempDirectory::ReadFile(dir_ / "report.txt");
    ASSERT_TRUE(HoldKey("Down", "Down", 700)) << TempDirectory::ReadFile(dir_ / "report.txt");
    EXPECT_EQ(Xdotool({"key", "F2"}).exitCode_, 0);
    ASSERT_TRUE(WaitForState("key F2", "F2")) << TempDirectory::ReadFile(dir_ / "report.txt");
    EXPECT_EQ(Xdotool({"key", "Tab"}).exitCode_, 0);
    ASSERT_TRUE(WaitForState("key Tab", "Tab")) << TempDirectory::ReadFile(dir_ / "report.txt");
    EXPECT_EQ(Xdotool({"key", "F1"}).exitCode_, 0);
    ASSERT_TRUE(WaitForState("key F1", "F1")) << TempDirectory::ReadFile(dir_ / "report.txt");
    EXPECT_EQ(Xdotool({"key", "Escape"}).exitCode_, 0);

    const ChildResult result = player.get();
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // SDL tells on standard error that it writes the sound to a file; nothing else is said there.
    std::string otherErrors;
    std::istringstream errors(result.stderr_);
    for (std::string line; std::getline(errors, line);)
    {
        if (line.rfind("CRITICAL: ", 0) != 0)
            otherErrors += line + "\n";
    }
    EXPECT_EQ(otherErrors, "");
    const std::vector<std::string> lines = ReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "stop");

    // What the game reports: the camera starts outside the ring looking in, W takes it forwards (towards the
    // beacon, whose hum grows louder) and Down back (the hum fainter again); F2 shows the HUD; Tab moves on to the
    // light pre-pass path.
    const ReportedState ready = FindState("ready");
    const ReportedState forward = FindState("key W");
    const ReportedState back = FindState("key Down");
    const ReportedState hud = FindState("key F2");
    const ReportedState prepass = FindState("key Tab");
    const ReportedState helpHidden = FindState("key F1");
    EXPECT_EQ(ready.path_, "Forward");
    EXPECT_TRUE(ready.help_);
    EXPECT_TRUE(prepass.help_);
    EXPECT_FALSE(helpHidden.help_);
    EXPECT_FALSE(ready.hud_);
    EXPECT_FLOAT_EQ(ready.camera_[2], -24.0f);
    EXPECT_GT(forward.camera_[2], ready.camera_[2] + 0.5f);
    EXPECT_GT(forward.gain_, ready.gain_);
    EXPECT_LT(back.camera_[2], forward.camera_[2] - 0.5f);
    EXPECT_LT(back.gain_, forward.gain_);
    EXPECT_FALSE(back.hud_);
    EXPECT_TRUE(hud.hud_);
    EXPECT_EQ(hud.path_, "Forward");
    EXPECT_EQ(prepass.path_, "Light pre-pass");
    EXPECT_TRUE(prepass.hud_);
    EXPECT_EQ(prepass.camera_, hud.camera_);

    const Morvek::SharedPtr<Morvek::Image> readyShot = LoadShot("ready");
    const Morvek::SharedPtr<Morvek::Image> forwardShot = LoadShot("W");
    const Morvek::SharedPtr<Morvek::Image> backShot = LoadShot("Down");
    const Morvek::SharedPtr<Morvek::Image> hudShot = LoadShot("F2");
    const Morvek::SharedPtr<Morvek::Image> prepassShot = LoadShot("Tab");
    const Morvek::SharedPtr<Morvek::Image> helpHiddenShot = LoadShot("F1");
    ASSERT_FALSE(HasFailure());

    // The camera's moves change most of the scene below the horizon.
    EXPECT_GT(CountDifferent(*readyShot, *forwardShot, 0, 240, 640, 480, 8), 640 * 240 / 3);
    EXPECT_GT(CountDifferent(*forwardShot, *backShot, 0, 240, 640, 480, 8), 640 * 240 / 3);

    // The HUD's statistics appear in the top-right corner, over the sky.
    EXPECT_EQ(CountHudText(*readyShot, 440, 0, 640, 100), 0);
    EXPECT_EQ(CountHudText(*backShot, 440, 0, 640, 100), 0);
    EXPECT_GT(CountHudText(*hudShot, 440, 0, 640, 100), 200);

    // The help text's last line names the render path: longer for the light pre-pass than for forward. The lines
    // above it, over the sky, stay as they were.
    const int lastRow = LowestWhiteRow(*hudShot);
    ASSERT_GT(lastRow, 40);
    EXPECT_EQ(LowestWhiteRow(*prepassShot), lastRow);
    EXPECT_GT(RightmostWhite(*prepassShot, lastRow - 12, lastRow + 1),
        RightmostWhite(*hudShot, lastRow - 12, lastRow + 1) + 30);
    EXPECT_EQ(CountDifferent(*hudShot, *prepassShot, 0, 0, 320, 60, 8), 0);
    // F1 takes the help text away.
    EXPECT_EQ(LowestWhiteRow(*helpHiddenShot), -1);

    // The disk driver wrote what the game played: 16-bit samples, far from silent.
    const std::string audio = TempDirectory::ReadFile(audioFile);
    ASSERT_GT(audio.size(), 44100u);
    int loudest = 0;
    for (size_t i = 0; i + 1 < audio.size(); i += 2)
    {
        int16_t sample;
        std::memcpy(&sample, audio.data() + i, 2);
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(loudest, 1000);
}
