// A game script run by the real player in a 640 x 480 window, and the screenshots it saved.
#pragma once

#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/Image.h>

#include <string>

namespace MorvekTest
{

/// Write the script as "Game.as" into the directory and run the player on it windowed at 640 x 480 without frame
/// limit, with the directory and CoreData as resource folders.
ChildResult RunWindowedGame(const TempDirectory& dir, const std::string& script);

/// A 640 x 480 RGB screenshot the game saved as "shot<frame>.png" in the directory; expects that it loads.
Morvek::SharedPtr<Morvek::Image> LoadGameShot(Morvek::Context* context, const TempDirectory& dir, int frame);

}
