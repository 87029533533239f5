// The every-frame script call (Update, PostUpdate...): one float to a method of an object, on a context that
// stays prepared with the method between calls.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Pair.h>

class asIScriptContext;
class asIScriptFunction;
class asIScriptObject;

namespace Morvek
{

class ScriptInstance;

/// The fast path of the calls that repeat every frame, owned by Script: the first argument's address of the last
/// call, the check that the object's slot is where it is written, and the releases of objects that wait for a
/// running call. Built with MORVEK_SCRIPT_LIBRARY_FRAME_CALL, a call uses the library's public calls only
/// (SetObject, SetArgFloat, Unprepare); both paths behave alike.
class FrameCall
{
public:
    /// Run the method with one float on the object on the context, the nesting level raised while it runs.
    /// The context takes no reference to the object: the caller keeps it alive until the call has returned.
    /// False when the context is null or the call could not run; a run that a script exception ended still
    /// counts as run.
    bool Execute(asIScriptContext* context, asIScriptObject* object, asIScriptFunction* method, float value,
        unsigned& nestingLevel);
    /// Forget the kept argument address: another call may be prepared on the contexts.
    void Forget() { context_ = nullptr; }
    /// Keep the reference an instance let go of while a call of the object may still run.
    void DeferRelease(ScriptInstance* owner, asIScriptObject* object)
    {
        deferredReleases_.Push(MakePair(owner, object));
    }
    /// Release the references an instance let go of, in the order it let go of them.
    void ReleaseDeferredObjects(ScriptInstance* owner);

private:
    /// The first argument's address of a method just prepared on the context. Asking the library for it costs as
    /// much as a fifth of a call that does nothing; preparing the same method again on a context that finished it
    /// puts the arguments where they were, so the address of the previous call is reused while no other call
    /// was prepared since.
    void* GetArgument(asIScriptContext* context, asIScriptFunction* method);
    void* RememberArgument(asIScriptContext* context, asIScriptFunction* method);
    /// Set the object of a method call just prepared on the context without taking a reference to it: the
    /// caller keeps the object alive through the call and then clears the slot. The library keeps the object
    /// of a call in the pointer-sized slot before the first argument; that is checked once against its own
    /// SetObject. False when the method has no argument or the check failed: the object is then set the
    /// library's way, and the context is unprepared after the call to let it go.
    bool PlaceObject(asIScriptContext* context, asIScriptObject* object, void* firstArgument);
    bool PlaceObjectChecked(asIScriptContext* context, asIScriptObject* object, void* firstArgument);

    /// The context, method and first argument address of the last call, while still valid.
    asIScriptContext* context_ = nullptr;
    asIScriptFunction* method_ = nullptr;
    void* argument_ = nullptr;
    /// Whether the slot of a call's object was found where PlaceObject expects it: 0 not yet checked, 1 yes,
    /// 2 no.
    unsigned char objectSlotCheck_ = 0;
    PODVector<Pair<ScriptInstance*, asIScriptObject*>> deferredReleases_;
};

}
