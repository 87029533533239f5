// A window that shows a scene through a camera.
#pragma once

#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/UI/Window.h>

namespace Morvek
{

class Camera;
class Node;
class Scene;
class Texture2D;
class Viewport;

/// Renders a scene through its own viewport into a colour texture the size of the element, with a depth
/// texture of its own, and draws that texture as its image. A scene the view owns lives as long as the view
/// holds it; one it does not own is only watched, so the view never destroys it.
class View3D : public Window
{
    MORVEK_UI_ELEMENT(View3D, Window);

public:
    explicit View3D(Context* context);
    /// Releases the scene (see SetView), the camera node, the viewport and both textures.
    ~View3D() override;
    /// Registers the factory in the "UI" category, the window's attributes and its own.
    static void RegisterObject(Context* context);

    /// Sizes both textures to the element and points the colour target at the viewport.
    void OnResize() override;

    /// Shows a scene through a camera (no camera: none) and renders it once. With ownScene the view keeps the
    /// scene alive; without, it only watches it.
    void SetView(Scene* scene, Camera* camera, bool ownScene = true);
    /// The colour texture's format; a change makes the textures anew.
    void SetFormat(unsigned format);
    /// Render every frame, or only when asked through QueueUpdate.
    void SetAutoUpdate(bool enable);
    /// With automatic updates off, renders the scene once in the next frame.
    void QueueUpdate();

    Scene* GetScene() const;
    Node* GetCameraNode() const;
    Texture2D* GetRenderTexture() const;
    Texture2D* GetDepthTexture() const;
    Viewport* GetViewport() const;
    unsigned GetFormat() const { return rttFormat_; }
    bool GetAutoUpdate() const { return autoUpdate_; }

private:
    /// Drops the view's hold on the scene.
    void ReleaseScene();

    SharedPtr<Texture2D> renderTexture_;
    SharedPtr<Texture2D> depthTexture_;
    SharedPtr<Viewport> viewport_;
    /// Held only when the view owns the scene.
    SharedPtr<Scene> ownedScene_;
    WeakPtr<Scene> scene_;
    SharedPtr<Node> cameraNode_;
    unsigned rttFormat_;
    bool ownScene_ = true;
    bool autoUpdate_ = true;
};

}
