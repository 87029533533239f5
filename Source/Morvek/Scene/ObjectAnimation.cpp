/*
 * Holds named value animations as a loadable resource, each stored with a wrap mode and a speed in
 * a map keyed by name. BeginLoad parses the stream into an XML file and hands its root to LoadXML,
 * while Save builds an "objectanimation" root and fills it through SaveXML. Adding takes the
 * animation over with SetOwner and announces it. Removing announces first and then looks the entry
 * up again, since a receiver may change the map or destroy the object during the event.
 * SendAttributeAnimationEvent reports through a weak pointer whether the object survived the
 * event.
 */
#include <Morvek/Scene/ObjectAnimation.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ValueAnimation.h>

namespace Morvek
{

// The terminating null lets GetStringListIndex find the end of the list without a separate count.
const char* const wrapModeNames[] = {"Loop", "Once", "Clamp", nullptr};

String GetWrapModeName(WrapMode wrapMode)
{
    // The array is indexed by the enum value itself, so its order must match the wrap mode values.
    // A value outside the range, such as 7, is written as the text "7".
    if (wrapMode >= WM_LOOP && wrapMode <= WM_CLAMP)
        return wrapModeNames[wrapMode];
    // No name: the number keeps the value visible; reading it back gives WM_LOOP.
    return String(static_cast<int>(wrapMode));
}

WrapMode GetWrapModeFromName(const String& name)
{
    return static_cast<WrapMode>(GetStringListIndex(name, wrapModeNames, WM_LOOP, true));
}

ObjectAnimation::ObjectAnimation(Context* context) : Resource(context) {}

ObjectAnimation::~ObjectAnimation() = default;

void ObjectAnimation::RegisterObject(Context* context) { context->RegisterFactory<ObjectAnimation>(); }

bool ObjectAnimation::BeginLoad(Deserializer& source)
{
    // The XML file is held only by this SharedPtr and is released when the method returns, after
    // LoadXML has copied what it needs.
    SharedPtr<XMLFile> xmlFile(new XMLFile(context_));
    if (!xmlFile->Load(source))
        return false;
    return LoadXML(xmlFile->GetRoot());
}

bool ObjectAnimation::Save(Serializer& dest) const
{
    SharedPtr<XMLFile> xmlFile(new XMLFile(context_));
    XMLElement rootElem = xmlFile->CreateRoot("objectanimation");
    // The value animations write into the tree before anything reaches the stream, so a failure
    // here leaves dest untouched.
    if (!SaveXML(rootElem))
        return false;
    return xmlFile->Save(dest);
}

bool ObjectAnimation::LoadXML(const XMLElement& source)
{
    // The entries are cleared without removal events. A failure further down therefore leaves only
    // the animations read before it.
    attributeAnimationInfos_.Clear();

    for (XMLElement animElem = source.GetChild("attributeanimation"); animElem;
         animElem = animElem.GetNext("attributeanimation"))
    {
        const String name = animElem.GetAttribute("name");
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        // The first unreadable value animation ends the load; its own entry is never added.
        if (!animation->LoadXML(animElem))
            return false;
        const WrapMode wrapMode = GetWrapModeFromName(animElem.GetAttribute("wrapmode"));
        const float speed = animElem.GetFloat("speed");
        // Each entry goes through AddAttributeAnimation, so it gets this object as owner and sends
        // an added event just as a call from code would.
        AddAttributeAnimation(name, animation, wrapMode, speed);
    }
    return true;
}

bool ObjectAnimation::SaveXML(XMLElement& dest) const
{
    // Entries are written in the map's iteration order, not in the order they were added or
    // loaded.
    for (auto it = attributeAnimationInfos_.Begin(); it != attributeAnimationInfos_.End(); ++it)
    {
        XMLElement animElem = dest.CreateChild("attributeanimation");
        animElem.SetAttribute("name", it->first_);
        const ValueAnimationInfo* info = it->second_;
        // The value animation writes its own data into the same element first; the wrap mode and
        // speed attributes are added beside it afterwards.
        if (!info->GetAnimation()->SaveXML(animElem))
            return false;
        animElem.SetAttribute("wrapmode", GetWrapModeName(info->GetWrapMode()));
        animElem.SetFloat("speed", info->GetSpeed());
    }
    return true;
}

void ObjectAnimation::AddAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
    float speed)
{
    if (!attributeAnimation)
        return;

    // The name may live in an entry that the insertion replaces.
    const String nameCopy(name);
    // The owner is set before the entry is stored and announced, so receivers of the event already
    // see this object as owner.
    attributeAnimation->SetOwner(this);
    // Assigning through operator[] replaces any entry under the same name; the old info is
    // released with its SharedPtr.
    attributeAnimationInfos_[nameCopy] = new ValueAnimationInfo(attributeAnimation, wrapMode, speed);
    SendAttributeAnimationEvent(E_ATTRIBUTEANIMATIONADDED, nameCopy);
}

void ObjectAnimation::RemoveAttributeAnimation(const String& name)
{
    // The copy keeps the name valid even if it points into an entry that a receiver or the erase
    // below destroys.
    const String nameCopy(name);
    if (!attributeAnimationInfos_.Contains(nameCopy))
        return;

    // When a receiver destroyed this object, nothing of it may be touched any more, so the method
    // returns at once.
    if (!SendAttributeAnimationEvent(E_ATTRIBUTEANIMATIONREMOVED, nameCopy))
        return;
    // A receiver may have changed the entries meanwhile: remove what the name holds now.
    auto it = attributeAnimationInfos_.Find(nameCopy);
    if (it == attributeAnimationInfos_.End())
        return;
    // The owner is cleared before the erase, while the info still holds the animation.
    it->second_->GetAnimation()->SetOwner(nullptr);
    attributeAnimationInfos_.Erase(it);
}

void ObjectAnimation::RemoveAttributeAnimation(ValueAnimation* attributeAnimation)
{
    if (!attributeAnimation)
        return;

    // Only the first matching entry is handled. The loop is left right after the event, because
    // the iterator may no longer be valid once receivers have run.
    for (auto it = attributeAnimationInfos_.Begin(); it != attributeAnimationInfos_.End(); ++it)
    {
        if (it->second_->GetAnimation() == attributeAnimation)
        {
            const String name = it->first_;
            // Kept alive through the event and the removal.
            SharedPtr<ValueAnimation> animation(attributeAnimation);
            if (!SendAttributeAnimationEvent(E_ATTRIBUTEANIMATIONREMOVED, name))
                return;
            // A receiver may have removed the entry or put a different animation under the name.
            // In either case nothing is erased.
            auto current = attributeAnimationInfos_.Find(name);
            if (current != attributeAnimationInfos_.End() && current->second_->GetAnimation() == attributeAnimation)
            {
                attributeAnimation->SetOwner(nullptr);
                attributeAnimationInfos_.Erase(current);
            }
            return;
        }
    }
}

ValueAnimation* ObjectAnimation::GetAttributeAnimation(const String& name) const
{
    // The three getters below share the lookup of GetAttributeAnimationInfo and differ only in the
    // value they return when the name is absent.
    ValueAnimationInfo* info = GetAttributeAnimationInfo(name);
    return info ? info->GetAnimation() : nullptr;
}

WrapMode ObjectAnimation::GetAttributeAnimationWrapMode(const String& name) const
{
    ValueAnimationInfo* info = GetAttributeAnimationInfo(name);
    return info ? info->GetWrapMode() : WM_LOOP;
}

float ObjectAnimation::GetAttributeAnimationSpeed(const String& name) const
{
    ValueAnimationInfo* info = GetAttributeAnimationInfo(name);
    return info ? info->GetSpeed() : 1.0f;
}

ValueAnimationInfo* ObjectAnimation::GetAttributeAnimationInfo(const String& name) const
{
    auto it = attributeAnimationInfos_.Find(name);
    // The returned raw pointer stays valid only while the map keeps the entry.
    return it != attributeAnimationInfos_.End() ? it->second_.Get() : nullptr;
}

bool ObjectAnimation::SendAttributeAnimationEvent(StringHash eventType, const String& name)
{
    // The weak pointer expires if a handler destroys this object. That is the only sign of it once
    // SendEvent returns.
    WeakPtr<ObjectAnimation> self(this);
    using namespace AttributeAnimationAdded;
    VariantMap& eventData = GetEventDataMap();
    // Both the added and the removed event fill their data with the parameter names of
    // AttributeAnimationAdded.
    eventData[P_OBJECTANIMATION] = this;
    eventData[P_ATTRIBUTEANIMATIONNAME] = name;
    SendEvent(eventType, eventData);
    return !self.Expired();
}

}
