#include <Morvek/Foundation/Object.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WeakPtr.h>

#include <algorithm>
#include <atomic>
#include <type_traits>

namespace Morvek
{

namespace
{

// Above this many receivers in a sender's group, the record of called receivers may be sorted and
// searched by halving instead of scanned.
const unsigned LINEAR_SEARCH_LIMIT = 16;

/// Whether to sort the record of `calledCount` receivers before `searchCount` receivers search it. A
/// sort costs about as much as four scans per doubling of the record (measured), so a few searches (a
/// scene's script objects and one handler of its update from any sender) scan it rather than sort it
/// every send.
bool SortCalledReceivers(unsigned calledCount, unsigned searchCount)
{
    if (calledCount <= LINEAR_SEARCH_LIMIT)
        return false;
    unsigned doublings = 0;
    while (calledCount >>= 1)
        ++doublings;
    return searchCount > 4 * doublings;
}

}

Object::Object(Context* context) : context_(context) {}

Object::~Object()
{
    UnsubscribeFromAllEvents();
    if (hasSpecificReceivers_)
        context_->RemoveEventSender(this);
    // Events are sent on the main thread only, so only there can this object be a current sender.
    // A handler may destroy the object while it sends: outer handlers then read no sender rather
    // than a dangling one.
    if (Thread::IsMainThread())
    {
        PODVector<Object*>& senders = context_->eventSenders_;
        bool sending = false;
        for (unsigned i = 0; i < senders.Size(); ++i)
        {
            if (senders[i] == this)
            {
                senders[i] = nullptr;
                sending = true;
            }
        }
        // A send in progress looks at its sender only after a change of the receivers.
        if (sending)
            ++context_->eventReceiverChanges_;
    }
}

StringHash Object::GetTypeStatic()
{
    static const StringHash typeStatic("Object");
    return typeStatic;
}

const String& Object::GetTypeNameStatic()
{
    static const String typeNameStatic("Object");
    return typeNameStatic;
}

namespace
{

/// The most recently made class description; each links to the one made before. Descriptions are
/// function-local statics made on first use from any thread, so they join without a lock.
std::atomic<const TypeInfo*> newestTypeInfo{nullptr};

}

TypeInfo::TypeInfo(const char* typeName, const TypeInfo* baseTypeInfo) :
    type_(typeName),
    typeName_(typeName),
    baseTypeInfo_(baseTypeInfo),
    next_(newestTypeInfo.load(std::memory_order_relaxed))
{
    while (!newestTypeInfo.compare_exchange_weak(next_, this, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

const TypeInfo* TypeInfo::Find(StringHash type)
{
    for (const TypeInfo* info = newestTypeInfo.load(std::memory_order_acquire); info; info = info->next_)
    {
        if (info->type_ == type)
            return info;
    }
    return nullptr;
}

const TypeInfo* Object::GetTypeInfoStatic()
{
    static const TypeInfo typeInfoStatic("Object", nullptr);
    return &typeInfoStatic;
}

void Object::OnEvent(Object* sender, StringHash eventType, VariantMap& eventData)
{
    // Read before the call: the handler may destroy this object.
    Context* context = context_;
    EventHandler* specific = nullptr;
    EventHandler* global = nullptr;
    for (EventHandler* handler = eventHandlers_.First(); handler; handler = LinkedList<EventHandler>::Next(handler))
    {
        if (handler->GetEventType() != eventType)
            continue;
        if (handler->GetSender() == sender)
        {
            specific = handler;
            break;
        }
        if (!handler->GetSender())
            global = handler;
    }

    EventHandler* handler = specific ? specific : global;
    if (!handler)
        return;
    context->SetEventHandler(handler);
    handler->Invoke(eventData);
    // Neither the handler nor this object may exist any more.
    context->SetEventHandler(nullptr);
}

void Object::SubscribeToEvent(StringHash eventType, EventHandler* handler)
{
    if (!handler)
        return;
    handler->SetSenderAndEventType(nullptr, eventType);
    EventHandler* previous;
    if (EventHandler* old = FindSpecificHandler(nullptr, eventType, &previous))
        eventHandlers_.Erase(old, previous);
    eventHandlers_.InsertFront(handler);
    context_->AddEventReceiver(this, eventType);
}

void Object::SubscribeToEvent(Object* sender, StringHash eventType, EventHandler* handler)
{
    if (!sender)
    {
        delete handler;
        return;
    }
    if (!handler)
        return;
    handler->SetSenderAndEventType(sender, eventType);
    EventHandler* previous;
    if (EventHandler* old = FindSpecificHandler(sender, eventType, &previous))
        eventHandlers_.Erase(old, previous);
    eventHandlers_.InsertFront(handler);
    context_->AddEventReceiver(this, sender, eventType);
}

void Object::UnsubscribeFromEvent(StringHash eventType)
{
    for (;;)
    {
        EventHandler* previous;
        EventHandler* handler = FindHandler(eventType, &previous);
        if (!handler)
            break;
        RemoveHandler(handler, previous);
    }
}

void Object::UnsubscribeFromEvent(Object* sender, StringHash eventType)
{
    if (!sender)
        return;
    EventHandler* previous;
    if (EventHandler* handler = FindSpecificHandler(sender, eventType, &previous))
        RemoveHandler(handler, previous);
}

void Object::UnsubscribeFromEvents(Object* sender)
{
    if (!sender)
        return;
    for (;;)
    {
        EventHandler* previous = nullptr;
        EventHandler* handler = eventHandlers_.First();
        while (handler && handler->GetSender() != sender)
        {
            previous = handler;
            handler = LinkedList<EventHandler>::Next(handler);
        }
        if (!handler)
            break;
        RemoveHandler(handler, previous);
    }
}

void Object::UnsubscribeFromAllEvents()
{
    while (EventHandler* handler = eventHandlers_.First())
        RemoveHandler(handler, nullptr);
}

void Object::UnsubscribeFromAllEventsExcept(const PODVector<StringHash>& exceptions, bool onlyUserData)
{
    EventHandler* previous = nullptr;
    EventHandler* handler = eventHandlers_.First();
    while (handler)
    {
        EventHandler* next = LinkedList<EventHandler>::Next(handler);
        if ((onlyUserData && !handler->GetUserData()) || exceptions.Contains(handler->GetEventType()))
            previous = handler;
        else
            RemoveHandler(handler, previous);
        handler = next;
    }
}

void Object::SendEvent(StringHash eventType)
{
    if (!Thread::IsMainThread())
        return;
    SendEvent(eventType, context_->GetEmptyEventDataMap());
}

void Object::SendEvent(StringHash eventType, VariantMap& eventData)
{
    if (!Thread::IsMainThread())
        return;

    // Notices the destruction of this object by a handler; after it, neither this object nor its
    // receiver sets may be touched.
    WeakPtr<Object> self(this);
    Context* context = context_;
    context->BeginSendEvent(this);
    PODVector<Object*>& called = context->calledReceivers_;
    const unsigned calledBegin = called.Size();
    bool senderAlive = true;

    // Visits one receiver set in its order. Before each call the following receiver is noted;
    // when any receiver set changed during the call, that receiver is looked up again by value. The sender's
    // own set (specific) gets its own copy of the loop: it runs once per receiver of a scene's update.
    auto visit = [&](HashSet<Object*>& group, auto specificTag, bool sorted) {
        constexpr bool specific = decltype(specificTag)::value;
        auto it = group.Begin();
        while (it != group.End())
        {
            Object* receiver = *it;
            auto nextIt = it;
            ++nextIt;
            Object* next = nextIt != group.End() ? *nextIt : nullptr;

            bool skip = false;
            if constexpr (!specific)
            {
                if (called.Size() > calledBegin)
                {
                    Object* const* begin = called.Buffer() + calledBegin;
                    Object* const* end = called.Buffer() + called.Size();
                    skip = sorted ? std::binary_search(begin, end, receiver) : std::find(begin, end, receiver) != end;
                }
            }

            if (!skip)
            {
                const uint64_t changes = context->eventReceiverChanges_;
                receiver->OnEvent(this, eventType, eventData);
                // Destroying the sender counts as a change.
                const bool changed = changes != context->eventReceiverChanges_;
                if (changed && self.Expired())
                {
                    senderAlive = false;
                    return;
                }
                if constexpr (specific)
                    called.Push(receiver);
                if (changed)
                {
                    if (!next)
                        return;
                    nextIt = group.Find(next);
                }
            }
            it = nextIt;
        }
    };

    auto senderIt = context->specificEventReceivers_.Find(this);
    if (senderIt != context->specificEventReceivers_.End())
    {
        auto groupIt = senderIt->second_.Find(eventType);
        if (groupIt != senderIt->second_.End())
            visit(groupIt->second_, std::true_type(), false);
    }

    if (senderAlive)
    {
        auto groupIt = context->eventReceivers_.Find(eventType);
        if (groupIt != context->eventReceivers_.End())
        {
            const bool sorted = SortCalledReceivers(called.Size() - calledBegin, groupIt->second_.Size());
            if (sorted)
                std::sort(called.Buffer() + calledBegin, called.Buffer() + called.Size());
            visit(groupIt->second_, std::false_type(), sorted);
        }
    }

    called.Resize(calledBegin);
    context->EndSendEvent();
}

bool Object::HasReceiversOf(StringHash eventType) const
{
    if (hasSpecificReceivers_)
    {
        const HashSet<Object*>* group = context_->GetEventReceivers(const_cast<Object*>(this), eventType);
        if (group && !group->Empty())
            return true;
    }
    const HashSet<Object*>* group = context_->GetEventReceivers(eventType);
    return group && !group->Empty();
}

VariantMap& Object::GetEventDataMap() const { return context_->GetEventDataMap(); }

Object* Object::GetSubsystem(StringHash type) const { return context_->GetSubsystem(type); }

Object* Object::GetEventSender() const { return context_->GetEventSender(); }

EventHandler* Object::GetEventHandler() const { return context_->GetEventHandler(); }

const String& Object::GetCategory() const
{
    const StringHash type = GetType();
    const HashMap<String, Vector<StringHash>>& categories = context_->GetObjectCategories();
    for (auto it = categories.Begin(); it != categories.End(); ++it)
    {
        if (it->second_.Contains(type))
            return it->first_;
    }
    return String::EMPTY;
}

bool Object::HasSubscribedToEvent(StringHash eventType) const { return FindHandler(eventType) != nullptr; }

bool Object::HasSubscribedToEvent(Object* sender, StringHash eventType) const
{
    return sender && FindSpecificHandler(sender, eventType) != nullptr;
}

EventHandler* Object::FindHandler(StringHash eventType, EventHandler** previous) const
{
    EventHandler* before = nullptr;
    for (EventHandler* handler = eventHandlers_.First(); handler; handler = LinkedList<EventHandler>::Next(handler))
    {
        if (handler->GetEventType() == eventType)
        {
            if (previous)
                *previous = before;
            return handler;
        }
        before = handler;
    }
    return nullptr;
}

EventHandler* Object::FindSpecificHandler(Object* sender, StringHash eventType, EventHandler** previous) const
{
    EventHandler* before = nullptr;
    for (EventHandler* handler = eventHandlers_.First(); handler; handler = LinkedList<EventHandler>::Next(handler))
    {
        if (handler->GetSender() == sender && handler->GetEventType() == eventType)
        {
            if (previous)
                *previous = before;
            return handler;
        }
        before = handler;
    }
    return nullptr;
}

void Object::RemoveHandler(EventHandler* handler, EventHandler* previous)
{
    if (Object* sender = handler->GetSender())
        context_->RemoveEventReceiver(this, sender, handler->GetEventType());
    else
        context_->RemoveEventReceiver(this, handler->GetEventType());
    eventHandlers_.Erase(handler, previous);
}

void Object::RemoveEventSender(Object* sender)
{
    EventHandler* previous = nullptr;
    EventHandler* handler = eventHandlers_.First();
    while (handler)
    {
        EventHandler* next = LinkedList<EventHandler>::Next(handler);
        if (handler->GetSender() == sender)
            eventHandlers_.Erase(handler, previous);
        else
            previous = handler;
        handler = next;
    }
}

}
