#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

void BindUIScriptApi(asIScriptEngine* /*engine*/)
{
    // A placeholder in the registration order, filled by the user-interface script API (UI and its elements).
}

}
