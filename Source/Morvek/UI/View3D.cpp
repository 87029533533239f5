/*
 * Renders a scene into a texture that the element then draws as its own image. OnResize sizes the
 * colour and depth targets and links them to the viewport, so nothing is drawn until the element
 * has a positive size, and SetFormat reuses it to rebuild the targets. SetView swaps the scene and
 * camera and keeps a strong reference only to a scene it owns. QueueUpdate asks the surface for
 * one render when automatic updates are off.
 */
#include <Morvek/UI/View3D.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

View3D::View3D(Context* context) :
    Window(context),
    renderTexture_(new Texture2D(context)),
    depthTexture_(new Texture2D(context)),
    viewport_(new Viewport(context)),
    rttFormat_(Graphics::GetRGBFormat())
{
}

View3D::~View3D() { ReleaseScene(); }

void View3D::RegisterObject(Context* context)
{
    context->RegisterFactory<View3D>("UI");
    context->CopyBaseAttributes<Window, View3D>();
    MORVEK_ACCESSOR_ATTRIBUTE("Auto Update", GetAutoUpdate, SetAutoUpdate, bool, true, AM_FILE);
}

void View3D::OnResize()
{
    const int width = GetWidth();
    const int height = GetHeight();
    // A zero or negative size returns early, so the previous textures stay in place until a real
    // size arrives.
    if (width <= 0 || height <= 0)
        return;

    renderTexture_->SetSize(width, height, rttFormat_, TEXTURE_RENDERTARGET);
    depthTexture_->SetSize(width, height, Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL);
    RenderSurface* surface = renderTexture_->GetRenderSurface();
    if (surface)
    {
        // Linking the depth texture's surface gives the colour target a depth buffer of the same
        // size.
        surface->SetViewport(0, viewport_);
        surface->SetUpdateMode(autoUpdate_ ? SURFACE_UPDATEALWAYS : SURFACE_MANUALUPDATE);
        surface->SetLinkedDepthStencil(depthTexture_->GetRenderSurface());
    }

    SetTexture(renderTexture_);
    SetImageRect(IntRect(0, 0, width, height));
    // With manual updates nothing would redraw the resized texture, so one render is queued.
    if (!autoUpdate_)
        QueueUpdate();
}

void View3D::SetView(Scene* scene, Camera* camera, bool ownScene)
{
    // The previous scene is let go first, so an owned scene whose only holder was this view may be
    // destroyed here.
    ReleaseScene();
    scene_ = scene;
    if (ownScene)
        ownedScene_ = scene;
    cameraNode_ = camera ? camera->GetNode() : nullptr;
    ownScene_ = ownScene;
    viewport_->SetScene(scene);
    viewport_->SetCamera(camera);
    QueueUpdate();
}

void View3D::SetFormat(unsigned format)
{
    // An unchanged format returns early so the textures are not rebuilt.
    if (format == rttFormat_)
        return;
    rttFormat_ = format;
    OnResize();
}

void View3D::SetAutoUpdate(bool enable)
{
    if (enable == autoUpdate_)
        return;
    autoUpdate_ = enable;
    // Before the first positive resize there is no surface; OnResize applies the mode when it
    // creates one.
    if (RenderSurface* surface = renderTexture_->GetRenderSurface())
        surface->SetUpdateMode(autoUpdate_ ? SURFACE_UPDATEALWAYS : SURFACE_MANUALUPDATE);
}

void View3D::QueueUpdate()
{
    // In automatic mode the surface already renders every frame, so queuing adds nothing.
    if (autoUpdate_)
        return;
    if (RenderSurface* surface = renderTexture_->GetRenderSurface())
        surface->QueueUpdate();
}

Scene* View3D::GetScene() const { return scene_; }

Node* View3D::GetCameraNode() const { return cameraNode_; }

Texture2D* View3D::GetRenderTexture() const { return renderTexture_; }

Texture2D* View3D::GetDepthTexture() const { return depthTexture_; }

Viewport* View3D::GetViewport() const { return viewport_; }

void View3D::ReleaseScene()
{
    // A scene the view does not own was never held, so letting go cannot destroy it.
    ownedScene_.Reset();
    scene_.Reset();
}

}
