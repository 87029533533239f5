// The interface through which scripts subscribe to engine events.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>

namespace Morvek
{

class Object;

/// Receives the event subscriptions a running script asks for, naming its handler functions by name.
/// Implemented by the script file resource and by script objects on nodes.
class ScriptEventListener
{
public:
    virtual ~ScriptEventListener() = default;

    /// Handle an event from one sender with the named script function.
    virtual void AddEventHandler(Object* sender, StringHash eventType, const String& handlerName) = 0;
    /// Handle an event from any sender with the named script function.
    virtual void AddEventHandler(StringHash eventType, const String& handlerName) = 0;
    /// Stop handling an event from one sender.
    virtual void RemoveEventHandler(Object* sender, StringHash eventType) = 0;
    /// Stop handling an event from any sender.
    virtual void RemoveEventHandler(StringHash eventType) = 0;
    /// Stop handling every event with script functions.
    virtual void RemoveEventHandlers() = 0;
    /// Stop handling every event of one sender.
    virtual void RemoveEventHandlers(Object* sender) = 0;
    /// Stop handling every event except those listed.
    virtual void RemoveEventHandlersExcept(const PODVector<StringHash>& exceptions) = 0;
};

}
