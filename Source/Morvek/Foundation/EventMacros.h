// Declaration forms of the named hash constants: events, their parameters and other names.
// The hashes are computed by the compiler. Keep one declaration per line: tools that list the
// engine's events read these lines.
#pragma once

#include <Morvek/Foundation/StringHash.h>

// Declares the hash constant of an event and opens the namespace that holds its parameters.
#define MORVEK_EVENT(eventID, eventName) \
    inline constexpr ::Morvek::StringHash eventID(::Morvek::StringHash::Calculate(#eventName)); \
    namespace eventName

// Declares the hash constant of one event parameter inside its event's namespace.
#define MORVEK_PARAM(paramID, paramName) \
    inline constexpr ::Morvek::StringHash paramID(::Morvek::StringHash::Calculate(#paramName))

// Declares any other named hash constant.
#define MORVEK_NAME(nameID, text) inline constexpr ::Morvek::StringHash nameID(::Morvek::StringHash::Calculate(text))
