// The registry of the running system: factories, subsystems, attributes and event bookkeeping.
#pragma once

#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>

#include <cstdint>

namespace Morvek
{

// Creates objects of one type by type hash.
class ObjectFactory : public RefCounted
{
public:
    explicit ObjectFactory(Context* context) : context_(context) {}

    virtual SharedPtr<Object> CreateObject() = 0;

    Context* GetContext() const { return context_; }
    StringHash GetType() const { return type_; }
    StringHash GetBaseType() const { return baseType_; }
    const String& GetTypeName() const { return typeName_; }
    const TypeInfo* GetTypeInfo() const { return typeInfo_; }

protected:
    Context* context_;
    StringHash type_;
    StringHash baseType_;
    String typeName_;
    const TypeInfo* typeInfo_ = nullptr;
};

// Factory of class T, which is built with the factory's context.
template <class T> class ObjectFactoryImpl : public ObjectFactory
{
public:
    explicit ObjectFactoryImpl(Context* context) : ObjectFactory(context)
    {
        type_ = T::GetTypeStatic();
        baseType_ = T::GetBaseTypeStatic();
        typeName_ = T::GetTypeNameStatic();
        typeInfo_ = T::GetTypeInfoStatic();
    }

    SharedPtr<Object> CreateObject() override { return SharedPtr<Object>(new T(context_)); }
};

// Registry of object factories, subsystems, attribute descriptions and event receivers. Created
// first and destroyed last; every object keeps a plain pointer to it.
class Context : public RefCounted
{
    friend class Object;

public:
    // Records the calling thread as the main thread, the only one that sends events.
    Context();
    // Removes the subsystems (audio, UI, input, renderer and graphics first), then the factories.
    ~Context() override;

    /// Create an object through the factory of the type. Null when none is registered, which is reported
    /// (ReportFailure) with the type's name where it is known (TypeInfo::Find, TypeNameHint): a caller that
    /// only looks whether a type exists asks GetTypeName first.
    SharedPtr<Object> CreateObject(StringHash objectType);
    /// Create an object by the name of its type; a name that no type has is reported by that name.
    SharedPtr<Object> CreateObject(const String& typeName);
    SharedPtr<Object> CreateObject(const char* typeName);
    template <class T> SharedPtr<T> CreateObject() { return StaticCast<T>(CreateObject(T::GetTypeStatic())); }

    void RegisterFactory(ObjectFactory* factory);
    // Also files the type under a category when the category is given and not empty.
    void RegisterFactory(ObjectFactory* factory, const char* category);
    template <class T> void RegisterFactory(const char* category = nullptr)
    {
        RegisterFactory(new ObjectFactoryImpl<T>(this), category);
    }

    void RegisterSubsystem(Object* subsystem);
    void RemoveSubsystem(StringHash objectType);
    template <class T> void RemoveSubsystem() { RemoveSubsystem(T::GetTypeStatic()); }

    // Appends a description; None, VoidPtr and Ptr descriptions are refused.
    void RegisterAttribute(StringHash objectType, const AttributeInfo& attr);
    template <class T> void RegisterAttribute(const AttributeInfo& attr)
    {
        RegisterAttribute(T::GetTypeStatic(), attr);
    }
    // Removes the first description of that exact name from the type's list and network list.
    void RemoveAttribute(StringHash objectType, const char* name);
    template <class T> void RemoveAttribute(const char* name) { RemoveAttribute(T::GetTypeStatic(), name); }
    void UpdateAttributeDefaultValue(StringHash objectType, const char* name, const Variant& defaultValue);
    // Appends copies of the base type's descriptions to the derived type.
    void CopyBaseAttributes(StringHash baseType, StringHash derivedType);
    template <class T, class U> void CopyBaseAttributes()
    {
        CopyBaseAttributes(T::GetTypeStatic(), U::GetTypeStatic());
    }

    Object* GetSubsystem(StringHash type) const;
    template <class T> T* GetSubsystem() const { return static_cast<T*>(GetSubsystem(T::GetTypeStatic())); }
    const HashMap<StringHash, SharedPtr<Object>>& GetSubsystems() const { return subsystems_; }
    const HashMap<StringHash, SharedPtr<ObjectFactory>>& GetObjectFactories() const { return factories_; }
    const HashMap<String, Vector<StringHash>>& GetObjectCategories() const { return objectCategories_; }
    // Type name of a type with a factory; empty otherwise.
    const String& GetTypeName(StringHash objectType) const;
    /// Note that the engine's types are registered (Engine::Initialize has run): from then on a type without a
    /// factory is told that it is not registered, no longer that Engine::Initialize would register it.
    void SetEngineTypesRegistered() { engineTypesRegistered_ = true; }
    bool GetEngineTypesRegistered() const { return engineTypesRegistered_; }
    /// What the report of a missing factory adds: before Engine::Initialize has run, that it registers the engine's
    /// types; nothing after.
    const char* GetMissingFactoryHint() const
    {
        return engineTypesRegistered_ ? "" : " yet (Engine::Initialize registers the engine's types)";
    }

    // The type's descriptions, or null when it has none.
    const Vector<AttributeInfo>* GetAttributes(StringHash type) const;
    const Vector<AttributeInfo>* GetNetworkAttributes(StringHash type) const;
    const HashMap<StringHash, Vector<AttributeInfo>>& GetAllAttributes() const { return attributes_; }
    // First description of that exact (case-sensitive) name, or null.
    AttributeInfo* GetAttribute(StringHash objectType, const char* name);
    template <class T> AttributeInfo* GetAttribute(const char* name) { return GetAttribute(T::GetTypeStatic(), name); }

    // Cleared event data map of the current sending depth.
    VariantMap& GetEventDataMap();
    // Innermost object sending an event, or null.
    Object* GetEventSender() const;
    // Handler being invoked, or null.
    EventHandler* GetEventHandler() const { return eventHandler_; }
    // Count of every change of any receiver set (and of any receiver's handlers) so far: while it stays the same,
    // every receiver picks the same handler for the same sender and event type.
    uint64_t GetEventReceiverChanges() const { return eventReceiverChanges_; }

    // Receivers of an event from any sender, or null; never creates a set.
    HashSet<Object*>* GetEventReceivers(StringHash eventType);
    // Receivers of an event from one sender, or null; never creates a set.
    HashSet<Object*>* GetEventReceivers(Object* sender, StringHash eventType);
    void AddEventReceiver(Object* receiver, StringHash eventType);
    void AddEventReceiver(Object* receiver, Object* sender, StringHash eventType);
    // Erases a receiver from an existing set; the set stays even when empty.
    void RemoveEventReceiver(Object* receiver, StringHash eventType);
    void RemoveEventReceiver(Object* receiver, Object* sender, StringHash eventType);
    // Forgets a dying sender: its receivers lose their handlers for it and its sets are erased.
    void RemoveEventSender(Object* sender);

private:
    void ReportMissingFactory(StringHash objectType) const;

    // Sending bookkeeping used by Object.
    void BeginSendEvent(Object* sender) { eventSenders_.Push(sender); }
    void EndSendEvent() { eventSenders_.Pop(); }
    VariantMap& GetEmptyEventDataMap();
    void SetEventHandler(EventHandler* handler) { eventHandler_ = handler; }

    HashMap<StringHash, SharedPtr<ObjectFactory>> factories_;
    HashMap<StringHash, SharedPtr<Object>> subsystems_;
    HashMap<StringHash, Vector<AttributeInfo>> attributes_;
    HashMap<StringHash, Vector<AttributeInfo>> networkAttributes_;
    HashMap<StringHash, HashSet<Object*>> eventReceivers_;
    HashMap<Object*, HashMap<StringHash, HashSet<Object*>>> specificEventReceivers_;
    PODVector<Object*> eventSenders_;
    PODVector<VariantMap*> eventDataMaps_;
    EventHandler* eventHandler_ = nullptr;
    HashMap<String, Vector<StringHash>> objectCategories_;

    // Maps handed to sends without data of their own, one per sending depth.
    PODVector<VariantMap*> emptyEventDataMaps_;
    // Counts every change of any receiver set, so that a send notices changes made by a handler
    // without relying on the addresses of set nodes, which are reused at once.
    uint64_t eventReceiverChanges_ = 0;
    // Receivers already called by the sends in progress, as a stack of per-send ranges.
    PODVector<Object*> calledReceivers_;
    bool engineTypesRegistered_ = false;
};

inline void Object::SetInvokedEventHandler(Context* context, EventHandler* handler)
{
    context->SetEventHandler(handler);
}

}
