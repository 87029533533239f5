// A static model that surrounds every camera that looks at it.
#pragma once

#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/HashMap.h>

namespace Morvek
{

class Camera;

/// Drawn centred on the camera of each view, with a world box that holds every view; never hit by rays.
class Skybox : public StaticModel
{
    MORVEK_OBJECT(Skybox, StaticModel);

public:
    explicit Skybox(Context* context);
    ~Skybox() override;
    static void RegisterObject(Context* context);

    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    void UpdateBatches(const FrameInfo& frame) override;

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    /// This frame's transform per camera: the batches of each view point at their camera's entry, which stays in
    /// place while later views of the frame add theirs.
    HashMap<Camera*, Matrix3x4> customWorldTransforms_;
    unsigned lastFrame_ = 0;
};

}
