// The renderer subsystem: quality settings, the back buffer's viewports and the frame.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Pair.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Renderer/FrameInfo.h>

namespace Morvek
{

class Camera;
class Drawable;
class OcclusionBuffer;
class Geometry;
class Graphics;
class Light;
class Material;
class Node;
class Octree;
class Pass;
class ResourceCache;
class RenderPath;
class RenderSurface;
class Technique;
class Texture2D;
class TextureCube;
class VertexBuffer;
class View;
class Viewport;
class XMLFile;
class Zone;
struct Batch;

/// Most back-buffer viewports; indices at or above it are refused, as render surfaces refuse them.
static constexpr unsigned MAX_VIEWPORTS = 64;
/// Vertices of the instancing buffer when it is made; it grows by doubling from here.
static constexpr unsigned INSTANCING_BUFFER_DEFAULT_SIZE = 1024;
/// Screen buffers and occlusion buffers not handed out for longer than this are released.
static constexpr unsigned MAX_BUFFER_AGE = 1000;
/// Variations a per-pixel lit pass loads per stage, and those of per-vertex lit and unlit passes.
static constexpr unsigned NUM_PERPIXEL_VS_VARIATIONS = 24;
static constexpr unsigned NUM_PERPIXEL_PS_VARIATIONS = 32;
static constexpr unsigned NUM_PERVERTEX_VS_VARIATIONS = 20;
static constexpr unsigned NUM_UNLIT_VS_VARIATIONS = 4;
static constexpr unsigned NUM_VERTEXLIT_PS_VARIATIONS = 2;
/// Pixel shader define strings of light volumes: light kind, specular, shadow, orthographic.
static constexpr unsigned NUM_LIGHT_VOLUME_PS_VARIATIONS = 32;

/// Turns viewports into frames. Holds the quality settings every view obeys, the back buffer's viewports and
/// the default resources (render path, zone, material, light ramp and spot textures). Once a frame, on
/// "RenderUpdate", it queues the viewports; the engine's render step calls Render. Created by the engine when
/// it runs with a window; it initialises once the window exists and does nothing per frame before that.
class Renderer : public Object
{
    MORVEK_OBJECT(Renderer, Object);

public:
    explicit Renderer(Context* context);
    ~Renderer() override;

    /// Resize the viewport list (new entries null); counts above MAX_VIEWPORTS are capped.
    void SetNumViewports(unsigned num);
    /// Store a viewport (null allowed), growing the list; indices of MAX_VIEWPORTS or more change nothing.
    void SetViewport(unsigned index, Viewport* viewport);
    /// Make a render path the default; null is ignored.
    void SetDefaultRenderPath(RenderPath* renderPath);
    /// Load a render path from the file and make it the default only when that succeeds.
    void SetDefaultRenderPath(XMLFile* file);
    /// Values below 2 become 1.
    void SetTextureAnisotropy(int level);
    void SetTextureFilterMode(TextureFilterMode mode);
    /// Clamped to QUALITY_LOW..QUALITY_HIGH; a change reloads the textures of the resource cache.
    void SetTextureQuality(int quality);
    /// Clamped to QUALITY_LOW..QUALITY_MAX; a change makes shaders and views be rebuilt.
    void SetMaterialQuality(int quality);
    /// Ignored without a graphics device or when it has no shadow maps.
    void SetDrawShadows(bool enable);
    /// Ignored without a graphics device; at least 64, rounded up to a power of two.
    void SetShadowMapSize(int size);
    /// Ignored without a graphics device; masked to 0..3, and to the 16-bit qualities without 24-bit shadow maps.
    void SetShadowQuality(int quality);
    void SetReuseShadowMaps(bool enable);
    /// Values of 0 or less are ignored.
    void SetMaxShadowMaps(int count);
    /// Stays off while there is no instancing buffer.
    void SetDynamicInstancing(bool enable);
    /// Values below 2 become 2.
    void SetMinInstances(int instances);
    /// Negative values become 0.
    void SetMaxInstanceTriangles(int triangles);
    /// Negative values become 0.
    void SetMaxSortedInstances(int instances);
    /// Instanced groups of at least this many (and two or more) instances in the scene passes draw in two parts,
    /// the nearest third of the instances first and the device flushed after it, so that a software rasteriser
    /// draws the first part while the rest is set up; 0 draws every group in one call. Negative values become 0.
    void SetSplitInstances(int instances);
    /// Negative values become 0.
    void SetMaxOccluderTriangles(int triangles);
    /// Values below 1 become 1.
    void SetOcclusionBufferSize(int size);
    /// Negative values become 0.
    void SetOccluderSizeThreshold(float screenSize);
    void SetMobileShadowBiasMul(float mul);
    void SetMobileShadowBiasAdd(float add);
    void SetHDRRendering(bool enable);
    void SetSpecularLighting(bool enable);
    /// Shaders are reloaded at the start of the next update.
    void ReloadShaders();
    /// Release the shader variations of every pass of every cached material's techniques now and mark the
    /// frame; the update calls it when shaders are due for reloading.
    void RefreshShaders();

    /// Queue a viewport for this frame; a null render surface means the back buffer, a null viewport is ignored.
    void QueueViewport(RenderSurface* renderTarget, Viewport* viewport);
    /// Queue every viewport of a render surface in index order. (A surface asked to update queues its
    /// viewports with the device instead, from which the update takes them.)
    void QueueRenderSurface(RenderSurface* renderTarget);

    /// Fill a technique pass's variation lists with every combination of the renderer's defines its lighting
    /// mode can ask for, and mark them loaded at the shader reset frame; nothing without such a pass.
    void LoadPassVariations(Technique* technique, StringHash passType);
    /// Pick a batch's vertex and pixel shader from its pass's variations (loading them when the pass has none
    /// or they are older than the last shader reload) by geometry type, lights, shadow and height fog. An
    /// instanced batch turns static without dynamic instancing or for geometries over 3 x maxInstanceTriangles
    /// indices. A per-pixel pass without a light gets no shaders; missing variations leave them unchanged.
    void ChooseBatchShaders(Batch& batch, Technique* technique, bool allowShadows);
    /// Pick a light volume batch's shaders by the light's kind, shadow and specular and the camera's
    /// projection, followed by the given defines.
    void ChooseLightVolumeShaders(Batch& batch, const String& vsName, const String& psName, const String& vsDefines,
        const String& psDefines);
    /// A pooled render target for this view: each request of a kind in one view gets a buffer of its own,
    /// the next view and frame get the same ones again; a persistent key always gets the same buffer (float
    /// ones start cleared). Sizes are clamped to 1 .. the device's largest texture; depth formats are never
    /// filtered or sRGB. Null without a device or when the texture cannot be made.
    Texture2D* GetScreenBuffer(int width, int height, unsigned format, bool filtered, bool sRGB,
        unsigned persistentKey = 0);
    /// A pooled depth-stencil surface of the size; null when the size is the window's (the back buffer's own
    /// depth-stencil serves) and the window is not multisampled.
    RenderSurface* GetDepthStencil(int width, int height);
    /// The volume of the light's type: a screen quad for directional lights, a unit frustum for spot
    /// lights, a bevelled cube for point lights; null without a light or before initialisation.
    Geometry* GetLightGeometry(Light* light) const;
    /// The full-screen quad (the directional light volume).
    Geometry* GetQuadGeometry() const { return dirLightGeometry_; }
    /// The instance transform buffer while dynamic instancing is on, else null.
    VertexBuffer* GetInstancingBuffer() const { return dynamicInstancing_ ? instancingBuffer_.Get() : nullptr; }
    /// Grow the instancing buffer to hold numInstances transforms, doubling from its starting size; false
    /// without the buffer, with dynamic instancing off, or when it cannot grow (it then keeps its old size).
    bool ResizeInstancingBuffer(unsigned numInstances);
    /// Set the cull mode, swapped between clockwise and counter-clockwise for a camera with reverse culling.
    void ApplyCullMode(CullMode mode, Camera* camera);
    /// Before each view renders: screen buffer counts back to 0, the light stencil reference to 1.
    void BeginViewRendering();
    /// A pooled occlusion buffer set to the camera's view, the occlusion buffer size across and as high as the
    /// camera's aspect ratio makes it; each request of a frame gets a buffer of its own. Null without a camera.
    OcclusionBuffer* GetOcclusionBuffer(Camera* camera);
    /// Occlusion buffers pooled, handed out this frame or not.
    unsigned GetNumOcclusionBuffers() const { return occlusionBuffers_.Size(); }
    /// Release pooled screen and occlusion buffers not handed out for MAX_BUFFER_AGE ms; called at the end of
    /// Render.
    void ExpireBuffers();
    /// Release every pooled screen and occlusion buffer.
    void DropBuffers();
    /// The pixel shader define string of a light volume variation (index below NUM_LIGHT_VOLUME_PS_VARIATIONS).
    const String& GetLightVolumePSDefines(unsigned index) const { return lightVolumePSDefines_[index]; }
    /// Screen buffers pooled for every kind and size.
    unsigned GetNumScreenBuffers() const;

    /// Prepare the frame's views; nothing without an initialised device.
    void Update(float timeStep);
    /// Draw the prepared views; with none, clear the back buffer to the default fog colour.
    void Render();
    /// Queue the debug shapes of what the prepared views that draw debug geometry saw, into their scene's debug
    /// renderer: every visible drawable's and light's, each once whatever the number of views.
    void DrawDebugGeometry(bool depthTest);

    unsigned GetNumViewports() const { return viewports_.Size(); }
    /// Null when out of range.
    Viewport* GetViewport(unsigned index) const;
    RenderPath* GetDefaultRenderPath() const { return defaultRenderPath_; }
    /// The zone of whatever lies in no zone of its scene; its fog colour is also the clear colour of a frame
    /// without views. In no scene; exists from construction.
    Zone* GetDefaultZone() const { return defaultZone_; }
    Material* GetDefaultMaterial() const { return defaultMaterial_; }
    Texture2D* GetDefaultLightRamp() const { return defaultLightRamp_; }
    Texture2D* GetDefaultLightSpot() const { return defaultLightSpot_; }
    int GetTextureAnisotropy() const { return textureAnisotropy_; }
    TextureFilterMode GetTextureFilterMode() const { return textureFilterMode_; }
    int GetTextureQuality() const { return textureQuality_; }
    int GetMaterialQuality() const { return materialQuality_; }
    bool GetDrawShadows() const { return drawShadows_; }
    int GetShadowMapSize() const { return shadowMapSize_; }
    int GetShadowQuality() const { return shadowQuality_; }
    bool GetReuseShadowMaps() const { return reuseShadowMaps_; }
    int GetMaxShadowMaps() const { return maxShadowMaps_; }
    bool GetDynamicInstancing() const { return dynamicInstancing_; }
    int GetMinInstances() const { return minInstances_; }
    int GetMaxInstanceTriangles() const { return maxInstanceTriangles_; }
    int GetMaxSortedInstances() const { return maxSortedInstances_; }
    int GetSplitInstances() const { return splitInstances_; }
    int GetMaxOccluderTriangles() const { return maxOccluderTriangles_; }
    int GetOcclusionBufferSize() const { return occlusionBufferSize_; }
    float GetOccluderSizeThreshold() const { return occluderSizeThreshold_; }
    float GetMobileShadowBiasMul() const { return mobileShadowBiasMul_; }
    float GetMobileShadowBiasAdd() const { return mobileShadowBiasAdd_; }
    bool GetHDRRendering() const { return hdrRendering_; }
    bool GetSpecularLighting() const { return specularLighting_; }
    /// Views prepared by the last update.
    unsigned GetNumViews() const { return views_.Size(); }
    /// A view prepared by the last update; null when out of range or gone.
    View* GetView(unsigned index) const;
    /// Visible geometry drawables of the first prepared view, or with allViews of all of them.
    unsigned GetNumGeometries(bool allViews = false) const;
    /// Visible lights of the first prepared view, or of all of them.
    unsigned GetNumLights(bool allViews = false) const;
    /// Occluders of the first prepared view, or of all of them.
    unsigned GetNumOccluders(bool allViews = false) const;
    /// Light queues given a shadow map, in the first prepared view or in all of them.
    unsigned GetNumShadowMaps(bool allViews = false) const;
    /// Primitives drawn by the last render; 0 when it drew no view.
    unsigned GetNumPrimitives() const { return numPrimitives_; }
    /// Draw calls of the last render; 0 when it drew no view.
    unsigned GetNumBatches() const { return numBatches_; }
    /// The record handed to octree, drawable and view updates.
    const FrameInfo& GetFrameInfo() const { return frame_; }
    /// Frame at which shaders were last reloaded; all bits set before the first.
    unsigned GetShaderResetFrame() const { return shaderResetFrame_; }
    /// Reference value of the next light marked in the stencil buffer.
    unsigned char GetStencilLightValue() const { return stencilLightValue_; }
    bool IsInitialized() const { return initialized_; }

    // Used by batches and views.
    /// The screen area a spot or point light reaches, in normalised device coordinates; computed once per light
    /// and camera while a view renders.
    const Rect& GetLightScissorRect(Light* light, Camera* camera);
    /// Restrict drawing to the screen area a spot or point light reaches (edges inclusive); other lights turn
    /// scissoring off.
    void ScissorToLight(Light* light, Camera* camera);
    /// Mark the pixels a spot or point light's volume covers in the stencil buffer with the next reference
    /// value and leave the stencil test passing only there; the 256th light of a view wraps the reference and
    /// clears the stencil buffer first. Directional lights, and a camera inside the volume, turn the stencil
    /// test off instead.
    void StencilMarkLight(Light* light, Camera* camera);

    // Shadow maps, shadow cameras and the cube maps of point light shadows.
    /// A depth texture for the light's shadows in this view, sized by the shadow map size and the light's
    /// resolution, shrunk for small spot and point lights with automatic size reduction, widened for cascades
    /// and cube faces. With reuse every light of a size shares one map; otherwise each light holds its own, at
    /// most maxShadowMaps of a size. Null without shadow map formats, when the holders of the size are at the
    /// limit, or when the device cannot make the size (remembered: later requests get null at once).
    Texture2D* GetShadowMap(Light* light, Camera* camera, unsigned viewWidth, unsigned viewHeight);
    /// A camera for one shadow split, pooled and handed out from the start of the pool each frame. Perspective
    /// with zoom 1; every other setting is the caller's. Safe to call from worker threads.
    Camera* GetShadowCamera();
    /// Forget which lights hold shadow maps, so that the next view can hand the same maps out again.
    void ClearShadowMapUsers();
    /// Release every pooled shadow map and dummy colour target.
    void ReleaseShadowMaps();
    /// Called by a view about to draw a shadow map: whether the map's depth is already cleared (cleared ahead
    /// at the start of the frame, nothing drawn into it since). The answer is true once only; the map is then
    /// cleared ahead again next frame.
    bool BeginShadowMapDraw(Texture2D* shadowMap);
    /// Make a shadow map the depth target over its whole area, with its linked colour target for devices that
    /// cannot draw depth alone and no other colour target.
    static void SetShadowMapTargets(Graphics* graphics, Texture2D* shadowMap);
    /// Why a resource that a file names is missing: "<what> '<name>' was not found" when there is no such
    /// file, else "... could not be loaded" (its own load said why).
    static String DescribeMissing(const ResourceCache* cache, const char* what, const String& name);
    /// Report why the default render path is empty, when its file did not load (a view about to draw with it
    /// calls this).
    void ReportDefaultRenderPathFailure() const;
    /// Shadow maps pooled, of every size (failed sizes not counted).
    unsigned GetNumPooledShadowMaps() const;
    /// Shadow cameras pooled, and handed out this frame.
    unsigned GetNumShadowCameras() const { return shadowCameraNodes_.Size(); }
    unsigned GetNumUsedShadowCameras() const { return numShadowCameras_; }
    /// For point light shadows: which axis a direction leads along, and where on the six-face shadow map it
    /// lands. Null without shadow map formats.
    TextureCube* GetFaceSelectCubeMap() const { return faceSelectCubeMap_; }
    TextureCube* GetIndirectionCubeMap() const { return indirectionCubeMap_; }
    /// Fill the point light cube maps again when the device lost their contents.
    void RestoreShadowCubeMaps();

private:
    /// Take the device and make the default resources; does nothing until the window exists.
    void Initialize();
    void HandleScreenMode(StringHash eventType, VariantMap& eventData);
    void HandleGraphicsFeatures(StringHash eventType, VariantMap& eventData);
    void HandleRenderUpdate(StringHash eventType, VariantMap& eventData);
    void HandleDeviceLost(StringHash eventType, VariantMap& eventData);
    /// The device when it exists, is initialised and holds its context.
    Graphics* GetUsableGraphics() const;
    /// Textures read the texture quality from the device: it follows the registered renderer, and is high
    /// without one.
    void WriteDeviceTextureQuality(int quality) const;
    /// Append the viewports render surfaces queued with the device since the last look, in their order.
    void TakeQueuedRenderSurfaces(Graphics* graphics);
    /// Clear the depth of last frame's shadow maps and flush: a software rasteriser's threads then clear them
    /// while the main thread prepares the views, instead of at the start of the shadow draws.
    void ClearShadowMapsAhead(Graphics* graphics);
    /// Fill the variation lists of a pass (see LoadPassVariations).
    void LoadPassShaders(Pass* pass);
    /// Build the directional, spot and point light volumes.
    void CreateGeometries();
    /// Make the instancing buffer when the device can draw instanced; otherwise dynamic instancing stays off.
    void CreateInstancingBuffer();
    /// Make the point light cube maps when the device has shadow maps, and fill them.
    void CreateShadowCubeMaps();
    void SetShadowCubeMapData();

    WeakPtr<Graphics> graphics_;
    SharedPtr<RenderPath> defaultRenderPath_;
    /// Why the default render path's file did not load ("was not found"); empty when it did.
    String defaultRenderPathFailure_;
    SharedPtr<Zone> defaultZone_;
    SharedPtr<Material> defaultMaterial_;
    SharedPtr<Texture2D> defaultLightRamp_;
    SharedPtr<Texture2D> defaultLightSpot_;
    Vector<SharedPtr<Viewport>> viewports_;
    /// This frame's queue: the render surface (null for the back buffer) and the viewport.
    Vector<Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>> queuedViewports_;
    /// Views prepared in this frame, in preparation order; owned by their viewports.
    Vector<WeakPtr<View>> views_;
    /// Octrees already updated in this frame.
    HashSet<Octree*> updatedOctrees_;
    /// Drawables and lights given to the debug renderer in DrawDebugGeometry; kept for their memory.
    HashSet<Drawable*> debugDrawables_;
    HashSet<Light*> debugLights_;
    FrameInfo frame_;

    int textureAnisotropy_ = 4;
    TextureFilterMode textureFilterMode_ = FILTER_TRILINEAR;
    int textureQuality_ = QUALITY_HIGH;
    int materialQuality_ = QUALITY_HIGH;
    int shadowMapSize_ = 1024;
    int shadowQuality_ = SHADOWQUALITY_HIGH_16BIT;
    int maxShadowMaps_ = 1;
    bool reuseShadowMaps_ = true;
    bool drawShadows_ = true;
    bool dynamicInstancing_ = true;
    int minInstances_ = 2;
    int maxInstanceTriangles_ = 500;
    int maxSortedInstances_ = 1000;
    int splitInstances_ = 512;
    int maxOccluderTriangles_ = 5000;
    int occlusionBufferSize_ = 256;
    float occluderSizeThreshold_ = 0.025f;
    float mobileShadowBiasMul_ = 2.0f;
    float mobileShadowBiasAdd_ = 0.0001f;
    bool hdrRendering_ = false;
    bool specularLighting_ = true;

    unsigned numPrimitives_ = 0;
    unsigned numBatches_ = 0;
    unsigned shaderResetFrame_ = M_MAX_UNSIGNED;
    bool shadersDirty_ = true;
    bool initialized_ = false;
    bool resetViews_ = false;

    // Pools and geometry lent to views.
    SharedPtr<Geometry> dirLightGeometry_;
    SharedPtr<Geometry> spotLightGeometry_;
    SharedPtr<Geometry> pointLightGeometry_;
    SharedPtr<VertexBuffer> instancingBuffer_;
    /// By format in the upper word (with the filtered and sRGB flags in its top bits, plus any persistent
    /// key) and the width and height in the lower.
    HashMap<unsigned long long, Vector<SharedPtr<Texture2D>>> screenBuffers_;
    HashMap<unsigned long long, unsigned> screenBufferUseCounts_;
    Vector<SharedPtr<OcclusionBuffer>> occlusionBuffers_;
    /// Occlusion buffers handed out this frame, from the start of the pool.
    unsigned numOcclusionBuffers_ = 0;
    String lightVolumePSDefines_[NUM_LIGHT_VOLUME_PS_VARIATIONS];
    /// Light volume define strings, kept so that building them allocates nothing once warm.
    String volumeVSDefines_;
    String volumePSDefines_;
    unsigned char stencilLightValue_ = 1;
    /// Event data of "BeginViewRender" and "EndViewRender", kept so that sending them allocates nothing.
    VariantMap renderEventData_;

    // Shadow pools, keyed by (width << 16) | height.
    HashMap<unsigned, Vector<SharedPtr<Texture2D>>> shadowMaps_;
    HashMap<unsigned, SharedPtr<Texture2D>> shadowColorTargets_;
    /// Lights holding maps of a size in the current view when maps are not reused.
    HashMap<unsigned, PODVector<Light*>> shadowMapUsers_;
    /// Pooled maps drawn this frame, to be cleared ahead at the start of the next.
    PODVector<Texture2D*> drawnShadowMaps_;
    /// Pooled maps whose depth was cleared ahead and that nothing has drawn into since.
    PODVector<Texture2D*> clearedShadowMaps_;
    /// Nodes in no scene, each carrying one shadow camera.
    Vector<SharedPtr<Node>> shadowCameraNodes_;
    /// Shadow cameras handed out this frame, from the start of the pool.
    unsigned numShadowCameras_ = 0;
    /// Guards the shadow camera pool: light work items ask for cameras on worker threads.
    Mutex rendererMutex_;
    SharedPtr<TextureCube> faceSelectCubeMap_;
    SharedPtr<TextureCube> indirectionCubeMap_;
    /// Screen rectangles of the lights of the view being rendered.
    HashMap<Pair<Light*, Camera*>, Rect> lightScissorRects_;
};

}
