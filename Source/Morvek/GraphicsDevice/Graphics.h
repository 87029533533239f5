// The graphics device: the window, its OpenGL context and screen mode, and every GPU object.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Pair.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Resources/Decompress.h>

struct SDL_Window;

namespace Morvek
{

class GPUObject;
class Image;
class IndexBuffer;
class Matrix3;
class Matrix3x4;
class Matrix4;
class Plane;
class Rect;
class RenderSurface;
class Deserializer;
class Shader;
class ShaderPrecache;
class ShaderProgram;
class ShaderVariation;
class Texture;
class Texture2D;
class Variant;
class Vector3;
class Vector4;
class VertexBuffer;
class Viewport;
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

    /// Start a frame: targets back to the window, textures unbound, colour and depth writes on, counters
    /// zeroed, "BeginRendering" sent. False without a window or context.
    bool BeginFrame();
    /// End a frame: "EndRendering", the buffer swap, and the clean-up of unused framebuffers and scratch buffers.
    void EndFrame();
    /// Clear the buffers named by the flags (CLEAR_COLOR, CLEAR_DEPTH, CLEAR_STENCIL) inside the viewport,
    /// whatever the write masks are.
    void Clear(unsigned flags, const Color& color = Color(0.0f, 0.0f, 0.0f, 0.0f), float depth = 1.0f,
        unsigned stencil = 0);
    /// Draw vertexCount vertices of the bound vertex buffers from vertexStart.
    void Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount);
    /// Draw indexCount indices of the bound index buffer from indexStart.
    void Draw(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex, unsigned vertexCount);
    /// Draw indexed geometry instanceCount times; nothing without instancing support.
    void DrawInstanced(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned minVertex,
        unsigned vertexCount, unsigned instanceCount);
    /// Hand the commands given so far to the device without waiting for them: a software rasteriser starts
    /// drawing them while the caller goes on.
    void Flush();

    /// Bind up to four vertex streams with the elements of their masks (MASK_DEFAULT: all the buffer has);
    /// the instance matrix elements start instanceOffset vertices in. False for more than four streams or
    /// vectors of different lengths.
    bool SetVertexBuffers(const PODVector<VertexBuffer*>& buffers, const PODVector<unsigned>& elementMasks,
        unsigned instanceOffset = 0);
    /// Bind one vertex buffer with all its elements (null unbinds every stream).
    void SetVertexBuffer(VertexBuffer* buffer);
    /// Bind an index buffer (null unbinds).
    void SetIndexBuffer(IndexBuffer* buffer);

    void SetBlendMode(BlendMode mode);
    void SetColorWrite(bool enable);
    void SetCullMode(CullMode mode);
    /// The constant bias is only kept (the renderer adds it to the projection); the slope-scaled one becomes
    /// a polygon offset.
    void SetDepthBias(float constantBias, float slopeScaledBias);
    void SetDepthTest(CompareMode mode);
    void SetDepthWrite(bool enable);
    void SetFillMode(FillMode mode);
    /// Multisampled rasterisation on or off.
    void SetAntiAlias(bool enable);
    /// Stencil test with its function, operations and masks; while it is off only the switch is kept.
    void SetStencilTest(bool enable, CompareMode mode = CMP_ALWAYS, StencilOp pass = OP_KEEP, StencilOp fail = OP_KEEP,
        StencilOp zFail = OP_KEEP, unsigned stencilRef = 0, unsigned compareMask = 0xffffffff,
        unsigned writeMask = 0xffffffff);
    /// User clip plane in world space, taken to clip space with the view and projection.
    void SetClipPlane(bool enable, const Plane& clipPlane, const Matrix3x4& view, const Matrix4& projection);
    /// Bind the viewport, a rectangle with 0 at the top, clamped to the render target.
    void SetViewport(const IntRect& rect);
    /// Scissor rectangle in pixels relative to the viewport's top-left corner.
    void SetScissorTest(bool enable, const IntRect& rect);
    /// Scissor rectangle in normalised device coordinates (-1 to 1, y up); a rectangle covering the whole
    /// viewport turns scissoring off. borderInclusive widens it by one pixel right and down.
    void SetScissorTest(bool enable, const Rect& rect, bool borderInclusive = true);
    /// Forget the cached render state; with a context, set the state the engine starts from.
    void ResetCachedState();

    /// Bind a colour render target (0 to 3); a sampled texture that becomes a target is replaced by its
    /// backup on every unit.
    void SetRenderTarget(unsigned index, RenderSurface* surface);
    void SetRenderTarget(unsigned index, Texture2D* texture);
    /// Bind the depth-stencil surface. Null with colour target 0 bound takes a shared depth-stencil of the
    /// target's size (none for a target larger than the window).
    void SetDepthStencil(RenderSurface* surface);
    void SetDepthStencil(Texture2D* texture);
    void ResetRenderTarget(unsigned index);
    void ResetDepthStencil();
    /// Unbind every target and make the whole window the viewport.
    void ResetRenderTargets();
    /// Apply a changed target binding: pick (or create) the pooled framebuffer and attach the targets.
    void PrepareDraw();
    /// The target binding changed: apply it before the next clear or draw.
    void MarkFBODirty();
    /// Delete pooled framebuffers unused for FRAMEBUFFER_MAX_AGE ms (with force, all), except the bound one.
    void CleanupFramebuffers(bool force);
    /// Detach a surface from every pooled framebuffer.
    void CleanupRenderSurface(RenderSurface* surface);
    /// Copy a rectangle of the window into the texture, clipped to the window and to the texture.
    bool ResolveToTexture(Texture2D* destination, const IntRect& viewport);

    /// Bind a texture on a unit (0 to 15); the parent of colour target 0 is replaced by its backup.
    void SetTexture(unsigned index, Texture* texture);
    /// Bind a texture on unit 0 to upload to it or change its parameters.
    void SetTextureForUpdate(Texture* texture);
    /// Filter of textures that ask for the default; marks every texture's parameters dirty on a change.
    void SetDefaultTextureFilterMode(TextureFilterMode mode);
    /// Anisotropy of anisotropic filtering; marks every texture's parameters dirty on a change.
    void SetTextureAnisotropy(unsigned level);
    /// Mark the sampling parameters of every texture dirty.
    void SetTextureParametersDirty();
    /// Whether the source of a shader parameter group changed since its last upload; remembers it.
    bool NeedParameterUpdate(ShaderParameterGroup group, const void* source);
    /// Forget the sources of every parameter group.
    void ClearParameterSources();
    /// Forget the sources of the camera and object transform groups.
    void ClearTransformSources();
    /// Activate a vertex and pixel variation pair, compiling each on first use and linking the pair once
    /// (a failed compile or link is not tried again). A missing or failed variation activates no program
    /// and clears the pair.
    void SetShaders(ShaderVariation* vs, ShaderVariation* ps);
    /// Drop the cached programs whose variations are gone or no longer compiled.
    void CleanupShaderPrograms();
    /// Record every pair SetShaders activates into a shader precache file, merged with what the file holds.
    /// A recording already running ends first (writing its file).
    void BeginDumpShaders(const String& fileName);
    /// End the recording, writing its file.
    void EndDumpShaders();
    /// Compile and link every pair a shader precache file lists, leaving the last one active.
    void PrecacheShaders(Deserializer& source);
    /// The running recording; null when none.
    ShaderPrecache* GetShaderPrecache() const { return shaderPrecache_; }
    /// The variation of "Shaders/GLSL/" + name + ".glsl" for a stage and define string; null when the shader
    /// does not load. The last shader is remembered: a name that failed is looked up again only once its file
    /// exists.
    ShaderVariation* GetShader(ShaderType type, const String& name, const String& defines = String::EMPTY);
    ShaderVariation* GetShader(ShaderType type, const char* name, const char* defines);
    /// Whether the active program has a uniform for the parameter; false without one.
    bool HasShaderParameter(StringHash param) const;
    /// Whether the active program samples the unit; false without one.
    bool HasTextureUnit(TextureUnit unit) const;
    /// Upload a shader parameter to the active program by its uniform's type: a value fills a uniform with as
    /// many components or fewer and is skipped for a wider one; matrices are transposed for OpenGL. Nothing
    /// happens without an active program or for a parameter it does not have.
    void SetShaderParameter(StringHash param, float value);
    /// A float array: count / components values (vectors), up to 8 matrices (mat3, mat4).
    void SetShaderParameter(StringHash param, const float* data, unsigned count);
    void SetShaderParameter(StringHash param, const Vector2& vector);
    void SetShaderParameter(StringHash param, const Vector3& vector);
    void SetShaderParameter(StringHash param, const Vector4& vector);
    void SetShaderParameter(StringHash param, const Color& color);
    void SetShaderParameter(StringHash param, const Matrix3& matrix);
    /// Padded with the row 0 0 0 1 into a mat4.
    void SetShaderParameter(StringHash param, const Matrix3x4& matrix);
    void SetShaderParameter(StringHash param, const Matrix4& matrix);
    /// By the variant's type: bool (as 0 or 1), float, vectors, colour and matrices; other types are ignored.
    void SetShaderParameter(StringHash param, const Variant& value);

    /// Whether a window is open.
    bool IsInitialized() const;
    /// Whether no context exists (also while no window exists).
    bool IsDeviceLost() const;
    /// Why the last SetMode failed, or why SDL's video could not start: SDL's own error text or the
    /// OpenGL features missing by name. Empty after a successful SetMode.
    const String& GetFailureReason() const { return failureReason_; }

    GraphicsImpl* GetImpl() const { return impl_; }
    /// The window system's window, for the input subsystem; null when no window is open.
    SDL_Window* GetWindow() const;
    /// The device as GPU objects hold it, from any thread: null once the device is destroyed.
    const GraphicsHandle& GetHandle() const { return handle_; }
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
    /// Largest width or height of a 2D texture; 0 before the first context.
    int GetMaxTextureSize() const { return maxTextureSize_; }
    bool GetLightPrepassSupport() const { return lightPrepassSupport_; }
    bool GetDeferredSupport() const { return deferredSupport_; }
    bool GetAnisotropySupport() const { return anisotropySupport_; }
    bool GetDXTTextureSupport() const { return dxtTextureSupport_; }
    /// Turn DXT texture support off until the next context, as on devices without it: lets tests reach the
    /// decompression path of compressed images.
    void DisableDXTTextureSupport() { dxtTextureSupport_ = false; }
    /// Drop the 24-bit shadow map format (and with it the 16-bit one unless told otherwise), as on devices
    /// without them: lets tests reach the renderer's fallbacks.
    void DisableShadowMapFormats(bool hiresOnly)
    {
        hiresShadowMapFormat_ = 0;
        if (!hiresOnly)
            shadowMapFormat_ = 0;
    }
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
    /// OpenGL format of a compressed image format; 0 when the image must be decompressed.
    unsigned GetFormat(CompressedFormat format) const;
    ShaderVariation* GetVertexShader() const { return vertexShader_; }
    ShaderVariation* GetPixelShader() const { return pixelShader_; }
    /// The program in use; null when none.
    ShaderProgram* GetShaderProgram() const { return shaderProgram_; }
    /// The cached program of a pair, linked or failed; null when the pair was never activated.
    ShaderProgram* GetShaderProgram(ShaderVariation* vs, ShaderVariation* ps) const;
    /// Number of cached programs.
    unsigned GetNumShaderPrograms() const { return shaderPrograms_.Size(); }
    VertexBuffer* GetVertexBuffer(unsigned index) const;
    unsigned GetElementMask(unsigned index) const;
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
    Texture* GetTexture(unsigned index) const;
    RenderSurface* GetRenderTarget(unsigned index) const;
    RenderSurface* GetDepthStencil() const { return depthStencil_; }
    /// Size of colour target 0, else of the depth-stencil, else of the window.
    IntVector2 GetRenderTargetDimensions() const;
    const IntRect& GetViewport() const { return viewport_; }
    BlendMode GetBlendMode() const { return blendMode_; }
    bool GetColorWrite() const { return colorWrite_; }
    CullMode GetCullMode() const { return cullMode_; }
    float GetDepthConstantBias() const { return constantDepthBias_; }
    float GetDepthSlopeScaledBias() const { return slopeScaledDepthBias_; }
    CompareMode GetDepthTest() const { return depthTestMode_; }
    bool GetDepthWrite() const { return depthWrite_; }
    FillMode GetFillMode() const { return fillMode_; }
    bool GetAntiAlias() const { return antiAlias_; }
    bool GetStencilTest() const { return stencilTest_; }
    CompareMode GetStencilTestMode() const { return stencilTestMode_; }
    StencilOp GetStencilPass() const { return stencilPass_; }
    StencilOp GetStencilFail() const { return stencilFail_; }
    StencilOp GetStencilZFail() const { return stencilZFail_; }
    unsigned GetStencilRef() const { return stencilRef_; }
    unsigned GetStencilCompareMask() const { return stencilCompareMask_; }
    unsigned GetStencilWriteMask() const { return stencilWriteMask_; }
    bool GetScissorTest() const { return scissorTest_; }
    const IntRect& GetScissorRect() const { return scissorRect_; }
    bool GetUseClipPlane() const { return useClipPlane_; }
    TextureFilterMode GetDefaultTextureFilterMode() const { return defaultTextureFilterMode_; }
    unsigned GetTextureAnisotropy() const { return textureAnisotropy_; }
    /// Shared automatic depth-stencil textures by (width << 16 | height).
    const HashMap<unsigned, SharedPtr<Texture2D>>& GetDepthTextures() const { return depthTextures_; }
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

    /// The quality (QUALITY_LOW to QUALITY_HIGH) by which textures loaded from images skip top mip levels: a
    /// setting of the renderer, which writes it here; high until then.
    void SetTextureQuality(int quality) { textureQuality_ = quality; }
    int GetTextureQuality() const { return textureQuality_; }
    /// Queue a viewport of a render surface to be drawn by the renderer's next update (RenderSurface::QueueUpdate
    /// queues each viewport it holds then); the renderer takes them in the order queued.
    void QueueRenderSurfaceViewport(const WeakPtr<RenderSurface>& surface, const WeakPtr<Viewport>& viewport)
    {
        queuedSurfaceViewports_.Push(MakePair(surface, viewport));
    }
    /// The viewports queued since the renderer last took them; it empties the list.
    Vector<Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>>& GetQueuedRenderSurfaceViewports()
    {
        return queuedSurfaceViewports_;
    }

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
    /// Apply scissoring to a pixel rectangle of the render target (clamped, at least one pixel).
    void ApplyScissor(bool enable, IntRect rect);
    /// Delete every pooled framebuffer, the bound one too, and go back to the window's: the context goes.
    void ReleaseFramebuffers();
    /// Enable or disable sRGB writes when the wanted state differs from the current one.
    void SetSRGBWrite(bool enable);
    /// Apply a target's dirty sampling parameters on unit 0, putting back what unit 0 held.
    void ApplyParametersOnUnitZero(Texture* texture);

    GraphicsImpl* impl_;
    GraphicsHandle handle_;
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
    int maxTextureSize_ = 0;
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
    int textureQuality_ = QUALITY_HIGH;
    Vector<Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>> queuedSurfaceViewports_;
    /// GLEW's error from the last context creation; empty when it succeeded.
    String glewError_;
    Vector<ScratchBuffer> scratchBuffers_;
    unsigned maxScratchBufferRequest_ = 0;
    HashMap<String, TextureUnit> textureUnits_;
    VertexBuffer* vertexBuffers_[MAX_VERTEX_STREAMS] = {};
    unsigned elementMasks_[MAX_VERTEX_STREAMS] = {};
    unsigned lastInstanceOffset_ = 0;
    /// One-entry vectors through which SetVertexBuffer binds a single buffer.
    PODVector<VertexBuffer*> singleVertexBuffer_;
    PODVector<unsigned> singleElementMask_;
    IndexBuffer* indexBuffer_ = nullptr;
    Texture* textures_[MAX_TEXTURE_UNITS] = {};
    unsigned textureTypes_[MAX_TEXTURE_UNITS] = {};
    RenderSurface* renderTargets_[MAX_RENDERTARGETS] = {};
    RenderSurface* depthStencil_ = nullptr;
    HashMap<unsigned, SharedPtr<Texture2D>> depthTextures_;
    IntRect viewport_;
    /// Arguments of the last glViewport (x, y, width, height), so that repeating a viewport costs nothing.
    IntRect glViewport_;
    BlendMode blendMode_ = BLEND_REPLACE;
    bool colorWrite_ = true;
    CullMode cullMode_ = CULL_NONE;
    float constantDepthBias_ = 0.0f;
    float slopeScaledDepthBias_ = 0.0f;
    CompareMode depthTestMode_ = CMP_ALWAYS;
    bool depthWrite_ = false;
    FillMode fillMode_ = FILL_SOLID;
    bool scissorTest_ = false;
    IntRect scissorRect_;
    bool stencilTest_ = false;
    CompareMode stencilTestMode_ = CMP_ALWAYS;
    StencilOp stencilPass_ = OP_KEEP;
    StencilOp stencilFail_ = OP_KEEP;
    StencilOp stencilZFail_ = OP_KEEP;
    unsigned stencilRef_ = 0;
    unsigned stencilCompareMask_ = 0xffffffff;
    unsigned stencilWriteMask_ = 0xffffffff;
    bool useClipPlane_ = false;
    bool antiAlias_ = true;
    TextureFilterMode defaultTextureFilterMode_ = FILTER_TRILINEAR;
    unsigned textureAnisotropy_ = 1;
    /// Last source uploaded per shader parameter group; M_MAX_UNSIGNED_PTR when unknown.
    const void* shaderParameterSources_[MAX_SHADER_PARAMETER_GROUPS] = {};
    ShaderVariation* vertexShader_ = nullptr;
    ShaderVariation* pixelShader_ = nullptr;
    ShaderProgram* shaderProgram_ = nullptr;
    /// The last shader GetShader looked up, and the name it asked for (also when that failed).
    String lastShaderName_;
    SharedPtr<Shader> lastShader_;
    /// Records the activated pairs between BeginDumpShaders and EndDumpShaders.
    SharedPtr<ShaderPrecache> shaderPrecache_;
    /// Every pair activated since the last release, with its program (also one that failed to link).
    HashMap<Pair<ShaderVariation*, ShaderVariation*>, SharedPtr<ShaderProgram>> shaderPrograms_;
};

}
