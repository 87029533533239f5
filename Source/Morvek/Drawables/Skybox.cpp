/*
 * Keeps the model centred on each camera by giving that view a world transform translated by the
 * camera's position. These transforms are stored per camera for one frame. The world box is huge,
 * so culling never drops the skybox, and ray queries ignore it.
 */
#include <Morvek/Drawables/Skybox.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

Skybox::Skybox(Context* context) : StaticModel(context) {}

Skybox::~Skybox() = default;

void Skybox::RegisterObject(Context* context)
{
    context->RegisterFactory<Skybox>("Geometry");
    context->CopyBaseAttributes<StaticModel, Skybox>();
}

void Skybox::ProcessRayQuery(const RayOctreeQuery& /*query*/, PODVector<RayQueryResult>& /*results*/)
{
    // Surrounds every camera: a ray would always hit it first.
}

void Skybox::UpdateBatches(const FrameInfo& frame)
{
    distance_ = 0.0f;
    // The map is cleared on the first view of each new frame.
    if (frame.frameNumber != lastFrame_)
    {
        customWorldTransforms_.Clear();
        lastFrame_ = frame.frameNumber;
    }

    Matrix3x4 transform = GetNode()->GetWorldTransform();
    // The translation is the node's position plus the camera's, so the node offsets the sky from
    // the camera.
    transform.SetTranslation(GetNode()->GetWorldPosition() + frame.camera->GetEffectiveWorldTransform().Translation());
    Matrix3x4& stored = customWorldTransforms_[frame.camera];
    stored = transform;
    for (SourceBatch& batch : batches_)
    {
        batch.worldTransform = &stored;
        batch.distance = 0.0f;
    }
}

void Skybox::OnWorldBoundingBoxUpdate() { worldBoundingBox_.Define(-M_LARGE_VALUE, M_LARGE_VALUE); }

}
