/*
 * Holds the scene, camera, pixel rectangle and render path that the renderer draws through, and
 * converts between pixels of that rectangle and the camera's normalized screen space. Scene and
 * camera are held as weak pointers, so the conversions fall back to zero values once no camera is
 * reachable. A null render path is replaced by the renderer's default when the path is set,
 * including at construction.
 */
#include <Morvek/Renderer/Viewport.h>

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

// The cast selects the RenderPath overload, since a bare nullptr would also match the XMLFile one;
// with no path given this takes the renderer's default.
Viewport::Viewport(Context* context) : Object(context) { SetRenderPath(static_cast<RenderPath*>(nullptr)); }

Viewport::Viewport(Context* context, Scene* scene, Camera* camera, RenderPath* renderPath) :
    Object(context),
    scene_(scene),
    camera_(camera)
{
    SetRenderPath(renderPath);
}

Viewport::Viewport(Context* context, Scene* scene, Camera* camera, const IntRect& rect, RenderPath* renderPath) :
    Object(context),
    scene_(scene),
    camera_(camera),
    rect_(rect)
{
    SetRenderPath(renderPath);
}

Viewport::~Viewport() = default;

// Assigning the shared pointer drops this viewport's reference to any previous view.
void Viewport::AllocateView() { view_ = new View(context_); }

View* Viewport::GetView() const { return view_; }

void Viewport::SetScene(Scene* scene) { scene_ = scene; }

void Viewport::SetCamera(Camera* camera) { camera_ = camera; }

void Viewport::SetRect(const IntRect& rect) { rect_ = rect; }

void Viewport::SetRenderPath(RenderPath* renderPath)
{
    // A given path wins; otherwise the renderer's default is shared, and with no Renderer
    // subsystem the viewport keeps no path at all.
    if (renderPath)
        renderPath_ = renderPath;
    else if (Renderer* renderer = GetSubsystem<Renderer>())
        renderPath_ = renderer->GetDefaultRenderPath();
    else
        renderPath_.Reset();
}

bool Viewport::SetRenderPath(XMLFile* file)
{
    // The path is loaded into a fresh object and only assigned after Load succeeds.
    SharedPtr<RenderPath> renderPath(new RenderPath());
    if (!renderPath->Load(file))
        return false;
    renderPath_ = renderPath;
    return true;
}

void Viewport::SetDrawDebug(bool enable) { drawDebug_ = enable; }

Scene* Viewport::GetScene() const { return scene_.Get(); }

Camera* Viewport::GetCamera() const { return camera_.Get(); }

RenderPath* Viewport::GetRenderPath() const { return renderPath_.Get(); }

IntRect Viewport::EffectiveRect() const
{
    // A zero rectangle means the whole back buffer, e.g. (0, 0, 1280, 720) for a 1280x720 window.
    if (rect_ != IntRect::ZERO)
        return rect_;
    Graphics* graphics = GetSubsystem<Graphics>();
    return graphics ? IntRect(0, 0, graphics->GetWidth(), graphics->GetHeight()) : IntRect::ZERO;
}

Vector2 Viewport::NormalizedPosition(int x, int y) const
{
    const IntRect rect = EffectiveRect();
    // An axis of zero size has no inside to measure against: it reads as 0 rather than dividing by zero.
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // E.g. rect (100, 0, 300, 200) and x = 200 gives (200 - 100) / 200 = 0.5.
    return Vector2(width ? (float)(x - rect.left) / (float)width : 0.0f,
        height ? (float)(y - rect.top) / (float)height : 0.0f);
}

Ray Viewport::GetScreenRay(int x, int y) const
{
    Camera* camera = GetCamera();
    if (!camera)
        return Ray(Vector3::ZERO, Vector3::ZERO);
    const Vector2 position = NormalizedPosition(x, y);
    return camera->GetScreenRay(position.x, position.y);
}

Vector3 Viewport::ScreenToWorldPoint(int x, int y, float depth) const
{
    Camera* camera = GetCamera();
    if (!camera)
        return Vector3::ZERO;
    const Vector2 position = NormalizedPosition(x, y);
    return camera->ScreenToWorldPoint(Vector3(position.x, position.y, depth));
}

// Truncated towards zero; a point almost in the camera's plane projects far out, so the pixel saturates
// instead of overflowing.
static int TruncateToPixel(float value)
{
    // The comparison is negated so that NaN also takes this branch; because NaN < 0 is false, it
    // maps to 0.
    if (!(value > -2147483520.0f))
        return value < 0.0f ? -2147483647 - 1 : 0;
    if (value >= 2147483520.0f)
        return 2147483647;
    return (int)value;
}

IntVector2 Viewport::WorldToScreenPoint(const Vector3& worldPos) const
{
    Camera* camera = GetCamera();
    if (!camera)
        return IntVector2::ZERO;
    const Vector2 screen = camera->WorldToScreenPoint(worldPos);
    const IntRect rect = EffectiveRect();
    // Scales the camera's 0..1 result back into the rectangle: screen.x = 0.5 in (0, 0, 1280, 720)
    // gives pixel 640.
    return IntVector2(TruncateToPixel((float)rect.left + (float)(rect.right - rect.left) * screen.x),
        TruncateToPixel((float)rect.top + (float)(rect.bottom - rect.top) * screen.y));
}

}
