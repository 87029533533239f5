// A minimal drawable for the octree and drawable tests: a box of a given size at its node.
#pragma once

#include "RendererTestUtils.h"

#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Scene/Node.h>

#include <atomic>

namespace RendererTest
{

// A geometry drawable whose local bounding box is a cube centred on its node, and which records
// each Update call for the tests to read.
class TestBox : public Drawable
{
    MORVEK_OBJECT(TestBox, Drawable);

public:
    // SetSize(1) runs here before the box is on any node, so GetNode() is still null and the cube
    // spans -0.5 to 0.5 on every axis.
    explicit TestBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY) { SetSize(1.0f); }
    static void RegisterObject(Context* context) { context->RegisterFactory<TestBox>(); }

    void SetSize(float size)
    {
        // Size 2 gives a box from -1 to 1 on each axis.
        boundingBox_ = BoundingBox(-0.5f * size, 0.5f * size);
        OnMarkedDirty(GetNode());
    }
    // Replaces all of drawableFlags_, including the DRAWABLE_GEOMETRY passed to the base
    // constructor.
    void SetKind(unsigned char flags) { drawableFlags_ = flags; }
    void Update(const FrameInfo& frame) override
    {
        ++updates_;
        lastTimeStep_ = frame.timeStep;
    }
    using Drawable::AddToOctree;

    // Atomic so that increments from concurrent Update calls are not lost.
    std::atomic<unsigned> updates_{0};
    float lastTimeStep_ = 0.0f;

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        // With no node the world box is the local box. Otherwise the local box is moved by the
        // node's world transform: a size-1 box on an unrotated, unscaled node at (3, 0, 0) spans
        // 2.5 to 3.5 in x.
        worldBoundingBox_ = GetNode() ? boundingBox_.Transformed(GetNode()->GetWorldTransform()) : boundingBox_;
    }
};

/// A headless context that also knows the test drawable.
class DrawableFixture : public HeadlessFixture
{
protected:
    void SetUp() override
    {
        HeadlessFixture::SetUp();
        // TestBox is registered before any scene exists, so AddBox can create it by type.
        TestBox::RegisterObject(context_);
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
    }

    TestBox* AddBox(const Vector3& position, float size = 1.0f)
    {
        // Each call makes a new child of the scene root, so boxes never share a node.
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* box = node->CreateComponent<TestBox>();
        // The size is set after the box is on its node, so the world box follows both the node's
        // position and the new size.
        box->SetSize(size);
        return box;
    }

    SharedPtr<Scene> scene_;
    Octree* octree_ = nullptr;
};

}
