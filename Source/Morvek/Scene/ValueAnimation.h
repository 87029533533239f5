// A value that changes over time: key frames of one Variant type, interpolation and event frames.
#pragma once

#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class ObjectAnimation;
class XMLElement;

// How values between key frames are computed.
enum InterpMethod : int
{
    IM_LINEAR = 0,
    IM_SPLINE,
};

struct VAnimKeyFrame
{
    float time_;
    Variant value_;
};

struct VAnimEventFrame
{
    float time_;
    StringHash eventType_;
    VariantMap eventData_;
};

// Describes how one value changes over time; carries no playback state.
class ValueAnimation : public Resource
{
    MORVEK_RESOURCE(ValueAnimation, Resource);

public:
    explicit ValueAnimation(Context* context);
    ~ValueAnimation() override;

    static void RegisterObject(Context* context);

    // Reads the XML form from a stream; the root element's name is not checked.
    bool BeginLoad(Deserializer& source) override;
    // Writes the XML form with the root "valueanimation".
    bool Save(Serializer& dest) const override;

    // Replaces the whole content by the element's; never fails on content.
    bool LoadXML(const XMLElement& source);
    bool SaveXML(XMLElement& dest) const;

    // The object animation that holds this animation. Held weakly: it reads as null once that is gone.
    void SetOwner(ObjectAnimation* owner);
    ObjectAnimation* GetOwner() const;

    // Changing the type discards all key frames and event frames.
    void SetValueType(VariantType valueType);
    // Integer rectangles and vectors always stay linear.
    void SetInterpolationMethod(InterpMethod method);
    void SetSplineTension(float tension);
    // False for a value of another type or a time that already has a key frame.
    bool SetKeyFrame(float time, const Variant& value);
    // Frames of equal times keep the order in which they were added; a time that is not a number is refused.
    void SetEventFrame(float time, const StringHash& eventType, const VariantMap& eventData = VariantMap());

    // Enough key frames for the interpolation method.
    bool IsValid() const;
    bool IsInterpolatable() const { return interpolatable_; }
    // The value at a time; empty unless the animation is valid.
    Variant GetAnimationValue(float scaledTime) const;
    // Appends the event frames with begin <= time <= end, in order. The pointers stay valid only
    // until the event frames change.
    void GetEventFrames(float beginTime, float endTime, PODVector<const VAnimEventFrame*>& eventFrames) const;

    VariantType GetValueType() const { return valueType_; }
    InterpMethod GetInterpolationMethod() const { return interpolationMethod_; }
    float GetSplineTension() const { return splineTension_; }
    float GetBeginTime() const { return beginTime_; }
    float GetEndTime() const { return endTime_; }
    const Vector<VAnimKeyFrame>& GetKeyFrames() const { return keyFrames_; }
    const Vector<VAnimEventFrame>& GetEventFrames() const { return eventFrames_; }
    bool HasEventFrames() const { return !eventFrames_.Empty(); }

private:
    // The checks of a new key frame; the first typed one fixes the value type (discarding all frames).
    bool AcceptKeyFrame(float time, const Variant& value);
    // Put frames appended in any order in time order; of equal key frame times the first stays.
    void SortKeyFrames();
    void SortEventFrames();
    Variant LinearInterpolation(unsigned index1, unsigned index2, float scaledTime) const;
    Variant SplineInterpolation(unsigned index1, unsigned index2, float scaledTime) const;
    void UpdateSplineTangents() const;
    // (lhs - rhs) * scale for the spline types; empty for the rest.
    Variant SubtractAndMultiply(const Variant& lhs, const Variant& rhs, float scale) const;

    WeakPtr<Object> owner_;
    InterpMethod interpolationMethod_ = IM_LINEAR;
    float splineTension_ = 0.5f;
    VariantType valueType_ = VAR_NONE;
    bool interpolatable_ = false;
    float beginTime_;
    float endTime_;
    Vector<VAnimKeyFrame> keyFrames_;
    // One tangent per key frame, computed on the first spline interpolation after a change.
    mutable VariantVector splineTangents_;
    mutable bool splineTangentsDirty_ = false;
    Vector<VAnimEventFrame> eventFrames_;
};

}
