// Subscriptions of an object: one handler per (sender, event type), bound to a member function.
#pragma once

#include <Morvek/Foundation/LinkedList.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Variant.h>

namespace Morvek
{

class Object;

// One subscription of a receiver. Owned by the receiver's handler list.
class EventHandler : public LinkedListNode
{
public:
    EventHandler(Object* receiver, void* userData = nullptr) : receiver_(receiver), userData_(userData) {}
    ~EventHandler() override = default;

    // Calls the receiver's member function with the handler's event type.
    virtual void Invoke(VariantMap& eventData) = 0;
    // New handler with the same receiver, function and user data, not yet subscribed.
    virtual EventHandler* Clone() const = 0;

    // Filled in by subscribing.
    void SetSenderAndEventType(Object* sender, StringHash eventType)
    {
        sender_ = sender;
        eventType_ = eventType;
    }

    Object* GetReceiver() const { return receiver_; }
    Object* GetSender() const { return sender_; }
    StringHash GetEventType() const { return eventType_; }
    void* GetUserData() const { return userData_; }

protected:
    Object* receiver_;
    Object* sender_ = nullptr;
    StringHash eventType_;
    void* userData_;
};

// Handler calling a member function of class T, which must derive from Object.
template <class T> class EventHandlerImpl : public EventHandler
{
public:
    using HandlerFunction = void (T::*)(StringHash, VariantMap&);

    EventHandlerImpl(T* receiver, HandlerFunction function, void* userData = nullptr) :
        EventHandler(receiver, userData),
        function_(function)
    {
    }

    void Invoke(VariantMap& eventData) override
    {
        // Copy what the call needs: the handler may be deleted by the call it makes.
        T* receiver = static_cast<T*>(receiver_);
        (receiver->*function_)(eventType_, eventData);
    }

    EventHandler* Clone() const override
    {
        return new EventHandlerImpl(static_cast<T*>(receiver_), function_, userData_);
    }

private:
    HandlerFunction function_;
};

}

// Handler bound to a member function of the calling class (used inside member functions).
#define MORVEK_HANDLER(className, function) (new ::Morvek::EventHandlerImpl<className>(this, &className::function))
#define MORVEK_HANDLER_USERDATA(className, function, userData) \
    (new ::Morvek::EventHandlerImpl<className>(this, &className::function, userData))
