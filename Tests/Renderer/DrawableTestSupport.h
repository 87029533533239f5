// A minimal drawable for the octree and drawable tests: a box of a given size at its node.
#pragma once

#include "RendererTestSupport.h"

#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Scene/Node.h>

#include <atomic>
#include <string>

namespace MorvekTest
{
inline namespace RendererSupport
{

class TestBox : public Drawable
{
    MORVEK_OBJECT(TestBox, Drawable);

public:
    explicit TestBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY) { SetSize(1.0f); }
    static void RegisterObject(Context* context) { context->RegisterFactory<TestBox>(); }

    void SetSize(float size)
    {
        boundingBox_ = BoundingBox(-0.5f * size, 0.5f * size);
        OnMarkedDirty(GetNode());
    }
    void SetKind(unsigned char flags) { drawableFlags_ = flags; }
    void Update(const FrameInfo& frame) override
    {
        ++updates_;
        lastTimeStep_ = frame.timeStep;
    }
    using Drawable::AddToOctree;

    std::atomic<unsigned> updates_{0};
    float lastTimeStep_ = 0.0f;

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        worldBoundingBox_ = GetNode() ? boundingBox_.Transformed(GetNode()->GetWorldTransform()) : boundingBox_;
    }
};

/// One value given to a setter and to the attribute of the same meaning, with what each of them stores.
template <class T> struct SetterAttributeCase
{
    const char* attribute;
    Variant given;
    Variant throughSetter;
    Variant throughAttribute;
    void (*set)(T& object, const Variant& value);
};

/// Each case on two fresh objects: one through the setter, one through the attribute.
template <class T, size_t N> void ExpectSettersAndAttributes(Context* context, const SetterAttributeCase<T> (&cases)[N])
{
    for (const SetterAttributeCase<T>& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + " = " + c.given.ToString().CString());
        SharedPtr<T> bySetter(new T(context));
        c.set(*bySetter, c.given);
        EXPECT_EQ(bySetter->GetAttribute(c.attribute), c.throughSetter);

        SharedPtr<T> byAttribute(new T(context));
        ASSERT_TRUE(byAttribute->SetAttribute(c.attribute, c.given));
        EXPECT_EQ(byAttribute->GetAttribute(c.attribute), c.throughAttribute);
    }
}

/// A headless context that also knows the test drawable.
class DrawableFixture : public HeadlessFixture
{
protected:
    void SetUp() override
    {
        HeadlessFixture::SetUp();
        TestBox::RegisterObject(context_);
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
    }

    TestBox* AddBox(const Vector3& position, float size = 1.0f)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* box = node->CreateComponent<TestBox>();
        box->SetSize(size);
        return box;
    }

    SharedPtr<Scene> scene_;
    Octree* octree_ = nullptr;
};

}
}
