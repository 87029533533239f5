// Base of objects whose attributes can be animated, one by one or through an object animation.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Scene/Serializable.h>
#include <Morvek/Scene/ValueAnimationInfo.h>

#include <memory>

namespace Morvek
{

class Animatable;
class ObjectAnimation;
class ValueAnimation;

// A running animation of one attribute. The attribute is kept by index and name and looked up in the
// target's attribute list at every write, so the record stays sound when that list grows or changes.
class AttributeAnimationInfo : public ValueAnimationInfo
{
public:
    AttributeAnimationInfo(Animatable* target, unsigned attributeIndex, const String& attributeName,
        ValueAnimation* attributeAnimation, WrapMode wrapMode, float speed);
    AttributeAnimationInfo(const AttributeAnimationInfo& other);
    ~AttributeAnimationInfo() override;

    // The description of the animated attribute in the target's list, or null when the target is
    // gone or no longer has an attribute of that name and type.
    const AttributeInfo* GetAttributeInfo() const;
    const String& GetAttributeName() const { return attributeName_; }

protected:
    // Writes the value into the attribute and lets the target apply it.
    void ApplyValue(const Variant& newValue) override;

private:
    unsigned attributeIndex_;
    String attributeName_;
    VariantType attributeType_;
};

// Adds per-attribute animations and an object animation to a Serializable. The derived classes decide
// where time comes from: they call UpdateAttributeAnimations from their update event, which they
// subscribe to in OnAttributeAnimationAdded and leave in OnAttributeAnimationRemoved.
class Animatable : public Serializable
{
    MORVEK_OBJECT(Animatable, Serializable);

public:
    explicit Animatable(Context* context);
    ~Animatable() override;

    // Attributes, then the object animation and the attribute animations.
    bool LoadXML(const XMLElement& source, bool setInstanceDefault = false) override;
    bool SaveXML(XMLElement& dest) const override;

    // When disabled, no attribute animation advances.
    void SetAnimationEnabled(bool enable) { animationEnabled_ = enable; }
    // Applies every attribute animation of the object animation and follows its later changes; the
    // attribute animations of the previous one are removed.
    void SetObjectAnimation(ObjectAnimation* objectAnimation);
    // Sets, replaces or (with a null animation) removes the animation of an attribute. Unknown names
    // and animations of another value type than the attribute's are ignored.
    void SetAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode = WM_LOOP,
        float speed = 1.0f);
    void SetAttributeAnimationWrapMode(const String& name, WrapMode wrapMode);
    // Stored unchanged, also when negative.
    void SetAttributeAnimationSpeed(const String& name, float speed);

    bool GetAnimationEnabled() const { return animationEnabled_; }
    ObjectAnimation* GetObjectAnimation() const;
    ValueAnimation* GetAttributeAnimation(const String& name) const;
    // WM_LOOP when the attribute has no animation.
    WrapMode GetAttributeAnimationWrapMode(const String& name) const;
    // 1 when the attribute has no animation.
    float GetAttributeAnimationSpeed(const String& name) const;
    AttributeAnimationInfo* GetAttributeAnimationInfo(const String& name) const;
    // The running attribute animations by attribute name, in the order they were set.
    const HashMap<String, SharedPtr<AttributeAnimationInfo>>& GetAttributeAnimationInfos() const;
    // Names of the animated attributes that are replicated.
    const HashSet<String>& GetAnimatedNetworkAttributes() const;

    // Advances every attribute animation and removes the finished ones; nothing while disabled.
    void UpdateAttributeAnimations(float timeStep);

protected:
    // Called after an animation was stored for an attribute that had none.
    virtual void OnAttributeAnimationAdded() = 0;
    // Called after the animation of an attribute was removed.
    virtual void OnAttributeAnimationRemoved() = 0;
    // Applies one attribute animation of the object animation. Nodes override it to reach child nodes
    // and components through paths.
    virtual void SetObjectAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
        float speed);
    // Removes the attribute animations that came from an object animation being removed. Classes whose
    // paths reach other objects remove those too.
    virtual void OnObjectAnimationRemoved(ObjectAnimation* objectAnimation);
    // The animation half of LoadXML: replaces the animations with those the element holds (none for a null
    // element), for classes that read the attributes of the element their own way.
    bool LoadAnimationsXML(const XMLElement& source);

private:
    struct AttributeAnimationState;

    // The state, made when the first animation is set.
    AttributeAnimationState& GetAttributeAnimationState();
    void OnObjectAnimationAdded(ObjectAnimation* objectAnimation);
    void HandleAttributeAnimationAdded(StringHash eventType, VariantMap& eventData);
    void HandleAttributeAnimationRemoved(StringHash eventType, VariantMap& eventData);

    bool animationEnabled_ = true;
    // Almost no object is ever animated: the animations live apart, so that the many plain objects (nodes
    // of a big scene above all) stay small.
    std::unique_ptr<AttributeAnimationState> animation_;
};

}
