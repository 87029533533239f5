// A view of a scene through a camera into a rectangle of the screen or of a render target.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

class Camera;
class Scene;

/// What the renderer draws into a render surface or the backbuffer: a scene seen through a camera, into a
/// rectangle (the whole target when the rectangle is zero).
class Viewport : public Object
{
    MORVEK_OBJECT(Viewport, Object);

public:
    explicit Viewport(Context* context);
    Viewport(Context* context, Scene* scene, Camera* camera, const IntRect& rect = IntRect::ZERO);
    ~Viewport() override;

    void SetScene(Scene* scene);
    void SetCamera(Camera* camera);
    void SetRect(const IntRect& rect);

    Scene* GetScene() const;
    Camera* GetCamera() const;
    const IntRect& GetRect() const { return rect_; }

private:
    WeakPtr<Scene> scene_;
    WeakPtr<Camera> camera_;
    IntRect rect_;
};

}
