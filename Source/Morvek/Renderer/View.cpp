// View: definition from a viewport, the frame update and its events.
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Prefetch.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/UI.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace Morvek
{

View::View(Context* context) : Object(context), graphics_(GetSubsystem<Graphics>()), renderer_(GetSubsystem<Renderer>())
{
    // One temporary drawable list is created per parallel work item.
    tempDrawables_.Resize(GetNumParallelItems(GetSubsystem<WorkQueue>()));
}

View::~View()
{
    // The pooled vertex light queues are raw pointers that the view frees here.
    for (LightBatchQueue* queue : vertexLightQueuePool_)
        delete queue;
}

bool View::Define(RenderSurface* renderTarget, Viewport* viewport)
{
    // A missing viewport or render path fails before any other view state changes.
    renderPath_ = viewport ? viewport->GetRenderPath() : nullptr;
    if (!renderPath_)
        return false;

    hasScenePasses_ = false;
    lightVolumeCommand_ = nullptr;
    drawDebug_ = viewport->GetDrawDebug();
    // The order matters. DefineScene reads hasScenePasses_ set by DefineScenePasses.
    // DefineLightingMode may set lightVolumeCommand_, which was reset above. DefineQuality reads
    // viewSize_ from DefineViewRect. If DefineScene fails, renderTarget_ and the later settings
    // are left as they were.
    DefineScenePasses();
    if (!DefineScene(viewport))
        return false;
    renderTarget_ = renderTarget;
    DefineLightingMode();
    DefineViewRect(renderTarget, viewport);
    DefineQuality();
    return true;
}

void View::DefineScenePasses()
{
    scenePasses_.Clear();
    gBufferPassName_ = StringHash();
    basePassName_ = PASS_BASE;
    alphaPassName_ = PASS_ALPHA;
    lightPassName_ = PASS_LIGHT;
    litBasePassName_ = PASS_LITBASE;
    litAlphaPassName_ = PASS_LITALPHA;

    const unsigned numCommands = renderPath_->GetNumCommands();
    // An empty render path is reported only when it is the renderer's default path.
    if (!numCommands && renderer_ && renderPath_ == renderer_->GetDefaultRenderPath())
        renderer_->ReportDefaultRenderPathFailure();
    noStencil_ = false;
    // This pass over all commands must finish before any AddScenePass call, because each scene
    // pass reads noStencil_ to decide markToStencil.
    for (unsigned i = 0; i < numCommands; ++i)
    {
        const RenderPathCommand* command = renderPath_->GetCommand(i);
        if (command->enabled_ && !command->depthStencilName_.Empty())
            noStencil_ = true;
    }

    for (unsigned i = 0; i < numCommands; ++i)
    {
        const RenderPathCommand* command = renderPath_->GetCommand(i);
        if (!command->enabled_)
            continue;
        // When several enabled forward-lights commands name a pass, the last one sets
        // lightPassName_.
        if (command->type_ == CMD_SCENEPASS)
            AddScenePass(*command);
        else if (command->type_ == CMD_FORWARDLIGHTS && !command->pass_.Empty())
            lightPassName_ = StringHash(command->pass_);
    }
}

void View::AddScenePass(const RenderPathCommand& command)
{
    hasScenePasses_ = true;
    ScenePassEntry entry;
    entry.pass = StringHash(command.pass_);
    // Passes sorted back to front never allow instancing.
    entry.allowInstancing = command.sortMode_ != SORT_BACKTOFRONT;
    entry.markToStencil = command.markToStencil_ && !noStencil_;
    entry.vertexLights = command.vertexLights_;

    if (!command.metadata_.Empty())
    {
        // A base or alpha pass under another name also renames the matching lit pass: pass
        // "custom" with metadata "base" makes the lit base pass "litcustom". A pass literally
        // named "base" or "alpha" keeps the defaults.
        if (command.metadata_ == "gbuffer")
            gBufferPassName_ = entry.pass;
        else if (command.metadata_ == "base" && command.pass_ != "base")
        {
            basePassName_ = entry.pass;
            litBasePassName_ = StringHash("lit" + command.pass_);
        }
        else if (command.metadata_ == "alpha" && command.pass_ != "alpha")
        {
            alphaPassName_ = entry.pass;
            litAlphaPassName_ = StringHash("lit" + command.pass_);
        }
    }

    // Queues persist from frame to frame; only their contents are cleared.
    HashMap<StringHash, BatchQueue>::Iterator it = batchQueues_.Find(entry.pass);
    if (it == batchQueues_.End())
        it = batchQueues_.Insert(entry.pass, BatchQueue());
    entry.batchQueue = &it->second_;
    scenePasses_.Push(entry);
}

bool View::DefineScene(Viewport* viewport)
{
    scene_ = viewport->GetScene();
    camera_ = viewport->GetCamera();
    octree_ = nullptr;
    // Both zones start as the renderer's default zone, or as null when there is no renderer.
    cameraZone_ = farClipZone_ = renderer_ ? renderer_->GetDefaultZone() : nullptr;

    // A scene, an enabled camera, an octree and a valid projection are required only when the
    // render path has scene passes. Paths without scene passes still define.
    if (hasScenePasses_)
    {
        if (!scene_ || !camera_ || !camera_->IsEnabledEffective())
            return false;
        // A scene that is loading asynchronously is accepted only while it is loading resources
        // alone.
        if (scene_->IsAsyncLoading() && scene_->GetAsyncLoadMode() != LOAD_RESOURCES_ONLY)
            return false;
        octree_ = scene_->GetComponent<Octree>();
        if (!octree_)
            return false;
        if (!camera_->IsProjectionValid())
            return false;
    }

    // cameraNode_ is set whenever a camera exists, even when there are no scene passes.
    cameraNode_ = camera_ ? camera_->GetNode() : nullptr;
    return true;
}

void View::DefineLightingMode()
{
    deferred_ = false;
    deferredAmbient_ = false;
    useLitBase_ = false;
    const unsigned numCommands = renderPath_->GetNumCommands();
    for (unsigned i = 0; i < numCommands; ++i)
    {
        RenderPathCommand* command = renderPath_->GetCommand(i);
        if (!command->enabled_)
            continue;
        // Only an enabled scene pass with at least two outputs, one of them named viewport, sets
        // deferredAmbient_.
        if (command->type_ == CMD_SCENEPASS && command->GetNumOutputs() >= 2)
        {
            for (unsigned j = 0; j < command->GetNumOutputs(); ++j)
            {
                if (command->GetOutputName(j).Compare("viewport", false) == 0)
                {
                    deferredAmbient_ = true;
                    break;
                }
            }
        }
        else if (command->type_ == CMD_LIGHTVOLUMES)
        {
            // If several light-volumes commands are enabled, the last one is kept.
            lightVolumeCommand_ = command;
            deferred_ = true;
        }
        else if (command->type_ == CMD_FORWARDLIGHTS)
            useLitBase_ = command->useLitBase_;
    }
}

void View::DefineViewRect(RenderSurface* renderTarget, Viewport* viewport)
{
    int width = 0;
    int height = 0;
    if (renderTarget)
    {
        width = renderTarget->GetWidth();
        height = renderTarget->GetHeight();
    }
    else if (graphics_)
    {
        width = graphics_->GetWidth();
        height = graphics_->GetHeight();
    }

    const IntRect& rect = viewport->GetRect();
    if (rect != IntRect::ZERO)
    {
        // The rect is clamped into the surface and kept at least one pixel wide and tall. On an
        // 800-wide target, left 900 and right 1000 become 799 and 800.
        viewRect_.left = Clamp(rect.left, 0, width - 1);
        viewRect_.top = Clamp(rect.top, 0, height - 1);
        viewRect_.right = Clamp(rect.right, viewRect_.left + 1, width);
        viewRect_.bottom = Clamp(rect.bottom, viewRect_.top + 1, height);
    }
    else
        viewRect_ = IntRect(0, 0, width, height);
    // Both sizes come from the rect before the flip below, which changes only its position.
    viewSize_ = viewRect_.Size();
    rtSize_ = IntVector2(width, height);

    // Render targets are addressed bottom up.
    if (renderTarget)
    {
        // Example: with height 600, top 100 and bottom 300 become top 300 and bottom 500.
        const int top = viewRect_.top;
        viewRect_.top = height - viewRect_.bottom;
        viewRect_.bottom = height - top;
    }
}

void View::DefineQuality()
{
    // Renderer settings are read first so the camera's override flags can lower them. After that,
    // a view more than four times as tall as it is wide, such as 100 by 500, also loses occlusion.
    if (renderer_)
    {
        drawShadows_ = renderer_->GetDrawShadows();
        materialQuality_ = renderer_->GetMaterialQuality();
        maxOccluderTriangles_ = renderer_->GetMaxOccluderTriangles();
        minInstances_ = renderer_->GetMinInstances();
    }
    const unsigned overrideFlags = camera_ ? camera_->GetViewOverrideFlags() : VO_NONE;
    if (overrideFlags & VO_LOW_MATERIAL_QUALITY)
        materialQuality_ = QUALITY_LOW;
    if (overrideFlags & VO_DISABLE_SHADOWS)
        drawShadows_ = false;
    if (overrideFlags & VO_DISABLE_OCCLUSION)
        maxOccluderTriangles_ = 0;
    // A very tall view gains too little from occlusion for its cost.
    if (viewSize_.x * 4 < viewSize_.y)
        maxOccluderTriangles_ = 0;
}

void View::FillUpdateEventData()
{
    using namespace BeginViewUpdate;
    // The same map is sent with both the begin and the end update events.
    updateEventData_[P_VIEW] = this;
    updateEventData_[P_SURFACE] = renderTarget_;
    updateEventData_[P_TEXTURE] = renderTarget_ ? renderTarget_->GetParentTexture() : nullptr;
    updateEventData_[P_SCENE] = scene_;
    updateEventData_[P_CAMERA] = camera_;
}

void View::Update(const FrameInfo& frame)
{
    frame_.frameNumber = frame.frameNumber;
    frame_.timeStep = frame.timeStep;
    frame_.viewSize = viewSize_;
    frame_.camera = camera_;
    batchUpdateKey_ = NextBatchUpdateKey();

    Renderer* renderer = renderer_;
    FillUpdateEventData();
    if (renderer)
        renderer->SendEvent(E_BEGINVIEWUPDATE, updateEventData_);

    renderTargets_.Clear();
    geometries_.Clear();
    lights_.Clear();
    zones_.Clear();
    occluders_.Clear();
    vertexLightQueues_.Clear();
    numVertexLightQueues_ = 0;
    const int maxSortedInstances = renderer ? renderer->GetMaxSortedInstances() : 0;
    // Queues are emptied in place and never removed, so the entries that scenePasses_ points to
    // remain.
    for (HashMap<StringHash, BatchQueue>::Iterator it = batchQueues_.Begin(); it != batchQueues_.End(); ++it)
        it->second_.Clear(maxSortedInstances);

    // Visibility and batches are skipped only when scene passes are needed but the camera or
    // octree is missing. A path with no scene passes still runs both steps.
    if (!(hasScenePasses_ && (!camera_ || !octree_)))
    {
        if (camera_ && camera_->GetAutoAspectRatio())
            camera_->SetAspectRatioInternal((float)viewSize_.x / (float)viewSize_.y);
        FindVisible();
        BuildBatches();
    }

    if (renderer)
        renderer->SendEvent(E_ENDVIEWUPDATE, updateEventData_);
}

void View::RunRenderUICommand(RenderPathCommand& command)
{
    BindCommandOutputs(command);
    // The engine's own call later in the frame then draws nothing more.
    if (UI* ui = GetSubsystem<UI>())
        ui->Render(false);
}

}
