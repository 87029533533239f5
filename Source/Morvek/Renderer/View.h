// One scene seen by one camera into one render target for one frame: definition, visibility and batch queues.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SliceDealer.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/FrameInfo.h>
#include <Morvek/Renderer/ShadowReceiverGrid.h>

namespace Morvek
{

class Camera;
class Graphics;
class Light;
class Material;
class Technique;
class Node;
class OcclusionBuffer;
class Octree;
class RenderPath;
class RenderSurface;
class Renderer;
class Scene;
class Texture;
class Texture2D;
class VertexBuffer;
class Viewport;
class Zone;
class Frustum;
struct OctreeQueryPart;
struct RenderPathCommand;

/// One scene pass command of the render path and the queue its batches go to.
struct ScenePassEntry
{
    StringHash pass;
    /// Not sorted back to front.
    bool allowInstancing = false;
    bool markToStencil = false;
    bool vertexLights = false;
    BatchQueue* batchQueue = nullptr;
};

/// Most shadow cameras of one light: the six faces of a point light.
static constexpr unsigned MAX_LIGHT_SPLITS = 6;

/// What the examination of one visible light found: the geometry it reaches and, when shadowed, its shadow
/// cameras and the casters of each split.
struct LightQueryRecord
{
    Light* light = nullptr;
    /// Visible geometry the light reaches.
    PODVector<Drawable*> litGeometries;
    /// Casters of all splits, split after split.
    PODVector<Drawable*> shadowCasters;
    Camera* shadowCameras[MAX_LIGHT_SPLITS] = {};
    /// Range of each split's casters in shadowCasters.
    unsigned shadowCasterBegin[MAX_LIGHT_SPLITS] = {};
    unsigned shadowCasterEnd[MAX_LIGHT_SPLITS] = {};
    /// Merged caster bounds of each split: light-view space for directional lights, projected (x, y) with z 0
    /// for spot and point lights.
    BoundingBox shadowCasterBox[MAX_LIGHT_SPLITS];
    /// View-depth range of each directional split.
    float shadowNearSplits[MAX_LIGHT_SPLITS] = {};
    float shadowFarSplits[MAX_LIGHT_SPLITS] = {};
    /// Shadow cameras in use; 0 when unshadowed.
    unsigned numSplits = 0;
    /// Scratch of the directional shadow cameras' placement, kept so that warm frames allocate nothing.
    Polyhedron shadowVolume;
};

/// What one slice of the visibility pass found. The geometries and lights themselves are written over the start
/// of the slice's own range of the view's lists, so that slices share no growing storage.
struct VisibilitySliceResult
{
    unsigned numGeometries = 0;
    unsigned numLights = 0;
    float minZ = M_INFINITY;
    float maxZ = 0.0f;
};

/// A run of octree query parts that one work item of the visibility pass walks, and what it found there in tree
/// order. Runs are walked on different threads: the padding keeps one run's growing lists off the cache line of the
/// next run's.
struct VisibilityWalkRun
{
    unsigned beginPart = 0;
    unsigned endPart = 0;
    PODVector<Drawable*> found;
    PODVector<Drawable*> zonesAndOccluders;
    /// When the run also checks what it found: the visible lights, and the counts and depth range. The visible
    /// geometries are then the first of found.
    PODVector<Light*> lights;
    VisibilitySliceResult checked;
    /// When the run also checks: its visible geometries whose geometry is updated on the main thread and on worker
    /// threads, and those with source batches to queue, each in tree order.
    PODVector<Drawable*> nonThreaded;
    PODVector<Drawable*> threaded;
    PODVector<Drawable*> batched;
    char padding[64] = {};
};

/// Prepares one viewport's scene for one frame. Define takes the viewport's render path, scene, camera and
/// rectangle; Update finds what the camera sees (in parallel over the worker threads) and fills the batch
/// queues of the render path's scene passes. Owned by its viewport and reused frame after frame.
class View : public Object
{
    MORVEK_OBJECT(View, Object);

public:
    explicit View(Context* context);
    ~View() override;

    /// Take over the viewport for this frame; false when it cannot be drawn (no render path, or with scene passes
    /// no scene, camera or octree, a disabled camera, a scene loading in the background, an invalid projection).
    bool Define(RenderSurface* renderTarget, Viewport* viewport);
    /// Find what is visible and build the queues, between "BeginViewUpdate" and "EndViewUpdate".
    void Update(const FrameInfo& frame);
    /// Draw what Update prepared by running the render path's commands, then copy the picture to the
    /// destination when it was drawn elsewhere. Forgets the scene and camera afterwards.
    void Render();

    /// The camera zone when it overrides or the drawable has none, else the drawable's zone.
    Zone* ZoneOf(Drawable* drawable) const;
    /// The drawable's light mask limited by its zone's.
    unsigned LightMaskOf(Drawable* drawable) const;
    /// The drawable's shadow mask limited by its zone's.
    unsigned ShadowMaskOf(Drawable* drawable) const;
    /// Keep the drawable's zone while it still holds it, else pick the highest-priority visible zone holding its
    /// centre; a centre outside the frustum makes the choice temporary.
    void AssignZone(Drawable* drawable);

    /// Keep the occluders within their draw distance that cover at least the renderer's size threshold on
    /// screen, sorted by occluder triangles per screen size (cheap and large first).
    void RankOccluders(PODVector<Drawable*>& occluders, Camera* camera);
    /// Clear the buffer with the view's triangle budget and draw the occluders in order, skipping those already
    /// hidden and stopping when the budget runs out; then build its depth hierarchy.
    void RenderOccluders(OcclusionBuffer* buffer, const PODVector<Drawable*>& occluders);

    /// Add a batch to a queue by the grouping rule, letting the renderer choose its shaders.
    void QueueBatch(BatchQueue& queue, Batch& batch, Technique* technique, bool allowInstancing, bool allowShadows);
    /// The material's technique for the drawable: the only one, else the first supported one within the view's
    /// material quality and the drawable's LOD distance, else the last; the default material's without material.
    Technique* SelectTechnique(Drawable* drawable, Material* material) const;
    /// Ask the render-target textures the material samples to be updated this frame when they update only while
    /// visible.
    void QueueMaterialRenderTargets(Material* material);
    /// Hash of a set of vertex lights, whatever their order. Different sets may share it: queues are found by
    /// comparing the sorted lists.
    static std::uint64_t VertexLightKey(const PODVector<Light*>& lights);
    /// The shared queue of this frame for the set of vertex lights, made on first use. Sorts the list in place.
    LightBatchQueue* AcquireVertexLightQueue(PODVector<Light*>& lights);

    /// Find the visible geometry one light reaches (by light type, light and zone masks) and whether it is
    /// shadowed; threadIndex picks the query scratch list.
    void ExamineLight(LightQueryRecord& query, unsigned threadIndex);
    /// Queue a drawable's batches lit by a per-pixel light: the lit base pass for its first light where allowed,
    /// else the additive light pass, else the lit alpha pass into the alpha queue.
    void AddLitBatches(Drawable* drawable, LightBatchQueue& lightQueue, BatchQueue* alphaQueue);
    /// Render state of a light volume batch: additive (subtractive for a negative light), culled and depth-tested
    /// from outside or inside the volume, limited by the stencil to geometry the light may reach.
    void PrepareLightVolumeState(Batch& batch);

    // Shadows.
    /// Place the light's shadow cameras, then collect each split's casters from the drawables the light's own
    /// query found (spot and point lights) or from a query per split (directional lights); the light stays
    /// unshadowed (no splits) when nothing casts. threadIndex picks the query scratch list.
    void ProcessShadowCasters(LightQueryRecord& query, const PODVector<Drawable*>& drawables, unsigned threadIndex);
    /// Take the light's shadow cameras from the renderer and place them: cascades along the view's depth for
    /// a directional light, the light's cone for a spot light, six cube faces for a point light.
    void PlaceShadowCameras(LightQueryRecord& query);
    /// Place an orthographic camera over the part of the view between the two depths, shrunk to the lit
    /// geometry there when the light focuses.
    void PlaceDirectionalShadowCamera(Camera* shadowCamera, Light* light, float nearSplit, float farSplit);
    /// The same with the caller's scratch polyhedron, whose storage is reused from frame to frame.
    void PlaceDirectionalShadowCamera(Camera* shadowCamera, Light* light, float nearSplit, float farSplit,
        Polyhedron& volume);
    /// Quantize a directional shadow camera's view size and centre it on the box (light view space); with a
    /// shadow viewport wider than 2 texels, move it by whole texels so that shadows do not crawl.
    void SnapDirectionalShadowCamera(Camera* shadowCamera, Light* light, const IntRect& shadowViewport,
        const BoundingBox& viewBox);
    /// Fit a shadow camera to its viewport in the shadow map and to its casters, leaving a border of texels.
    void FitShadowCamera(Camera* shadowCamera, Light* light, const IntRect& shadowViewport,
        const BoundingBox& casterBox);
    /// Gather the shadow casters of one split from the candidates and merge their bounds.
    void CollectShadowCasters(LightQueryRecord& query, const PODVector<Drawable*>& drawables, unsigned splitIndex);
    /// Whether a caster's shadow (its light-view box, extruded away from the light) can fall into the view.
    bool CasterShadowVisible(Drawable* drawable, BoundingBox lightViewBox, Camera* shadowCamera,
        const Frustum& lightViewFrustum, const BoundingBox& lightViewFrustumBox);
    /// The rectangle of a split in the light's shadow map.
    static IntRect ShadowMapRect(Light* light, unsigned split, Texture2D* shadowMap);
    /// Give a per-pixel light queue the light's shadow map and its splits: cameras fitted to their rectangles
    /// and the casters' shadow batches. Casters out of view get their geometry updated for drawing. Without a
    /// shadow map the light is drawn unshadowed.
    void SetupShadowSplits(const LightQueryRecord& query, LightBatchQueue& lightQueue);
    /// Enter into the receiver grid what the view sees at a directional split's depths, in its fitted shadow
    /// camera's view space, grown by the texels that filtering reads around a sample.
    void FillShadowReceivers(const ShadowBatchQueue& split);
    /// Render a light queue's shadow map: every split's casters into its rectangle, with the light's depth
    /// bias grown for farther cascades.
    void DrawShadowMap(const LightBatchQueue& lightQueue);

    /// Camera position, rotation, clip distances, depth modes, frustum size and, with setProjection, "ViewProj".
    void SetCameraParameters(Camera* camera, bool setProjection);
    /// Time step and, with a scene, its elapsed time.
    void SetTimeParameters();
    /// Offsets and inverse size of a rectangle of a texture of that size.
    void SetBufferParameters(const IntVector2& textureSize, const IntRect& rect);

    // Steps of Render, in order.
    /// Sort the scene pass and light queues on the worker threads while the main thread updates geometry.
    void SortQueuesAndUpdateGeometry();
    /// Write every instanced group's transforms into the renderer's instancing buffer in one lock.
    void FillInstancingBuffer();
    /// Borrow the substitute target, the viewport textures and the render path's targets for this frame.
    void AcquireScreenBuffers();
    /// Run the needed commands one by one, ping-ponging between the viewport textures where quads allow.
    void RunRenderPath();

    // Pieces of the commands.
    /// Bind a command's colour outputs and depth-stencil, and the viewport over the current target.
    void BindCommandOutputs(RenderPathCommand& command);
    /// Bind a command's textures; false when one of them is the bound depth-stencil, which then must not be
    /// written. Textures that cannot be loaded are cleared from the command so that later frames do not retry.
    bool BindCommandTextures(RenderPathCommand& command);
    /// Draw a quad command's shaders over the bound outputs; nothing without both shaders.
    void DrawCommandQuad(RenderPathCommand& command);
    /// Enabled, with an output, and for a scene pass with batches to draw.
    bool IsCommandNeeded(const RenderPathCommand& command);
    /// Some texture unit samples "viewport".
    static bool ReadsViewport(const RenderPathCommand& command);
    /// Some output is "viewport".
    static bool WritesViewport(const RenderPathCommand& command);
    /// The command is a quad reading and writing the viewport, and every later needed command writing the
    /// viewport is a quad too: from here on the viewport can alternate between two textures.
    bool StartsPingPong(unsigned index);
    /// Draw the source texture over the destination (null: the back buffer) with "CopyFramebuffer".
    void CopyToTarget(Texture* source, RenderSurface* destination, bool depthWrite);
    /// Draw the renderer's screen quad at the near or far plane.
    void DrawScreenQuad(bool nearQuad);
    /// The depth-stencil to draw into a surface with: none for the back buffer, the surface's linked one, or
    /// the renderer's shared one of its size.
    RenderSurface* DepthStencilFor(RenderSurface* surface);

    /// Drawn into instead of the destination when the destination cannot be used directly; null otherwise.
    RenderSurface* GetSubstituteRenderTarget() const { return substituteRenderTarget_; }
    /// The two textures holding copies of the viewport (null when not needed).
    Texture2D* GetViewportTexture(unsigned index) const { return index < 2 ? viewportTextures_[index] : nullptr; }
    /// The surface holding the viewport's picture while the path runs (null: the back buffer).
    RenderSurface* GetCurrentRenderTarget() const { return currentRenderTarget_; }
    /// The buffer borrowed for a render path target this frame; null when none.
    Texture2D* GetRenderTargetBuffer(StringHash name) const;

    Graphics* GetGraphics() const { return graphics_; }
    Renderer* GetRenderer() const { return renderer_; }
    Scene* GetScene() const { return scene_; }
    Octree* GetOctree() const { return octree_; }
    Camera* GetCamera() const { return camera_; }
    Zone* GetCameraZone() const { return cameraZone_; }
    Zone* GetFarClipZone() const { return farClipZone_; }
    RenderSurface* GetRenderTarget() const { return renderTarget_; }
    RenderPath* GetRenderPath() const { return renderPath_; }
    const IntRect& GetViewRect() const { return viewRect_; }
    const IntVector2& GetViewSize() const { return viewSize_; }
    const IntVector2& GetRenderTargetSize() const { return rtSize_; }
    const FrameInfo& GetFrameInfo() const { return frame_; }
    float GetMinZ() const { return minZ_; }
    float GetMaxZ() const { return maxZ_; }
    int GetMaterialQuality() const { return materialQuality_; }
    int GetMaxOccluderTriangles() const { return maxOccluderTriangles_; }
    int GetMinInstances() const { return minInstances_; }
    int GetHighestZonePriority() const { return highestZonePriority_; }
    bool GetDrawShadows() const { return drawShadows_; }
    bool GetDrawDebug() const { return drawDebug_; }
    bool HasScenePasses() const { return hasScenePasses_; }
    bool GetCameraZoneOverride() const { return cameraZoneOverride_; }
    bool IsDeferred() const { return deferred_; }
    bool IsDeferredAmbient() const { return deferredAmbient_; }
    bool GetUseLitBase() const { return useLitBase_; }
    bool GetNoStencil() const { return noStencil_; }
    StringHash GetGBufferPassName() const { return gBufferPassName_; }
    StringHash GetBasePassName() const { return basePassName_; }
    StringHash GetAlphaPassName() const { return alphaPassName_; }
    StringHash GetLightPassName() const { return lightPassName_; }
    StringHash GetLitBasePassName() const { return litBasePassName_; }
    StringHash GetLitAlphaPassName() const { return litAlphaPassName_; }
    const Vector<ScenePassEntry>& GetScenePasses() const { return scenePasses_; }
    /// The queue of a scene pass; null when the render path has no such pass.
    BatchQueue* GetBatchQueue(StringHash pass);
    const PODVector<Drawable*>& GetGeometries() const { return geometries_; }
    const PODVector<Light*>& GetLights() const { return lights_; }
    const PODVector<Drawable*>& GetOccluders() const { return occluders_; }
    const PODVector<Drawable*>& GetZones() const { return zones_; }
    const Vector<LightBatchQueue>& GetLightQueues() const { return lightQueues_; }
    /// What each visible light reaches, in the order of GetLights().
    const Vector<LightQueryRecord>& GetLightQueryResults() const { return lightQueryResults_; }
    /// The shared queue of a set of vertex lights in any order; null when none was made this frame.
    LightBatchQueue* GetVertexLightQueue(const PODVector<Light*>& lights);
    /// Vertex light queues made this frame.
    unsigned GetNumVertexLightQueues() const { return numVertexLightQueues_; }
    /// Drawables whose geometry is updated for rendering on the main thread, and on worker threads.
    const PODVector<Drawable*>& GetNonThreadedGeometries() const { return nonThreadedGeometries_; }
    const PODVector<Drawable*>& GetThreadedGeometries() const { return threadedGeometries_; }
    OcclusionBuffer* GetOcclusionBuffer() const { return occlusionBuffer_; }
    /// Scratch stream lists for instanced draws, so that drawing allocates nothing once warm.
    PODVector<VertexBuffer*>& GetInstancingStreams() { return instancingStreams_; }
    PODVector<unsigned>& GetInstancingStreamMasks() { return instancingStreamMasks_; }
    /// Identifies this update of this view to the drawables whose batches it updates from several threads.
    unsigned GetBatchUpdateKey() const { return batchUpdateKey_; }

private:
    /// Steps of Define, in its order: the scene passes and pass names of the render path (one pass from its
    /// command), the scene, camera and octree (false when the view cannot draw its scene passes), the deferred and
    /// lit base modes, the view rectangle, then the quality settings.
    void DefineScenePasses();
    void AddScenePass(const RenderPathCommand& command);
    bool DefineScene(Viewport* viewport);
    void DefineLightingMode();
    void DefineViewRect(RenderSurface* renderTarget, Viewport* viewport);
    void DefineQuality();
    /// Zones, occluders, then the drawables of the frustum checked in parallel slices.
    void FindVisible();
    /// Turn the visible geometry into batches for the scene passes.
    void BuildBatches();
    /// Queue the batches of one visible geometry into the scene passes' queues.
    void QueueGeometryBatches(Drawable* drawable);
    /// Examine the visible lights in parallel, then attach vertex lights and build the per-pixel light queues.
    void ProcessLights();
    /// Examine the light of the work item's record.
    static void LightExamineWork(const WorkItem* item, unsigned threadIndex);
    /// The main query, and without an occlusion buffer the zone and occluder query, into result: the octree walk is
    /// cut into runs of parts walked in parallel and their results joined in tree order.
    void WalkOctree(WorkQueue* queue, unsigned numThreads, PODVector<Drawable*>& result);
    /// Check the query result in slices and join what they found into the visible geometries and lights.
    void CheckFound(WorkQueue* queue, unsigned numThreads);
    /// Walk the parts of one run of the octree walk, and check what it found when the runs do.
    static void WalkOctreeWork(const WorkItem* item, unsigned threadIndex);
    /// The visibility checks of one slice of the query result.
    static void VisibilityWork(const WorkItem* item, unsigned threadIndex);
    /// The visibility checks of found drawables: the visible geometries and lights go to the lists in order, and
    /// their counts and depth range to result. The geometries may go over the drawables checked.
    void CheckVisible(Drawable** start, Drawable** end, Drawable** geometries, Light** lights,
        VisibilitySliceResult& result);
    /// Close up one slice's visible geometries and lights after those joined before it (counted in numGeometries
    /// and numLights), and widen the depth range by its own.
    void JoinVisible(const VisibilitySliceResult& result, Drawable* const* geometries, Light* const* lights,
        unsigned& numGeometries, unsigned& numLights);
    /// The queue of a sorted vertex light list, else null with key set to the free key the list would take.
    LightBatchQueue* FindVertexLightQueue(const PODVector<Light*>& sortedLights, std::uint64_t& key) const;
    /// Fill the event data shared by "BeginViewUpdate" and "EndViewUpdate".
    void FillUpdateEventData();
    /// A new key for UpdateBatchesOnce: even and never 0.
    static unsigned NextBatchUpdateKey();
    /// Room for at least the count, never shrinking.
    template <class T> static void GrowCapacity(PODVector<T>& vector, unsigned count)
    {
        if (vector.Capacity() < count)
            vector.Reserve(count);
    }
    /// Sky boxes are drawn at any depth and so stay out of the view's depth range.
    static const StringHash SKYBOX_TYPE;

    // The commands of the render path.
    void RunClearCommand(RenderPathCommand& command);
    void RunScenePassCommand(RenderPathCommand& command);
    void RunQuadCommand(RenderPathCommand& command);
    void RunForwardLightsCommand(RenderPathCommand& command);
    void RunLightVolumesCommand(RenderPathCommand& command);
    /// Draw a light's shadow map just before its batches when maps are shared between lights.
    void DrawSharedShadowMap(const LightBatchQueue& queue, RenderPathCommand& command);
    void RunRenderUICommand(RenderPathCommand& command);
    /// Fill mode and clip plane of the camera, and multisampling, for drawing scene batches.
    void SetSceneDrawState();
    /// Work items of SortQueuesAndUpdateGeometry.
    static void SortPassQueueWork(const WorkItem* item, unsigned threadIndex);
    static void SortLightQueuesWork(const WorkItem* item, unsigned threadIndex);
    static void SortShadowQueuesWork(const WorkItem* item, unsigned threadIndex);
    static void UpdateGeometryWork(const WorkItem* item, unsigned threadIndex);

    WeakPtr<Graphics> graphics_;
    WeakPtr<Renderer> renderer_;
    Scene* scene_ = nullptr;
    Octree* octree_ = nullptr;
    Camera* camera_ = nullptr;
    Node* cameraNode_ = nullptr;
    Zone* cameraZone_ = nullptr;
    Zone* farClipZone_ = nullptr;
    OcclusionBuffer* occlusionBuffer_ = nullptr;
    RenderSurface* renderTarget_ = nullptr;
    RenderPath* renderPath_ = nullptr;
    IntRect viewRect_ = IntRect::ZERO;
    IntVector2 viewSize_ = IntVector2::ZERO;
    IntVector2 rtSize_ = IntVector2::ZERO;
    FrameInfo frame_;
    float minZ_ = 0.0f;
    float maxZ_ = 0.0f;
    int materialQuality_ = 0;
    int maxOccluderTriangles_ = 0;
    int minInstances_ = 0;
    int highestZonePriority_ = 0;
    bool cameraZoneOverride_ = false;
    bool drawShadows_ = false;
    bool deferred_ = false;
    bool deferredAmbient_ = false;
    bool useLitBase_ = false;
    bool hasScenePasses_ = false;
    bool noStencil_ = false;
    bool drawDebug_ = false;
    /// Query scratch per thread (index 0 the main thread).
    Vector<PODVector<Drawable*>> tempDrawables_;
    /// How the last visibility pass cut the query result, and what each slice found.
    WorkSlices visibilitySlices_;
    PODVector<VisibilitySliceResult> sliceResults_;
    /// The octree walk cut into parts and runs of parts; the runs in use and the frustum they test against.
    PODVector<OctreeQueryPart> walkParts_;
    Vector<VisibilityWalkRun> walkRuns_;
    unsigned numWalkRuns_ = 0;
    /// Deals the walk's runs and the visibility slices to the threads in fixed shares: the drawables a thread walks
    /// are the ones it checks, this frame and the next, so the lines the checks write stay in its core's cache.
    SliceDealer sliceDealer_;
    const Frustum* walkFrustum_ = nullptr;
    /// Whether the runs of the walk check what they find as well.
    bool walkChecks_ = false;
    /// The zones and occluders of the camera frustum, found with the main query.
    PODVector<Drawable*> zonesAndOccluders_;
    PODVector<Drawable*> zones_;
    PODVector<Drawable*> geometries_;
    /// Receivers of the directional split being set up.
    ShadowReceiverGrid shadowReceivers_;
    PODVector<Drawable*> nonThreadedGeometries_;
    PODVector<Drawable*> threadedGeometries_;
    PODVector<Drawable*> occluders_;
    PODVector<Light*> lights_;
    HashMap<StringHash, Texture2D*> renderTargets_;
    Vector<ScenePassEntry> scenePasses_;
    Vector<LightBatchQueue> lightQueues_;
    Vector<LightQueryRecord> lightQueryResults_;
    /// Records and queues not needed this frame, kept with their memory for later frames.
    Vector<LightQueryRecord> spareLightQueryResults_;
    Vector<LightBatchQueue> spareLightQueues_;
    /// The most lit geometries and light query candidates any record or thread has held.
    unsigned litGeometriesCapacity_ = 0;
    unsigned lightCandidatesCapacity_ = 0;
    /// Lit drawables with a light limit: their lit batches wait until all their lights are known.
    PODVector<Drawable*> maxLightsDrawables_;
    /// Vertex light queues of this frame by the key of their sorted list (colliding lists take the next keys).
    HashMap<std::uint64_t, LightBatchQueue*> vertexLightQueues_;
    /// Owned queues; the first numVertexLightQueues_ are in use this frame.
    PODVector<LightBatchQueue*> vertexLightQueuePool_;
    unsigned numVertexLightQueues_ = 0;
    PODVector<Light*> vertexLightLookupScratch_;
    HashMap<StringHash, BatchQueue> batchQueues_;
    StringHash gBufferPassName_;
    StringHash basePassName_;
    StringHash alphaPassName_;
    StringHash lightPassName_;
    StringHash litBasePassName_;
    StringHash litAlphaPassName_;
    RenderPathCommand* lightVolumeCommand_ = nullptr;
    VariantMap updateEventData_;
    PODVector<Light*> vertexLightScratch_;
    PODVector<VertexBuffer*> instancingStreams_;
    PODVector<unsigned> instancingStreamMasks_;

    // Rendering state of the current frame.
    RenderSurface* substituteRenderTarget_ = nullptr;
    Texture2D* viewportTextures_[2] = {nullptr, nullptr};
    RenderSurface* currentRenderTarget_ = nullptr;
    Texture* currentViewportTexture_ = nullptr;
    /// Depth-stencil surfaces borrowed this frame, one per size.
    struct DepthStencilEntry
    {
        int width;
        int height;
        RenderSurface* surface;
    };
    PODVector<DepthStencilEntry> depthStencils_;
    /// Queues already handed to a sort item this frame: two commands of one pass share a queue.
    PODVector<BatchQueue*> sortedQueues_;
    unsigned batchUpdateKey_ = 0;
};

}
