#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

void BindAudioScriptApi(asIScriptEngine* /*engine*/)
{
    // A placeholder in the registration order, filled by the audio script API (Audio, sounds and sound sources).
}

}
