/*
 * Registers the Console, DebugHud and Engine subsystems with an AngelScript engine: their methods,
 * get_/set_ accessor pairs, the DebugHud mode constants and one global getter per subsystem.
 * BindEngineScriptApi is the only function outside the anonymous namespace, and it runs the three
 * binders in a fixed order. Most methods are bound directly as thiscall members. ResetAppStats is
 * the exception: it goes through a free adapter that receives the object as its last argument.
 */
#include <Morvek/Engine/Engine.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/Console.h>
#include <Morvek/UI/DebugHud.h>
#include <Morvek/UI/LineEdit.h>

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

// Scripts see no result: whether the label existed is for C++ callers.
void DebugHudResetAppStats(const String& label, DebugHud* hud) { hud->ResetAppStats(label); }

// Registers the Console members in script. Pairs named get_X and set_X follow AngelScript's
// accessor naming, so scripts use them as fields, for example console.numRows = 20.
void BindConsole(asIScriptEngine* engine)
{
    // Runs before every RegisterObjectMethod below. Each of those adds to "Console" by name, and
    // AngelScript rejects methods on a type it does not yet know.
    BindObjectMembers<Console>(engine, "Console");
    engine->RegisterObjectMethod("Console", "void Toggle()", asMETHOD(Console, Toggle), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void UpdateElements()", asMETHOD(Console, UpdateElements),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void CopySelectedRows() const", asMETHOD(Console, CopySelectedRows),
        asCALL_THISCALL);
    // The @+ suffix marks an auto-handle: AngelScript adjusts the reference count itself around
    // the raw XMLFile pointer that the native method takes or returns.
    engine->RegisterObjectMethod("Console", "void set_defaultStyle(XMLFile@+)", asMETHOD(Console, SetDefaultStyle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "XMLFile@+ get_defaultStyle() const", asMETHOD(Console, GetDefaultStyle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void set_visible(bool)", asMETHOD(Console, SetVisible), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "bool get_visible() const", asMETHOD(Console, IsVisible), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void set_autoVisibleOnError(bool)",
        asMETHOD(Console, SetAutoVisibleOnError), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "bool get_autoVisibleOnError() const",
        asMETHOD(Console, IsAutoVisibleOnError), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void set_commandInterpreter(const String&in)",
        asMETHOD(Console, SetCommandInterpreter), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "const String& get_commandInterpreter() const",
        asMETHOD(Console, GetCommandInterpreter), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void set_numBufferedRows(uint)", asMETHOD(Console, SetNumBufferedRows),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "uint get_numBufferedRows() const", asMETHOD(Console, GetNumBufferedRows),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void set_numRows(uint)", asMETHOD(Console, SetNumRows), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "uint get_numRows() const", asMETHOD(Console, GetNumRows), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void set_numHistoryRows(uint)", asMETHOD(Console, SetNumHistoryRows),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "uint get_numHistoryRows() const", asMETHOD(Console, GetNumHistoryRows),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "void set_focusOnShow(bool)", asMETHOD(Console, SetFocusOnShow),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "bool get_focusOnShow() const", asMETHOD(Console, GetFocusOnShow),
        asCALL_THISCALL);
    // No setter is registered, so historyPosition is read-only to scripts.
    engine->RegisterObjectMethod("Console", "uint get_historyPosition() const", asMETHOD(Console, GetHistoryPosition),
        asCALL_THISCALL);
    // The uint parameter makes this an indexed accessor, read in script as console.historyRow[i].
    engine->RegisterObjectMethod("Console", "const String& get_historyRow(uint) const",
        asMETHOD(Console, GetHistoryRow), asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "BorderImage@+ get_background() const", asMETHOD(Console, GetBackground),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "LineEdit@+ get_lineEdit() const", asMETHOD(Console, GetLineEdit),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Console", "Button@+ get_closeButton() const", asMETHOD(Console, GetCloseButton),
        asCALL_THISCALL);
    // Gives scripts a global accessor named console, built from this declaration, so no Console
    // handle has to be passed in.
    BindSubsystemGetter<Console>(engine, "Console@+ get_console()");
}

// Registers the DebugHud mode constants first, then the DebugHud members and its global accessor.
void BindDebugHud(asIScriptEngine* engine)
{
    // A local table of script declarations and addresses, so that one loop registers all the
    // constants and adding a mode takes a single row.
    const struct
    {
        // The full script declaration, type included, as RegisterGlobalProperty expects it.
        const char* declaration;
        // Points at one of the file-scope constants, never at a temporary.
        const unsigned* value;
    } constants[] = {
        {"const uint DEBUGHUD_SHOW_NONE", &debugHudShowNone},
        {"const uint DEBUGHUD_SHOW_STATS", &debugHudShowStats},
        {"const uint DEBUGHUD_SHOW_MODE", &debugHudShowMode},
        {"const uint DEBUGHUD_SHOW_PROFILER", &debugHudShowProfiler},
        {"const uint DEBUGHUD_SHOW_ALL", &debugHudShowAll},
    };
    // RegisterGlobalProperty takes a non-const pointer, hence the const_cast. The const in each
    // declaration keeps scripts from assigning to the property.
    for (const auto& constant : constants)
        engine->RegisterGlobalProperty(constant.declaration, const_cast<unsigned*>(constant.value));

    BindObjectMembers<DebugHud>(engine, "DebugHud");
    engine->RegisterObjectMethod("DebugHud", "void Update()", asMETHOD(DebugHud, Update), asCALL_THISCALL);
    // Takes a uint, the same type as the DEBUGHUD_SHOW_* constants registered above.
    engine->RegisterObjectMethod("DebugHud", "void Toggle(uint)", asMETHOD(DebugHud, Toggle), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void ToggleAll()", asMETHOD(DebugHud, ToggleAll), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "void set_defaultStyle(XMLFile@+)", asMETHOD(DebugHud, SetDefaultStyle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugHud", "XMLFile@+ get_defaultStyle() const", asMETHOD(DebugHud, GetDefaultStyle),
        asCALL_THISCALL);
    // Declared as uint to match the DEBUGHUD_SHOW_* constants scripts are given.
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
    // asMETHODPR names the exact signature because SetAppStats is overloaded, and asMETHOD cannot
    // choose between overloads.
    engine->RegisterObjectMethod("DebugHud", "void SetAppStats(const String&in, const Variant&in)",
        asMETHODPR(DebugHud, SetAppStats, (const String&, const Variant&), void), asCALL_THISCALL);
    // AngelScript resolves between the two overloads by argument type, so a String argument
    // matches this one exactly instead of being converted to a Variant.
    engine->RegisterObjectMethod("DebugHud", "void SetAppStats(const String&in, const String&in)",
        asMETHODPR(DebugHud, SetAppStats, (const String&, const String&), void), asCALL_THISCALL);
    // Bound through the free adapter with asCALL_CDECL_OBJLAST, so the DebugHud arrives as its
    // last parameter and the native result is dropped.
    engine->RegisterObjectMethod("DebugHud", "void ResetAppStats(const String&in)", asFUNCTION(DebugHudResetAppStats),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("DebugHud", "void ClearAppStats()", asMETHOD(DebugHud, ClearAppStats),
        asCALL_THISCALL);
    BindSubsystemGetter<DebugHud>(engine, "DebugHud@+ get_debugHud()");
}

// Registers the Engine members. It runs last in BindEngineScriptApi because two of its
// declarations return Console and DebugHud handles.
void BindEngine(asIScriptEngine* engine)
{
    BindObjectMembers<Engine>(engine, "Engine");
    engine->RegisterObjectMethod("Engine", "void RunFrame()", asMETHOD(Engine, RunFrame), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void Exit()", asMETHOD(Engine, Exit), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void DumpProfiler()", asMETHOD(Engine, DumpProfiler), asCALL_THISCALL);
    // The default in the declaration lets scripts call DumpResources() with no argument, which
    // passes false.
    engine->RegisterObjectMethod("Engine", "void DumpResources(bool = false)", asMETHOD(Engine, DumpResources),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "void DumpMemory()", asMETHOD(Engine, DumpMemory), asCALL_THISCALL);
    // The return type names "Console", so BindConsole must already have run. The same holds for
    // "DebugHud" below.
    engine->RegisterObjectMethod("Engine", "Console@+ CreateConsole()", asMETHOD(Engine, CreateConsole),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "DebugHud@+ CreateDebugHud()", asMETHOD(Engine, CreateDebugHud),
        asCALL_THISCALL);
    // Each frame-rate setting is an int pair of accessors, so scripts read and write engine.maxFps
    // like a field.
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
    // Only getters are registered for initialized, exiting and headless, so all three are
    // read-only in script.
    engine->RegisterObjectMethod("Engine", "bool get_initialized() const", asMETHOD(Engine, IsInitialized),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "bool get_exiting() const", asMETHOD(Engine, IsExiting), asCALL_THISCALL);
    engine->RegisterObjectMethod("Engine", "bool get_headless() const", asMETHOD(Engine, IsHeadless), asCALL_THISCALL);
    BindSubsystemGetter<Engine>(engine, "Engine@+ get_engine()");
}

}

// The order matters. Console and DebugHud are registered before Engine because Engine's
// CreateConsole and CreateDebugHud declarations name both types.
void BindEngineScriptApi(asIScriptEngine* engine)
{
    BindConsole(engine);
    BindDebugHud(engine);
    BindEngine(engine);
}

}
