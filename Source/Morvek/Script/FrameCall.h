// The every-frame script call (Update, PostUpdate...): one float to a method of an object, on a context that
// stays prepared with the method between calls.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Pair.h>

#include <angelscript.h>

#include <cstdlib>
#include <cstring>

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
    /// The object slot before the first argument; the library's stack is only as aligned as its 32-bit words.
    static void WriteObjectSlot(void* firstArgument, void* object)
    {
        std::memcpy(static_cast<char*>(firstArgument) - sizeof(void*), &object, sizeof object);
    }
    static void* ReadObjectSlot(void* firstArgument)
    {
        void* value;
        std::memcpy(&value, static_cast<char*>(firstArgument) - sizeof(void*), sizeof value);
        return value;
    }
    /// Set the object of a method call just prepared on the context without taking a reference to it: the
    /// caller keeps the object alive through the call and then clears the slot. The library keeps the object
    /// of a call in the pointer-sized slot before the first argument; that is checked once against its own
    /// SetObject. False when the method has no argument or the check failed: the object is then set the
    /// library's way, and the context is unprepared after the call to let it go.
    bool PlaceObject(asIScriptContext* context, asIScriptObject* object, void* firstArgument);
    bool PlaceObjectChecked(asIScriptContext* context, asIScriptObject* object, void* firstArgument);
    /// The end of a call that did not finish with the object placed: a script exception, a suspension, or the
    /// object set the library's way.
    bool FinishUnusualCall(asIScriptContext* context, asIScriptObject* object, void* firstArgument, bool placed,
        int result);

    /// The context, method and first argument address of the last call, while still valid.
    asIScriptContext* context_ = nullptr;
    asIScriptFunction* method_ = nullptr;
    void* argument_ = nullptr;
    /// Whether the slot of a call's object was found where PlaceObject expects it: 0 not yet checked, 1 yes,
    /// 2 no.
    unsigned char objectSlotCheck_ = 0;
    PODVector<Pair<ScriptInstance*, asIScriptObject*>> deferredReleases_;
};

#ifndef MORVEK_SCRIPT_LIBRARY_FRAME_CALL

// The object slot written here is where this version's asCContext::SetObject puts a call's object (the
// pointer-sized word before the arguments of the frame asCContext::Prepare lays out), and the argument address
// is what asCContext::GetAddressOfArg returns after that slot; asCContext::Prepare releases what it finds in
// the slot. Another version may lay the frame out otherwise: check these functions before raising this.
static_assert(ANGELSCRIPT_VERSION == 23501, "the frame call mirrors the context layout of AngelScript 2.35.1");

inline void* FrameCall::GetArgument(asIScriptContext* context, asIScriptFunction* method)
{
    if (context != context_ || method != method_)
        return RememberArgument(context, method);
#ifndef NDEBUG
    // Builds with assertions (the tests') check every reuse against the library.
    if (argument_ != context->GetAddressOfArg(0))
        std::abort();
#endif
    return argument_;
}

inline bool FrameCall::PlaceObject(asIScriptContext* context, asIScriptObject* object, void* firstArgument)
{
    if (objectSlotCheck_ == 1 && firstArgument)
    {
        WriteObjectSlot(firstArgument, object);
        return true;
    }
    return PlaceObjectChecked(context, object, firstArgument);
}

inline bool FrameCall::Execute(asIScriptContext* context, asIScriptObject* object, asIScriptFunction* method,
    float value, unsigned& nestingLevel)
{
    if (!context || context->Prepare(method) < 0)
        return false;

    void* argument = GetArgument(context, method);
    const bool placed = PlaceObject(context, object, argument);
    if (argument)
        *static_cast<float*>(argument) = value;
    ++nestingLevel;
    const int result = context->Execute();
    --nestingLevel;
    if (result != asEXECUTION_FINISHED || !placed)
        return FinishUnusualCall(context, object, argument, placed, result);
    // Prepare would release what it finds there.
    WriteObjectSlot(argument, nullptr);
    return true;
}

#endif

}
