/*
 * Runs the player with no arguments from the source's bin folder, with HOME and XDG_DATA_HOME
 * pointed at a fresh temporary folder so the default game writes its preferences there. After a
 * clean exit it searches that folder recursively for DemoScene.xml and loads it into a scene of a
 * new context. It then checks the nodes the game built: the ring's eight children, the beacon's
 * object animation, the patrol's spline path and the companion's smoothed transform, with walker
 * and companion more than one unit from the origin.
 */
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Scene/Scene.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using MorvekTest::ChildResult;
using MorvekTest::PlayerPath;
using MorvekTest::RunChild;
using MorvekTest::TempDirectory;

TEST(MorvekPlayerDemo, BuildsRunsAndSavesItsScene)
{
    // The game's preferences folder lies under the user's data folder, here a fresh one.
    TempDirectory home;
    const ChildResult result = RunChild(PlayerPath(), {}, std::string(MORVEK_SOURCE_DIR) + "/bin",
        {"MORVEK_NO_DIALOG=1", "HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path()});
    ASSERT_FALSE(result.timedOut_);
    ASSERT_EQ(result.exitCode_, 0) << result.stderr_;

    std::string saved;
    // The folder's place under the data folder is not fixed here, so every entry is searched and
    // the last match wins.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path()))
    {
        if (entry.path().filename() == "DemoScene.xml")
            saved = entry.path().string();
    }
    ASSERT_FALSE(saved.empty());

    // The saved scene loads back with everything the script built, and the walker has moved along its path.
    Morvek::SharedPtr<Morvek::Context> context(new Morvek::Context());
    Morvek::RegisterSceneLibrary(context);
    Morvek::SharedPtr<Morvek::Scene> scene(new Morvek::Scene(context));
    Morvek::File file(context, saved.c_str());
    // The cast picks the LoadXML overload that takes a Deserializer.
    ASSERT_TRUE(scene->LoadXML(static_cast<Morvek::Deserializer&>(file)));
    EXPECT_EQ(scene->GetName(), "Demo");
    Morvek::Node* ring = scene->GetChild("Ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetNumChildren(), 8u);
    Morvek::Node* beacon = scene->GetChild("Beacon");
    ASSERT_NE(beacon, nullptr);
    EXPECT_NE(beacon->GetObjectAnimation(), nullptr);
    EXPECT_NE(scene->GetChild("Patrol")->GetComponent(Morvek::StringHash("SplinePath")), nullptr);
    Morvek::Node* walker = scene->GetChild("Walker");
    Morvek::Node* companion = scene->GetChild("Companion");
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(companion, nullptr);
    EXPECT_NE(companion->GetComponent(Morvek::StringHash("SmoothedTransform")), nullptr);
    EXPECT_GT(walker->GetPosition().Length(), 1.0f);
    EXPECT_GT(companion->GetPosition().Length(), 1.0f);
}
