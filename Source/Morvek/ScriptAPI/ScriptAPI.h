// Entry points of the script API areas, called in this order by the Script subsystem.
#pragma once

class asIScriptEngine;

namespace Morvek
{

/// The interface "ScriptObject": script classes implementing it can be instantiated on nodes.
void BindScriptObjectInterface(asIScriptEngine* engine);
void BindMathScriptApi(asIScriptEngine* engine);
void BindCoreScriptApi(asIScriptEngine* engine);
void BindIOScriptApi(asIScriptEngine* engine);
void BindResourceScriptApi(asIScriptEngine* engine);
void BindSceneScriptApi(asIScriptEngine* engine);
void BindGraphicsScriptApi(asIScriptEngine* engine);
void BindInputScriptApi(asIScriptEngine* engine);
void BindAudioScriptApi(asIScriptEngine* engine);
void BindUIScriptApi(asIScriptEngine* engine);
void BindScriptHostScriptApi(asIScriptEngine* engine);
void BindEngineScriptApi(asIScriptEngine* engine);

}
