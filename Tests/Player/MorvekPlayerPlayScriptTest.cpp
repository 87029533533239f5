// scripts/play.sh on a machine without a display: the default game runs on a private virtual display, saves a
// screenshot of its last frame and names it; headless it draws nothing; the player's failures are the script's.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

const std::string PLAY_SCRIPT = std::string(MORVEK_SOURCE_DIR) + "/scripts/play.sh";

/// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> ret;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ret.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ret;
}

/// The files and folders directly inside a folder, by name.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> ret;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        ret.push_back(entry.path().filename().string());
    return ret;
}

using Rgb = std::array<int, 3>;

Rgb PixelAt(const Morvek::Image& image, int x, int y)
{
    const unsigned char* pixel = image.GetData() + (y * image.GetWidth() + x) * 3;
    return {pixel[0], pixel[1], pixel[2]};
}

std::string Describe(const Rgb& color)
{
    return std::to_string(color[0]) + " " + std::to_string(color[1]) + " " + std::to_string(color[2]);
}

/// The largest difference of one channel between two colours.
int Difference(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

/// Whether a pixel of the 640 x 480 screenshot may lie under the game's texts, which name the render path and
/// count what was drawn: the help text (top left), the HUD's statistics (top right) and its settings (bottom, on two
/// rows: the line is wider than the window).
bool UnderText(int x, int y) { return (x < 320 && y < 180) || (x >= 440 && y < 120) || y >= 440; }

/// The share of pixels of two pictures of one size, outside the texts, whose channels differ by at most the
/// tolerance.
double ShareAlike(const Morvek::Image& a, const Morvek::Image& b, int tolerance)
{
    int alike = 0;
    int compared = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
    {
        for (int x = 0; x < a.GetWidth(); ++x)
        {
            if (UnderText(x, y))
                continue;
            ++compared;
            alike += Difference(PixelAt(a, x, y), PixelAt(b, x, y)) <= tolerance;
        }
    }
    return static_cast<double>(alike) / compared;
}

/// The zone's fog colour of the game, as the screen shows it.
const Rgb SKY = {140, 179, 224};

class MorvekPlayerPlayScript : public ::testing::Test
{
protected:
    /// Run play.sh with the player of this build and the switches, without a display; temporary files go to a
    /// folder of the test's own and the game's preferences to another.
    ChildResult Play(const std::vector<std::string>& switches = {})
    {
        std::vector<std::string> arguments{PlayerPath()};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        return RunChild(PLAY_SCRIPT, arguments, std::string(),
            {"DISPLAY=", "TMPDIR=" + temp_.Path(), "HOME=" + home_.Path(), "XDG_DATA_HOME=" + home_.Path()},
            CHILD_TIMEOUT_MS);
    }

    /// Run the screenshot mode; the path it printed on its last line (empty on failure).
    std::string PlayScreenshot(const std::vector<std::string>& switches = {})
    {
        const ChildResult result = Play(switches);
        EXPECT_FALSE(result.timedOut_);
        EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
        const std::vector<std::string> lines = Lines(result.stdout_);
        if (result.exitCode_ != 0 || lines.empty())
        {
            ADD_FAILURE() << "no path printed: " << result.stdout_;
            return std::string();
        }
        return lines.back();
    }

    /// Load a PNG the game saved; null when it cannot be read.
    Morvek::SharedPtr<Morvek::Image> LoadImage(const std::string& path)
    {
        Morvek::SharedPtr<Morvek::Image> image(new Morvek::Image(context_));
        Morvek::File file(context_, Morvek::String(path.c_str()));
        if (!file.IsOpen() || !image->Load(file))
            return Morvek::SharedPtr<Morvek::Image>();
        return image;
    }

    /// Load two screenshots of one size; fails the test otherwise.
    void LoadPair(const std::string& first, const std::string& second, Morvek::SharedPtr<Morvek::Image>& a,
        Morvek::SharedPtr<Morvek::Image>& b)
    {
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        a = LoadImage(first);
        b = LoadImage(second);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->GetWidth(), b->GetWidth());
        ASSERT_EQ(a->GetHeight(), b->GetHeight());
    }

    std::string SavedScenePath() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.Path()))
        {
            if (entry.path().filename() == "DemoScene.xml")
                return entry.path().string();
        }
        return std::string();
    }

    TempDirectory temp_;
    TempDirectory home_;
    Morvek::SharedPtr<Morvek::Context> context_{new Morvek::Context()};
};

}

TEST_F(MorvekPlayerPlayScript, WithoutADisplayTheGameSavesAScreenshotOfItsPartsAndNamesItLast)
{
    const std::string path = PlayScreenshot();
    ASSERT_FALSE(path.empty());
    // A fresh file in the temporary folder, and nothing else of the run left there.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(temp_.Path()).parent_path());
    EXPECT_EQ(std::filesystem::path(path).extension(), ".png");
    EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{std::filesystem::path(path).filename().string()});

    const Morvek::SharedPtr<Morvek::Image> image = LoadImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 640);
    EXPECT_EQ(image->GetHeight(), 480);
    EXPECT_EQ(image->GetComponents(), 3u);
    // The game saved its scene as well.
    EXPECT_FALSE(SavedScenePath().empty());

    // The picture shows the help text's white (top left), the HUD's pale yellow (top right), the red walker and
    // its companion, and the beacon's sparks glowing warm and bright above its top.
    const auto count = [&image](int left, int top, int right, int bottom, auto test) {
        int ret = 0;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
                ret += test(PixelAt(*image, x, y));
        }
        return ret;
    };
    EXPECT_GT(count(0, 0, 300, 200, [](const Rgb& p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }), 500);
    EXPECT_GT(count(440, 0, 640, 120, [](const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[0] - p[2] > 25; }), 200);
    EXPECT_GT(count(0, 120, 640, 460, [](const Rgb& p) { return p[0] >= 60 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; }),
        150);
    EXPECT_GT(count(280, 140, 360, 215, [](const Rgb& p) { return p[0] > 200 && p[1] > 150 && p[0] > p[2] + 40; }),
        100);
}

TEST_F(MorvekPlayerPlayScript, HeadlessRunsItsFramesWithoutDrawing)
{
    const ChildResult result = Play({"-headless"});
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stdout_, "");
    EXPECT_EQ(result.stderr_, "");
    EXPECT_FALSE(SavedScenePath().empty());
    EXPECT_TRUE(Entries(temp_.Path()).empty());
}

TEST_F(MorvekPlayerPlayScript, ThePlayersFailureIsTheScriptsStatus)
{
    // A resource folder that does not exist ends the player with status 1 before the game starts.
    const ChildResult result = Play({"-p", "NoSuchFolder"});
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 1);
    EXPECT_NE(result.stderr_.find("resource folder not found"), std::string::npos) << result.stderr_;
    EXPECT_EQ(result.stdout_, "");
    // Neither a screenshot nor the display's files stay behind.
    EXPECT_TRUE(Entries(temp_.Path()).empty());
}

TEST_F(MorvekPlayerPlayScript, TheSkyIsTheZonesFogColour)
{
    const std::string path = PlayScreenshot();
    ASSERT_FALSE(path.empty());
    const Morvek::SharedPtr<Morvek::Image> image = LoadImage(path);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 640);
    ASSERT_EQ(image->GetHeight(), 480);

    // Above the horizon, between the help text and the HUD, there is nothing but the sky: one flat colour, the
    // zone's fog.
    const Rgb top = PixelAt(*image, 320, 0);
    EXPECT_LE(Difference(top, SKY), 2) << Describe(top);
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 320; x < 352; ++x)
            ASSERT_EQ(PixelAt(*image, x, y), top) << x << " " << y;
    }
}

TEST_F(MorvekPlayerPlayScript, TheGeometryIsShaded)
{
    const std::string path = PlayScreenshot();
    ASSERT_FALSE(path.empty());
    const Morvek::SharedPtr<Morvek::Image> image = LoadImage(path);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 640);
    ASSERT_EQ(image->GetHeight(), 480);

    // The lit scene covers the lower half in many shades: a flat colour per surface would give a handful.
    std::set<Rgb> shades;
    int geometry = 0;
    for (int y = 240; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const Rgb color = PixelAt(*image, x, y);
            geometry += Difference(color, SKY) > 24;
            shades.insert(color);
        }
    }
    EXPECT_GT(geometry, 640 * 240 * 9 / 10);
    EXPECT_GE(shades.size(), 100u);
}

TEST_F(MorvekPlayerPlayScript, TwoRunsGiveTheSameImage)
{
    const std::string first = PlayScreenshot();
    const std::string second = PlayScreenshot();
    Morvek::SharedPtr<Morvek::Image> a;
    Morvek::SharedPtr<Morvek::Image> b;
    ASSERT_NO_FATAL_FAILURE(LoadPair(first, second, a, b));
    EXPECT_NE(first, second);
    int differing = 0;
    for (int y = 0; y < a->GetHeight(); ++y)
    {
        for (int x = 0; x < a->GetWidth(); ++x)
            differing += PixelAt(*a, x, y) != PixelAt(*b, x, y);
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(MorvekPlayerPlayScript, ShadowsOnlyDarken)
{
    Morvek::SharedPtr<Morvek::Image> a;
    Morvek::SharedPtr<Morvek::Image> b;
    ASSERT_NO_FATAL_FAILURE(LoadPair(PlayScreenshot(), PlayScreenshot({"-noshadows"}), a, b));

    // Without shadows the ground behind the pillars is clearly brighter, and no pixel is darker than with them
    // (but for the texts, which count shadow maps).
    int brighter = 0;
    int darker = 0;
    for (int y = 0; y < a->GetHeight(); ++y)
    {
        for (int x = 0; x < a->GetWidth(); ++x)
        {
            if (UnderText(x, y))
                continue;
            const Rgb with = PixelAt(*a, x, y);
            const Rgb without = PixelAt(*b, x, y);
            const int gain = without[0] + without[1] + without[2] - with[0] - with[1] - with[2];
            brighter += gain > 24;
            darker += gain < -3;
        }
    }
    EXPECT_GT(brighter, 640 * 480 / 200) << "darker " << darker;
    EXPECT_EQ(darker, 0) << "brighter " << brighter;
}

TEST_F(MorvekPlayerPlayScript, PrepassAndDeferredGiveNearlyTheForwardPicture)
{
    // Apart from 8-bit rounding in the G-buffer the paths differ only in the pre-pass light buffer's grey
    // highlight of a coloured light (a few dozen pixels of the beacon): over 99.9% of pixels are alike. Light
    // volumes without the sun's shadows (98.5% alike), a light buffer that saturates at 1 (98.5%) or light
    // volumes that light the fogged distance (86%) fail this.
    const std::string forwardPath = PlayScreenshot();
    for (const char* path : {"-prepass", "-deferred"})
    {
        SCOPED_TRACE(path);
        Morvek::SharedPtr<Morvek::Image> forward;
        Morvek::SharedPtr<Morvek::Image> shot;
        ASSERT_NO_FATAL_FAILURE(LoadPair(forwardPath, PlayScreenshot({path}), forward, shot));
        EXPECT_GE(ShareAlike(*forward, *shot, 8), 0.995);
    }
}
