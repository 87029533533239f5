/*
 * Keeps an object's attribute animations in a state created on first use. SetAttributeAnimation
 * checks the name and value type against the attribute list and stores a record, and the added and
 * removed hooks let derived classes start and stop their update subscription. An object animation
 * feeds its animations through SetObjectAttributeAnimation, and its events keep them in step.
 * UpdateAttributeAnimations advances its own list of the records and then removes the finished
 * ones; a change counter and a weak self pointer guard against handlers that change the map or
 * destroy the object. SaveXML writes the object animation inline only when its name is empty.
 */
#include <Morvek/Scene/Animatable.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ValueAnimation.h>

namespace Morvek
{

// With a null animation the type is VAR_NONE, and GetAttributeInfo then requires the attribute to
// have that type.
AttributeAnimationInfo::AttributeAnimationInfo(Animatable* target, unsigned attributeIndex, const String& attributeName,
    ValueAnimation* attributeAnimation, WrapMode wrapMode, float speed) :
    ValueAnimationInfo(target, attributeAnimation, wrapMode, speed),
    attributeIndex_(attributeIndex),
    attributeName_(attributeName),
    attributeType_(attributeAnimation ? attributeAnimation->GetValueType() : VAR_NONE)
{
}

AttributeAnimationInfo::AttributeAnimationInfo(const AttributeAnimationInfo& other) = default;

AttributeAnimationInfo::~AttributeAnimationInfo() = default;

const AttributeInfo* AttributeAnimationInfo::GetAttributeInfo() const
{
    // SetAttributeAnimation passes this as the target, so the cast gives back the animated object.
    const Animatable* target = static_cast<const Animatable*>(GetTarget());
    if (!target)
        return nullptr;
    const Vector<AttributeInfo>* attributes = target->GetAttributes();
    if (!attributes)
        return nullptr;

    // The index found when the animation was set holds the attribute unless the list changed.
    if (attributeIndex_ < attributes->Size())
    {
        const AttributeInfo& attr = (*attributes)[attributeIndex_];
        if (attr.name_ == attributeName_ && attr.type_ == attributeType_)
            return &attr;
    }
    // Fallback by name: the first attribute of that name decides, and a type mismatch there gives
    // null instead of searching on. Example: the stored index was 3 and two attributes were
    // inserted before it, so the fast check fails and the name is found at 5.
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        const AttributeInfo& attr = (*attributes)[i];
        if (attr.name_ == attributeName_)
            return attr.type_ == attributeType_ ? &attr : nullptr;
    }
    return nullptr;
}

void AttributeAnimationInfo::ApplyValue(const Variant& newValue)
{
    Animatable* target = static_cast<Animatable*>(GetTarget());
    if (!target)
        return;
    const AttributeInfo* attr = GetAttributeInfo();
    if (!attr)
        return;
    // Copy: the setter may change the list the description lives in.
    const AttributeInfo attrCopy(*attr);
    target->OnSetAttribute(attrCopy, newValue);
    // The setter may have destroyed the target.
    target = static_cast<Animatable*>(GetTarget());
    if (target)
        target->ApplyAttributes();
}

// Records are shared pointers, so an update in progress can keep a record after it has left the
// map.
struct Animatable::AttributeAnimationState
{
    SharedPtr<ObjectAnimation> objectAnimation_;
    // Kept in step with the map: added when an AM_NET attribute gets an animation, erased when its
    // animation is removed.
    HashSet<String> animatedNetworkAttributes_;
    HashMap<String, SharedPtr<AttributeAnimationInfo>> attributeAnimationInfos_;
    // Counts changes of the map, so that an update notices changes made by event handlers.
    unsigned changes_ = 0;
    // Reused between updates.
    Vector<SharedPtr<AttributeAnimationInfo>> updateRecords_;
};

Animatable::Animatable(Context* context) : Serializable(context) {}

Animatable::~Animatable() = default;

Animatable::AttributeAnimationState& Animatable::GetAttributeAnimationState()
{
    // Only setters call this; readers test animation_ instead, so reading never allocates the
    // state.
    if (!animation_)
        animation_ = std::make_unique<AttributeAnimationState>();
    return *animation_;
}

const HashMap<String, SharedPtr<AttributeAnimationInfo>>& Animatable::GetAttributeAnimationInfos() const
{
    // Never destroyed: objects may outlive the static objects.
    static const auto* none = new HashMap<String, SharedPtr<AttributeAnimationInfo>>();
    return animation_ ? animation_->attributeAnimationInfos_ : *none;
}

const HashSet<String>& Animatable::GetAnimatedNetworkAttributes() const
{
    static const auto* none = new HashSet<String>();
    return animation_ ? animation_->animatedNetworkAttributes_ : *none;
}

bool Animatable::LoadXML(const XMLElement& source, bool setInstanceDefault)
{
    if (!Serializable::LoadXML(source, setInstanceDefault))
        return false;
    return LoadAnimationsXML(source);
}

bool Animatable::LoadAnimationsXML(const XMLElement& source)
{
    // Clearing the object animation first removes the attribute animations it supplied, through
    // the removal hook.
    SetObjectAnimation(nullptr);
    // Without the removal callback: a later first addition calls the added callback again.
    if (animation_)
    {
        animation_->attributeAnimationInfos_.Clear();
        animation_->animatedNetworkAttributes_.Clear();
        ++animation_->changes_;
    }
    if (source.IsNull())
        return true;

    XMLElement elem = source.GetChild("objectanimation");
    if (elem)
    {
        // A failing element stops the load and keeps whatever was set before it.
        SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
        if (!objectAnimation->LoadXML(elem))
            return false;
        SetObjectAnimation(objectAnimation);
    }

    for (elem = source.GetChild("attributeanimation"); elem; elem = elem.GetNext("attributeanimation"))
    {
        const String name = elem.GetAttribute("name");
        SharedPtr<ValueAnimation> attributeAnimation(new ValueAnimation(context_));
        if (!attributeAnimation->LoadXML(elem))
            return false;
        const WrapMode wrapMode = GetWrapModeFromName(elem.GetAttribute("wrapmode"));
        const float speed = elem.GetFloat("speed");
        // Names the object lacks, or whose type differs from the animation's, are dropped without
        // failing the load.
        SetAttributeAnimation(name, attributeAnimation, wrapMode, speed);
    }
    return true;
}

bool Animatable::SaveXML(XMLElement& dest) const
{
    if (!Serializable::SaveXML(dest))
        return false;

    if (!animation_)
        return true;

    // An object animation from a resource file is referred to elsewhere, not written inline.
    const ObjectAnimation* objectAnimation = animation_->objectAnimation_;
    if (objectAnimation && objectAnimation->GetName().Empty())
    {
        XMLElement elem = dest.CreateChild("objectanimation");
        if (!objectAnimation->SaveXML(elem))
            return false;
    }

    const HashMap<String, SharedPtr<AttributeAnimationInfo>>& infos = animation_->attributeAnimationInfos_;
    for (auto it = infos.Begin(); it != infos.End(); ++it)
    {
        const AttributeAnimationInfo* info = it->second_;
        ValueAnimation* attributeAnimation = info->GetAnimation();
        // Animations with an owner are skipped; only those set on their own are written here.
        if (attributeAnimation->GetOwner())
            continue;

        XMLElement elem = dest.CreateChild("attributeanimation");
        elem.SetAttribute("name", it->first_);
        if (!attributeAnimation->SaveXML(elem))
            return false;
        elem.SetAttribute("wrapmode", GetWrapModeName(info->GetWrapMode()));
        elem.SetFloat("speed", info->GetSpeed());
    }
    return true;
}

void Animatable::SetObjectAnimation(ObjectAnimation* objectAnimation)
{
    // Setting the current animation again does nothing, so its attribute animations are not
    // applied twice.
    if (objectAnimation == GetObjectAnimation())
        return;

    if (ObjectAnimation* current = GetObjectAnimation())
    {
        // Held: removing its attribute animations runs code that may release it.
        SharedPtr<ObjectAnimation> oldAnimation(current);
        OnObjectAnimationRemoved(oldAnimation);
        UnsubscribeFromEvent(oldAnimation, E_ATTRIBUTEANIMATIONADDED);
        UnsubscribeFromEvent(oldAnimation, E_ATTRIBUTEANIMATIONREMOVED);
    }

    // Clearing when no state exists leaves none allocated.
    if (!objectAnimation && !animation_)
        return;
    GetAttributeAnimationState().objectAnimation_ = objectAnimation;

    if (ObjectAnimation* current = GetObjectAnimation())
    {
        SharedPtr<ObjectAnimation> newAnimation(current);
        // Applied before subscribing, so the events only report changes made after this point.
        OnObjectAnimationAdded(newAnimation);
        SubscribeToEvent(newAnimation, E_ATTRIBUTEANIMATIONADDED,
            MORVEK_HANDLER(Animatable, HandleAttributeAnimationAdded));
        SubscribeToEvent(newAnimation, E_ATTRIBUTEANIMATIONREMOVED,
            MORVEK_HANDLER(Animatable, HandleAttributeAnimationRemoved));
    }
}

void Animatable::SetAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
    float speed)
{
    // The name may be the key of an entry that is replaced or erased below.
    const String nameCopy(name);
    AttributeAnimationInfo* record = GetAttributeAnimationInfo(nameCopy);
    const bool hadRecord = record != nullptr;

    if (attributeAnimation)
    {
        // Same animation: only wrap mode and speed change, and the record itself is kept.
        if (hadRecord && record->GetAnimation() == attributeAnimation)
        {
            record->SetWrapMode(wrapMode);
            record->SetSpeed(speed);
            return;
        }

        const Vector<AttributeInfo>* attributes = GetAttributes();
        if (!attributes)
            return;
        unsigned index = 0;
        // Linear search; the index found is stored in the record as GetAttributeInfo's first
        // guess.
        while (index < attributes->Size() && (*attributes)[index].name_ != nameCopy)
            ++index;
        if (index == attributes->Size())
            return;
        const AttributeInfo& attr = (*attributes)[index];
        if (attr.type_ != attributeAnimation->GetValueType())
            return;

        AttributeAnimationState& state = GetAttributeAnimationState();
        if (attr.mode_ & AM_NET)
            state.animatedNetworkAttributes_.Insert(nameCopy);
        // Replacing an entry drops the map's reference to the old record; an update in progress
        // still holds it and skips it through the change count.
        state.attributeAnimationInfos_[nameCopy] =
            new AttributeAnimationInfo(this, index, nameCopy, attributeAnimation, wrapMode, speed);
        ++state.changes_;
        // The added hook runs only for a new name, so Component sees the map reach one entry just
        // once.
        if (!hadRecord)
            OnAttributeAnimationAdded();
    }
    else
    {
        if (!hadRecord)
            return;
        // A record was found, and records are only found through the state, so the state exists.
        AttributeAnimationState& state = *animation_;
        state.animatedNetworkAttributes_.Erase(nameCopy);
        // Released after the map no longer refers to it.
        SharedPtr<AttributeAnimationInfo> removed(record);
        state.attributeAnimationInfos_.Erase(nameCopy);
        ++state.changes_;
        // Called after the erase, so the hook sees the map without this entry, for example to
        // unsubscribe when it is empty.
        OnAttributeAnimationRemoved();
    }
}

void Animatable::SetAttributeAnimationWrapMode(const String& name, WrapMode wrapMode)
{
    AttributeAnimationInfo* info = GetAttributeAnimationInfo(name);
    if (info)
        info->SetWrapMode(wrapMode);
}

void Animatable::SetAttributeAnimationSpeed(const String& name, float speed)
{
    AttributeAnimationInfo* info = GetAttributeAnimationInfo(name);
    if (info)
        info->SetSpeed(speed);
}

ObjectAnimation* Animatable::GetObjectAnimation() const
{
    return animation_ ? animation_->objectAnimation_.Get() : nullptr;
}

ValueAnimation* Animatable::GetAttributeAnimation(const String& name) const
{
    AttributeAnimationInfo* info = GetAttributeAnimationInfo(name);
    return info ? info->GetAnimation() : nullptr;
}

WrapMode Animatable::GetAttributeAnimationWrapMode(const String& name) const
{
    AttributeAnimationInfo* info = GetAttributeAnimationInfo(name);
    return info ? info->GetWrapMode() : WM_LOOP;
}

float Animatable::GetAttributeAnimationSpeed(const String& name) const
{
    AttributeAnimationInfo* info = GetAttributeAnimationInfo(name);
    return info ? info->GetSpeed() : 1.0f;
}

AttributeAnimationInfo* Animatable::GetAttributeAnimationInfo(const String& name) const
{
    if (!animation_)
        return nullptr;
    const HashMap<String, SharedPtr<AttributeAnimationInfo>>& infos = animation_->attributeAnimationInfos_;
    auto it = infos.Find(name);
    return it != infos.End() ? it->second_.Get() : nullptr;
}

void Animatable::UpdateAttributeAnimations(float timeStep)
{
    if (!animationEnabled_ || !animation_ || animation_->attributeAnimationInfos_.Empty())
        return;

    // Setters and event handlers run while the records advance and may change the map, release records
    // or destroy this object. The records are held in a list of their own (its storage reused between
    // updates), and this object is watched. The state lives as long as the object.
    AttributeAnimationState& state = *animation_;
    WeakPtr<Animatable> self(this);
    Vector<SharedPtr<AttributeAnimationInfo>> records;
    // Swapping takes the reused storage out of the state, so an update started by a handler
    // meanwhile gets an empty list, not this one.
    records.Swap(state.updateRecords_);
    records.Clear();
    for (auto it = state.attributeAnimationInfos_.Begin(); it != state.attributeAnimationInfos_.End(); ++it)
        records.Push(it->second_);
    // While the count is unchanged, every listed record is still the map's, and the lookup below
    // is skipped.
    const unsigned changes = state.changes_;

    // Finished records are moved to the front of the list.
    unsigned numFinished = 0;
    for (unsigned i = 0; i < records.Size(); ++i)
    {
        AttributeAnimationInfo* info = records[i];
        // A record removed or replaced by a handler meanwhile no longer plays.
        if (state.changes_ != changes && GetAttributeAnimationInfo(info->GetAttributeName()) != info)
            continue;
        // Update writes the attribute, and handlers it triggers may destroy this object; the state
        // must not be touched after that.
        const bool finished = info->Update(timeStep);
        if (self.Expired())
            return;
        if (finished)
            records[numFinished++] = records[i];
    }

    for (unsigned i = 0; i < numFinished; ++i)
    {
        // Only the record that finished is removed, not one that replaced it meanwhile.
        const String& name = records[i]->GetAttributeName();
        if (GetAttributeAnimationInfo(name) != records[i])
            continue;
        // Removal runs the removal hook, which may destroy this object, hence the check after it.
        SetAttributeAnimation(name, nullptr, WM_LOOP, 1.0f);
        if (self.Expired())
            return;
    }

    // Cleared before handing the storage back, so the state holds no records between updates.
    records.Clear();
    state.updateRecords_.Swap(records);
}

void Animatable::SetObjectAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
    float speed)
{
    // Here the name is an attribute name of this object itself.
    SetAttributeAnimation(name, attributeAnimation, wrapMode, speed);
}

void Animatable::OnObjectAnimationAdded(ObjectAnimation* objectAnimation)
{
    // Copied: applying an animation may run code that changes the object animation.
    const HashMap<String, SharedPtr<ValueAnimationInfo>> infos = objectAnimation->GetAttributeAnimationInfos();
    for (auto it = infos.Begin(); it != infos.End(); ++it)
    {
        const ValueAnimationInfo* info = it->second_;
        SetObjectAttributeAnimation(it->first_, info->GetAnimation(), info->GetWrapMode(), info->GetSpeed());
    }
}

void Animatable::OnObjectAnimationRemoved(ObjectAnimation* objectAnimation)
{
    // Names are collected first because each removal erases from the map being walked.
    Vector<String> names;
    const HashMap<String, SharedPtr<AttributeAnimationInfo>>& infos = GetAttributeAnimationInfos();
    for (auto it = infos.Begin(); it != infos.End(); ++it)
    {
        // Only animations owned by the given object animation; ones set directly stay.
        if (it->second_->GetAnimation()->GetOwner() == objectAnimation)
            names.Push(it->first_);
    }
    for (unsigned i = 0; i < names.Size(); ++i)
        SetObjectAttributeAnimation(names[i], nullptr, WM_LOOP, 1.0f);
}

void Animatable::HandleAttributeAnimationAdded(StringHash /*eventType*/, VariantMap& eventData)
{
    ObjectAnimation* objectAnimation = GetObjectAnimation();
    if (!objectAnimation)
        return;
    using namespace AttributeAnimationAdded;
    const Variant& nameVar = eventData[P_ATTRIBUTEANIMATIONNAME];
    // A missing or non-string name becomes the empty string.
    const String name = nameVar.GetType() == VAR_STRING ? nameVar.GetString() : String::EMPTY;
    ValueAnimationInfo* info = objectAnimation->GetAttributeAnimationInfo(name);
    if (info)
    {
        // Held for the call, since setting the animation may run code that releases the info.
        SharedPtr<ValueAnimation> attributeAnimation(info->GetAnimation());
        SetObjectAttributeAnimation(name, attributeAnimation, info->GetWrapMode(), info->GetSpeed());
    }
}

void Animatable::HandleAttributeAnimationRemoved(StringHash /*eventType*/, VariantMap& eventData)
{
    ObjectAnimation* objectAnimation = GetObjectAnimation();
    if (!objectAnimation)
        return;
    using namespace AttributeAnimationRemoved;
    const Variant& nameVar = eventData[P_ATTRIBUTEANIMATIONNAME];
    const String name = nameVar.GetType() == VAR_STRING ? nameVar.GetString() : String::EMPTY;
    // Removes whatever is stored under that name, also an animation that was set directly.
    SetObjectAttributeAnimation(name, nullptr, WM_LOOP, 1.0f);
}

}
