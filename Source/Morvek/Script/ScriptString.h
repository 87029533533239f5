// The engine's String as the script value type "String".
#pragma once

class asIScriptEngine;

namespace Morvek
{

/// Register the script type "String", its literal factory and its methods. Returns false when the engine
/// refused any of the registrations.
bool RegisterString(asIScriptEngine* engine);

}
