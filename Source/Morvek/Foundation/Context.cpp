/*
 * Keeps the running system's registries: factories that build objects by type hash, subsystems
 * held by shared pointer, per-type attribute description lists with a separate list of the network
 * ones, and the receiver sets and per-depth data maps used while events are sent. CreateObject
 * looks up a factory. When none exists, ReportMissingFactory builds a report and suggests the
 * closest registered name by case-blind edit distance. Each add and remove of a receiver here
 * bumps eventReceiverChanges_. Event data maps are handed out by sending depth, read from
 * eventSenders_, which BeginSendEvent and EndSendEvent push and pop.
 */
#include <Morvek/Foundation/Context.h>

#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/TypeNameHint.h>

#include <cstring>

namespace Morvek
{

namespace
{

// Erases the first description of that exact name; false when there is none.
bool EraseAttribute(Vector<AttributeInfo>& attributes, const char* name)
{
    for (unsigned i = 0; i < attributes.Size(); ++i)
    {
        if (attributes[i].name_ == name)
        {
            attributes.Erase(i);
            return true;
        }
    }
    return false;
}

// Edits that turn one name into the other, letter case aside; stops counting past limit.
unsigned EditDistance(const String& a, const String& b, unsigned limit)
{
    const unsigned lengthA = a.Length();
    const unsigned lengthB = b.Length();
    // The length difference is a lower bound on the distance. For example, 'Nd' against 'Node'
    // with limit 1 differs by 2, so it returns 2 (limit + 1) without building a row.
    if ((lengthA > lengthB ? lengthA - lengthB : lengthB - lengthA) > limit)
        return limit + 1;
    // One row of the table is enough: before the inner loop, row[j] is the distance from the first
    // i - 1 letters of a to the first j of b, and it is overwritten in place from left to right.
    PODVector<unsigned> row(lengthB + 1);
    for (unsigned j = 0; j <= lengthB; ++j)
        row[j] = j;
    for (unsigned i = 1; i <= lengthA; ++i)
    {
        // diagonal carries the previous row's value at j - 1, the substitution predecessor,
        // because row[j - 1] has already been overwritten when cell j is computed.
        unsigned diagonal = row[0];
        row[0] = i;
        unsigned rowMin = row[0];
        for (unsigned j = 1; j <= lengthB; ++j)
        {
            const unsigned above = row[j];
            const unsigned cost = ToLowerAscii(a[i - 1]) == ToLowerAscii(b[j - 1]) ? 0 : 1;
            row[j] = Min(Min(row[j - 1] + 1, above + 1), diagonal + cost);
            diagonal = above;
            rowMin = Min(rowMin, row[j]);
        }
        // No cell of a later row can fall below the smallest cell of this one, so once every cell
        // exceeds the limit the final distance must too, and the loop stops early.
        if (rowMin > limit)
            return limit + 1;
    }
    return row[lengthB];
}

// Drops the type's entry once its list is empty, so GetAttributes and GetNetworkAttributes return
// null for it again rather than an empty list.
void RemoveAttributeFrom(HashMap<StringHash, Vector<AttributeInfo>>& map, StringHash objectType, const char* name)
{
    auto it = map.Find(objectType);
    if (it == map.End())
        return;
    EraseAttribute(it->second_, name);
    if (it->second_.Empty())
        map.Erase(it);
}

}

Context::Context() { Thread::SetMainThread(); }

Context::~Context()
{
    // These hold resources or threads of the others, so they go first and in this order.
    RemoveSubsystem("Audio");
    RemoveSubsystem("UI");
    RemoveSubsystem("Input");
    RemoveSubsystem("Renderer");
    RemoveSubsystem("Graphics");

    // Release one by one in registration order: a dying subsystem may still look up the others.
    for (auto it = subsystems_.Begin(); it != subsystems_.End(); ++it)
        it->second_.Reset();
    subsystems_.Clear();
    factories_.Clear();

    // The per-depth maps are owned as raw pointers and are deleted here.
    for (unsigned i = 0; i < eventDataMaps_.Size(); ++i)
        delete eventDataMaps_[i];
    eventDataMaps_.Clear();
    for (unsigned i = 0; i < emptyEventDataMaps_.Size(); ++i)
        delete emptyEventDataMaps_[i];
    emptyEventDataMaps_.Clear();
}

SharedPtr<Object> Context::CreateObject(StringHash objectType)
{
    auto it = factories_.Find(objectType);
    if (it == factories_.End())
    {
        // The report is only a side effect; the caller still gets a null pointer and must check
        // it.
        ReportMissingFactory(objectType);
        return SharedPtr<Object>();
    }
    return it->second_->CreateObject();
}

SharedPtr<Object> Context::CreateObject(const String& typeName)
{
    // Makes typeName what TypeNameHint::GetCurrent returns while the hashed lookup runs, so a
    // failed lookup can be reported by its name.
    const TypeNameHint named(typeName);
    return CreateObject(StringHash(typeName));
}

SharedPtr<Object> Context::CreateObject(const char* typeName) { return CreateObject(String(typeName)); }

void Context::ReportMissingFactory(StringHash objectType) const
{
    // A class of the program that exists but is not registered (yet), or a name that names nothing.
    if (const TypeInfo* known = TypeInfo::Find(objectType))
    {
        // The program knows the type by hash (TypeInfo::Find) but it has no factory; the hint adds
        // the Engine::Initialize note only until SetEngineTypesRegistered is called.
        ReportFailure("Object type", known->GetTypeName(),
            String("no factory is registered for it") + GetMissingFactoryHint());
        return;
    }

    const String* hinted = TypeNameHint::GetCurrent();
    // Without a hint, or with one whose hash is not the requested type's, the hash itself is the
    // only identification.
    if (!hinted || StringHash(*hinted) != objectType)
    {
        ReportFailure("Object type", "#" + objectType.ToString(), "no such type is registered");
        return;
    }

    // A misspelt name is told the registered name it is closest to.
    const unsigned limit = Min(2u, hinted->Length() / 3);
    unsigned best = limit + 1;
    const String* closest = nullptr;
    for (auto it = factories_.Begin(); it != factories_.End(); ++it)
    {
        const String& name = it->second_->GetTypeName();
        const unsigned distance = EditDistance(*hinted, name, limit);
        // Strictly smaller keeps the first of equally close names in the map's iteration order;
        // best starts at limit + 1, so a name past the limit never qualifies.
        if (distance < best)
        {
            best = distance;
            closest = &name;
        }
    }
    ReportFailure("Object type", *hinted,
        closest ? "no such type is registered (did you mean '" + *closest + "'?)"
                : String("no such type is registered"));
}

void Context::RegisterFactory(ObjectFactory* factory) { RegisterFactory(factory, nullptr); }

void Context::RegisterFactory(ObjectFactory* factory, const char* category)
{
    if (!factory)
        return;
    // Holding the factory first also frees it should it replace itself.
    SharedPtr<ObjectFactory> holder(factory);
    // A second factory for the same type replaces the first, whose reference is released by this
    // assignment.
    factories_[factory->GetType()] = holder;
    if (category && category[0])
        objectCategories_[String(category)].Push(factory->GetType());
}

void Context::RegisterSubsystem(Object* subsystem)
{
    if (!subsystem)
        return;
    // A second subsystem of the same type replaces and releases the first.
    SharedPtr<Object> holder(subsystem);
    subsystems_[subsystem->GetType()] = holder;
}

void Context::RemoveSubsystem(StringHash objectType)
{
    auto it = subsystems_.Find(objectType);
    if (it == subsystems_.End())
        return;
    // Take the subsystem out of the map before it dies, so its destructor never sees itself registered.
    SharedPtr<Object> subsystem = it->second_;
    // The subsystem is released when the local holder leaves scope, after the erase.
    subsystems_.Erase(it);
}

Object* Context::GetSubsystem(StringHash type) const
{
    auto it = subsystems_.Find(type);
    return it != subsystems_.End() ? it->second_.Get() : nullptr;
}

const String& Context::GetTypeName(StringHash objectType) const
{
    auto it = factories_.Find(objectType);
    return it != factories_.End() ? it->second_->GetTypeName() : String::EMPTY;
}

void Context::RegisterAttribute(StringHash objectType, const AttributeInfo& attr)
{
    // These descriptions are dropped silently; nothing is reported.
    if (attr.type_ == VAR_NONE || attr.type_ == VAR_VOIDPTR || attr.type_ == VAR_PTR)
        return;
    attributes_[objectType].Push(attr);
    // The network list holds its own copy, so UpdateAttributeDefaultValue, which goes through
    // GetAttribute and attributes_, leaves the network copy's default unchanged.
    if (attr.mode_ & AM_NET)
        networkAttributes_[objectType].Push(attr);
}

void Context::RemoveAttribute(StringHash objectType, const char* name)
{
    RemoveAttributeFrom(attributes_, objectType, name);
    RemoveAttributeFrom(networkAttributes_, objectType, name);
}

void Context::UpdateAttributeDefaultValue(StringHash objectType, const char* name, const Variant& defaultValue)
{
    if (AttributeInfo* attr = GetAttribute(objectType, name))
        attr->defaultValue_ = defaultValue;
}

// Nothing is deduplicated: copying twice, or onto a type that already has the same names, leaves
// repeats, and GetAttribute then finds the first of them.
void Context::CopyBaseAttributes(StringHash baseType, StringHash derivedType)
{
    auto it = attributes_.Find(baseType);
    if (it == attributes_.End() || it->second_.Empty())
        return;
    // Copy first: appending to the derived list may not alias the base list when they are one type.
    const Vector<AttributeInfo> baseAttributes = it->second_;
    for (unsigned i = 0; i < baseAttributes.Size(); ++i)
    {
        const AttributeInfo& attr = baseAttributes[i];
        attributes_[derivedType].Push(attr);
        if (attr.mode_ & AM_NET)
            networkAttributes_[derivedType].Push(attr);
    }
}

const Vector<AttributeInfo>* Context::GetAttributes(StringHash type) const
{
    auto it = attributes_.Find(type);
    return it != attributes_.End() ? &it->second_ : nullptr;
}

const Vector<AttributeInfo>* Context::GetNetworkAttributes(StringHash type) const
{
    auto it = networkAttributes_.Find(type);
    return it != networkAttributes_.End() ? &it->second_ : nullptr;
}

AttributeInfo* Context::GetAttribute(StringHash objectType, const char* name)
{
    auto it = attributes_.Find(objectType);
    if (it == attributes_.End())
        return nullptr;
    Vector<AttributeInfo>& attributes = it->second_;
    for (unsigned i = 0; i < attributes.Size(); ++i)
    {
        if (attributes[i].name_ == name)
            return &attributes[i];
    }
    return nullptr;
}

// Each sending depth has its own map. A top-level send gets index 0, and a handler that sends
// again while eventSenders_ holds one sender gets index 1, so the outer event's data is not
// cleared under it. Maps are held by pointer so that growing the vector never moves a map a caller
// still references.
VariantMap& Context::GetEventDataMap()
{
    const unsigned level = eventSenders_.Size();
    while (eventDataMaps_.Size() <= level)
        eventDataMaps_.Push(new VariantMap());
    VariantMap& map = *eventDataMaps_[level];
    map.Clear();
    return map;
}

VariantMap& Context::GetEmptyEventDataMap()
{
    const unsigned level = eventSenders_.Size();
    while (emptyEventDataMaps_.Size() <= level)
        emptyEventDataMaps_.Push(new VariantMap());
    VariantMap& map = *emptyEventDataMaps_[level];
    map.Clear();
    return map;
}

Object* Context::GetEventSender() const { return eventSenders_.Empty() ? nullptr : eventSenders_.Back(); }

HashSet<Object*>* Context::GetEventReceivers(StringHash eventType)
{
    auto it = eventReceivers_.Find(eventType);
    return it != eventReceivers_.End() ? &it->second_ : nullptr;
}

HashSet<Object*>* Context::GetEventReceivers(Object* sender, StringHash eventType)
{
    auto senderIt = specificEventReceivers_.Find(sender);
    if (senderIt == specificEventReceivers_.End())
        return nullptr;
    auto it = senderIt->second_.Find(eventType);
    return it != senderIt->second_.End() ? &it->second_ : nullptr;
}

// The counter rises even when the receiver was already in the set.
void Context::AddEventReceiver(Object* receiver, StringHash eventType)
{
    eventReceivers_[eventType].Insert(receiver);
    ++eventReceiverChanges_;
}

void Context::AddEventReceiver(Object* receiver, Object* sender, StringHash eventType)
{
    // Both map levels and the set are created on demand.
    specificEventReceivers_[sender][eventType].Insert(receiver);
    sender->hasSpecificReceivers_ = true;
    ++eventReceiverChanges_;
}

void Context::RemoveEventReceiver(Object* receiver, StringHash eventType)
{
    if (HashSet<Object*>* group = GetEventReceivers(eventType))
    {
        // The counter rises whenever the set exists, even if the receiver was not in it.
        group->Erase(receiver);
        ++eventReceiverChanges_;
    }
}

void Context::RemoveEventReceiver(Object* receiver, Object* sender, StringHash eventType)
{
    if (HashSet<Object*>* group = GetEventReceivers(sender, eventType))
    {
        group->Erase(receiver);
        ++eventReceiverChanges_;
    }
}

// Each receiver is told once for each event type it subscribed to from this sender, and then the
// sender's whole entry is erased.
void Context::RemoveEventSender(Object* sender)
{
    auto senderIt = specificEventReceivers_.Find(sender);
    if (senderIt == specificEventReceivers_.End())
        return;
    HashMap<StringHash, HashSet<Object*>>& groups = senderIt->second_;
    for (auto groupIt = groups.Begin(); groupIt != groups.End(); ++groupIt)
    {
        for (auto it = groupIt->second_.Begin(); it != groupIt->second_.End(); ++it)
            (*it)->RemoveEventSender(sender);
    }
    specificEventReceivers_.Erase(senderIt);
    ++eventReceiverChanges_;
}

}
