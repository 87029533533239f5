// Base class of every loadable asset.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Timer.h>

#include <atomic>

namespace Morvek
{

class Deserializer;
class Serializer;

/// Where a resource stands in a background load.
enum AsyncLoadState : int32_t
{
    /// Not in a background load (the normal state).
    ASYNC_STATE_DONE = 0,
    /// Waiting in the background queue.
    ASYNC_STATE_QUEUED = 1,
    /// BeginLoad is running on the loader thread.
    ASYNC_STATE_LOADING = 2,
    /// BeginLoad succeeded; EndLoad still to run on the main thread.
    ASYNC_STATE_SUCCEEDED = 3,
    /// The file was missing or BeginLoad failed.
    ASYNC_STATE_FAILED = 4
};

/// Type identity of a class derived from Resource, however deep: its base type always reports
/// "Resource" (factories of resource classes are filed under it), while instance tests still follow
/// the real class chain through baseTypeName.
#define MORVEK_RESOURCE(typeName, baseTypeName) MORVEK_OBJECT_REPORTING_BASE(typeName, baseTypeName, ::Morvek::Resource)

/// Base class of every loadable asset: name, memory use, use timer and background-load state. Loading
/// is split in two: BeginLoad reads from a stream (possibly on the loader thread), EndLoad finishes on
/// the main thread.
class Resource : public Object
{
public:
    explicit Resource(Context* context);
    ~Resource() override;

    // Written by hand rather than with MORVEK_OBJECT: the base type of Resource is Resource itself.
    StringHash GetType() const override { return GetTypeStatic(); }
    StringHash GetBaseType() const override { return GetBaseTypeStatic(); }
    const String& GetTypeName() const override { return GetTypeNameStatic(); }
    const TypeInfo* GetTypeInfo() const override { return GetTypeInfoStatic(); }
    static StringHash GetTypeStatic();
    static StringHash GetBaseTypeStatic() { return GetTypeStatic(); }
    static const String& GetTypeNameStatic();
    static const TypeInfo* GetTypeInfoStatic();

    /// Read the resource from a stream; may run on the loader thread. The base reads nothing and fails.
    virtual bool BeginLoad(Deserializer& source);
    /// Finish loading on the main thread after BeginLoad succeeded. The base succeeds.
    virtual bool EndLoad();
    /// Write the resource in its file format. The base writes nothing and fails.
    virtual bool Save(Serializer& dest) const;

    /// Both load steps on the calling thread.
    bool Load(Deserializer& source);
    /// Why the last load failed, which the cache says in place of "could not be loaded from its file" when it
    /// reports the failure (a lookup without events, or one whose caller reports failures, says nothing). Empty
    /// when the loader gives no reason this way; a loader may also report one itself (ReportFailure).
    virtual String GetLoadFailureReason() const { return String(); }

    /// Store the name and its hash.
    void SetName(const String& name);
    void SetMemoryUse(unsigned size) { memoryUse_ = size; }
    /// Restart the use timer.
    void ResetUseTimer() { useTimer_.Reset(); }
    /// Milliseconds since the resource was last seen held outside the cache: 0 (and a restart) while
    /// anything besides the cache holds a strong reference.
    unsigned GetUseTimer();
    void SetAsyncLoadState(AsyncLoadState newState) { asyncLoadState_.store(newState, std::memory_order_release); }

    const String& GetName() const { return name_; }
    StringHash GetNameHash() const { return nameHash_; }
    unsigned GetMemoryUse() const { return memoryUse_; }
    AsyncLoadState GetAsyncLoadState() const { return asyncLoadState_.load(std::memory_order_acquire); }

private:
    String name_;
    StringHash nameHash_;
    Timer useTimer_;
    unsigned memoryUse_ = 0;
    // Written by the loader thread, read by the main thread.
    std::atomic<AsyncLoadState> asyncLoadState_{ASYNC_STATE_DONE};
};

/// Reference under which an attribute names the resource it holds: the resource's type and name, or
/// the default type and an empty name without a resource.
ResourceRef MakeResourceRef(const Resource* resource, StringHash defaultType);

/// Typed form: the default type is T's.
template <class T> ResourceRef MakeResourceRef(const T* resource)
{
    return MakeResourceRef(resource, T::GetTypeStatic());
}

}
