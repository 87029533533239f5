/*
 * Stores one animated value as key frames of a single Variant type, plus timed event frames, and
 * computes the value at any time by linear or cubic Hermite spline blending. LoadXML, SetKeyFrame
 * and SetEventFrame all keep both frame lists in ascending time, with no two key frames at one
 * time. The binary searches, the walk in GetAnimationValue and the early break in GetEventFrames
 * rely on that order. beginTime_ and endTime_ track the first and last key times. Spline tangents
 * live in mutable members and are rebuilt lazily by SplineInterpolation after any change sets
 * splineTangentsDirty_. Binary streams are read and written through the XML form.
 */
#include <Morvek/Scene/ValueAnimation.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ObjectAnimation.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Morvek
{

// Indexed by InterpMethod, so the order must match IM_LINEAR and IM_SPLINE; the null entry ends
// the list for GetStringListIndex.
static const char* const interpMethodNames[] = {"Linear", "Spline", nullptr};

// Plus and minus infinity are the identities of Min and Max, so the first key added sets both:
// with no keys, a key at 2 makes begin and end both 2.
ValueAnimation::ValueAnimation(Context* context) : Resource(context), beginTime_(M_INFINITY), endTime_(-M_INFINITY) {}

ValueAnimation::~ValueAnimation() = default;

void ValueAnimation::RegisterObject(Context* context) { context->RegisterFactory<ValueAnimation>(); }

bool ValueAnimation::BeginLoad(Deserializer& source)
{
    SharedPtr<XMLFile> xmlFile(new XMLFile(context_));
    if (!xmlFile->Load(source))
        return false;
    // Fails only when the stream does not parse as XML, since LoadXML always returns true.
    return LoadXML(xmlFile->GetRoot());
}

bool ValueAnimation::Save(Serializer& dest) const
{
    SharedPtr<XMLFile> xmlFile(new XMLFile(context_));
    XMLElement rootElem = xmlFile->CreateRoot("valueanimation");
    if (!SaveXML(rootElem))
        return false;
    return xmlFile->Save(dest);
}

bool ValueAnimation::LoadXML(const XMLElement& source)
{
    // Everything an earlier load or edit left goes, also when the element holds no key frame: the
    // content afterwards is the element's alone.
    valueType_ = VAR_NONE;
    interpolatable_ = false;
    keyFrames_.Clear();
    eventFrames_.Clear();
    splineTangents_.Clear();
    splineTangentsDirty_ = false;
    beginTime_ = M_INFINITY;
    endTime_ = -M_INFINITY;

    const String interpMethodString = source.GetAttribute("interpolationmethod");
    // A missing or unlisted name selects IM_LINEAR, the default passed in.
    const InterpMethod method =
        static_cast<InterpMethod>(GetStringListIndex(interpMethodString.CString(), interpMethodNames, IM_LINEAR, true));
    SetInterpolationMethod(method);
    // The tension is read only for spline files; a linear file leaves the earlier tension in
    // place, as it is not reset above.
    if (interpolationMethod_ == IM_SPLINE)
        splineTension_ = source.GetFloat("splinetension");

    // Frames are taken in file order and sorted once at the end: inserting each in its place would cost
    // time quadratic in their count for a file written in descending order.
    for (XMLElement keyFrameElem = source.GetChild("keyframe"); keyFrameElem;
         keyFrameElem = keyFrameElem.GetNext("keyframe"))
    {
        const float time = keyFrameElem.GetFloat("time");
        Variant value = keyFrameElem.GetVariant();
        // The first accepted frame fixes the value type; later frames of another type, or with a
        // NaN time, are dropped.
        if (AcceptKeyFrame(time, value))
            keyFrames_.Push(VAnimKeyFrame{time, std::move(value)});
    }
    // Also drops later frames with a repeated time and sets the begin and end time from the sorted
    // list.
    SortKeyFrames();

    for (XMLElement eventFrameElem = source.GetChild("eventframe"); eventFrameElem;
         eventFrameElem = eventFrameElem.GetNext("eventframe"))
    {
        const float time = eventFrameElem.GetFloat("time");
        if (std::isnan(time))
            continue;
        // Kept as the raw hash value, the same form SaveXML writes, so a load followed by a save
        // gives back the same number.
        const unsigned eventType = eventFrameElem.GetUInt("eventtype");
        eventFrames_.Push(
            VAnimEventFrame{time, StringHash(eventType), eventFrameElem.GetChild("eventdata").GetVariantMap()});
    }
    SortEventFrames();
    return true;
}

bool ValueAnimation::AcceptKeyFrame(float time, const Variant& value)
{
    // A time that compares with nothing could neither be placed nor found: refused before any change.
    if (std::isnan(time))
        return false;
    // In LoadXML the key list is empty here, so the clearing inside SetValueType loses no key
    // frames; through SetKeyFrame on an untyped animation it also clears any event frames already
    // added.
    if (valueType_ == VAR_NONE)
        SetValueType(value.GetType());
    else if (value.GetType() != valueType_)
        return false;
    return true;
}

void ValueAnimation::SortKeyFrames()
{
    // Stable, and the first of equal times kept: the order and content that adding the frames one by one
    // in their order gives.
    const auto earlier = [](const VAnimKeyFrame& lhs, const VAnimKeyFrame& rhs) { return lhs.time_ < rhs.time_; };
    const auto sameTime = [](const VAnimKeyFrame& lhs, const VAnimKeyFrame& rhs) { return lhs.time_ == rhs.time_; };
    // A file written in time order, the usual case, is only checked.
    if (!std::is_sorted(keyFrames_.Begin(), keyFrames_.End(), earlier))
        std::stable_sort(keyFrames_.Begin(), keyFrames_.End(), earlier);
    // std::unique keeps the first of each run of equal times, and after the stable sort that is
    // the one first in the file. Example: times 1, 0, 1 sort to 0, 1, 1 and keep 0 and the first
    // 1.
    keyFrames_.Resize(
        static_cast<unsigned>(std::unique(keyFrames_.Begin(), keyFrames_.End(), sameTime) - keyFrames_.Begin()));
    // With no frames, begin and end stay at the infinities set by LoadXML.
    if (keyFrames_.Empty())
        return;
    beginTime_ = keyFrames_.Front().time_;
    endTime_ = keyFrames_.Back().time_;
    splineTangentsDirty_ = true;
}

void ValueAnimation::SortEventFrames()
{
    const auto earlier = [](const VAnimEventFrame& lhs, const VAnimEventFrame& rhs) { return lhs.time_ < rhs.time_; };
    if (!std::is_sorted(eventFrames_.Begin(), eventFrames_.End(), earlier))
        std::stable_sort(eventFrames_.Begin(), eventFrames_.End(), earlier);
}

bool ValueAnimation::SaveXML(XMLElement& dest) const
{
    // A method without a name is written as a number so that nothing is lost.
    if (interpolationMethod_ == IM_LINEAR || interpolationMethod_ == IM_SPLINE)
        dest.SetAttribute("interpolationmethod", interpMethodNames[interpolationMethod_]);
    else
        dest.SetInt("interpolationmethod", static_cast<int>(interpolationMethod_));
    if (interpolationMethod_ == IM_SPLINE)
        dest.SetFloat("splinetension", splineTension_);

    for (unsigned i = 0; i < keyFrames_.Size(); ++i)
    {
        const VAnimKeyFrame& keyFrame = keyFrames_[i];
        XMLElement keyFrameElem = dest.CreateChild("keyframe");
        keyFrameElem.SetFloat("time", keyFrame.time_);
        // Written with SetVariant, the form that GetVariant in LoadXML reads back.
        keyFrameElem.SetVariant(keyFrame.value_);
    }

    for (unsigned i = 0; i < eventFrames_.Size(); ++i)
    {
        const VAnimEventFrame& eventFrame = eventFrames_[i];
        XMLElement eventFrameElem = dest.CreateChild("eventframe");
        eventFrameElem.SetFloat("time", eventFrame.time_);
        eventFrameElem.SetUInt("eventtype", eventFrame.eventType_.Value());
        eventFrameElem.CreateChild("eventdata").SetVariantMap(eventFrame.eventData_);
    }
    return true;
}

void ValueAnimation::SetOwner(ObjectAnimation* owner) { owner_ = owner; }

ObjectAnimation* ValueAnimation::GetOwner() const { return static_cast<ObjectAnimation*>(owner_.Get()); }

void ValueAnimation::SetValueType(VariantType valueType)
{
    if (valueType == valueType_)
        return;

    valueType_ = valueType;
    // Only these types have blending code in LinearInterpolation and SplineInterpolation; values
    // of any other type step from key to key in GetAnimationValue.
    interpolatable_ = valueType_ == VAR_FLOAT || valueType_ == VAR_VECTOR2 || valueType_ == VAR_VECTOR3 ||
        valueType_ == VAR_VECTOR4 || valueType_ == VAR_QUATERNION || valueType_ == VAR_COLOR;
    // Integer types have linear blending only. The method is forced to linear here and in
    // SetInterpolationMethod, so SplineInterpolation never sees them.
    if (valueType_ == VAR_INTRECT || valueType_ == VAR_INTVECTOR2)
    {
        interpolatable_ = true;
        interpolationMethod_ = IM_LINEAR;
    }

    // Starting over keeps every stored key of the one current type, and the time range matches the
    // now empty list.
    keyFrames_.Clear();
    eventFrames_.Clear();
    beginTime_ = M_INFINITY;
    endTime_ = -M_INFINITY;
}

void ValueAnimation::SetInterpolationMethod(InterpMethod method)
{
    if (method == interpolationMethod_)
        return;
    if (valueType_ == VAR_INTRECT || valueType_ == VAR_INTVECTOR2)
        method = IM_LINEAR;
    interpolationMethod_ = method;
    // Tangents depend on the method, the tension and the frames, so any of these changing makes
    // the next spline lookup rebuild them.
    splineTangentsDirty_ = true;
}

void ValueAnimation::SetSplineTension(float tension)
{
    splineTension_ = tension;
    splineTangentsDirty_ = true;
}

bool ValueAnimation::SetKeyFrame(float time, const Variant& value)
{
    if (!AcceptKeyFrame(time, value))
        return false;

    // The first frame not earlier than the new one.
    const auto place = std::lower_bound(keyFrames_.Begin(), keyFrames_.End(), time,
        [](const VAnimKeyFrame& frame, float t) { return frame.time_ < t; });
    // Exact equality decides a duplicate. The existing frame stays unchanged and false is
    // returned, while 1.0 and 1.0000001 are kept as two frames.
    if (place != keyFrames_.End() && place->time_ == time)
        return false;
    keyFrames_.Insert(static_cast<unsigned>(place - keyFrames_.Begin()), VAnimKeyFrame{time, value});

    // The list stays sorted, so these equal the front and back key times.
    beginTime_ = Min(beginTime_, time);
    endTime_ = Max(endTime_, time);
    splineTangentsDirty_ = true;
    return true;
}

void ValueAnimation::SetEventFrame(float time, const StringHash& eventType, const VariantMap& eventData)
{
    // A time that is not a number could never fire and would hide every later frame from the search.
    if (std::isnan(time))
        return;
    // After every frame of the same time.
    const auto place = std::upper_bound(eventFrames_.Begin(), eventFrames_.End(), time,
        [](float t, const VAnimEventFrame& frame) { return t < frame.time_; });
    eventFrames_.Insert(static_cast<unsigned>(place - eventFrames_.Begin()),
        VAnimEventFrame{time, eventType, eventData});
}

bool ValueAnimation::IsValid() const
{
    // Every value lookup checks this first, so the interpolation code can index the neighbouring
    // frames without bounds checks.
    return (interpolationMethod_ == IM_LINEAR && keyFrames_.Size() > 1) ||
        (interpolationMethod_ == IM_SPLINE && keyFrames_.Size() > 2);
}

Variant ValueAnimation::GetAnimationValue(float scaledTime) const
{
    // Spline tangents and the key frame walk need the key frames that validity guarantees.
    if (!IsValid())
        return Variant::EMPTY;

    // The walk finds the first key later than the time. Example with keys at 0, 1 and 2: time 1.5
    // stops at index 2 and blends keys 1 and 2. Time 2.5 runs to index 3, the size, and returns
    // the last key's value. The negated test also runs a NaN time to the end.
    unsigned index = 1;
    while (index < keyFrames_.Size() && !(keyFrames_[index].time_ > scaledTime))
        ++index;

    // Types that cannot be blended hold the earlier key's value until the next key's time.
    if (index == keyFrames_.Size() || !interpolatable_)
        return keyFrames_[index - 1].value_;
    if (interpolationMethod_ == IM_LINEAR)
        return LinearInterpolation(index - 1, index, scaledTime);
    return SplineInterpolation(index - 1, index, scaledTime);
}

void ValueAnimation::GetEventFrames(float beginTime, float endTime,
    PODVector<const VAnimEventFrame*>& eventFrames) const
{
    for (unsigned i = 0; i < eventFrames_.Size(); ++i)
    {
        const VAnimEventFrame& eventFrame = eventFrames_[i];
        if (eventFrame.time_ > endTime)
            break;
        if (eventFrame.time_ >= beginTime)
            eventFrames.Push(&eventFrame);
    }
}

Variant ValueAnimation::LinearInterpolation(unsigned index1, unsigned index2, float scaledTime) const
{
    const VAnimKeyFrame& keyFrame1 = keyFrames_[index1];
    const VAnimKeyFrame& keyFrame2 = keyFrames_[index2];
    // t is 0 at the first key and 1 at the second; the divisor is never zero because equal key
    // times are never stored. Example: floats 2 at time 0 and 6 at time 1, at time 0.25, give 0.75
    // * 2 + 0.25 * 6 = 3.
    const float t = (scaledTime - keyFrame1.time_) / (keyFrame2.time_ - keyFrame1.time_);
    const float u = 1.0f - t;
    const Variant& value1 = keyFrame1.value_;
    const Variant& value2 = keyFrame2.value_;

    switch (valueType_)
    {
    case VAR_FLOAT:
        return u * value1.GetFloat() + t * value2.GetFloat();
    case VAR_VECTOR2:
        return value1.GetVector2() * u + value2.GetVector2() * t;
    case VAR_VECTOR3:
        return value1.GetVector3() * u + value2.GetVector3() * t;
    case VAR_VECTOR4:
        return value1.GetVector4() * u + value2.GetVector4() * t;
    case VAR_QUATERNION:
        // Rotations take the spherical path between the two keys rather than a componentwise
        // blend.
        return value1.GetQuaternion().Slerp(value2.GetQuaternion(), t);
    case VAR_COLOR:
        return value1.GetColor() * u + value2.GetColor() * t;
    case VAR_INTRECT:
    {
        const IntRect& r1 = value1.GetIntRect();
        const IntRect& r2 = value2.GetIntRect();
        // Keys near the ends of the int range blend past them in float: saturate rather than overflow.
        return IntRect(TruncateToInt(r1.left * u + r2.left * t), TruncateToInt(r1.top * u + r2.top * t),
            TruncateToInt(r1.right * u + r2.right * t), TruncateToInt(r1.bottom * u + r2.bottom * t));
    }
    case VAR_INTVECTOR2:
    {
        const IntVector2& v1 = value1.GetIntVector2();
        const IntVector2& v2 = value2.GetIntVector2();
        return IntVector2(TruncateToInt(v1.x * u + v2.x * t), TruncateToInt(v1.y * u + v2.y * t));
    }
    default:
        return Variant::EMPTY;
    }
}

Variant ValueAnimation::SplineInterpolation(unsigned index1, unsigned index2, float scaledTime) const
{
    if (splineTangentsDirty_)
        UpdateSplineTangents();

    const VAnimKeyFrame& keyFrame1 = keyFrames_[index1];
    const VAnimKeyFrame& keyFrame2 = keyFrames_[index2];
    const float t = (scaledTime - keyFrame1.time_) / (keyFrame2.time_ - keyFrame1.time_);
    const float tt = t * t;
    const float ttt = t * tt;
    // Cubic Hermite basis: at t = 0 only h1 is 1 and at t = 1 only h2 is 1, so the curve passes
    // through both keys, while h3 and h4 weigh the tangents. The tangents count per unit of t, not
    // per second.
    const float h1 = 2.0f * ttt - 3.0f * tt + 1.0f;
    const float h2 = -2.0f * ttt + 3.0f * tt;
    const float h3 = ttt - 2.0f * tt + t;
    const float h4 = ttt - tt;

    const Variant& v1 = keyFrame1.value_;
    const Variant& v2 = keyFrame2.value_;
    // In range because UpdateSplineTangents sized the tangents to the key count, and only a valid
    // animation reaches here.
    const Variant& t1 = splineTangents_[index1];
    const Variant& t2 = splineTangents_[index2];

    switch (valueType_)
    {
    case VAR_FLOAT:
        return v1.GetFloat() * h1 + v2.GetFloat() * h2 + t1.GetFloat() * h3 + t2.GetFloat() * h4;
    case VAR_VECTOR2:
        return v1.GetVector2() * h1 + v2.GetVector2() * h2 + t1.GetVector2() * h3 + t2.GetVector2() * h4;
    case VAR_VECTOR3:
        return v1.GetVector3() * h1 + v2.GetVector3() * h2 + t1.GetVector3() * h3 + t2.GetVector3() * h4;
    case VAR_VECTOR4:
        return v1.GetVector4() * h1 + v2.GetVector4() * h2 + t1.GetVector4() * h3 + t2.GetVector4() * h4;
    case VAR_QUATERNION:
        // Blended per component and left unnormalised.
        return v1.GetQuaternion() * h1 + v2.GetQuaternion() * h2 + t1.GetQuaternion() * h3 + t2.GetQuaternion() * h4;
    case VAR_COLOR:
        return v1.GetColor() * h1 + v2.GetColor() * h2 + t1.GetColor() * h3 + t2.GetColor() * h4;
    default:
        return Variant::EMPTY;
    }
}

void ValueAnimation::UpdateSplineTangents() const
{
    // Cleared first, so an invalid animation leaves no stale tangents; the dirty flag then stays
    // set and the next call tries again.
    splineTangents_.Clear();
    if (!IsValid())
        return;

    const unsigned size = keyFrames_.Size();
    splineTangents_.Resize(size);
    // Each inner tangent is the difference of its two neighbours scaled by the tension. Example:
    // float keys 0, 2 and 6 with tension 0.5 give the middle key (6 - 0) * 0.5 = 3.
    for (unsigned i = 1; i < size - 1; ++i)
        splineTangents_[i] = SubtractAndMultiply(keyFrames_[i + 1].value_, keyFrames_[i - 1].value_, splineTension_);

    // Equal end values make a closed path whose ends share one tangent.
    if (keyFrames_[0].value_ == keyFrames_[size - 1].value_)
        splineTangents_[0] = splineTangents_[size - 1] =
            SubtractAndMultiply(keyFrames_[1].value_, keyFrames_[size - 2].value_, splineTension_);
    else
        splineTangents_[0] = splineTangents_[size - 1] =
            SubtractAndMultiply(keyFrames_[0].value_, keyFrames_[0].value_, splineTension_);

    // Every tangent is set by now. An open path, whose end values differ, gets a zero tangent at
    // both ends because a value minus itself is zero.
    splineTangentsDirty_ = false;
}

Variant ValueAnimation::SubtractAndMultiply(const Variant& lhs, const Variant& rhs, float scale) const
{
    // Only the spline types have cases here. SplineInterpolation calls this for them alone, since
    // integer types are kept linear.
    switch (valueType_)
    {
    case VAR_FLOAT:
        return (lhs.GetFloat() - rhs.GetFloat()) * scale;
    case VAR_VECTOR2:
        return (lhs.GetVector2() - rhs.GetVector2()) * scale;
    case VAR_VECTOR3:
        return (lhs.GetVector3() - rhs.GetVector3()) * scale;
    case VAR_VECTOR4:
        return (lhs.GetVector4() - rhs.GetVector4()) * scale;
    case VAR_QUATERNION:
        return (lhs.GetQuaternion() - rhs.GetQuaternion()) * scale;
    case VAR_COLOR:
    {
        const Color& a = lhs.GetColor();
        const Color& b = rhs.GetColor();
        // Every channel, alpha included, is scaled, so the result may fall outside the usual 0 to
        // 1 range.
        return Color((a.r - b.r) * scale, (a.g - b.g) * scale, (a.b - b.b) * scale, (a.a - b.a) * scale);
    }
    default:
        return Variant::EMPTY;
    }
}

}
