// Base of every engine class with a type identity, a context and events.
#pragma once

#include <Morvek/Foundation/EventHandler.h>
#include <Morvek/Foundation/EventMacros.h>
#include <Morvek/Foundation/LinkedList.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Variant.h>

namespace Morvek
{

class Context;

// Static description of a class: its type hash, name and base class description.
class TypeInfo
{
public:
    /// Also joins the process-wide list that Find looks in.
    TypeInfo(const char* typeName, const TypeInfo* baseTypeInfo);
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    /// The description of a class whose type hash is asked for, by its hash, or null. Finds a class whether
    /// or not a factory is registered for it, so that a failure to create one can say its name. Walks all
    /// descriptions: for failure paths only.
    static const TypeInfo* Find(StringHash type);

    // Whether this class is the given type or derives from it.
    bool IsTypeOf(StringHash type) const
    {
        for (const TypeInfo* current = this; current; current = current->baseTypeInfo_)
        {
            if (current->type_ == type)
                return true;
        }
        return false;
    }
    bool IsTypeOf(const TypeInfo* typeInfo) const
    {
        for (const TypeInfo* current = this; current; current = current->baseTypeInfo_)
        {
            if (current == typeInfo)
                return true;
        }
        return false;
    }

    StringHash GetType() const { return type_; }
    const String& GetTypeName() const { return typeName_; }
    StringHash GetBaseType() const { return baseTypeInfo_ ? baseTypeInfo_->GetType() : StringHash(); }
    const TypeInfo* GetBaseTypeInfo() const { return baseTypeInfo_; }

private:
    StringHash type_;
    String typeName_;
    const TypeInfo* baseTypeInfo_;
    /// The description that was made before this one.
    const TypeInfo* next_;
};

// Declares the type identity of a class derived (directly or not) from Object.
#define MORVEK_OBJECT(typeName, baseTypeName) MORVEK_OBJECT_REPORTING_BASE(typeName, baseTypeName, baseTypeName)

// For the root of a family whose members report it as their base type (Component, Node): the reported
// base type is the class itself while the class chain for IsInstanceOf still runs through baseTypeName.
#define MORVEK_FAMILY_ROOT_OBJECT(typeName, baseTypeName) MORVEK_OBJECT_REPORTING_BASE(typeName, baseTypeName, typeName)

#define MORVEK_OBJECT_REPORTING_BASE(typeName, baseTypeName, reportedBaseName) \
public: \
    using ClassName = typeName; \
    using BaseClassName = baseTypeName; \
    ::Morvek::StringHash GetType() const override { return GetTypeStatic(); } \
    ::Morvek::StringHash GetBaseType() const override { return GetBaseTypeStatic(); } \
    const ::Morvek::String& GetTypeName() const override { return GetTypeNameStatic(); } \
    const ::Morvek::TypeInfo* GetTypeInfo() const override { return GetTypeInfoStatic(); } \
    /* Through the description, so that a class asked for by type is known by name. */ \
    static ::Morvek::StringHash GetTypeStatic() \
    { \
        static const ::Morvek::StringHash typeStatic(GetTypeInfoStatic()->GetType()); \
        return typeStatic; \
    } \
    static ::Morvek::StringHash GetBaseTypeStatic() { return reportedBaseName::GetTypeStatic(); } \
    static const ::Morvek::String& GetTypeNameStatic() \
    { \
        static const ::Morvek::String typeNameStatic(#typeName); \
        return typeNameStatic; \
    } \
    static const ::Morvek::TypeInfo* GetTypeInfoStatic() \
    { \
        static const ::Morvek::TypeInfo typeInfoStatic(#typeName, baseTypeName::GetTypeInfoStatic()); \
        return &typeInfoStatic; \
    } \
\
private:

// Base of every engine class that has a type identity, belongs to a context and takes part in events.
class Object : public RefCounted
{
    friend class Context;

public:
    explicit Object(Context* context);
    // Removes the object's subscriptions and every subscription to it as a sender.
    ~Object() override;

    virtual StringHash GetType() const = 0;
    virtual StringHash GetBaseType() const = 0;
    virtual const String& GetTypeName() const = 0;
    virtual const TypeInfo* GetTypeInfo() const = 0;
    // Delivers one event to this receiver through its specific handler for the sender, else its global one.
    virtual void OnEvent(Object* sender, StringHash eventType, VariantMap& eventData);

    static StringHash GetTypeStatic();
    static const String& GetTypeNameStatic();
    static const TypeInfo* GetTypeInfoStatic();

    // Whether the object's class is the given type or derives from it.
    bool IsInstanceOf(StringHash type) const { return GetTypeInfo()->IsTypeOf(type); }
    bool IsInstanceOf(const TypeInfo* typeInfo) const { return GetTypeInfo()->IsTypeOf(typeInfo); }
    template <class T> bool IsInstanceOf() const { return IsInstanceOf(T::GetTypeInfoStatic()); }

    // Subscribes to an event from any sender; takes ownership of the handler.
    void SubscribeToEvent(StringHash eventType, EventHandler* handler);
    // Subscribes to an event from one sender; takes ownership of the handler.
    void SubscribeToEvent(Object* sender, StringHash eventType, EventHandler* handler);
    void UnsubscribeFromEvent(StringHash eventType);
    void UnsubscribeFromEvent(Object* sender, StringHash eventType);
    void UnsubscribeFromEvents(Object* sender);
    void UnsubscribeFromAllEvents();
    // Removes every handler except those of the listed event types, or (with onlyUserData) those without user data.
    void UnsubscribeFromAllEventsExcept(const PODVector<StringHash>& exceptions, bool onlyUserData);

    // Sends an event with an empty data map of its own.
    void SendEvent(StringHash eventType);
    // Sends an event synchronously to the receivers of this sender, then to the other global receivers.
    void SendEvent(StringHash eventType, VariantMap& eventData);

    // Whether sending the event from this object now would reach any receiver, of this sender or of any. Lets a
    // frequent sender skip filling the event's data when nobody listens.
    bool HasReceiversOf(StringHash eventType) const;
    // The context's cleared event data map of the current sending depth.
    VariantMap& GetEventDataMap() const;
    Context* GetContext() const { return context_; }
    Object* GetSubsystem(StringHash type) const;
    template <class T> T* GetSubsystem() const { return static_cast<T*>(GetSubsystem(T::GetTypeStatic())); }
    // The innermost object sending an event, or null outside sending.
    Object* GetEventSender() const;
    // The handler being invoked, or null.
    EventHandler* GetEventHandler() const;
    // Name of the factory category of the object's type; empty when it has none.
    const String& GetCategory() const;

    bool HasSubscribedToEvent(StringHash eventType) const;
    bool HasSubscribedToEvent(Object* sender, StringHash eventType) const;
    // Whether the object is subscribed to anything.
    bool HasEventHandlers() const { return !eventHandlers_.Empty(); }

protected:
    // For an OnEvent that calls a handler it remembered instead of looking it up: marks the handler as the one
    // being invoked (null after the call), as the lookup does. Static, since the call may destroy the receiver.
    // Defined inline in Context.h.
    static void SetInvokedEventHandler(Context* context, EventHandler* handler);

    // Never changes and is not reference counted: the context outlives every object.
    Context* context_;

private:
    EventHandler* FindHandler(StringHash eventType, EventHandler** previous = nullptr) const;
    EventHandler* FindSpecificHandler(Object* sender, StringHash eventType, EventHandler** previous = nullptr) const;
    // Removes one handler from the registries and deletes it.
    void RemoveHandler(EventHandler* handler, EventHandler* previous);
    // Deletes the handlers subscribed to a dying sender, without registry work.
    void RemoveEventSender(Object* sender);

    LinkedList<EventHandler> eventHandlers_;
    // Set once a receiver subscribes to this object as sender; lets objects that are never
    // listened to (resources loaded on worker threads among them) die without touching the
    // context's registries.
    bool hasSpecificReceivers_ = false;
};

}
