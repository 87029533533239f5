// The default game where it cannot write its own assets: it plays its frames without them and exits with 0.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using MorvekTest::ChildResult;
using MorvekTest::PlayerPath;
using MorvekTest::RunChild;
using MorvekTest::TempDirectory;

namespace
{

/// Plays the default game headless, unthrottled, with the user's data folder given.
ChildResult PlayDemo(const std::string& dataHome)
{
    return RunChild(PlayerPath(), {"demo.asc", "-headless", "-nolimit", "-pp", std::string(MORVEK_SOURCE_DIR) + "/bin"},
        std::string(), {"MORVEK_NO_DIALOG=1", "HOME=" + dataHome, "XDG_DATA_HOME=" + dataHome});
}

}

TEST(MorvekPlayerDemoFallback, PlaysWithoutItsAssetsWhenTheirFolderCannotBeMade)
{
    // A file where the assets' folder would go: the preferences folder itself is fine, so the scene is saved.
    TempDirectory home;
    home.WriteFile("Morvek/Demo/Assets", "in the way");
    const ChildResult result = PlayDemo(home.Path());
    ASSERT_FALSE(result.timedOut_);
    ASSERT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stderr_, "");

    // Saved after its frames: a cylinder walks in the walker's place and nothing plays a sound.
    const std::string scene = TempDirectory::ReadFile(home / "Morvek/Demo/DemoScene.xml");
    ASSERT_NE(scene, "");
    EXPECT_NE(scene.find("Models/Cylinder.mdl"), std::string::npos);
    EXPECT_EQ(scene.find("AnimatedModel"), std::string::npos);
    EXPECT_EQ(scene.find("SoundSource"), std::string::npos);
}

TEST(MorvekPlayerDemoFallback, PlaysWithoutAPreferencesFolder)
{
    // The user's data folder is a file: no preferences folder can be made, so nothing is written at all.
    TempDirectory dir;
    const std::string notAFolder = dir.WriteFile("data", "not a folder");
    const ChildResult result = PlayDemo(notAFolder);
    ASSERT_FALSE(result.timedOut_);
    ASSERT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stderr_, "");
}
