// A script engine configured as the script subsystem configures its own, with the areas of the script API that
// come before a given one, for benchmarks of what one area costs.
#pragma once

#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptDictionary.h>
#include <Morvek/Script/ScriptString.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace MorvekBenchmark
{

inline void CountScriptErrors(const asSMessageInfo* message, void* errors)
{
    if (message->type == asMSGTYPE_ERROR)
        ++*static_cast<int*>(errors);
}

/// Every area registered in the script subsystem's order up to, and without, `area`; errors counted in `errors`.
inline asIScriptEngine* CreateScriptEngineBefore(void (*area)(asIScriptEngine*), int* errors)
{
    asIScriptEngine* engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    engine->SetEngineProperty(asEP_USE_CHARACTER_LITERALS, 1);
    engine->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, 1);
    engine->SetEngineProperty(asEP_ALLOW_IMPLICIT_HANDLE_TYPES, 1);
    engine->SetEngineProperty(asEP_BUILD_WITHOUT_LINE_CUES, 1);
    engine->SetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE, 2);
    engine->SetMessageCallback(asFUNCTION(CountScriptErrors), errors, asCALL_CDECL);
    Morvek::RegisterArray(engine);
    Morvek::RegisterString(engine);
    Morvek::RegisterDictionary(engine);
    Morvek::BindScriptObjectInterface(engine);
    void (*const areas[])(asIScriptEngine*) = {Morvek::BindMathScriptApi, Morvek::BindCoreScriptApi,
        Morvek::BindIOScriptApi, Morvek::BindResourceScriptApi, Morvek::BindSceneScriptApi,
        Morvek::BindGraphicsScriptApi, Morvek::BindInputScriptApi, Morvek::BindAudioScriptApi, Morvek::BindUIScriptApi,
        Morvek::BindScriptHostScriptApi, Morvek::BindEngineScriptApi};
    for (auto* next : areas)
    {
        if (next == area)
            break;
        next(engine);
    }
    return engine;
}

}
