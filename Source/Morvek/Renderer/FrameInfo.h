// The per-frame record handed to octree, drawable and view updates.
#pragma once

#include <Morvek/Foundation/Vector2.h>

namespace Morvek
{

class Camera;

/// What an update needs to know about the frame it runs in.
struct FrameInfo
{
    /// Frame number of Time for this frame.
    unsigned frameNumber = 0;
    /// Seconds since the previous frame.
    float timeStep = 0.0f;
    /// Pixels of the viewport the scene is updated through.
    IntVector2 viewSize = IntVector2::ZERO;
    /// Camera of that viewport; null outside a view.
    Camera* camera = nullptr;
};

}
