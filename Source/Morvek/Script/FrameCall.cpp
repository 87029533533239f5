#include <Morvek/Script/FrameCall.h>

#include <angelscript.h>

#include <cstdlib>
#include <cstring>

namespace Morvek
{

#ifdef MORVEK_SCRIPT_LIBRARY_FRAME_CALL

bool FrameCall::Execute(asIScriptContext* context, asIScriptObject* object, asIScriptFunction* method, float value,
    unsigned& nestingLevel)
{
    if (!context || context->Prepare(method) < 0)
        return false;
    context->SetObject(object);
    // The library refuses the argument of a method without one, and then the whole call.
    if (method->GetParamCount() > 0)
        context->SetArgFloat(0, value);
    ++nestingLevel;
    const int result = context->Execute();
    --nestingLevel;
    // Lets the object go; a suspended call keeps it, with the reference SetObject took.
    context->Unprepare();
    return result >= 0;
}

#else

// The object slot written below is where this version's asCContext::SetObject puts a call's object (the
// pointer-sized word before the arguments of the frame asCContext::Prepare lays out), and the argument address
// is what asCContext::GetAddressOfArg returns after that slot; asCContext::Prepare releases what it finds in
// the slot. Another version may lay the frame out otherwise: check these functions before raising this.
static_assert(ANGELSCRIPT_VERSION == 23501, "the frame call mirrors the context layout of AngelScript 2.35.1");

namespace
{

void WriteObjectSlot(void* firstArgument, void* object)
{
    // The library's stack is only as aligned as its 32-bit words.
    std::memcpy(static_cast<char*>(firstArgument) - sizeof(void*), &object, sizeof object);
}

void* ReadObjectSlot(void* firstArgument)
{
    // The library's stack is only as aligned as its 32-bit words.
    void* value;
    std::memcpy(&value, static_cast<char*>(firstArgument) - sizeof(void*), sizeof value);
    return value;
}

}

void* FrameCall::RememberArgument(asIScriptContext* context, asIScriptFunction* method)
{
    context_ = context;
    method_ = method;
    argument_ = context->GetAddressOfArg(0);
    return argument_;
}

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

bool FrameCall::PlaceObjectChecked(asIScriptContext* context, asIScriptObject* object, void* firstArgument)
{
    if (!firstArgument || objectSlotCheck_ == 2)
    {
        context->SetObject(object);
        return false;
    }
    if (objectSlotCheck_ == 0)
    {
        // Prepare cleared the slot; the library's SetObject puts the object and a reference there.
        const bool empty = ReadObjectSlot(firstArgument) == nullptr;
        context->SetObject(object);
        objectSlotCheck_ = empty && ReadObjectSlot(firstArgument) == object ? 1 : 2;
        if (objectSlotCheck_ == 2)
            return false;
        WriteObjectSlot(firstArgument, nullptr);
        object->Release();
    }
    WriteObjectSlot(firstArgument, object);
    return true;
}

bool FrameCall::Execute(asIScriptContext* context, asIScriptObject* object, asIScriptFunction* method, float value,
    unsigned& nestingLevel)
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
        Forget();
    if (!placed)
        context->Unprepare();
    else if (result == asEXECUTION_SUSPENDED)
        // It keeps the object past this call: with a reference, as if set the library's way.
        object->AddRef();
    else
        // Prepare would release what it finds there.
        WriteObjectSlot(argument, nullptr);
    return result >= 0;
}

#endif

void FrameCall::ReleaseDeferredObjects(ScriptInstance* owner)
{
    // Taken out before each release, which may run code that defers another.
    for (unsigned i = 0; i < deferredReleases_.Size();)
    {
        if (deferredReleases_[i].first_ != owner)
        {
            ++i;
            continue;
        }
        asIScriptObject* object = deferredReleases_[i].second_;
        deferredReleases_.Erase(i);
        object->Release();
    }
}

}
