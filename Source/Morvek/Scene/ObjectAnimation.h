// Named attribute animations applied together to an animatable object.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/Scene/ValueAnimationInfo.h>

namespace Morvek
{

class ValueAnimation;
class XMLElement;

// Binds attribute names (or, for nodes, paths to child nodes and components) to value animations with
// a wrap mode and a speed. Objects that use it follow additions and removals through its events.
class ObjectAnimation : public Resource
{
    MORVEK_RESOURCE(ObjectAnimation, Resource);

public:
    explicit ObjectAnimation(Context* context);
    ~ObjectAnimation() override;

    static void RegisterObject(Context* context);

    // Reads the XML form from a stream; the root element's name is not checked.
    bool BeginLoad(Deserializer& source) override;
    // Writes the XML form with the root "objectanimation".
    bool Save(Serializer& dest) const override;

    // Replaces the entries by the element's "attributeanimation" children, announcing each one added.
    // False when a value animation cannot be read; the entries read before stay.
    bool LoadXML(const XMLElement& source);
    bool SaveXML(XMLElement& dest) const;

    // Stores the animation under the name, replacing any earlier one, and announces it. A null
    // animation is ignored; a negative speed becomes 0.
    void AddAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode = WM_LOOP,
        float speed = 1.0f);
    // Announces the removal while the entry still exists, then removes it.
    void RemoveAttributeAnimation(const String& name);
    // Removes the first entry in order that holds the animation.
    void RemoveAttributeAnimation(ValueAnimation* attributeAnimation);

    ValueAnimation* GetAttributeAnimation(const String& name) const;
    // WM_LOOP when there is no entry.
    WrapMode GetAttributeAnimationWrapMode(const String& name) const;
    // 1 when there is no entry.
    float GetAttributeAnimationSpeed(const String& name) const;
    ValueAnimationInfo* GetAttributeAnimationInfo(const String& name) const;
    const HashMap<String, SharedPtr<ValueAnimationInfo>>& GetAttributeAnimationInfos() const
    {
        return attributeAnimationInfos_;
    }

private:
    // False when a receiver destroyed this object animation.
    bool SendAttributeAnimationEvent(StringHash eventType, const String& name);

    // Records without a target: they only keep animation, wrap mode and speed.
    HashMap<String, SharedPtr<ValueAnimationInfo>> attributeAnimationInfos_;
};

// XML names of the wrap modes, indexed by value, ended by a null entry.
extern const char* const wrapModeNames[];
// The XML text of a wrap mode: its name, or its number when it has none.
String GetWrapModeName(WrapMode wrapMode);
// The wrap mode named by an XML text; WM_LOOP for a missing or unknown name.
WrapMode GetWrapModeFromName(const String& name);

}
