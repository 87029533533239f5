// The player's reaction to reloads of its script file, run in this process: the player's sources are
// compiled into the test (the program itself holds only them and its entry point).
#include "../../Source/Player/MorvekPlayer.cpp"

#include <Common/TempDirectory.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/ScriptFile.h>

#include <gtest/gtest.h>

#include <angelscript.h>

#include <cstdlib>
#include <string>

using namespace Morvek;
using MorvekTest::TempDirectory;

namespace
{

/// Reads a global int of a script module; -1 when there is none. The script library's interface classes
/// carry no type information that the sanitizer's vptr check could match.
__attribute__((no_sanitize("vptr"))) int ReadGlobal(ScriptFile* file, const char* name)
{
    // A null file, or one without a compiled module, gives -1, so a script that failed to load
    // reads as a value that was never recorded.
    asIScriptModule* module = file ? file->GetScriptModule() : nullptr;
    if (!module)
        return -1;
    const int index = module->GetGlobalVarIndexByName(name);
    // The global is read as an int at its address without checking its declared type; a name the
    // module lacks gives a negative index and so -1.
    return index < 0 ? -1 : *static_cast<int*>(module->GetAddressOfGlobalVar(index));
}

/// Rewrites and reloads the game's script in frame 2, records what the scripts counted, ends in frame 5.
class ReloadDriver : public Object
{
    MORVEK_OBJECT(ReloadDriver, Object);

public:
    // The driver handles every update from construction on, so frames_ counts each frame the
    // engine runs. The folder is kept by reference to rewrite the script, so it must outlive the
    // driver, as it does in RunWithReload.
    ReloadDriver(Context* context, TempDirectory& dir, std::string newText) :
        Object(context),
        dir_(dir),
        newText_(std::move(newText))
    {
        SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(ReloadDriver, HandleUpdate));
    }

    // These stay -1 unless the step that records them ran, which tells a missed reload apart from
    // a Stop or Start that ran zero times.
    int oldStops_ = -1;
    int newStarts_ = -1;
    int frames_ = 0;

private:
    void HandleUpdate(StringHash, VariantMap&)
    {
        ++frames_;
        auto* cache = GetSubsystem<ResourceCache>();
        auto* file = cache->GetResource<ScriptFile>("Game.as");
        if (frames_ == 2)
        {
            // After the player's own handler: the old module has just run its Stop.
            SubscribeToEvent(file, E_RELOADSTARTED, MORVEK_HANDLER(ReloadDriver, HandleReloadStarted));
            // The new text must be on disk before the reload, because the reload reads the file
            // again from the resource folder.
            dir_.WriteFile("Game.as", newText_);
            cache->ReloadResource(file);
        }
        else if (frames_ == 3)
            newStarts_ = ReadGlobal(file, "starts");
        else if (frames_ == 5)
            GetSubsystem<Engine>()->Exit();
    }

    void HandleReloadStarted(StringHash, VariantMap&)
    {
        // This runs as the reload begins, before the new text is compiled, so the module read here
        // is still the old one; its stops shows whether the player ran the old Stop first.
        oldStops_ = ReadGlobal(GetSubsystem<ResourceCache>()->GetResource<ScriptFile>("Game.as"), "stops");
    }

    TempDirectory& dir_;
    std::string newText_;
};

// These are the values one run observed. After a reload that ended the program in frame 2,
// newStarts_ keeps its -1, because frame 3 never comes.
struct ReloadRun
{
    int exitCode_ = -1;
    int frames_ = 0;
    int oldStops_ = -1;
    int newStarts_ = -1;
    std::string stderr_;
};

ReloadRun RunWithReload(const std::string& newText)
{
    // This is set for the whole test process, before the player runs; the last argument overwrites
    // any earlier value.
    setenv("MORVEK_NO_DIALOG", "1", 1);
    TempDirectory dir;
    // The first script counts its Start and Stop calls in globals, which the driver reads across
    // the reload.
    dir.WriteFile("Game.as", "int starts = 0;\nint stops = 0;\nvoid Start() { ++starts; }\nvoid Stop() { ++stops; }\n");
    // The player takes its switches from the parsed global arguments, so they are set before it is
    // built: the script, no window, and the temporary folder as resource path.
    ParseArguments("Game.as -headless -p " + String(dir.Path().c_str()), false);

    SharedPtr<Context> context(new Context());
    SharedPtr<MorvekPlayer> player(new MorvekPlayer(context));
    SharedPtr<ReloadDriver> driver(new ReloadDriver(context, dir, newText));
    // Only Run is captured, so nothing printed during setup reaches stderr_.
    testing::internal::CaptureStderr();
    ReloadRun run;
    run.exitCode_ = player->Run();
    run.stderr_ = testing::internal::GetCapturedStderr();
    run.frames_ = driver->frames_;
    run.oldStops_ = driver->oldStops_;
    run.newStarts_ = driver->newStarts_;
    // Parsing an empty line leaves no switches behind for the next run in this process.
    ParseArguments(String::EMPTY, false);
    return run;
}

}

TEST(MorvekPlayerReload, ReloadStopsTheOldScriptAndStartsTheNew)
{
    // The new script declares a fresh starts of 0 and no Stop, so 1 means its Start ran exactly
    // once after the reload compiled.
    const ReloadRun run = RunWithReload("int starts = 0;\nvoid Start() { ++starts; }\n");
    EXPECT_EQ(run.exitCode_, 0) << run.stderr_;
    EXPECT_EQ(run.oldStops_, 1);
    EXPECT_EQ(run.newStarts_, 1);
    // Five frames show that the program kept running after the reload until the driver's Exit.
    EXPECT_EQ(run.frames_, 5);
    EXPECT_EQ(run.stderr_, "");
}

TEST(MorvekPlayerReload, FailedReloadsEndTheProgramAfterTheFrameAndSayWhy)
{
    const std::string generic = "MorvekPlayer: Application has been terminated due to unexpected error.\n";
    struct Case
    {
        const char* text;
        std::string causes;
    };
    // A reload that does not compile, and one that compiles but has no Start.
    const Case cases[] = {
        {"void Start() { not code }\n",
            "Script file could not be reloaded: Game.as\n"
            "Game.as:1,1: info: Compiling void Start()\n"
            "Game.as:1,25: error: Expected ';'\n"
            "Game.as:1,25: error: Instead found '}'\n"},
        {"void Begin() {}\n", "Script file Game.as has no function \"void Start()\"\n"},
    };
    for (const Case& c : cases)
    {
        const ReloadRun run = RunWithReload(c.text);
        EXPECT_EQ(run.exitCode_, 1) << c.text;
        EXPECT_EQ(run.oldStops_, 1) << c.text;
        // The count stops at 2: the failed reload ends the program after the frame in which it
        // happened, before frame 3 could read newStarts_.
        EXPECT_EQ(run.frames_, 2) << c.text;
        // The whole of stderr is compared: the generic line first, then the causes in order, so
        // any extra or reworded message fails.
        EXPECT_EQ(run.stderr_, generic + c.causes) << c.text;
    }
}

TEST(MorvekPlayerRun, StopRunsAfterTheLastFrameOnlyWhenStartRan)
{
    setenv("MORVEK_NO_DIALOG", "1", 1);
    TempDirectory dir;
    // Frame is scheduled with zero delay and repeat set, so it runs once per frame. At its third
    // run it asks the engine to exit, and Stop then records 3.
    dir.WriteFile("Game.as",
        "int frames = 0;\nint stoppedAfter = -1;\n"
        "void Start() { scriptFile.DelayedExecute(0.0f, true, \"void Frame()\"); }\n"
        "void Frame() { ++frames; if (frames == 3) engine.Exit(); }\n"
        "void Stop() { stoppedAfter = frames; }\n");
    // Without Start the run ends with status 1, and its Stop must not run, so stops stays 0.
    dir.WriteFile("NoStart.as", "int stops = 0;\nvoid Stop() { ++stops; }\n");

    struct Case
    {
        const char* script;
        const char* global;
        int exitCode;
        int value;
    };
    for (const Case& c : {Case{"Game.as", "stoppedAfter", 0, 3}, Case{"NoStart.as", "stops", 1, 0}})
    {
        ParseArguments(String(c.script) + " -headless -p " + String(dir.Path().c_str()), false);
        SharedPtr<Context> context(new Context());
        SharedPtr<MorvekPlayer> player(new MorvekPlayer(context));
        testing::internal::CaptureStderr();
        EXPECT_EQ(player->Run(), c.exitCode) << c.script;
        // The captured text is read only to end the capture; it is not checked.
        testing::internal::GetCapturedStderr();
        // The context outlives Run, so its cache still holds the script, and the globals can be
        // read after the player has returned.
        EXPECT_EQ(ReadGlobal(context->GetSubsystem<ResourceCache>()->GetResource<ScriptFile>(c.script), c.global),
            c.value)
            << c.script;
        ParseArguments(String::EMPTY, false);
    }
}
