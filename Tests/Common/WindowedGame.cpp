/*
 * Runs the player binary as a child process on a script written into a temporary directory, then
 * loads the screenshots the game saved there, checking their size and channel count.
 */
#include "WindowedGame.h"

#include <Morvek/Resources/File.h>

#include <gtest/gtest.h>

namespace MorvekTest
{

ChildResult RunWindowedGame(const TempDirectory& dir, const std::string& script)
{
    dir.WriteFile("Game.as", script);
    // The -p value joins the two resource folders with a semicolon, the test directory first.
    return RunChild(PlayerPath(),
        {"Game.as", "-w", "-x", "640", "-y", "480", "-nolimit", "-p",
            dir.Path() + ";" + MORVEK_SOURCE_DIR + "/bin/CoreData"},
        std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
}

Morvek::SharedPtr<Morvek::Image> LoadGameShot(Morvek::Context* context, const TempDirectory& dir, int frame)
{
    Morvek::SharedPtr<Morvek::Image> image(new Morvek::Image(context));
    Morvek::File file(context, Morvek::String((dir / ("shot" + std::to_string(frame) + ".png")).c_str()));
    EXPECT_TRUE(image->Load(file)) << "frame " << frame;
    EXPECT_EQ(image->GetWidth(), 640);
    EXPECT_EQ(image->GetHeight(), 480);
    EXPECT_EQ(image->GetComponents(), 3u);
    return image;
}

}
