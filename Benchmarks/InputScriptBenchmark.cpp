// What the input area of the script API costs the script subsystem's construction.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptDictionary.h>
#include <Morvek/Script/ScriptString.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>
#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

void CountErrors(const asSMessageInfo* message, void* errors)
{
    if (message->type == asMSGTYPE_ERROR)
        ++*static_cast<int*>(errors);
}

/// A script engine configured as the script subsystem configures its own, with every area registered that comes
/// before the input area.
asIScriptEngine* CreateEngineBeforeInputArea(int* errors)
{
    asIScriptEngine* engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    engine->SetEngineProperty(asEP_USE_CHARACTER_LITERALS, 1);
    engine->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, 1);
    engine->SetEngineProperty(asEP_ALLOW_IMPLICIT_HANDLE_TYPES, 1);
    engine->SetEngineProperty(asEP_BUILD_WITHOUT_LINE_CUES, 1);
    engine->SetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE, 2);
    engine->SetMessageCallback(asFUNCTION(CountErrors), errors, asCALL_CDECL);
    RegisterArray(engine);
    RegisterString(engine);
    RegisterDictionary(engine);
    BindScriptObjectInterface(engine);
    BindMathScriptApi(engine);
    BindCoreScriptApi(engine);
    BindIOScriptApi(engine);
    BindResourceScriptApi(engine);
    BindSceneScriptApi(engine);
    BindGraphicsScriptApi(engine);
    return engine;
}

/// The whole script subsystem: engine, every area, the script types.
void BM_ScriptConstruction(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    for (auto _ : state)
    {
        SharedPtr<Script> script(new Script(context));
        benchmark::DoNotOptimize(script.Get());
        state.PauseTiming();
        script.Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScriptConstruction)->Unit(benchmark::kMillisecond);

/// The input area alone, on an engine that has the areas before it.
void BM_InputAreaRegistration(benchmark::State& state)
{
    int errors = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        asIScriptEngine* engine = CreateEngineBeforeInputArea(&errors);
        state.ResumeTiming();
        BindInputScriptApi(engine);
        state.PauseTiming();
        engine->ShutDownAndRelease();
        state.ResumeTiming();
    }
    if (errors)
        state.SkipWithError("a registration was refused");
}
BENCHMARK(BM_InputAreaRegistration)->Unit(benchmark::kMicrosecond);

}
