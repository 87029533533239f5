#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

void BindGraphicsScriptApi(asIScriptEngine* /*engine*/)
{
    // This area registers nothing until its classes exist.
}

}
