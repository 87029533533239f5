#include <Morvek/Script/FrameCall.h>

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

void* FrameCall::RememberArgument(asIScriptContext* context, asIScriptFunction* method)
{
    context_ = context;
    method_ = method;
    argument_ = context->GetAddressOfArg(0);
    return argument_;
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

bool FrameCall::FinishUnusualCall(asIScriptContext* context, asIScriptObject* object, void* firstArgument, bool placed,
    int result)
{
    Forget();
    if (!placed)
        context->Unprepare();
    else if (result == asEXECUTION_SUSPENDED)
        // It keeps the object past this call: with a reference, as if set the library's way.
        object->AddRef();
    else
        // Prepare would release what it finds there.
        WriteObjectSlot(firstArgument, nullptr);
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
