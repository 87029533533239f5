#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

Viewport::Viewport(Context* context) : Object(context) {}

Viewport::Viewport(Context* context, Scene* scene, Camera* camera, const IntRect& rect) :
    Object(context),
    scene_(scene),
    camera_(camera),
    rect_(rect)
{
}

Viewport::~Viewport() = default;

void Viewport::SetScene(Scene* scene) { scene_ = scene; }

void Viewport::SetCamera(Camera* camera) { camera_ = camera; }

void Viewport::SetRect(const IntRect& rect) { rect_ = rect; }

Scene* Viewport::GetScene() const { return scene_.Get(); }

Camera* Viewport::GetCamera() const { return camera_.Get(); }

}
