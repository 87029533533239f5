#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

void BindInputScriptApi(asIScriptEngine* /*engine*/)
{
    // A placeholder in the registration order, filled by the input script API (Input, its events and controls).
}

}
