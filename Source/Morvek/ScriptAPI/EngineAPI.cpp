#include <Morvek/Engine/Engine.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>
#include <Morvek/UI/DebugHud.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// The registered constants are read through these addresses for as long as the program runs.
const unsigned debugHudShowNone = DEBUGHUD_SHOW_NONE;
const unsigned debugHudShowStats = DEBUGHUD_SHOW_STATS;
const unsigned debugHudShowMode = DEBUGHUD_SHOW_MODE;
const unsigned debugHudShowProfiler = DEBUGHUD_SHOW_PROFILER;
const unsigned debugHudShowAll = DEBUGHUD_SHOW_ALL;

void BindDebugHud(asIScriptEngine* engine)
{
    const struct
    {
        const char* declaration;
        const unsigned* value;
    } constants[] = {
        {"const uint DEBUGHUD_SHOW_NONE", &debugHudShowNone},
        {"const uint DEBUGHUD_SHOW_STATS", &debugHudShowStats},
        {"const uint DEBUGHUD_SHOW_MODE", &debugHudShowMode},
        {"const uint DEBUGHUD_SHOW_PROFILER", &debugHudShowProfiler},
        {"const uint DEBUGHUD_SHOW_ALL", &debugHudShowAll},
    };
    for (const auto& constant : constants)
        engine->RegisterGlobalProperty(constant.declaration, const_cast<unsigned*>(constant.value));

    BindObjectMembers<DebugHud>(engine, "DebugHud");
    engine->RegisterObjectMethod("DebugHud", "void Update()", asMETHOD(DebugHud, Update), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void Toggle(uint)", asMETHOD(DebugHud, Toggle), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void ToggleAll()", asMETHOD(DebugHud, ToggleAll), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void set_defaultStyle(XMLFile@+)", asMETHOD(DebugHud, SetDefaultStyle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "XMLFile@+ get_defaultStyle() const", asMETHOD(DebugHud, GetDefaultStyle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void set_mode(uint)", asMETHOD(DebugHud, SetMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "uint get_mode() const", asMETHOD(DebugHud, GetMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void set_profilerMaxDepth(uint)", asMETHOD(DebugHud, SetProfilerMaxDepth),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "uint get_profilerMaxDepth() const",
        asMETHOD(DebugHud, GetProfilerMaxDepth), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void set_profilerInterval(float)",
        asMETHOD(DebugHud, SetProfilerInterval), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "float get_profilerInterval() const",
        asMETHOD(DebugHud, GetProfilerInterval), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void set_useRendererStats(bool)", asMETHOD(DebugHud, SetUseRendererStats),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "bool get_useRendererStats() const",
        asMETHOD(DebugHud, GetUseRendererStats), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "Text@+ get_statsText() const", asMETHOD(DebugHud, GetStatsText),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "Text@+ get_modeText() const", asMETHOD(DebugHud, GetModeText),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "Text@+ get_profilerText() const", asMETHOD(DebugHud, GetProfilerText),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void SetAppStats(const String&in, const Variant&in)",
        asMETHODPR(DebugHud, SetAppStats, (const String&, const Variant&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void SetAppStats(const String&in, const String&in)",
        asMETHODPR(DebugHud, SetAppStats, (const String&, const String&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "bool ResetAppStats(const String&in)", asMETHOD(DebugHud, ResetAppStats),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void ClearAppStats()", asMETHOD(DebugHud, ClearAppStats),
        asCALL_THISCALL);
    BindSubsystemGetter<DebugHud>(engine, "DebugHud@+ get_debugHud()");
}

void BindEngine(asIScriptEngine* engine)
{
    BindObjectMembers<Engine>(engine, "Engine");
    engine->RegisterObjectMethod("Engine", "void RunFrame()", asMETHOD(Engine, RunFrame), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void Exit()", asMETHOD(Engine, Exit), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void DumpProfiler()", asMETHOD(Engine, DumpProfiler), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void DumpResources(bool = false)", asMETHOD(Engine, DumpResources),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void DumpMemory()", asMETHOD(Engine, DumpMemory), asCALL_THISCALL);
    // "Console@+ CreateConsole()" joins here, after DumpMemory, with the console's script type.
    engine->RegisterObjectMethod("Engine", "DebugHud@+ CreateDebugHud()", asMETHOD(Engine, CreateDebugHud),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void set_minFps(int)", asMETHOD(Engine, SetMinFps), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "int get_minFps() const", asMETHOD(Engine, GetMinFps), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void set_maxFps(int)", asMETHOD(Engine, SetMaxFps), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "int get_maxFps() const", asMETHOD(Engine, GetMaxFps), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void set_timeStepSmoothing(int)", asMETHOD(Engine, SetTimeStepSmoothing),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "int get_timeStepSmoothing() const", asMETHOD(Engine, GetTimeStepSmoothing),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void set_maxInactiveFps(int)", asMETHOD(Engine, SetMaxInactiveFps),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "int get_maxInactiveFps() const", asMETHOD(Engine, GetMaxInactiveFps),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void set_pauseMinimized(bool)", asMETHOD(Engine, SetPauseMinimized),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "bool get_pauseMinimized() const", asMETHOD(Engine, GetPauseMinimized),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void set_autoExit(bool)", asMETHOD(Engine, SetAutoExit), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "bool get_autoExit() const", asMETHOD(Engine, GetAutoExit), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "bool get_initialized() const", asMETHOD(Engine, IsInitialized),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "bool get_exiting() const", asMETHOD(Engine, IsExiting), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "bool get_headless() const", asMETHOD(Engine, IsHeadless), asCALL_THISCALL);
    BindSubsystemGetter<Engine>(engine, "Engine@+ get_engine()");
}

}

void BindEngineScriptApi(asIScriptEngine* engine)
{
    // The console's registrations come first, once the console exists.
    BindDebugHud(engine);
    BindEngine(engine);
}

}
