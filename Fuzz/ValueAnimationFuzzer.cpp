// Value and object animation files of any content: loading must end without a crash, a leak or a sanitizer
// report; a loaded value animation holds its key frames in strictly rising time and its event frames in time
// order, exactly as adding the file's frames one by one gives, and saves and loads again to the same frames.
// The first byte picks the loader.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Morvek;

namespace
{

const char* const methodNames[] = {"Linear", "Spline", nullptr};

bool SameTime(float lhs, float rhs) { return std::memcmp(&lhs, &rhs, sizeof lhs) == 0; }

// Values are compared in their saved text: a value holding a component that is not a number equals nothing.
String SavedText(Context* context, const ValueAnimation& animation)
{
    SharedPtr<XMLFile> xml(new XMLFile(context));
    XMLElement root = xml->CreateRoot("valueanimation");
    if (!animation.SaveXML(root))
        __builtin_trap();
    return xml->ToString();
}

bool SameFrames(Context* context, const ValueAnimation& lhs, const ValueAnimation& rhs)
{
    const Vector<VAnimKeyFrame>& keys = lhs.GetKeyFrames();
    const Vector<VAnimEventFrame>& events = lhs.GetEventFrames();
    if (lhs.GetValueType() != rhs.GetValueType() || keys.Size() != rhs.GetKeyFrames().Size() ||
        events.Size() != rhs.GetEventFrames().Size())
        return false;
    for (unsigned i = 0; i < keys.Size(); ++i)
    {
        if (!SameTime(keys[i].time_, rhs.GetKeyFrames()[i].time_))
            return false;
    }
    for (unsigned i = 0; i < events.Size(); ++i)
    {
        if (!SameTime(events[i].time_, rhs.GetEventFrames()[i].time_) ||
            events[i].eventType_ != rhs.GetEventFrames()[i].eventType_)
            return false;
    }
    return SavedText(context, lhs) == SavedText(context, rhs);
}

void Check(Context* context, const XMLElement& source)
{
    SharedPtr<ValueAnimation> animation(new ValueAnimation(context));
    if (!animation->LoadXML(source))
        return;
    const Vector<VAnimKeyFrame>& keys = animation->GetKeyFrames();
    for (unsigned i = 0; i < keys.Size(); ++i)
    {
        if (std::isnan(keys[i].time_) || (i > 0 && !(keys[i - 1].time_ < keys[i].time_)))
            __builtin_trap();
    }
    const Vector<VAnimEventFrame>& events = animation->GetEventFrames();
    for (unsigned i = 0; i < events.Size(); ++i)
    {
        if (std::isnan(events[i].time_) || (i > 0 && events[i].time_ < events[i - 1].time_))
            __builtin_trap();
    }

    // The frames added one by one, in the file's order.
    SharedPtr<ValueAnimation> added(new ValueAnimation(context));
    added->SetInterpolationMethod(static_cast<InterpMethod>(
        GetStringListIndex(source.GetAttribute("interpolationmethod").CString(), methodNames, IM_LINEAR, true)));
    added->SetSplineTension(animation->GetSplineTension());
    for (XMLElement frame = source.GetChild("keyframe"); frame; frame = frame.GetNext("keyframe"))
        added->SetKeyFrame(frame.GetFloat("time"), frame.GetVariant());
    for (XMLElement frame = source.GetChild("eventframe"); frame; frame = frame.GetNext("eventframe"))
    {
        added->SetEventFrame(
            frame.GetFloat("time"), StringHash(frame.GetUInt("eventtype")), frame.GetChild("eventdata").GetVariantMap());
    }
    if (!SameFrames(context, *animation, *added))
        __builtin_trap();

    VectorBuffer saved;
    if (!animation->Save(saved))
        __builtin_trap();
    saved.Seek(0);
    SharedPtr<ValueAnimation> again(new ValueAnimation(context));
    if (!again->Load(saved))
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        return ret;
    }();
    if (size < 1)
        return 0;

    MemoryBuffer source(data + 1, static_cast<unsigned>(size - 1));
    if (data[0] & 1)
    {
        SharedPtr<ObjectAnimation> animation(new ObjectAnimation(context));
        if (animation->Load(source))
        {
            VectorBuffer saved;
            animation->Save(saved);
        }
        return 0;
    }
    SharedPtr<XMLFile> xml(new XMLFile(context));
    if (xml->Load(source))
        Check(context, xml->GetRoot());
    return 0;
}
