// The engine front script API: the "Console", "DebugHud" and "Engine" classes in their order, the debug HUD constants
// and the three globals, the engine's settings and their clamps, the debug HUD created and driven by a script, and a
// console created by a script that runs a line typed through the window system's key and text events.
#include <Common/EngineHarness.h>
#include <Common/ScriptHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Script/Script.h>
#include <Morvek/UI/Console.h>
#include <Morvek/UI/DebugHud.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/Text.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// The members of each class after those of its families, in the order scripts must find them.
const std::vector<std::string> engineMembers = {"void RunFrame()", "void Exit()", "void DumpProfiler()",
    "void DumpResources(bool = false)", "void DumpMemory()", "Console@ CreateConsole()", "DebugHud@ CreateDebugHud()",
    "void set_minFps(int)", "int get_minFps() const", "void set_maxFps(int)", "int get_maxFps() const",
    "void set_timeStepSmoothing(int)", "int get_timeStepSmoothing() const", "void set_maxInactiveFps(int)",
    "int get_maxInactiveFps() const", "void set_pauseMinimized(bool)", "bool get_pauseMinimized() const",
    "void set_autoExit(bool)", "bool get_autoExit() const", "bool get_initialized() const", "bool get_exiting() const",
    "bool get_headless() const"};

// Each string must equal the engine's declaration text, so a changed type, constness or default
// argument fails the comparison.
const std::vector<std::string> consoleMembers = {"void Toggle()", "void UpdateElements()",
    "void CopySelectedRows() const", "void set_defaultStyle(XMLFile@)", "XMLFile@ get_defaultStyle() const",
    "void set_visible(bool)", "bool get_visible() const", "void set_autoVisibleOnError(bool)",
    "bool get_autoVisibleOnError() const", "void set_commandInterpreter(const String&in)",
    "const String& get_commandInterpreter() const", "void set_numBufferedRows(uint)",
    "uint get_numBufferedRows() const", "void set_numRows(uint)", "uint get_numRows() const",
    "void set_numHistoryRows(uint)", "uint get_numHistoryRows() const", "void set_focusOnShow(bool)",
    "bool get_focusOnShow() const", "uint get_historyPosition() const", "const String& get_historyRow(uint) const",
    "BorderImage@ get_background() const", "LineEdit@ get_lineEdit() const", "Button@ get_closeButton() const"};

// The two SetAppStats overloads must be registered in this order, String value after Variant
// value.
const std::vector<std::string> debugHudMembers = {"void Update()", "void Toggle(uint)", "void ToggleAll()",
    "void set_defaultStyle(XMLFile@)", "XMLFile@ get_defaultStyle() const", "void set_mode(uint)",
    "uint get_mode() const", "void set_profilerMaxDepth(uint)", "uint get_profilerMaxDepth() const",
    "void set_profilerInterval(float)", "float get_profilerInterval() const", "void set_useRendererStats(bool)",
    "bool get_useRendererStats() const", "Text@ get_statsText() const", "Text@ get_modeText() const",
    "Text@ get_profilerText() const", "void SetAppStats(const String&in, const Variant&in)",
    "void SetAppStats(const String&in, const String&in)", "void ResetAppStats(const String&in)",
    "void ClearAppStats()"};

// The declarations of a type's methods from the first one of the list on, in registration order.
std::vector<std::string> MembersFrom(asITypeInfo* type, const std::string& first)
{
    std::vector<std::string> members;
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
    {
        // Declarations are taken without object name or namespace, matching the plain forms in the
        // lists above.
        const std::string declaration = type->GetMethodByIndex(i)->GetDeclaration(false, false, true);
        // Methods before the first listed one belong to the class's families and are skipped; from
        // the first on, every method is kept, so an extra or reordered method shows up as a
        // mismatch.
        if (members.empty() && declaration != first)
            continue;
        members.push_back(declaration);
    }
    // Empty when no method matches first, which makes the comparison report the whole expected
    // list as missing.
    return members;
}

// Starts an engine with a window, then adds a Script subsystem and a ScriptHarness over its script
// engine.
class EngineScriptTest : public EngineWindowTest
{
protected:
    void Start(bool headless)
    {
        VariantMap parameters = WindowParameters();
        // A headless engine creates no debug HUD or console, which HeadlessEnginesGiveNoHud
        // checks.
        if (headless)
            parameters["Headless"] = true;
        Initialize(parameters);
        // On a fatal failure script_ and harness_ stay unset, so each test checks HasFatalFailure
        // before going on.
        if (HasFatalFailure())
            return;
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        ASSERT_NE(script_->GetScriptEngine(), nullptr);
        // Read before CaptureMessages takes over the engine's messages, so it holds the last
        // message left by the API registration.
        registrationMessage_ = script_->GetLastMessage().CString();
        harness_ = std::make_unique<ScriptHarness>(script_->GetScriptEngine());
        ASSERT_TRUE(harness_->RegistrationOk());
        harness_->CaptureMessages();
    }

    void TearDown() override
    {
        // The script engine goes while the harness that receives its messages lives.
        if (context_)
            context_->RemoveSubsystem<Script>();
        // The harness goes only after the subsystem, then the base class tears down the engine and
        // window.
        harness_.reset();
        EngineWindowTest::TearDown();
    }

    // Runs body as script code through the harness and returns its reports joined by '|', as the
    // expected strings show.
    std::string Body(const std::string& body) { return harness_->RunBodyText(body); }

    // Owned by the context once registered; this raw pointer stays valid until TearDown removes
    // the subsystem.
    Script* script_ = nullptr;
    std::string registrationMessage_;
    std::unique_ptr<ScriptHarness> harness_;
};

}

TEST_F(EngineScriptTest, EveryRegistrationOfTheAreaIsAcceptedInOrder)
{
    Start(true);
    ASSERT_FALSE(HasFatalFailure());
    // A refused declaration reaches the message callback and invalidates the whole configuration.
    EXPECT_EQ(registrationMessage_, "");
    EXPECT_TRUE(script_->IsAPIValid());
    asIScriptEngine* engine = script_->GetScriptEngine();
    asITypeInfo* engineType = engine->GetTypeInfoByName("Engine");
    asITypeInfo* hudType = engine->GetTypeInfoByName("DebugHud");
    asITypeInfo* consoleType = engine->GetTypeInfoByName("Console");
    // An assertion, because the member comparisons below dereference all three types.
    ASSERT_TRUE(engineType && hudType && consoleType);
    EXPECT_EQ(engineMembers, MembersFrom(engineType, engineMembers.front()));
    EXPECT_EQ(debugHudMembers, MembersFrom(hudType, debugHudMembers.front()));
    EXPECT_EQ(consoleMembers, MembersFrom(consoleType, consoleMembers.front()));
    // The three globals, in the area's order.
    const char* const globals[] = {"Console@+ get_console()", "DebugHud@+ get_debugHud()", "Engine@+ get_engine()"};
    // Each global must sit after the one before it in the engine's global function list; previous
    // holds the last index found.
    int previous = -1;
    for (const char* declaration : globals)
    {
        asIScriptFunction* function = engine->GetGlobalFunctionByDecl(declaration);
        ASSERT_NE(function, nullptr) << declaration;
        int index = -1;
        for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
        {
            if (engine->GetGlobalFunctionByIndex(i) == function)
                index = static_cast<int>(i);
        }
        EXPECT_GT(index, previous) << declaration;
        previous = index;
    }

    const char* const constants[] = {"DEBUGHUD_SHOW_NONE", "DEBUGHUD_SHOW_STATS", "DEBUGHUD_SHOW_MODE",
        "DEBUGHUD_SHOW_PROFILER", "DEBUGHUD_SHOW_ALL"};
    const int firstConstant = engine->GetGlobalPropertyIndexByName(constants[0]);
    ASSERT_GE(firstConstant, 0);
    // The five constants must be consecutive global properties in this order, e.g. with NONE at
    // index 10, ALL must be at 14.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(firstConstant + i, engine->GetGlobalPropertyIndexByName(constants[i])) << constants[i];
    // The flags are 1, 2 and 4, and ALL is 7.
    EXPECT_EQ(Body("Report(DEBUGHUD_SHOW_NONE); Report(DEBUGHUD_SHOW_STATS); Report(DEBUGHUD_SHOW_MODE);"
                   "Report(DEBUGHUD_SHOW_PROFILER); Report(DEBUGHUD_SHOW_ALL);"
                   "Report(DEBUGHUD_SHOW_ALL == DEBUGHUD_SHOW_STATS | DEBUGHUD_SHOW_MODE | DEBUGHUD_SHOW_PROFILER);"),
        "0|1|2|4|7|true");
}

TEST_F(EngineScriptTest, HeadlessEnginesGiveNoHud)
{
    Start(true);
    ASSERT_FALSE(HasFatalFailure());
    // In a headless engine both creators return null and both globals stay null, even after they
    // are called.
    EXPECT_EQ(Body("Report(engine.headless); Report(engine.initialized); Report(debugHud is null);"
                   "Report(engine.CreateDebugHud() is null); Report(debugHud is null);"
                   "Report(engine.CreateConsole() is null); Report(console is null);"),
        "true|true|true|true|true|true|true");
}

TEST_F(EngineScriptTest, SettingsClampAsTheEngineDoes)
{
    Start(true);
    ASSERT_FALSE(HasFatalFailure());
    // The reports trace the clamps: smoothing 0 becomes 1 and 50 becomes 20, maxFps -5 and minFps
    // -1 become 0, and maxInactiveFps 0 stays 0.
    EXPECT_EQ(Body("engine.timeStepSmoothing = 0; Report(engine.timeStepSmoothing);"
                   "engine.timeStepSmoothing = 50; Report(engine.timeStepSmoothing);"
                   "engine.maxFps = -5; Report(engine.maxFps); engine.maxFps = 75; Report(engine.maxFps);"
                   "engine.minFps = -1; Report(engine.minFps);"
                   "engine.maxInactiveFps = 0; Report(engine.maxInactiveFps);"
                   "engine.pauseMinimized = true; Report(engine.pauseMinimized);"
                   "engine.autoExit = false; Report(engine.autoExit);"),
        "1|20|0|75|0|0|true|false");
    // The dump calls need only finish without exception; the round trip through Object checks that
    // Engine casts back from its base.
    EXPECT_EQ(Body("engine.DumpProfiler(); engine.DumpResources(); engine.DumpResources(true); engine.DumpMemory();"
                   "Report(engine.exiting); Object@ o = engine; Engine@ back = cast<Engine>(o); Report(back is engine);"
                   "Report(engine.typeName);"),
        "false|true|Engine");
    // An Exit from script is seen by the C++ engine as well.
    EXPECT_EQ(Body("engine.Exit(); Report(engine.exiting);"), "true");
    EXPECT_TRUE(engine_->IsExiting());
}

TEST_F(EngineScriptTest, AScriptCreatesAndDrivesTheDebugHud)
{
    Start(false);
    ASSERT_FALSE(HasFatalFailure());
    // CreateDebugHud makes the HUD the subsystem behind the debugHud global and returns that same
    // HUD on a second call.
    EXPECT_EQ(Body("Report(debugHud is null); DebugHud@ hud = engine.CreateDebugHud(); Report(hud is null);"
                   "Report(debugHud is hud); Report(engine.CreateDebugHud() is hud);"),
        "true|false|true|true");
    DebugHud* hud = context_->GetSubsystem<DebugHud>();
    ASSERT_NE(hud, nullptr);

    // Mode 7 sets all three flags, so all three texts become visible.
    EXPECT_EQ(Body("debugHud.Toggle(DEBUGHUD_SHOW_ALL); Report(debugHud.mode); Report(debugHud.statsText.visible);"
                   "Report(debugHud.modeText.visible); Report(debugHud.profilerText.visible);"),
        "7|true|true|true");
    // The same visibility checked from C++ on the HUD's own texts.
    for (Text* text : {hud->GetStatsText(), hud->GetModeText(), hud->GetProfilerText()})
        EXPECT_TRUE(text->IsVisible());
    // ToggleAll flips 7 to 0; mode 5 is STATS and PROFILER (1 + 4), so the stats and profiler
    // texts show and the mode text hides.
    EXPECT_EQ(Body("debugHud.ToggleAll(); Report(debugHud.mode); debugHud.mode = 5; Report(debugHud.mode);"), "0|5");
    EXPECT_TRUE(hud->GetStatsText()->IsVisible());
    EXPECT_FALSE(hud->GetModeText()->IsVisible());
    EXPECT_TRUE(hud->GetProfilerText()->IsVisible());

    // A negative profiler interval comes back as 0.
    EXPECT_EQ(Body("debugHud.profilerInterval = 0.25; Report(debugHud.profilerInterval);"
                   "debugHud.profilerInterval = -3; Report(debugHud.profilerInterval);"
                   "debugHud.profilerMaxDepth = 3; Report(debugHud.profilerMaxDepth);"
                   "debugHud.useRendererStats = true; Report(debugHud.useRendererStats);"
                   "Report(debugHud.defaultStyle is null);"),
        "0.25|0|3|true|true");

    // Called for its effects only, so the report string is empty; ResetAppStats is given a key
    // that was never set.
    EXPECT_EQ(Body("debugHud.SetAppStats(\"FPS\", Variant(60)); debugHud.SetAppStats(\"Aa\", \"text\");"
                   "debugHud.ResetAppStats(\"Zz\"); debugHud.mode = DEBUGHUD_SHOW_STATS; debugHud.Update();"),
        "");
    // The app stats follow a blank line in the stats text, with Aa before FPS although FPS was set
    // first.
    EXPECT_EQ(Body("Report(debugHud.statsText.text.Contains(\"\\n\\nAa text\\nFPS 60\"));"), "true")
        << hud->GetStatsText()->GetText().CString();
    // Resetting one key removes only its entry once Update runs again.
    EXPECT_EQ(Body(
                  "debugHud.ResetAppStats(\"Aa\"); debugHud.Update(); Report(debugHud.statsText.text.Contains(\"Aa\"));"
                  "Report(debugHud.statsText.text.Contains(\"FPS 60\"));"),
        "false|true");
    EXPECT_EQ(Body("debugHud.ClearAppStats(); debugHud.Update();"), "");
    // Checked from C++: after ClearAppStats and Update no trace of Aa is left.
    EXPECT_EQ(NPOS, hud->GetStatsText()->GetText().Find("Aa"));

    // The casts succeed for the right type and give null for an unrelated object.
    EXPECT_EQ(Body("Object@ o = debugHud; DebugHud@ back = cast<DebugHud>(o); Report(back is debugHud);"
                   "Object@ e = engine; Report(cast<DebugHud>(e) is null); RefCounted@ r = debugHud;"
                   "Report(cast<DebugHud>(r) is debugHud);"),
        "true|true|true");
}

TEST_F(EngineScriptTest, AScriptCreatesTheConsoleAndRunsATypedLine)
{
    Start(false);
    ASSERT_FALSE(HasFatalFailure());
    // Focus must succeed before key and text events are pushed.
    Focus();
    ASSERT_FALSE(HasFatalFailure());
    // The script host's interpreter is on by default; the file system's is the other one offered.
    EXPECT_EQ(Body(
                  "Report(script.executeConsoleCommands); Report(console is null); Console@ c = engine.CreateConsole();"
                  "Report(c is null); Report(console is c); Report(engine.CreateConsole() is c);"
                  "Report(c.visible); Report(c.numRows); Report(c.numBufferedRows); Report(c.numHistoryRows);"
                  "Report(c.focusOnShow); Report(c.autoVisibleOnError); Report(c.historyPosition);"),
        "true|true|false|true|true|false|16|16|16|true|false|0");
    Console* console = context_->GetSubsystem<Console>();
    ASSERT_NE(console, nullptr);

    // Showing the console gives its line edit focus, since focusOnShow is true, as reported above.
    EXPECT_EQ(Body("console.commandInterpreter = \"Script\"; console.visible = true;"
                   "Report(console.commandInterpreter); Report(console.lineEdit.focus);"
                   "Report(console.background.visible); Report(console.closeButton.visible);"),
        "Script|true|true|true");

    // Typed into the line edit through the window system, finished with Return and run by the script host.
    ASSERT_TRUE(PushTextInput("engine.maxFps = 42"));
    // One frame delivers the text event to the focused line edit.
    engine_->RunFrame();
    EXPECT_EQ(String("engine.maxFps = 42"), console->GetLineEdit()->GetText());
    // Return is pressed and released, and the next frame submits the line, running it and storing
    // it in the history.
    ASSERT_TRUE(PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, true));
    ASSERT_TRUE(PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, false));
    engine_->RunFrame();
    EXPECT_EQ(42, engine_->GetMaxFps());
    // One stored row gives historyPosition 1, and the line edit is empty after submission.
    EXPECT_EQ(Body("Report(engine.maxFps); Report(console.historyRow[0]); Report(console.historyPosition);"
                   "Report(console.lineEdit.text.empty);"),
        "42|engine.maxFps = 42|1|true");

    // The same line with the script host's interpreter switched off reaches nobody who runs it.
    EXPECT_EQ(Body("script.executeConsoleCommands = false; engine.maxFps = 10; console.Toggle(); console.Toggle();"),
        "");
    // The line is set directly rather than typed; the two Toggle calls above hid and showed the
    // console again.
    console->GetLineEdit()->SetText("engine.maxFps = 43");
    ASSERT_TRUE(PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, true));
    ASSERT_TRUE(PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, false));
    engine_->RunFrame();
    // maxFps keeps the 10 the script set, because nothing ran the submitted line.
    EXPECT_EQ(10, engine_->GetMaxFps());

    // Setting 2 buffered rows still reports 16, numHistoryRows 0 brings historyPosition to 0, and
    // an out-of-range historyRow gives an empty string.
    EXPECT_EQ(Body("console.numRows = 4; console.numBufferedRows = 2; Report(console.numRows);"
                   "Report(console.numBufferedRows); console.numHistoryRows = 0; Report(console.historyPosition);"
                   "Report(console.historyRow[5].empty); console.CopySelectedRows(); console.UpdateElements();"
                   "console.visible = false; Report(console.visible); Report(console.defaultStyle is null);"),
        "4|16|0|true|false|true");
    // Console casts back from Object, gives null as a DebugHud, and reports its own type name.
    EXPECT_EQ(Body("Object@ o = console; Report(cast<Console>(o) is console); Report(cast<DebugHud>(o) is null);"
                   "Report(console.typeName);"),
        "true|true|Console");
}
