#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

void BindGraphicsScriptApi(asIScriptEngine* /*engine*/)
{
    // A placeholder in the registration order, filled by the graphics script API (graphics device, renderer, render
    // paths, materials, models).
}

}
