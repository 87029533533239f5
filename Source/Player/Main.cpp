// Entry point of MorvekPlayer.
#include "MorvekPlayer.h"

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ProcessUtils.h>

int main(int argc, char** argv)
{
    using namespace Morvek;

    ParseArguments(argc, argv);
    SharedPtr<Context> context(new Context());
    SharedPtr<MorvekPlayer> player(new MorvekPlayer(context));
    const int exitCode = player->Run();
    // The player goes before the context that its subsystems live in.
    player.Reset();
    context.Reset();
    return exitCode;
}
