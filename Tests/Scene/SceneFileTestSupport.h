// A sample scene and the save helpers shared by the scene file tests.
#pragma once

#include "SceneTestSupport.h"

#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/UnknownComponent.h>

namespace MorvekTest
{
// The inline namespace lets tests name these helpers through MorvekTest directly.
inline namespace SceneSupport
{

// Objects of the sample scene, for checks after a round trip.
struct SampleScene
{
    // Raw pointers into the scene given to BuildSampleScene. They are valid only while that scene
    // holds the objects.
    Node* a_ = nullptr;
    Node* b_ = nullptr;
    Node* local_ = nullptr;
    // The temporary node, which no saved file may contain.
    Node* temporary_ = nullptr;
    Probe* probe_ = nullptr;
    Other* other_ = nullptr;
    Probe* localProbe_ = nullptr;
};

// Named, moved and tagged nodes, replicated and local, components with ID attributes that point
// across the tree, a disabled node, and temporary objects that files leave out.
inline SampleScene BuildSampleScene(Scene* scene)
{
    SampleScene sample;
    scene->SetName("World");
    scene->SetTimeScale(2.0f);
    scene->SetElapsedTime(3.5f);
    // Registering the name lets a load report it through GetVarName, not only the value under its
    // hash.
    scene->RegisterVar("Gravity");
    scene->SetVar("Gravity", 9.81f);

    sample.a_ = scene->CreateChild("A");
    // A non-trivial rotation and scale, so a file that kept only the position would fail.
    sample.a_->SetTransform(Vector3(1.0f, 2.0f, 3.0f), Quaternion(30.0f, Vector3::UP), Vector3(2.0f, 2.0f, 2.0f));
    sample.a_->SetVar("Health", 100);
    sample.a_->SetVar("Tag", "hero");
    sample.other_ = sample.a_->CreateComponent<Other>();

    sample.b_ = sample.a_->CreateChild("B");
    sample.b_->SetPosition(Vector3(-1.0f, 0.5f, 0.25f));
    sample.probe_ = sample.b_->CreateComponent<Probe>();
    sample.probe_->value_ = 5;
    // IDs stored as plain ints are what a load must resolve. The probe points at a node, a
    // component and a list.
    sample.probe_->targetNode_ = static_cast<int>(sample.a_->GetID());
    sample.probe_->targetComponent_ = static_cast<int>(sample.other_->GetID());
    sample.probe_->targetNodes_ = VariantVector{Variant(2), Variant(static_cast<int>(sample.a_->GetID())),
        Variant(static_cast<int>(sample.b_->GetID()))};
    sample.probe_->color_ = Color(0.25f, 0.5f, 0.75f, 1.0f);

    // LOCAL gives the node and its probe IDs from the local range, separate from the replicated
    // ones.
    sample.local_ = scene->CreateChild("Local", LOCAL);
    sample.localProbe_ = sample.local_->CreateComponent<Probe>(LOCAL);
    // A local probe that points across into the replicated part of the tree.
    sample.localProbe_->targetNode_ = static_cast<int>(sample.b_->GetID());

    Node* off = scene->CreateChild("Off");
    off->SetEnabled(false);

    // Marked temporary: the node and its child, which is not marked itself, must both be left out
    // of saved files.
    sample.temporary_ = scene->CreateChild("Temporary");
    sample.temporary_->SetTemporary(true);
    sample.temporary_->CreateChild("Under Temporary");
    // A temporary probe beside Other on A, so A keeps exactly one component in files.
    Probe* temporaryProbe = sample.a_->CreateComponent<Probe>();
    temporaryProbe->SetTemporary(true);
    return sample;
}

inline PODVector<unsigned char> SaveBinary(const Scene* scene)
{
    VectorBuffer buffer;
    // A failed save marks the test failed but still returns whatever reached the buffer.
    EXPECT_TRUE(scene->Save(buffer));
    return buffer.GetBuffer();
}

inline PODVector<unsigned char> SaveNodeRecord(const Node* node)
{
    VectorBuffer buffer;
    // Saves just the node's record. Tests load it with Node::Load, not Scene::Load.
    EXPECT_TRUE(node->Save(buffer));
    return buffer.GetBuffer();
}

inline std::string ToStdString(const VectorBuffer& buffer)
{
    // An empty buffer gives an empty string without reading its data pointer.
    return buffer.GetSize() ? std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize())
                            : std::string();
}

inline std::string SaveXMLText(const Node* node)
{
    VectorBuffer buffer;
    EXPECT_TRUE(node->SaveXML(buffer));
    return ToStdString(buffer);
}

inline bool LoadBinary(Scene* scene, const PODVector<unsigned char>& bytes)
{
    MemoryBuffer source(bytes);
    return scene->Load(source);
}

inline bool LoadXMLText(Scene* scene, const std::string& text)
{
    // The buffer reads the text in place, and the text outlives the load because the call finishes
    // here.
    MemoryBuffer source(text.data(), static_cast<unsigned>(text.size()));
    return scene->LoadXML(source);
}

}
}
