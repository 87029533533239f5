#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Script/ScriptObjectVariant.h>

#include <angelscript.h>

#include <cstdint>

namespace Morvek
{

namespace
{

/// A script object stored in some variant: its weak-reference flag (one reference held) and the serial
/// number that the variants carry as their tag. Serial numbers are never reused, so a variant of a
/// destroyed object cannot match a later object at the same address.
struct StoredObject
{
    asILockableSharedBool* flag_;
    std::uintptr_t serial_;
};

/// Script objects run on the main thread only, so the registry needs no lock.
struct Registry
{
    HashMap<void*, StoredObject> objects_;
    std::uintptr_t nextSerial_ = 1;
    unsigned pruneSize_ = 64;

    /// Forget destroyed objects; keeps the registry in proportion to the live objects stored.
    void Prune()
    {
        for (auto it = objects_.Begin(); it != objects_.End();)
        {
            if (it->second_.flag_->Get())
            {
                it->second_.flag_->Release();
                it = objects_.Erase(it);
            }
            else
                ++it;
        }
        pruneSize_ = objects_.Size() * 2 > 64 ? objects_.Size() * 2 : 64;
    }
};

Registry& GetRegistry()
{
    // Never destroyed: variants may be read during static destruction, and the flags belong to the
    // script library, which may be gone by then.
    static Registry* registry = new Registry();
    return *registry;
}

}

void SetVariantScriptObject(Variant& dest, asIScriptObject* object)
{
    if (!object)
    {
        dest = static_cast<void*>(nullptr);
        return;
    }

    Registry& registry = GetRegistry();
    auto it = registry.objects_.Find(object);
    if (it != registry.objects_.End())
    {
        if (!it->second_.flag_->Get())
        {
            dest.SetVoidPtr(object, it->second_.serial_);
            return;
        }
        // A destroyed object's address reused by a new one.
        it->second_.flag_->Release();
        registry.objects_.Erase(it);
    }
    else if (registry.objects_.Size() >= registry.pruneSize_)
        registry.Prune();

    asILockableSharedBool* flag = object->GetWeakRefFlag();
    if (!flag)
    {
        dest = static_cast<void*>(nullptr);
        return;
    }
    flag->AddRef();
    const std::uintptr_t serial = registry.nextSerial_++;
    registry.objects_[object] = StoredObject{flag, serial};
    dest.SetVoidPtr(object, serial);
}

asIScriptObject* GetVariantScriptObject(const Variant& value)
{
    if (value.GetType() != VAR_VOIDPTR)
        return nullptr;
    const std::uintptr_t tag = value.GetVoidPtrTag();
    void* ptr = value.GetVoidPtr();
    if (!tag || !ptr)
        return nullptr;

    Registry& registry = GetRegistry();
    auto it = registry.objects_.Find(ptr);
    if (it == registry.objects_.End() || it->second_.serial_ != tag)
        return nullptr;
    if (it->second_.flag_->Get())
    {
        it->second_.flag_->Release();
        registry.objects_.Erase(it);
        return nullptr;
    }
    return static_cast<asIScriptObject*>(ptr);
}

}
