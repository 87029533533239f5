// The engine front script API: the "Engine" and "DebugHud" classes in their order, the debug HUD constants and
// globals, the engine's settings and their clamps, and the debug HUD created and driven by a script.
#include <Common/EngineHarness.h>
#include <Common/ScriptHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Script/Script.h>
#include <Morvek/UI/DebugHud.h>
#include <Morvek/UI/Text.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// The members of each class after those of its families, in the order scripts must find them.
const std::vector<std::string> engineMembers = {"void RunFrame()", "void Exit()", "void DumpProfiler()",
    "void DumpResources(bool = false)", "void DumpMemory()", "DebugHud@ CreateDebugHud()", "void set_minFps(int)",
    "int get_minFps() const", "void set_maxFps(int)", "int get_maxFps() const", "void set_timeStepSmoothing(int)",
    "int get_timeStepSmoothing() const", "void set_maxInactiveFps(int)", "int get_maxInactiveFps() const",
    "void set_pauseMinimized(bool)", "bool get_pauseMinimized() const", "void set_autoExit(bool)",
    "bool get_autoExit() const", "bool get_initialized() const", "bool get_exiting() const",
    "bool get_headless() const"};

const std::vector<std::string> debugHudMembers = {"void Update()", "void Toggle(uint)", "void ToggleAll()",
    "void set_defaultStyle(XMLFile@)", "XMLFile@ get_defaultStyle() const", "void set_mode(uint)",
    "uint get_mode() const", "void set_profilerMaxDepth(uint)", "uint get_profilerMaxDepth() const",
    "void set_profilerInterval(float)", "float get_profilerInterval() const", "void set_useRendererStats(bool)",
    "bool get_useRendererStats() const", "Text@ get_statsText() const", "Text@ get_modeText() const",
    "Text@ get_profilerText() const", "void SetAppStats(const String&in, const Variant&in)",
    "void SetAppStats(const String&in, const String&in)", "bool ResetAppStats(const String&in)",
    "void ClearAppStats()"};

// The declarations of a type's methods from the first one of the list on, in registration order.
std::vector<std::string> MembersFrom(asITypeInfo* type, const std::string& first)
{
    std::vector<std::string> members;
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
    {
        const std::string declaration = type->GetMethodByIndex(i)->GetDeclaration(false, false, true);
        if (members.empty() && declaration != first)
            continue;
        members.push_back(declaration);
    }
    return members;
}

class EngineScriptTest : public EngineWindowTest
{
protected:
    void Start(bool headless)
    {
        VariantMap parameters = WindowParameters();
        if (headless)
            parameters["Headless"] = true;
        Initialize(parameters);
        if (HasFatalFailure())
            return;
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        ASSERT_NE(script_->GetScriptEngine(), nullptr);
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
        harness_.reset();
        EngineWindowTest::TearDown();
    }

    std::string Body(const std::string& body) { return harness_->RunBodyText(body); }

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
    ASSERT_TRUE(engineType && hudType);
    EXPECT_EQ(engineMembers, MembersFrom(engineType, engineMembers.front()));
    EXPECT_EQ(debugHudMembers, MembersFrom(hudType, debugHudMembers.front()));
    for (const char* declaration : {"Engine@+ get_engine()", "DebugHud@+ get_debugHud()"})
        EXPECT_NE(engine->GetGlobalFunctionByDecl(declaration), nullptr) << declaration;

    const char* const constants[] = {"DEBUGHUD_SHOW_NONE", "DEBUGHUD_SHOW_STATS", "DEBUGHUD_SHOW_MODE",
        "DEBUGHUD_SHOW_PROFILER", "DEBUGHUD_SHOW_ALL"};
    const int firstConstant = engine->GetGlobalPropertyIndexByName(constants[0]);
    ASSERT_GE(firstConstant, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(firstConstant + i, engine->GetGlobalPropertyIndexByName(constants[i])) << constants[i];
    EXPECT_EQ(Body("Report(DEBUGHUD_SHOW_NONE); Report(DEBUGHUD_SHOW_STATS); Report(DEBUGHUD_SHOW_MODE);"
                   "Report(DEBUGHUD_SHOW_PROFILER); Report(DEBUGHUD_SHOW_ALL);"
                   "Report(DEBUGHUD_SHOW_ALL == DEBUGHUD_SHOW_STATS | DEBUGHUD_SHOW_MODE | DEBUGHUD_SHOW_PROFILER);"),
        "0|1|2|4|7|true");
}

TEST_F(EngineScriptTest, HeadlessEnginesGiveNoHud)
{
    Start(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Body("Report(engine.headless); Report(engine.initialized); Report(debugHud is null);"
                   "Report(engine.CreateDebugHud() is null); Report(debugHud is null);"),
        "true|true|true|true|true");
}

TEST_F(EngineScriptTest, SettingsClampAsTheEngineDoes)
{
    Start(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Body("engine.timeStepSmoothing = 0; Report(engine.timeStepSmoothing);"
                   "engine.timeStepSmoothing = 50; Report(engine.timeStepSmoothing);"
                   "engine.maxFps = -5; Report(engine.maxFps); engine.maxFps = 75; Report(engine.maxFps);"
                   "engine.minFps = -1; Report(engine.minFps);"
                   "engine.maxInactiveFps = 0; Report(engine.maxInactiveFps);"
                   "engine.pauseMinimized = true; Report(engine.pauseMinimized);"
                   "engine.autoExit = false; Report(engine.autoExit);"),
        "1|20|0|75|0|0|true|false");
    EXPECT_EQ(Body("engine.DumpProfiler(); engine.DumpResources(); engine.DumpResources(true); engine.DumpMemory();"
                   "Report(engine.exiting); Object@ o = engine; Engine@ back = cast<Engine>(o); Report(back is engine);"
                   "Report(engine.typeName);"),
        "false|true|Engine");
    EXPECT_EQ(Body("engine.Exit(); Report(engine.exiting);"), "true");
    EXPECT_TRUE(engine_->IsExiting());
}

TEST_F(EngineScriptTest, AScriptCreatesAndDrivesTheDebugHud)
{
    Start(false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Body("Report(debugHud is null); DebugHud@ hud = engine.CreateDebugHud(); Report(hud is null);"
                   "Report(debugHud is hud); Report(engine.CreateDebugHud() is hud);"),
        "true|false|true|true");
    DebugHud* hud = context_->GetSubsystem<DebugHud>();
    ASSERT_NE(hud, nullptr);

    EXPECT_EQ(Body("debugHud.Toggle(DEBUGHUD_SHOW_ALL); Report(debugHud.mode); Report(debugHud.statsText.visible);"
                   "Report(debugHud.modeText.visible); Report(debugHud.profilerText.visible);"),
        "7|true|true|true");
    for (Text* text : {hud->GetStatsText(), hud->GetModeText(), hud->GetProfilerText()})
        EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(Body("debugHud.ToggleAll(); Report(debugHud.mode); debugHud.mode = 5; Report(debugHud.mode);"), "0|5");
    EXPECT_TRUE(hud->GetStatsText()->IsVisible());
    EXPECT_FALSE(hud->GetModeText()->IsVisible());
    EXPECT_TRUE(hud->GetProfilerText()->IsVisible());

    EXPECT_EQ(Body("debugHud.profilerInterval = 0.25; Report(debugHud.profilerInterval);"
                   "debugHud.profilerInterval = -3; Report(debugHud.profilerInterval);"
                   "debugHud.profilerMaxDepth = 3; Report(debugHud.profilerMaxDepth);"
                   "debugHud.useRendererStats = true; Report(debugHud.useRendererStats);"
                   "Report(debugHud.defaultStyle is null);"),
        "0.25|0|3|true|true");

    EXPECT_EQ(Body("debugHud.SetAppStats(\"FPS\", Variant(60)); debugHud.SetAppStats(\"Aa\", \"text\");"
                   "Report(debugHud.ResetAppStats(\"Zz\")); debugHud.mode = DEBUGHUD_SHOW_STATS; debugHud.Update();"),
        "false");
    EXPECT_EQ(Body("Report(debugHud.statsText.text.Contains(\"\\n\\nAa text\\nFPS 60\"));"), "true")
        << hud->GetStatsText()->GetText().CString();
    EXPECT_EQ(Body("debugHud.ClearAppStats(); debugHud.Update();"), "");
    EXPECT_EQ(NPOS, hud->GetStatsText()->GetText().Find("Aa"));

    EXPECT_EQ(Body("Object@ o = debugHud; DebugHud@ back = cast<DebugHud>(o); Report(back is debugHud);"
                   "Object@ e = engine; Report(cast<DebugHud>(e) is null); RefCounted@ r = debugHud;"
                   "Report(cast<DebugHud>(r) is debugHud);"),
        "true|true|true");
}
