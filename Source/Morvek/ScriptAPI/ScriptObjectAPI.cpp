/*
 * Registers the empty ScriptObject interface that script classes implement.
 */
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

void BindScriptObjectInterface(asIScriptEngine* engine) { engine->RegisterInterface("ScriptObject"); }

}
