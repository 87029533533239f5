// A view of a scene through a camera into a rectangle of the screen or of a render target.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

class Camera;
class RenderPath;
class Scene;
class View;
class XMLFile;

/// What the renderer draws into a render surface or the back buffer: a scene seen through a camera, into a
/// rectangle (the whole target when the rectangle is zero), through a render path (the renderer's default
/// unless one is given).
class Viewport : public Object
{
    MORVEK_OBJECT(Viewport, Object);

public:
    explicit Viewport(Context* context);
    Viewport(Context* context, Scene* scene, Camera* camera, RenderPath* renderPath = nullptr);
    Viewport(Context* context, Scene* scene, Camera* camera, const IntRect& rect, RenderPath* renderPath = nullptr);
    ~Viewport() override;

    void SetScene(Scene* scene);
    void SetCamera(Camera* camera);
    void SetRect(const IntRect& rect);
    /// Null selects the renderer's default path (shared, not copied).
    void SetRenderPath(RenderPath* renderPath);
    /// Load a new path from the file; the current one stays when that fails.
    bool SetRenderPath(XMLFile* file);
    /// Whether debug geometry is drawn for this viewport.
    void SetDrawDebug(bool enable);
    /// Replace the view with a new one; the renderer calls it for a viewport without a view and after a
    /// screen mode change.
    void AllocateView();

    Scene* GetScene() const;
    Camera* GetCamera() const;
    const IntRect& GetRect() const { return rect_; }
    RenderPath* GetRenderPath() const;
    bool GetDrawDebug() const { return drawDebug_; }
    /// The view that prepares and draws this viewport; null until the renderer first needs it.
    View* GetView() const;

    /// Ray through a pixel of the target; a zero ray without a camera.
    Ray GetScreenRay(int x, int y) const;
    /// Pixel of the target where a world point appears; (0, 0) without a camera.
    IntVector2 WorldToScreenPoint(const Vector3& worldPos) const;
    /// World point at a depth along the ray through a pixel; zero without a camera.
    Vector3 ScreenToWorldPoint(int x, int y, float depth) const;

private:
    /// A pixel's position inside the rectangle, 0..1 across it (outside it beyond that range).
    Vector2 NormalizedPosition(int x, int y) const;
    /// The rectangle in pixels: the whole window for a zero rectangle (empty without a window).
    IntRect EffectiveRect() const;

    WeakPtr<Scene> scene_;
    WeakPtr<Camera> camera_;
    IntRect rect_;
    SharedPtr<RenderPath> renderPath_;
    SharedPtr<View> view_;
    bool drawDebug_ = true;
};

}
