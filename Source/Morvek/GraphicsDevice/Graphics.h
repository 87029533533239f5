// The graphics device: the window, its OpenGL context and screen mode, and every GPU object.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class GPUObject;
class Image;
class IndexBuffer;
class VertexBuffer;
struct GraphicsImpl;

/// A CPU buffer lent to unshadowed buffer locks; pooled by the graphics device.
struct ScratchBuffer
{
    SharedArrayPtr<unsigned char> data_;
    unsigned size_ = 0;
    bool reserved_ = false;
};

/// The graphics device subsystem: the one object through which the engine reaches the window and OpenGL.
/// A mode change re-creates the context; every GPU object is told before (device lost) and after (reset).
/// Everything runs on the main thread, except that GPU objects may be created and destroyed elsewhere.
class Graphics : public Object
{
    MORVEK_OBJECT(Graphics, Object);

public:
    /// Starts SDL's video, joystick and game controller support, and audio on its own (its failure is
    /// ignored). Opens no window yet.
    explicit Graphics(Context* context);
    /// Closes the window, releasing every GPU object, and shuts SDL down.
    ~Graphics() override;

    /// Set the screen mode, opening or re-creating the window and its context when needed. Fullscreen or
    /// borderless windows are not resizable; borderless wins over fullscreen. A 0 x 0 size means 1024 x 768
    /// (maximised when resizable) windowed, the desktop size fullscreen. False when no window or context
    /// could be made or the OpenGL features the engine needs are missing (GetFailureReason says why).
    bool SetMode(int width, int height, bool fullscreen, bool borderless, bool resizable, bool vsync, bool tripleBuffer,
        int multiSample);
    /// Change the size, keeping the other settings of the mode.
    bool SetMode(int width, int height);
    /// Switch between fullscreen and windowed, keeping the size and the other settings.
    bool ToggleFullscreen();
    /// Close the window, releasing every GPU object.
    void Close();
    /// Write sRGB to the window; kept only when sRGB writes are supported.
    void SetSRGB(bool enable);
    void SetWindowTitle(const String& title);
    /// Window icon from an image of 3 or 4 components; the image is referenced, not owned.
    void SetWindowIcon(Image* image);
    /// Move the window; without a window the position is used when one is created.
    void SetWindowPosition(const IntVector2& position);
    void SetWindowPosition(int x, int y);
    /// Screen orientations the window allows, as SDL's orientation hint; applied at once.
    void SetOrientations(const String& orientations);
    /// Render into a window supplied by a host: its X11 Window id. Taken only while no window is open.
    void SetExternalWindow(void* window);
    /// Accepted and ignored on this device.
    void SetForceSM2(bool enable);
    /// Accepted and ignored on this device.
    void SetFlushGPU(bool enable);
    void Maximize();
    void Minimize();
    /// Read the window's back buffer into an RGB image of the window size, top row first.
    bool TakeScreenShot(Image& destImage);

    /// The window was moved: store the position and send "WindowPos" when it changed.
    void OnWindowMoved();
    /// The window was resized: store the size and send "ScreenMode" when it changed.
    void OnWindowResized();

    /// Tell every GPU object that the context goes (or release them all) and destroy the context, and
    /// with closeWindow the window as well (never a host's window, unless everything is released).
    void Release(bool clearGPUObjects, bool closeWindow);
    /// Create the context when the window has none and tell every GPU object the device is back.
    void Restore();

    /// Register a GPU object; called by GPUObject on construction, from any thread.
    void AddGPUObject(GPUObject* object);
    /// Unregister a GPU object; called by GPUObject on destruction, from any thread.
    void RemoveGPUObject(GPUObject* object);

    /// Lend a scratch buffer of at least size bytes; null for 0 bytes.
    void* ReserveScratchBuffer(unsigned size);
    /// Give back a scratch buffer.
    void FreeScratchBuffer(void* buffer);
    /// Shrink free scratch buffers larger than twice the largest request since the last clean-up.
    void CleanupScratchBuffers();

    /// Bind an index buffer (null unbinds).
    void SetIndexBuffer(IndexBuffer* buffer);
    /// Bind one vertex buffer with all its elements on stream 0 (null unbinds every stream).
    void SetVertexBuffer(VertexBuffer* buffer);
    /// Bind the viewport, a rectangle with 0 at the top, clamped to the render target.
    void SetViewport(const IntRect& rect);
    /// Clear the colour, depth and stencil buffers named by the flags.
    void Clear(unsigned flags, const Color& color = Color(0.0f, 0.0f, 0.0f, 0.0f), float depth = 1.0f,
        unsigned stencil = 0);
    /// Forget the cached render state; with a context, set the state the engine starts from.
    void ResetCachedState();
    /// Unbind the render targets and make the whole window the viewport.
    void ResetRenderTargets();

    /// Whether a window is open.
    bool IsInitialized() const;
    /// Whether no context exists (also while no window exists).
    bool IsDeviceLost() const;
    /// Why the last SetMode failed, or why SDL's video could not start: SDL's own error text or the
    /// OpenGL features missing by name. Empty after a successful SetMode.
    const String& GetFailureReason() const { return failureReason_; }

    GraphicsImpl* GetImpl() const { return impl_; }
    void* GetExternalWindow() const { return externalWindow_; }
    const String& GetWindowTitle() const { return windowTitle_; }
    const String& GetOrientations() const { return orientations_; }
    /// The window's position; (0, 0) when no window is open.
    IntVector2 GetWindowPosition() const;
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetMultiSample() const { return multiSample_; }
    IntVector2 GetSize() const { return IntVector2(width_, height_); }
    bool GetFullscreen() const { return fullscreen_; }
    bool GetBorderless() const { return borderless_; }
    bool GetResizable() const { return resizable_; }
    bool GetVSync() const { return vsync_; }
    bool GetTripleBuffer() const { return tripleBuffer_; }
    bool GetSRGB() const { return sRGB_; }
    bool GetInstancingSupport() const { return instancingSupport_; }
    bool GetLightPrepassSupport() const { return lightPrepassSupport_; }
    bool GetDeferredSupport() const { return deferredSupport_; }
    bool GetAnisotropySupport() const { return anisotropySupport_; }
    bool GetDXTTextureSupport() const { return dxtTextureSupport_; }
    bool GetSRGBSupport() const { return sRGBSupport_; }
    bool GetSRGBWriteSupport() const { return sRGBWriteSupport_; }
    unsigned GetNumPrimitives() const { return numPrimitives_; }
    unsigned GetNumBatches() const { return numBatches_; }
    /// The distinct sizes of the first display's modes, in the order SDL lists them.
    PODVector<IntVector2> GetResolutions() const;
    /// Size of the first display's desktop mode.
    IntVector2 GetDesktopResolution() const;
    /// Multisample levels offered for selection: only 1.
    PODVector<int> GetMultiSampleLevels() const;
    /// Depth formats of the renderer's shadow maps.
    unsigned GetShadowMapFormat() const { return shadowMapFormat_; }
    unsigned GetHiresShadowMapFormat() const { return hiresShadowMapFormat_; }
    /// Colour format that must accompany a depth-only target: none on this device.
    unsigned GetDummyColorFormat() const { return 0; }
    const String& GetShaderPath() const { return shaderPath_; }
    const String& GetShaderExtension() const { return shaderExtension_; }
    /// The texture unit of a sampler name, MAX_TEXTURE_UNITS when unknown.
    TextureUnit GetTextureUnit(const String& name);
    VertexBuffer* GetVertexBuffer(unsigned index) const;
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
    const IntRect& GetViewport() const { return viewport_; }
    /// Size of the bound render target: the window's.
    IntVector2 GetRenderTargetDimensions() const;
    /// The live GPU objects, in registration order; lock GetGPUObjectMutex while reading from other threads.
    const PODVector<GPUObject*>& GetGPUObjects() const { return gpuObjects_; }
    Mutex& GetGPUObjectMutex() { return gpuObjectMutex_; }
    const Vector<ScratchBuffer>& GetScratchBuffers() const { return scratchBuffers_; }

    static unsigned GetAlphaFormat();
    static unsigned GetLuminanceFormat();
    static unsigned GetLuminanceAlphaFormat();
    static unsigned GetRGBFormat();
    static unsigned GetRGBAFormat();
    static unsigned GetRGBA16Format();
    static unsigned GetRGBAFloat16Format();
    static unsigned GetRGBAFloat32Format();
    static unsigned GetRG16Format();
    static unsigned GetRGFloat16Format();
    static unsigned GetRGFloat32Format();
    static unsigned GetFloat16Format();
    static unsigned GetFloat32Format();
    static unsigned GetDepthStencilFormat();
    static unsigned GetReadableDepthFormat();
    /// Format of a render target format name ("rgba", "d24s8" ...), case and surrounding spaces ignored;
    /// RGB for unknown names.
    static unsigned GetFormat(const String& formatName);

private:
    /// Apply the window icon, when one is set and converts to an SDL surface.
    void CreateWindowIcon();
    /// Initialise GLEW on the current context and read the features; false when a required one is missing.
    bool CheckFeatures();
    /// Record why SetMode failed; returns false.
    bool Fail(const String& reason);
    /// Call a GPU object operation on each object registered when the walk starts and still registered
    /// when its turn comes. Runs under the GPU object lock, which the operations may take again.
    template <class F> void ForEachGPUObject(F operation);
    void SendScreenModeEvent();

    GraphicsImpl* impl_;
    String windowTitle_;
    WeakPtr<Image> windowIcon_;
    void* externalWindow_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    IntVector2 position_;
    int multiSample_ = 1;
    bool fullscreen_ = false;
    bool borderless_ = false;
    bool resizable_ = false;
    bool vsync_ = false;
    bool tripleBuffer_ = false;
    bool sRGB_ = false;
    bool instancingSupport_ = false;
    bool lightPrepassSupport_ = false;
    bool deferredSupport_ = false;
    bool anisotropySupport_ = false;
    bool dxtTextureSupport_ = false;
    bool sRGBSupport_ = false;
    bool sRGBWriteSupport_ = false;
    unsigned numPrimitives_ = 0;
    unsigned numBatches_ = 0;
    PODVector<GPUObject*> gpuObjects_;
    Mutex gpuObjectMutex_;
    bool releasingGPUObjects_ = false;
    /// Nesting of GPU object walks, and the objects that left the list during the outermost one.
    unsigned gpuObjectWalks_ = 0;
    HashSet<GPUObject*> gpuObjectsLeftDuringWalk_;
    unsigned shadowMapFormat_;
    unsigned hiresShadowMapFormat_;
    String orientations_;
    String shaderPath_;
    String shaderExtension_;
    String failureReason_;
    /// GLEW's error from the last context creation; empty when it succeeded.
    String glewError_;
    Vector<ScratchBuffer> scratchBuffers_;
    unsigned maxScratchBufferRequest_ = 0;
    HashMap<String, TextureUnit> textureUnits_;
    VertexBuffer* vertexBuffers_[MAX_VERTEX_STREAMS] = {};
    unsigned elementMasks_[MAX_VERTEX_STREAMS] = {};
    IndexBuffer* indexBuffer_ = nullptr;
    IntRect viewport_;
    CullMode cullMode_ = CULL_NONE;
    CompareMode depthTestMode_ = CMP_ALWAYS;
    bool depthWrite_ = false;
    bool colorWrite_ = true;
};

/// Register the object factories of the graphics classes.
void RegisterGraphicsLibrary(Context* context);

}
