/*
 * Implements the base type identity by hand, the two-step Load that runs BeginLoad then EndLoad,
 * and the name, use-timer and resource-reference helpers. The base BeginLoad and Save fail, so a
 * class that does not override them cannot be loaded or saved.
 */
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

Resource::Resource(Context* context) : Object(context) {}

Resource::~Resource() = default;

StringHash Resource::GetTypeStatic()
{
    // Built on the first call; C++11 runs that initialization once even under concurrent first
    // calls.
    static const StringHash typeStatic("Resource");
    return typeStatic;
}

const String& Resource::GetTypeNameStatic()
{
    static const String typeNameStatic("Resource");
    return typeNameStatic;
}

const TypeInfo* Resource::GetTypeInfoStatic()
{
    static const TypeInfo typeInfoStatic("Resource", Object::GetTypeInfoStatic());
    return &typeInfoStatic;
}

bool Resource::BeginLoad(Deserializer& /*source*/) { return false; }

bool Resource::EndLoad() { return true; }

bool Resource::Save(Serializer& /*dest*/) const { return false; }

bool Resource::Load(Deserializer& source)
{
    // Marked done first, since a load on the calling thread is not a background load, whatever
    // state was left before.
    SetAsyncLoadState(ASYNC_STATE_DONE);
    if (!BeginLoad(source))
        return false;
    // EndLoad runs only after BeginLoad succeeds, and its result is the result of the load.
    return EndLoad();
}

void Resource::SetName(const String& name)
{
    name_ = name;
    // The hash is recomputed with every name change so that the two always agree.
    nameHash_ = StringHash(name);
}

unsigned Resource::GetUseTimer()
{
    // Held outside the cache: in use right now.
    if (Refs() > 1)
    {
        // Restarting here makes idle time count from the last call that saw the resource held.
        useTimer_.Reset();
        return 0;
    }
    return useTimer_.GetMSec(false);
}

ResourceRef MakeResourceRef(const Resource* resource, StringHash defaultType)
{
    if (resource)
        return ResourceRef(resource->GetType(), resource->GetName());
    // Without a resource the result is the given default type with an empty name.
    return ResourceRef(defaultType, String());
}

}
