#include <Morvek/Renderer/Renderer.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Batch.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <vector>

namespace Morvek
{

static const int MIN_SHADOW_MAP_SIZE = 64;
static const char* const DEFAULT_RENDER_PATH = "RenderPaths/Forward.xml";
/// Largest side a shadow map is asked for at before cascades and cube faces widen it.
static const unsigned MAX_SHADOW_MAP_SIDE = 16384;
/// A shadow map the device refuses is tried again at half the size, this many times in all.
static const unsigned SHADOW_MAP_ATTEMPTS = 3;
/// Side of each face of the point light indirection cube map.
static const unsigned INDIRECTION_CUBE_SIZE = 256;

// Define strings of the shader variations, each entry ending with a space. Vertex stage by geometry type.
static const char* const GEOMETRY_VS_DEFINES[] = {"", "SKINNED ", "INSTANCED ", "BILLBOARD "};
// Vertex stage of per-pixel lights: light kind (directional, spot, point) + 3 with a shadow.
static const char* const LIGHT_VS_DEFINES[] = {"PERPIXEL DIRLIGHT ", "PERPIXEL SPOTLIGHT ", "PERPIXEL POINTLIGHT ",
    "PERPIXEL DIRLIGHT SHADOW ", "PERPIXEL SPOTLIGHT SHADOW ", "PERPIXEL POINTLIGHT SHADOW "};
static const char* const VERTEXLIGHT_VS_DEFINES[] = {"", "NUMVERTEXLIGHTS=1 ", "NUMVERTEXLIGHTS=2 ",
    "NUMVERTEXLIGHTS=3 ", "NUMVERTEXLIGHTS=4 "};
// Vertex stage of light volumes: directional, orthographic camera.
static const char* const LIGHT_VOLUME_VS_DEFINES[] = {"", "DIRLIGHT ", "ORTHO ", "DIRLIGHT ORTHO "};
// Pixel stage of per-pixel lights: light kind (directional, spot, point, point with a cube shape) + 4 with
// specular + 8 with a shadow.
static const char* const LIGHT_PS_DEFINES[] = {"PERPIXEL DIRLIGHT ", "PERPIXEL SPOTLIGHT ", "PERPIXEL POINTLIGHT ",
    "PERPIXEL POINTLIGHT CUBEMASK ", "PERPIXEL DIRLIGHT SPECULAR ", "PERPIXEL SPOTLIGHT SPECULAR ",
    "PERPIXEL POINTLIGHT SPECULAR ", "PERPIXEL POINTLIGHT CUBEMASK SPECULAR ", "PERPIXEL DIRLIGHT SHADOW ",
    "PERPIXEL SPOTLIGHT SHADOW ", "PERPIXEL POINTLIGHT SHADOW ", "PERPIXEL POINTLIGHT CUBEMASK SHADOW ",
    "PERPIXEL DIRLIGHT SPECULAR SHADOW ", "PERPIXEL SPOTLIGHT SPECULAR SHADOW ", "PERPIXEL POINTLIGHT SPECULAR SHADOW ",
    "PERPIXEL POINTLIGHT CUBEMASK SPECULAR SHADOW "};
static const char* const HEIGHTFOG_PS_DEFINES[] = {"", "HEIGHTFOG "};

// One Matrix3x4 per instance, its rows in the three instance matrix elements.
static constexpr unsigned INSTANCING_BUFFER_MASK = MASK_INSTANCEMATRIX1 | MASK_INSTANCEMATRIX2 | MASK_INSTANCEMATRIX3;

static constexpr unsigned NUM_LIGHT_VS_DEFINES = sizeof(LIGHT_VS_DEFINES) / sizeof(LIGHT_VS_DEFINES[0]);
static constexpr unsigned NUM_VERTEXLIGHT_VS_DEFINES =
    sizeof(VERTEXLIGHT_VS_DEFINES) / sizeof(VERTEXLIGHT_VS_DEFINES[0]);
static constexpr unsigned NUM_LIGHT_PS_DEFINES = sizeof(LIGHT_PS_DEFINES) / sizeof(LIGHT_PS_DEFINES[0]);
static_assert(NUM_PERPIXEL_VS_VARIATIONS == NUM_LIGHT_VS_DEFINES * 4, "every light kind for every geometry");
static_assert(NUM_PERVERTEX_VS_VARIATIONS == NUM_VERTEXLIGHT_VS_DEFINES * 4, "every light count for every geometry");
static_assert(NUM_PERPIXEL_PS_VARIATIONS == NUM_LIGHT_PS_DEFINES * 2, "every light with and without height fog");
static_assert(NUM_LIGHT_VOLUME_PS_VARIATIONS == NUM_LIGHT_PS_DEFINES * 2, "every light for both projections");

// Low-quality shadow sampling for the shadow qualities without bit 1.
static const char* ShadowQualityDefines(int shadowQuality)
{
    return (shadowQuality & SHADOWQUALITY_HIGH_16BIT) ? "" : "LQSHADOW ";
}

static String LightVolumePSDefines(unsigned index, int shadowQuality)
{
    String defines(LIGHT_PS_DEFINES[index % NUM_LIGHT_PS_DEFINES]);
    if (index & 8)
        defines += ShadowQualityDefines(shadowQuality);
    if (index & 16)
        defines += "ORTHO ";
    return defines;
}

Renderer::Renderer(Context* context) : Object(context), defaultZone_(new Zone(context))
{
    SubscribeToEvent(E_SCREENMODE, MORVEK_HANDLER(Renderer, HandleScreenMode));
    SubscribeToEvent(E_GRAPHICSFEATURES, MORVEK_HANDLER(Renderer, HandleGraphicsFeatures));
    SubscribeToEvent(E_DEVICELOST, MORVEK_HANDLER(Renderer, HandleDeviceLost));
    WriteDeviceTextureQuality(textureQuality_);
    // A window that already exists initialises the renderer at once.
    Initialize();
}

Renderer::~Renderer() { WriteDeviceTextureQuality(QUALITY_HIGH); }

void Renderer::SetNumViewports(unsigned num) { viewports_.Resize(Min(num, MAX_VIEWPORTS)); }

void Renderer::SetViewport(unsigned index, Viewport* viewport)
{
    // Scripts reach this: an index near the top of the range must neither wrap nor allocate gigabytes.
    if (index >= MAX_VIEWPORTS)
        return;
    if (index >= viewports_.Size())
        viewports_.Resize(index + 1);
    viewports_[index] = viewport;
}

Viewport* Renderer::GetViewport(unsigned index) const
{
    return index < viewports_.Size() ? viewports_[index].Get() : nullptr;
}

void Renderer::SetDefaultRenderPath(RenderPath* renderPath)
{
    if (renderPath)
        defaultRenderPath_ = renderPath;
}

void Renderer::SetDefaultRenderPath(XMLFile* file)
{
    SharedPtr<RenderPath> renderPath(new RenderPath());
    if (renderPath->Load(file))
        defaultRenderPath_ = renderPath;
}

void Renderer::SetTextureAnisotropy(int level) { textureAnisotropy_ = level < 2 ? 1 : level; }

void Renderer::SetTextureFilterMode(TextureFilterMode mode) { textureFilterMode_ = mode; }

void Renderer::SetTextureQuality(int quality)
{
    quality = Clamp(quality, QUALITY_LOW, QUALITY_HIGH);
    WriteDeviceTextureQuality(quality);
    if (quality == textureQuality_)
        return;
    textureQuality_ = quality;

    // Loaded textures skip their top levels by the quality: load them again.
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    PODVector<Resource*> textures;
    cache->GetResources(textures, Texture2D::GetTypeStatic());
    PODVector<Resource*> cubeTextures;
    cache->GetResources(cubeTextures, TextureCube::GetTypeStatic());
    textures.Push(cubeTextures);
    for (Resource* texture : textures)
        cache->ReloadResource(texture);
}

void Renderer::SetMaterialQuality(int quality)
{
    quality = Clamp(quality, QUALITY_LOW, QUALITY_MAX);
    if (quality == materialQuality_)
        return;
    materialQuality_ = quality;
    shadersDirty_ = true;
    resetViews_ = true;
}

void Renderer::SetDrawShadows(bool enable)
{
    Graphics* graphics = graphics_.Get();
    if (!graphics || !graphics->GetShadowMapFormat())
        return;
    drawShadows_ = enable;
    if (!enable)
        ReleaseShadowMaps();
}

void Renderer::SetShadowMapSize(int size)
{
    if (!graphics_)
        return;
    size = (int)NextPowerOfTwo((unsigned)Clamp(size, MIN_SHADOW_MAP_SIZE, (int)MAX_SHADOW_MAP_SIDE));
    if (size != shadowMapSize_)
    {
        shadowMapSize_ = size;
        ReleaseShadowMaps();
    }
}

void Renderer::SetShadowQuality(int quality)
{
    Graphics* graphics = graphics_.Get();
    if (!graphics)
        return;
    quality &= SHADOWQUALITY_HIGH_24BIT;
    // Without a 24-bit shadow map format only the 16-bit qualities remain.
    if (!graphics->GetHiresShadowMapFormat())
        quality &= SHADOWQUALITY_HIGH_16BIT;
    if (quality != shadowQuality_)
    {
        shadowQuality_ = quality;
        shadersDirty_ = true;
        // The depth format may differ.
        ReleaseShadowMaps();
    }
}

void Renderer::SetReuseShadowMaps(bool enable) { reuseShadowMaps_ = enable; }

void Renderer::SetMaxShadowMaps(int count)
{
    if (count <= 0)
        return;
    maxShadowMaps_ = count;
    for (HashMap<unsigned, Vector<SharedPtr<Texture2D>>>::Iterator i = shadowMaps_.Begin(); i != shadowMaps_.End(); ++i)
    {
        if (i->second_.Size() > (unsigned)count)
            i->second_.Resize((unsigned)count);
    }
    // The maps cut off may be gone.
    drawnShadowMaps_.Clear();
    clearedShadowMaps_.Clear();
}

void Renderer::SetDynamicInstancing(bool enable)
{
    // Instanced drawing needs the renderer's instancing buffer; without one this stays off.
    dynamicInstancing_ = enable && instancingBuffer_.NotNull();
}

void Renderer::SetMinInstances(int instances) { minInstances_ = Max(instances, 2); }

void Renderer::SetMaxInstanceTriangles(int triangles) { maxInstanceTriangles_ = Max(triangles, 0); }

void Renderer::SetMaxSortedInstances(int instances) { maxSortedInstances_ = Max(instances, 0); }

void Renderer::SetSplitInstances(int instances) { splitInstances_ = Max(instances, 0); }

void Renderer::SetMaxOccluderTriangles(int triangles) { maxOccluderTriangles_ = Max(triangles, 0); }

void Renderer::SetOcclusionBufferSize(int size)
{
    occlusionBufferSize_ = Max(size, 1);
    occlusionBuffers_.Clear();
}

void Renderer::SetOccluderSizeThreshold(float screenSize) { occluderSizeThreshold_ = Max(screenSize, 0.0f); }

void Renderer::SetMobileShadowBiasMul(float mul) { mobileShadowBiasMul_ = mul; }

void Renderer::SetMobileShadowBiasAdd(float add) { mobileShadowBiasAdd_ = add; }

void Renderer::SetHDRRendering(bool enable) { hdrRendering_ = enable; }

void Renderer::SetSpecularLighting(bool enable) { specularLighting_ = enable; }

void Renderer::ReloadShaders() { shadersDirty_ = true; }

void Renderer::RefreshShaders()
{
    // Only released here: the next batch that uses a pass loads its variations again, so materials that are
    // never drawn cost nothing.
    if (ResourceCache* cache = GetSubsystem<ResourceCache>())
    {
        PODVector<Material*> materials;
        cache->GetResources(materials);
        for (Material* material : materials)
            material->ReleaseTechniqueShaders();
    }
    // Passes compare their shaders' frame against this one to know they are stale.
    shaderResetFrame_ = frame_.frameNumber;
    // The shadow quality may have changed.
    for (unsigned i = 0; i < NUM_LIGHT_VOLUME_PS_VARIATIONS; ++i)
        lightVolumePSDefines_[i] = LightVolumePSDefines(i, shadowQuality_);
    shadersDirty_ = false;
}

void Renderer::QueueViewport(RenderSurface* renderTarget, Viewport* viewport)
{
    if (viewport)
        queuedViewports_.Push(MakePair(WeakPtr<RenderSurface>(renderTarget), WeakPtr<Viewport>(viewport)));
}

void Renderer::QueueRenderSurface(RenderSurface* renderTarget)
{
    if (!renderTarget)
        return;
    const unsigned numViewports = renderTarget->GetNumViewports();
    for (unsigned i = 0; i < numViewports; ++i)
        QueueViewport(renderTarget, renderTarget->GetViewport(i));
}

void Renderer::WriteDeviceTextureQuality(int quality) const
{
    // A renderer that is not the registered one (while it is made, or a second one) leaves the device alone.
    const Renderer* registered = GetSubsystem<Renderer>();
    if (registered && registered != this)
        return;
    if (Graphics* graphics = GetSubsystem<Graphics>())
        graphics->SetTextureQuality(quality);
}

void Renderer::TakeQueuedRenderSurfaces(Graphics* graphics)
{
    Vector<Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>>& queued = graphics->GetQueuedRenderSurfaceViewports();
    if (queued.Empty())
        return;
    queuedViewports_.Push(queued);
    queued.Clear();
}

Graphics* Renderer::GetUsableGraphics() const
{
    Graphics* graphics = graphics_.Get();
    return graphics && graphics->IsInitialized() && !graphics->IsDeviceLost() ? graphics : nullptr;
}

void Renderer::Update(float timeStep)
{
    views_.Clear();
    Graphics* graphics = GetUsableGraphics();
    if (!graphics)
        return;

    Time* time = GetSubsystem<Time>();
    frame_.frameNumber = time ? time->GetFrameNumber() : 0;
    frame_.timeStep = timeStep;
    frame_.camera = nullptr;
    updatedOctrees_.Clear();
    numOcclusionBuffers_ = 0;
    numShadowCameras_ = 0;

    if (shadersDirty_)
        RefreshShaders();

    ClearShadowMapsAhead(graphics);

    // Surfaces asked to update since the last frame come first, as they always did.
    TakeQueuedRenderSurfaces(graphics);
    // Back-buffer viewports from the last to the first: rendering walks the queue backwards, so viewport 0
    // is drawn first and later ones over it.
    for (unsigned i = viewports_.Size(); i-- > 0;)
        QueueViewport(nullptr, viewports_[i]);

    // Render targets that update every frame queue their viewports now.
    SendEvent(E_RENDERSURFACEUPDATE, GetEventDataMap());

    // The queue may grow while it is walked: views queue the render targets they sample (with the device, from
    // which each step takes them).
    for (unsigned i = 0; TakeQueuedRenderSurfaces(graphics), i < queuedViewports_.Size(); ++i)
    {
        const Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>& queued = queuedViewports_[i];
        // A render surface or viewport that died while queued is passed over.
        if ((queued.first_.NotNull() && queued.first_.Expired()) || queued.second_.Expired())
            continue;
        // Held for the update: event handlers may drop the viewport, and the queue may grow under queued.
        RenderSurface* renderTarget = queued.first_.Get();
        SharedPtr<Viewport> viewport(queued.second_.Get());

        if (!viewport->GetView() || resetViews_)
            viewport->AllocateView();
        SharedPtr<View> view(viewport->GetView());
        if (!view->Define(renderTarget, viewport))
            continue;
        views_.Push(WeakPtr<View>(view.Get()));

        Scene* scene = viewport->GetScene();
        if (!scene)
            continue;

        // A scene seen through several viewports is updated once, with the first one's camera and size.
        Octree* octree = scene->GetComponent<Octree>();
        if (octree && !updatedOctrees_.Contains(octree))
        {
            frame_.camera = viewport->GetCamera();
            const IntVector2 rectSize = viewport->GetRect().Size();
            frame_.viewSize = rectSize != IntVector2::ZERO ? rectSize : graphics->GetSize();
            octree->Update(frame_);
            updatedOctrees_.Insert(octree);
            // Debug shapes are culled against the first camera of their scene.
            if (DebugRenderer* debug = scene->GetComponent<DebugRenderer>())
                debug->SetView(viewport->GetCamera());
        }

        // Each view may hand out the same shadow maps again.
        ClearShadowMapUsers();
        view->Update(frame_);
    }

    for (const Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>& queued : queuedViewports_)
    {
        if (RenderSurface* surface = queued.first_.Get())
            surface->WasUpdated();
    }

    queuedViewports_.Clear();
    resetViews_ = false;
}

void Renderer::Render()
{
    Graphics* graphics = GetUsableGraphics();
    if (!graphics)
        return;

    graphics->SetDefaultTextureFilterMode(textureFilterMode_);
    graphics->SetTextureAnisotropy((unsigned)textureAnisotropy_);
    graphics->ClearParameterSources();
    RestoreShadowCubeMaps();

    if (views_.Empty())
    {
        // Nothing to draw: the whole back buffer takes the fog colour, whatever state the last frame left.
        graphics->SetBlendMode(BLEND_REPLACE);
        graphics->SetColorWrite(true);
        graphics->SetDepthWrite(true);
        graphics->SetScissorTest(false, IntRect::ZERO);
        graphics->SetStencilTest(false);
        graphics->ResetRenderTargets();
        graphics->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, defaultZone_->GetFogColor(), 1.0f, 0);
        numPrimitives_ = 0;
        numBatches_ = 0;
    }
    else
    {
        // Last prepared first: render-to-texture views queued after the back buffer's come before the views that
        // show their textures, and back-buffer viewport 0 before the viewports drawn over it.
        for (unsigned i = views_.Size(); i-- > 0;)
        {
            View* view = views_[i].Get();
            if (!view)
                continue;
            using namespace BeginViewRender;
            RenderSurface* surface = view->GetRenderTarget();
            renderEventData_[P_VIEW] = view;
            renderEventData_[P_SURFACE] = surface;
            renderEventData_[P_TEXTURE] = surface ? surface->GetParentTexture() : nullptr;
            renderEventData_[P_SCENE] = view->GetScene();
            renderEventData_[P_CAMERA] = view->GetCamera();
            SendEvent(E_BEGINVIEWRENDER, renderEventData_);
            BeginViewRendering();
            view->Render();
            SendEvent(E_ENDVIEWRENDER, renderEventData_);
        }
        numPrimitives_ = graphics->GetNumPrimitives();
        numBatches_ = graphics->GetNumBatches();
    }

    ExpireBuffers();
}

void Renderer::DrawDebugGeometry(bool depthTest)
{
    debugDrawables_.Clear();
    debugLights_.Clear();
    for (const WeakPtr<View>& weakView : views_)
    {
        View* view = weakView.Get();
        if (!view || !view->GetDrawDebug())
            continue;
        Octree* octree = view->GetOctree();
        if (!octree)
            continue;
        DebugRenderer* debug = octree->GetComponent<DebugRenderer>();
        if (!debug || !debug->IsEnabledEffective())
            continue;

        bool drawn;
        for (Drawable* drawable : view->GetGeometries())
        {
            debugDrawables_.Insert(drawable, drawn);
            if (!drawn)
                drawable->DrawDebugGeometry(debug, depthTest);
        }
        for (Light* light : view->GetLights())
        {
            debugLights_.Insert(light, drawn);
            if (!drawn)
                light->DrawDebugGeometry(debug, depthTest);
        }
    }
}

View* Renderer::GetView(unsigned index) const { return index < views_.Size() ? views_[index].Get() : nullptr; }

template <class Count> static unsigned SumOverViews(const Vector<WeakPtr<View>>& views, bool allViews, Count count)
{
    unsigned total = 0;
    const unsigned numViews = allViews ? views.Size() : Min(views.Size(), 1u);
    for (unsigned i = 0; i < numViews; ++i)
    {
        if (const View* view = views[i].Get())
            total += count(view);
    }
    return total;
}

unsigned Renderer::GetNumGeometries(bool allViews) const
{
    return SumOverViews(views_, allViews, [](const View* view) { return view->GetGeometries().Size(); });
}

unsigned Renderer::GetNumLights(bool allViews) const
{
    return SumOverViews(views_, allViews, [](const View* view) { return view->GetLights().Size(); });
}

unsigned Renderer::GetNumOccluders(bool allViews) const
{
    return SumOverViews(views_, allViews, [](const View* view) { return view->GetOccluders().Size(); });
}

unsigned Renderer::GetNumShadowMaps(bool allViews) const
{
    return SumOverViews(views_, allViews, [](const View* view) {
        unsigned count = 0;
        for (const LightBatchQueue& queue : view->GetLightQueues())
        {
            if (queue.shadowMap)
                ++count;
        }
        return count;
    });
}

const Rect& Renderer::GetLightScissorRect(Light* light, Camera* camera)
{
    const Pair<Light*, Camera*> key(light, camera);
    HashMap<Pair<Light*, Camera*>, Rect>::Iterator it = lightScissorRects_.Find(key);
    if (it != lightScissorRects_.End())
        return it->second_;

    const Matrix3x4& view = camera->GetView();
    const Matrix4& projection = camera->GetProjection();
    const Rect rect = light->GetLightType() == LIGHT_SPOT
        ? light->GetFrustum().Transformed(view).Projected(projection)
        : light->GetWorldBoundingBox().Transformed(view).Projected(projection);
    return lightScissorRects_.Insert(key, rect)->second_;
}

void Renderer::ScissorToLight(Light* light, Camera* camera)
{
    Graphics* graphics = graphics_.Get();
    if (!graphics)
        return;
    if (!light || !camera || light->GetLightType() == LIGHT_DIRECTIONAL)
    {
        graphics->SetScissorTest(false, IntRect::ZERO);
        return;
    }
    graphics->SetScissorTest(true, GetLightScissorRect(light, camera), true);
}

void Renderer::StencilMarkLight(Light* light, Camera* camera)
{
    Graphics* graphics = graphics_.Get();
    if (!graphics)
        return;
    Geometry* geometry = GetLightGeometry(light);
    if (!light || !camera || !geometry || light->GetLightType() == LIGHT_DIRECTIONAL)
    {
        graphics->SetStencilTest(false);
        return;
    }

    const Node* cameraNode = camera->GetNode();
    const Vector3 cameraPos = cameraNode ? cameraNode->GetWorldPosition() : Vector3::ZERO;
    float distance;
    if (light->GetLightType() == LIGHT_POINT)
    {
        const Node* lightNode = light->GetNode();
        const Vector3 lightPos = lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO;
        distance = Sphere(lightPos, light->GetRange() * 1.25f).Distance(cameraPos);
    }
    else
        distance = light->GetFrustum().Distance(cameraPos);
    // From inside the volume its faces cannot tell lit pixels from the others.
    if (distance < M_EPSILON)
    {
        graphics->SetStencilTest(false);
        return;
    }

    // The 8-bit reference wrapped: earlier lights' marks would pass again.
    if (!stencilLightValue_)
    {
        graphics->Clear(CLEAR_STENCIL);
        stencilLightValue_ = 1;
    }

    // Near the volume its front faces may be clipped by the near plane: mark by its back faces instead.
    if (distance < 2.0f * camera->GetNearClip())
    {
        ApplyCullMode(CULL_CW, camera);
        graphics->SetDepthTest(CMP_GREATER);
    }
    else
    {
        ApplyCullMode(CULL_CCW, camera);
        graphics->SetDepthTest(CMP_LESSEQUAL);
    }

    graphics->SetColorWrite(false);
    graphics->SetDepthWrite(false);
    graphics->SetStencilTest(true, CMP_ALWAYS, OP_REF, OP_KEEP, OP_KEEP, stencilLightValue_);
    graphics->SetShaders(graphics->GetShader(VS, "Stencil", ""), graphics->GetShader(PS, "Stencil", ""));
    graphics->SetShaderParameter(VSP_VIEWPROJ, camera->GetProjection() * camera->GetView());
    graphics->SetShaderParameter(VSP_MODEL, light->GetVolumeTransform(camera));
    geometry->Draw(graphics);
    graphics->ClearTransformSources();

    graphics->SetColorWrite(true);
    graphics->SetStencilTest(true, CMP_EQUAL, OP_KEEP, OP_KEEP, OP_KEEP, stencilLightValue_);
    ++stencilLightValue_;
}

namespace
{

// Why the default render path is missing: where it was looked for, and where it belongs. Most often the resource
// folders were given without the engine's own (a player's -p "Data" for the default "Data;CoreData").
String DescribeMissingEngineData(const ResourceCache* cache)
{
    bool coreData = false;
    for (const String& dir : cache->GetResourceDirs())
        coreData = coreData || dir.EndsWith("/CoreData/", false);
    for (const SharedPtr<PackageFile>& package : cache->GetPackageFiles())
        coreData = coreData || package->GetName().EndsWith("CoreData.pak", false);
    String text = "was not found " + cache->DescribeSearchedPlaces();
    text += coreData ? "; it belongs in CoreData, with the engine's other render paths and shaders"
                     : "; CoreData, which holds the engine's render paths and shaders, is not among them";
    return text;
}

}

void Renderer::Initialize()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!graphics || !cache || !graphics->IsInitialized())
        return;

    graphics_ = graphics;
    WriteDeviceTextureQuality(textureQuality_);
    if (!graphics->GetShadowMapFormat())
        drawShadows_ = false;
    // Respect what this device offers.
    SetShadowQuality(shadowQuality_);

    // Engine files the renderer asks for on its own, which only a game that draws needs: when they are missing,
    // the engine's data is (told below, with the default render path, when a view draws).
    {
        CallerReportsResourceFailures needed;
        defaultLightRamp_ = cache->GetResource<Texture2D>("Textures/Ramp.png");
    }
    {
        CallerReportsResourceFailures needed;
        defaultLightSpot_ = cache->GetResource<Texture2D>("Textures/Spot.png");
    }
    defaultMaterial_ = new Material(context_);

    // The default path stays even when the file is missing: it is then empty.
    defaultRenderPath_ = new RenderPath();
    defaultRenderPathFailure_.Clear();
    XMLFile* defaultPathFile;
    {
        CallerReportsResourceFailures toldWhenDrawn;
        defaultPathFile = cache->GetResource<XMLFile>(DEFAULT_RENDER_PATH);
    }
    if (!defaultRenderPath_->Load(defaultPathFile))
    {
        // Told when a view first draws with it: a game that never shows a scene does not need the file.
        defaultRenderPathFailure_ =
            cache->Exists(DEFAULT_RENDER_PATH) ? String("is not valid XML") : DescribeMissingEngineData(cache);
    }

    CreateGeometries();
    CreateShadowCubeMaps();
    CreateInstancingBuffer();

    viewports_.Resize(1);
    ReleaseShadowMaps();
    DropBuffers();
    // Room for the back buffer's viewports and a few render targets, so that queueing allocates nothing.
    queuedViewports_.Reserve(MAX_VIEWPORTS);

    shadersDirty_ = true;
    initialized_ = true;
    SubscribeToEvent(E_RENDERUPDATE, MORVEK_HANDLER(Renderer, HandleRenderUpdate));
}

void Renderer::HandleScreenMode(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (initialized_)
        resetViews_ = true;
    else
        Initialize();
}

void Renderer::HandleGraphicsFeatures(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (initialized_)
        Initialize();
}

void Renderer::HandleDeviceLost(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // The maps come back with undefined contents.
    clearedShadowMaps_.Clear();
}

void Renderer::HandleRenderUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace RenderUpdate;
    VariantMap::ConstIterator timeStep = eventData.Find(P_TIMESTEP);
    Update(
        timeStep != eventData.End() && timeStep->second_.GetType() == VAR_FLOAT ? timeStep->second_.GetFloat() : 0.0f);
}

}

namespace Morvek
{

void Renderer::LoadPassVariations(Technique* technique, StringHash passType)
{
    if (Pass* pass = technique ? technique->GetPass(passType) : nullptr)
        LoadPassShaders(pass);
}

void Renderer::LoadPassShaders(Pass* pass)
{
    Vector<SharedPtr<ShaderVariation>>& vertexShaders = pass->GetVertexShaders();
    Vector<SharedPtr<ShaderVariation>>& pixelShaders = pass->GetPixelShaders();
    vertexShaders.Clear();
    pixelShaders.Clear();

    // Without a device every entry is null: batches of the pass then draw nothing.
    Graphics* graphics = graphics_.Get();
    const String& vsName = pass->GetVertexShader();
    const String& psName = pass->GetPixelShader();
    const String vsDefines = pass->GetVertexShaderDefines() + " ";
    const String psDefines = pass->GetPixelShaderDefines() + " ";
    auto add = [graphics](Vector<SharedPtr<ShaderVariation>>& list, ShaderType type, const String& name,
                   const String& defines) {
        list.Push(SharedPtr<ShaderVariation>(graphics ? graphics->GetShader(type, name, defines) : nullptr));
    };

    if (pass->GetLightingMode() == LIGHTING_PERPIXEL)
    {
        vertexShaders.Reserve(NUM_PERPIXEL_VS_VARIATIONS);
        for (unsigned j = 0; j < NUM_PERPIXEL_VS_VARIATIONS; ++j)
        {
            add(vertexShaders, VS, vsName,
                vsDefines + LIGHT_VS_DEFINES[j % NUM_LIGHT_VS_DEFINES] + GEOMETRY_VS_DEFINES[j / NUM_LIGHT_VS_DEFINES]);
        }
        pixelShaders.Reserve(NUM_PERPIXEL_PS_VARIATIONS);
        for (unsigned j = 0; j < NUM_PERPIXEL_PS_VARIATIONS; ++j)
        {
            String defines = psDefines + LIGHT_PS_DEFINES[j % NUM_LIGHT_PS_DEFINES];
            if (j & 8)
                defines += ShadowQualityDefines(shadowQuality_);
            add(pixelShaders, PS, psName, defines + HEIGHTFOG_PS_DEFINES[j / NUM_LIGHT_PS_DEFINES]);
        }
    }
    else
    {
        if (pass->GetLightingMode() == LIGHTING_PERVERTEX)
        {
            vertexShaders.Reserve(NUM_PERVERTEX_VS_VARIATIONS);
            for (unsigned j = 0; j < NUM_PERVERTEX_VS_VARIATIONS; ++j)
            {
                add(vertexShaders, VS, vsName,
                    vsDefines + VERTEXLIGHT_VS_DEFINES[j % NUM_VERTEXLIGHT_VS_DEFINES] +
                        GEOMETRY_VS_DEFINES[j / NUM_VERTEXLIGHT_VS_DEFINES]);
            }
        }
        else
        {
            vertexShaders.Reserve(NUM_UNLIT_VS_VARIATIONS);
            for (unsigned j = 0; j < NUM_UNLIT_VS_VARIATIONS; ++j)
                add(vertexShaders, VS, vsName, vsDefines + GEOMETRY_VS_DEFINES[j]);
        }
        pixelShaders.Reserve(NUM_VERTEXLIT_PS_VARIATIONS);
        for (unsigned j = 0; j < NUM_VERTEXLIT_PS_VARIATIONS; ++j)
            add(pixelShaders, PS, psName, psDefines + HEIGHTFOG_PS_DEFINES[j]);
    }

    pass->MarkShadersLoaded(shaderResetFrame_);
}

void Renderer::ChooseBatchShaders(Batch& batch, Technique* technique, bool allowShadows)
{
    Pass* pass = batch.pass;
    if (!pass)
        return;
    // Lists released by a shader reload, or never filled, load now: only passes that are drawn cost anything.
    if (pass->GetVertexShaders().Empty() || pass->GetPixelShaders().Empty() ||
        pass->GetShadersLoadedFrameNumber() != shaderResetFrame_)
    {
        pass->ReleaseShaders();
        // The batch's own pass, which is the technique's pass of its type.
        if (!technique || technique->GetPass(pass->GetType()) == pass || !technique->GetPass(pass->GetType()))
            LoadPassShaders(pass);
        else
            LoadPassVariations(technique, pass->GetType());
    }
    const Vector<SharedPtr<ShaderVariation>>& vertexShaders = pass->GetVertexShaders();
    const Vector<SharedPtr<ShaderVariation>>& pixelShaders = pass->GetPixelShaders();
    if (vertexShaders.Empty() || pixelShaders.Empty())
        return;

    const bool heightFog = batch.zone && batch.zone->GetHeightFog();

    // Instancing needs the buffer, and pays off only for small geometries.
    if (batch.geometryType == GEOMETRY_INSTANCED &&
        (!dynamicInstancing_ ||
            (batch.geometry && batch.geometry->GetIndexCount() > 3ull * (unsigned)maxInstanceTriangles_)))
        batch.geometryType = GEOMETRY_STATIC;
    if (batch.geometryType == GEOMETRY_STATIC_SINGLE)
        batch.geometryType = GEOMETRY_STATIC;
    const unsigned geometryType = Min((unsigned)batch.geometryType, (unsigned)GEOMETRY_BILLBOARD);

    unsigned vsIndex = 0;
    unsigned psIndex = 0;
    LightBatchQueue* lightQueue = batch.lightQueue;
    if (pass->GetLightingMode() == LIGHTING_PERPIXEL)
    {
        Light* light = lightQueue ? lightQueue->light : nullptr;
        if (!light)
        {
            batch.vertexShader = nullptr;
            batch.pixelShader = nullptr;
            return;
        }
        vsIndex = geometryType * NUM_LIGHT_VS_DEFINES;
        if (specularLighting_ && light->GetSpecularIntensity() > 0.0f &&
            (!batch.material || batch.material->GetSpecular()))
            psIndex += 4;
        if (allowShadows && lightQueue->shadowMap)
        {
            vsIndex += 3;
            psIndex += 8;
        }
        switch (light->GetLightType())
        {
        case LIGHT_SPOT:
            vsIndex += 1;
            psIndex += 1;
            break;
        case LIGHT_POINT:
            vsIndex += 2;
            psIndex += light->GetShapeTexture() ? 3 : 2;
            break;
        default:
            break;
        }
        if (heightFog)
            psIndex += NUM_LIGHT_PS_DEFINES;
    }
    else
    {
        if (pass->GetLightingMode() == LIGHTING_PERVERTEX)
        {
            // More lights than the shaders take would pick another geometry type's variation.
            const unsigned numVertexLights =
                lightQueue ? Min(lightQueue->vertexLights.Size(), NUM_VERTEXLIGHT_VS_DEFINES - 1) : 0;
            vsIndex = geometryType * NUM_VERTEXLIGHT_VS_DEFINES + numVertexLights;
        }
        else
            vsIndex = geometryType;
        psIndex = heightFog ? 1 : 0;
    }

    batch.vertexShader = vsIndex < vertexShaders.Size() ? vertexShaders[vsIndex].Get() : nullptr;
    batch.pixelShader = psIndex < pixelShaders.Size() ? pixelShaders[psIndex].Get() : nullptr;
}

void Renderer::ChooseLightVolumeShaders(Batch& batch, const String& vsName, const String& psName,
    const String& vsDefines, const String& psDefines)
{
    LightBatchQueue* lightQueue = batch.lightQueue;
    Light* light = lightQueue ? lightQueue->light : nullptr;
    Graphics* graphics = graphics_.Get();
    if (!light || !graphics)
    {
        batch.vertexShader = nullptr;
        batch.pixelShader = nullptr;
        return;
    }

    unsigned vsIndex = 0;
    unsigned psIndex = 0;
    switch (light->GetLightType())
    {
    case LIGHT_DIRECTIONAL:
        vsIndex = 1;
        break;
    case LIGHT_SPOT:
        psIndex = 1;
        break;
    case LIGHT_POINT:
        psIndex = light->GetShapeTexture() ? 3 : 2;
        break;
    }
    if (lightQueue->shadowMap)
        psIndex += 8;
    if (specularLighting_ && light->GetSpecularIntensity() > 0.0f)
        psIndex += 4;
    if (batch.camera && batch.camera->IsOrthographic())
    {
        vsIndex += 2;
        psIndex += 16;
    }

    // Built in strings kept between calls, so that a warm frame allocates nothing.
    volumeVSDefines_ = LIGHT_VOLUME_VS_DEFINES[vsIndex];
    volumeVSDefines_ += vsDefines;
    volumePSDefines_ = lightVolumePSDefines_[psIndex];
    volumePSDefines_ += psDefines;
    batch.vertexShader = graphics->GetShader(VS, vsName, volumeVSDefines_);
    batch.pixelShader = graphics->GetShader(PS, psName, volumePSDefines_);
}

Texture2D* Renderer::GetScreenBuffer(int width, int height, unsigned format, bool filtered, bool sRGB,
    unsigned persistentKey)
{
    Graphics* graphics = graphics_.Get();
    if (!graphics)
        return nullptr;

    // A divisor larger than the viewport would ask for 0 pixels, and sizes past 16 bits would run into the
    // other half of the key: keep every size to what a texture can have.
    const int maxSize = Clamp(graphics->GetMaxTextureSize(), 1, 0xffff);
    width = Clamp(width, 1, maxSize);
    height = Clamp(height, 1, maxSize);

    const bool depth = format == Graphics::GetDepthStencilFormat() || format == Graphics::GetReadableDepthFormat();
    if (depth)
    {
        filtered = false;
        sRGB = false;
    }

    unsigned long long key =
        ((unsigned long long)format << 32) | (((unsigned long long)width << 16) | (unsigned long long)height);
    if (filtered)
        key |= 1ull << 63;
    if (sRGB)
        key |= 1ull << 62;
    key += (unsigned long long)persistentKey << 32;

    HashMap<unsigned long long, unsigned>::Iterator useCount = screenBufferUseCounts_.Find(key);
    if (useCount == screenBufferUseCounts_.End())
        useCount = screenBufferUseCounts_.Insert(MakePair(key, 0u));
    const unsigned index = useCount->second_;
    // A persistent buffer is the same one however often it is asked for.
    if (!persistentKey)
        ++useCount->second_;

    Vector<SharedPtr<Texture2D>>& buffers = screenBuffers_[key];
    if (index < buffers.Size())
    {
        buffers[index]->ResetUseTimer();
        return buffers[index];
    }

    SharedPtr<Texture2D> buffer(new Texture2D(context_));
    buffer->SetSRGB(sRGB);
    if (!buffer->SetSize(width, height, format, depth ? TEXTURE_DEPTHSTENCIL : TEXTURE_RENDERTARGET))
    {
        // Not counted: the next request of this kind tries again.
        if (!persistentKey)
            --useCount->second_;
        return nullptr;
    }
    buffer->SetFilterMode(filtered ? FILTER_BILINEAR : FILTER_NEAREST);
    buffer->ResetUseTimer();
    buffers.Push(buffer);

    // Persistent float targets accumulate over frames: they start from zero, not from what the memory held.
    if (persistentKey && Texture::GetDataType(format) == Texture::GetDataType(Graphics::GetRGBAFloat32Format()))
    {
        graphics->ResetRenderTargets();
        graphics->SetRenderTarget(0, buffer);
        graphics->SetDepthStencil((RenderSurface*)nullptr);
        graphics->SetViewport(IntRect(0, 0, width, height));
        graphics->Clear(CLEAR_COLOR, Color(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }
    return buffer;
}

void Renderer::ReportDefaultRenderPathFailure() const
{
    if (!defaultRenderPathFailure_.Empty())
    {
        ReportFailure("Render path", DEFAULT_RENDER_PATH,
            defaultRenderPathFailure_ + ": views with the default render path draw nothing");
    }
}

String Renderer::DescribeMissing(const ResourceCache* cache, const char* what, const String& name)
{
    String text(what);
    text += " '";
    text += name;
    text += cache && cache->Exists(name) ? "' could not be loaded" : "' was not found";
    return text;
}

RenderSurface* Renderer::GetDepthStencil(int width, int height)
{
    Graphics* graphics = graphics_.Get();
    if (!graphics)
        return nullptr;
    // The back buffer's own depth-stencil serves targets of the window's size unless multisampling makes
    // them differ.
    if (width == graphics->GetWidth() && height == graphics->GetHeight() && graphics->GetMultiSample() <= 1)
        return nullptr;
    Texture2D* buffer = GetScreenBuffer(width, height, Graphics::GetDepthStencilFormat(), false, false, 0);
    return buffer ? buffer->GetRenderSurface() : nullptr;
}

unsigned Renderer::GetNumScreenBuffers() const
{
    unsigned count = 0;
    for (HashMap<unsigned long long, Vector<SharedPtr<Texture2D>>>::ConstIterator i = screenBuffers_.Begin();
         i != screenBuffers_.End(); ++i)
        count += i->second_.Size();
    return count;
}

void Renderer::BeginViewRendering()
{
    for (HashMap<unsigned long long, unsigned>::Iterator i = screenBufferUseCounts_.Begin();
         i != screenBufferUseCounts_.End(); ++i)
        i->second_ = 0;
    lightScissorRects_.Clear();
    stencilLightValue_ = 1;
}

OcclusionBuffer* Renderer::GetOcclusionBuffer(Camera* camera)
{
    if (!camera)
        return nullptr;
    // The pool may have been dropped during the frame (a new size): hand out from what is left.
    if (numOcclusionBuffers_ >= occlusionBuffers_.Size())
    {
        numOcclusionBuffers_ = occlusionBuffers_.Size();
        occlusionBuffers_.Push(SharedPtr<OcclusionBuffer>(new OcclusionBuffer(context_)));
    }
    OcclusionBuffer* buffer = occlusionBuffers_[numOcclusionBuffers_++];
    const int width = occlusionBufferSize_;
    const float height = (float)width / camera->GetAspectRatio() + 0.5f;
    // A degenerate aspect ratio leaves the buffer as it was rather than asking for an impossible size.
    if (height >= 1.0f && height < (float)M_MAX_INT)
        buffer->SetSize(width, (int)height);
    buffer->SetView(camera);
    buffer->TouchUseTimer();
    return buffer;
}

void Renderer::ExpireBuffers()
{
    for (unsigned i = occlusionBuffers_.Size(); i-- > 0;)
    {
        if (occlusionBuffers_[i]->GetIdleTime() > MAX_BUFFER_AGE)
            occlusionBuffers_.Erase(i);
    }
    for (HashMap<unsigned long long, Vector<SharedPtr<Texture2D>>>::Iterator i = screenBuffers_.Begin();
         i != screenBuffers_.End();)
    {
        Vector<SharedPtr<Texture2D>>& buffers = i->second_;
        for (unsigned j = buffers.Size(); j-- > 0;)
        {
            if (buffers[j]->GetUseTimer() > MAX_BUFFER_AGE)
                buffers.Erase(j);
        }
        if (buffers.Empty())
        {
            screenBufferUseCounts_.Erase(i->first_);
            i = screenBuffers_.Erase(i);
        }
        else
            ++i;
    }
}

void Renderer::DropBuffers()
{
    screenBuffers_.Clear();
    screenBufferUseCounts_.Clear();
    occlusionBuffers_.Clear();
}

Texture2D* Renderer::GetShadowMap(Light* light, Camera* camera, unsigned viewWidth, unsigned viewHeight)
{
    Graphics* graphics = graphics_.Get();
    if (!light || !graphics)
        return nullptr;

    const LightType type = light->GetLightType();
    float size = (float)shadowMapSize_ * light->GetShadowResolution();
    // A spot or point light that covers little of the view gets no more texels than it has pixels.
    if (type != LIGHT_DIRECTIONAL && camera && light->GetShadowFocus().autoSize)
    {
        const Matrix3x4& view = camera->GetView();
        BoundingBox viewBox;
        if (type == LIGHT_POINT)
        {
            const Node* node = light->GetNode();
            const Vector3 center = view * (node ? node->GetWorldPosition() : Vector3::ZERO);
            const float extent = 0.58f * light->GetRange();
            viewBox.Define(center - Vector3(extent, extent, extent), center + Vector3(extent, extent, extent));
        }
        else
        {
            const Frustum frustum = light->GetFrustum();
            for (unsigned i = 4; i < NUM_FRUSTUM_VERTICES; ++i)
                viewBox.Merge(view * frustum.vertices[i]);
        }
        const Vector2 projected = viewBox.Projected(camera->GetProjection()).Size();
        float lightPixels = Max(0.5f * (float)viewWidth * projected.x, 0.5f * (float)viewHeight * projected.y);
        if (lightPixels < (float)MIN_SHADOW_MAP_SIZE)
            lightPixels = (float)MIN_SHADOW_MAP_SIZE;
        // A projection gone wrong (NaN) keeps the full size.
        if (lightPixels < size)
            size = lightPixels;
    }

    // Sizes stay inside 16 bits each, so that the key holds both.
    const unsigned base = NextPowerOfTwo((unsigned)Clamp(size, 1.0f, (float)MAX_SHADOW_MAP_SIDE));
    unsigned width = base;
    unsigned height = base;
    if (type == LIGHT_DIRECTIONAL)
    {
        const int splits = light->GetNumShadowSplits();
        if (splits > 1)
            width *= 2;
        if (splits > 2)
            height *= 2;
    }
    else if (type == LIGHT_POINT)
    {
        // Six cube faces in two columns and three rows.
        width *= 2;
        height *= 3;
    }
    const unsigned key = (width << 16) | height;

    HashMap<unsigned, Vector<SharedPtr<Texture2D>>>::Iterator entry = shadowMaps_.Find(key);
    if (entry != shadowMaps_.End())
    {
        Vector<SharedPtr<Texture2D>>& maps = entry->second_;
        if (reuseShadowMaps_)
            return maps.Empty() ? nullptr : maps.Front().Get();
        PODVector<Light*>& users = shadowMapUsers_[key];
        if (users.Size() < maps.Size())
        {
            users.Push(light);
            return maps[users.Size() - 1];
        }
        // A size the device could not make is not tried again, nor beyond the limit.
        if (users.Size() >= (unsigned)maxShadowMaps_ || (!maps.Empty() && !maps.Back()))
            return nullptr;
    }

    const unsigned format = (shadowQuality_ & SHADOWQUALITY_LOW_24BIT) ? graphics->GetHiresShadowMapFormat()
                                                                       : graphics->GetShadowMapFormat();
    if (!format)
        return nullptr;

    SharedPtr<Texture2D> shadowMap(new Texture2D(context_));
    shadowMap->SetNumLevels(1);
    const unsigned dummyColorFormat = graphics->GetDummyColorFormat();
    bool created = false;
    for (unsigned attempt = 0; attempt < SHADOW_MAP_ATTEMPTS && width && height; ++attempt)
    {
        if (shadowMap->SetSize((int)width, (int)height, format, TEXTURE_DEPTHSTENCIL))
        {
            shadowMap->SetFilterMode(FILTER_BILINEAR);
            shadowMap->SetShadowCompare(true);
            // Devices that cannot draw to a depth texture alone get a colour target beside it.
            if (dummyColorFormat)
            {
                SharedPtr<Texture2D>& colorTarget = shadowColorTargets_[key];
                if (!colorTarget)
                {
                    colorTarget = new Texture2D(context_);
                    colorTarget->SetSize((int)width, (int)height, dummyColorFormat, TEXTURE_RENDERTARGET);
                }
                shadowMap->GetRenderSurface()->SetLinkedRenderTarget(colorTarget->GetRenderSurface());
            }
            created = true;
            break;
        }
        width >>= 1;
        height >>= 1;
    }
    if (!created)
        shadowMap.Reset();

    shadowMaps_[key].Push(shadowMap);
    if (!reuseShadowMaps_)
        shadowMapUsers_[key].Push(light);
    return shadowMap;
}

Camera* Renderer::GetShadowCamera()
{
    // Light work items of a view ask for cameras on worker threads.
    MutexLock lock(rendererMutex_);
    if (numShadowCameras_ >= shadowCameraNodes_.Size())
    {
        SharedPtr<Node> node(new Node(context_));
        if (!node->CreateComponent<Camera>(LOCAL))
            return nullptr;
        shadowCameraNodes_.Push(node);
    }
    Camera* camera = shadowCameraNodes_[numShadowCameras_++]->GetComponent<Camera>();
    camera->SetOrthographic(false);
    camera->SetZoom(1.0f);
    return camera;
}

void Renderer::ClearShadowMapUsers()
{
    for (HashMap<unsigned, PODVector<Light*>>::Iterator i = shadowMapUsers_.Begin(); i != shadowMapUsers_.End(); ++i)
        i->second_.Clear();
}

void Renderer::ReleaseShadowMaps()
{
    shadowMaps_.Clear();
    shadowColorTargets_.Clear();
    shadowMapUsers_.Clear();
    drawnShadowMaps_.Clear();
    clearedShadowMaps_.Clear();
}

bool Renderer::BeginShadowMapDraw(Texture2D* shadowMap)
{
    if (!drawnShadowMaps_.Contains(shadowMap))
        drawnShadowMaps_.Push(shadowMap);
    return clearedShadowMaps_.Remove(shadowMap);
}

void Renderer::SetShadowMapTargets(Graphics* graphics, Texture2D* shadowMap)
{
    RenderSurface* surface = shadowMap->GetRenderSurface();
    graphics->SetRenderTarget(0, surface ? surface->GetLinkedRenderTarget() : nullptr);
    for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
        graphics->SetRenderTarget(i, (RenderSurface*)nullptr);
    graphics->SetDepthStencil(shadowMap);
    graphics->SetViewport(IntRect(0, 0, shadowMap->GetWidth(), shadowMap->GetHeight()));
}

void Renderer::ClearShadowMapsAhead(Graphics* graphics)
{
    if (drawnShadowMaps_.Empty())
        return;
    for (Texture2D* shadowMap : drawnShadowMaps_)
    {
        if (clearedShadowMaps_.Contains(shadowMap))
            continue;
        // The same targets and full viewport as the view's clear before the shadow draws, so the depth matches.
        SetShadowMapTargets(graphics, shadowMap);
        graphics->Clear(CLEAR_DEPTH);
        clearedShadowMaps_.Push(shadowMap);
    }
    drawnShadowMaps_.Clear();
    // Without a flush a software rasteriser would hold the clears back until the shadow draws.
    graphics->Flush();
    graphics->ResetRenderTargets();
}

unsigned Renderer::GetNumPooledShadowMaps() const
{
    unsigned count = 0;
    for (HashMap<unsigned, Vector<SharedPtr<Texture2D>>>::ConstIterator i = shadowMaps_.Begin(); i != shadowMaps_.End();
         ++i)
    {
        for (const SharedPtr<Texture2D>& map : i->second_)
        {
            if (map)
                ++count;
        }
    }
    return count;
}

void Renderer::CreateShadowCubeMaps()
{
    faceSelectCubeMap_.Reset();
    indirectionCubeMap_.Reset();
    Graphics* graphics = graphics_.Get();
    if (!graphics || !graphics->GetShadowMapFormat())
        return;

    faceSelectCubeMap_ = new TextureCube(context_);
    faceSelectCubeMap_->SetNumLevels(1);
    faceSelectCubeMap_->SetFilterMode(FILTER_NEAREST);
    faceSelectCubeMap_->SetSize(1, Graphics::GetRGBAFormat());

    indirectionCubeMap_ = new TextureCube(context_);
    indirectionCubeMap_->SetNumLevels(1);
    indirectionCubeMap_->SetFilterMode(FILTER_BILINEAR);
    indirectionCubeMap_->SetAddressMode(COORD_U, ADDRESS_CLAMP);
    indirectionCubeMap_->SetAddressMode(COORD_V, ADDRESS_CLAMP);
    indirectionCubeMap_->SetAddressMode(COORD_W, ADDRESS_CLAMP);
    indirectionCubeMap_->SetSize(INDIRECTION_CUBE_SIZE, Graphics::GetRGBAFormat());

    SetShadowCubeMapData();
}

void Renderer::SetShadowCubeMapData()
{
    if (!faceSelectCubeMap_ || !indirectionCubeMap_)
        return;
    std::vector<unsigned char> data(INDIRECTION_CUBE_SIZE * INDIRECTION_CUBE_SIZE * 4);
    for (unsigned i = 0; i < MAX_CUBEMAP_FACES; ++i)
    {
        const CubeMapFace face = (CubeMapFace)i;
        // The axis a direction leads along: red for X, green for Y, blue for Z.
        const unsigned char selector[4] = {(unsigned char)(i < 2 ? 255 : 0),
            (unsigned char)(i == 2 || i == 3 ? 255 : 0), (unsigned char)(i > 3 ? 255 : 0), 0};
        faceSelectCubeMap_->SetData(face, 0, 0, 0, 1, 1, selector);

        // Where on the face the direction lands (red, green), which half of the column pair (blue) and which
        // row (alpha) the face takes in the shadow map.
        const unsigned char column = (unsigned char)(255 * (i % 2));
        const unsigned char row = (unsigned char)(170 - (i / 2) * 255 / 3);
        for (unsigned y = 0; y < INDIRECTION_CUBE_SIZE; ++y)
        {
            unsigned char* texel = &data[y * INDIRECTION_CUBE_SIZE * 4];
            for (unsigned x = 0; x < INDIRECTION_CUBE_SIZE; ++x)
            {
                *texel++ = (unsigned char)x;
                *texel++ = (unsigned char)(255 - y);
                *texel++ = column;
                *texel++ = row;
            }
        }
        indirectionCubeMap_->SetData(face, 0, 0, 0, INDIRECTION_CUBE_SIZE, INDIRECTION_CUBE_SIZE, data.data());
    }
    faceSelectCubeMap_->ClearDataLost();
    indirectionCubeMap_->ClearDataLost();
}

void Renderer::RestoreShadowCubeMaps()
{
    if (faceSelectCubeMap_ && faceSelectCubeMap_->IsDataLost())
        SetShadowCubeMapData();
}

Geometry* Renderer::GetLightGeometry(Light* light) const
{
    if (!light)
        return nullptr;
    switch (light->GetLightType())
    {
    case LIGHT_DIRECTIONAL:
        return dirLightGeometry_;
    case LIGHT_SPOT:
        return spotLightGeometry_;
    case LIGHT_POINT:
        return pointLightGeometry_;
    }
    return nullptr;
}

bool Renderer::ResizeInstancingBuffer(unsigned numInstances)
{
    if (!instancingBuffer_ || !dynamicInstancing_)
        return false;
    const unsigned oldSize = instancingBuffer_->GetVertexCount();
    if (oldSize >= numInstances)
        return true;

    // Doubling keeps the number of resizes logarithmic; past 2^31 instances a doubling would wrap.
    unsigned long long newSize = INSTANCING_BUFFER_DEFAULT_SIZE;
    while (newSize < numInstances)
        newSize <<= 1;
    if (newSize > M_MAX_UNSIGNED)
        return false;
    if (!instancingBuffer_->SetSize((unsigned)newSize, INSTANCING_BUFFER_MASK, true))
    {
        instancingBuffer_->SetSize(oldSize, INSTANCING_BUFFER_MASK, true);
        return false;
    }
    return true;
}

void Renderer::ApplyCullMode(CullMode mode, Camera* camera)
{
    Graphics* graphics = graphics_.Get();
    if (!graphics)
        return;
    // A mirrored camera turns the winding of every triangle around.
    if (camera && camera->GetReverseCulling())
    {
        if (mode == CULL_CW)
            mode = CULL_CCW;
        else if (mode == CULL_CCW)
            mode = CULL_CW;
    }
    graphics->SetCullMode(mode);
}

/// A light volume: shadowed position-only vertices and 16-bit indices drawn as one triangle list.
static SharedPtr<Geometry> MakeVolume(Context* context, const float* positions, unsigned numVertices,
    const unsigned short* indices, unsigned numIndices)
{
    SharedPtr<VertexBuffer> vertexBuffer(new VertexBuffer(context));
    vertexBuffer->SetShadowed(true);
    vertexBuffer->SetSize(numVertices, MASK_POSITION);
    vertexBuffer->SetData(positions);
    SharedPtr<IndexBuffer> indexBuffer(new IndexBuffer(context));
    indexBuffer->SetShadowed(true);
    indexBuffer->SetSize(numIndices, false);
    indexBuffer->SetData(indices);
    SharedPtr<Geometry> geometry(new Geometry(context));
    geometry->SetVertexBuffer(0, vertexBuffer);
    geometry->SetIndexBuffer(indexBuffer);
    geometry->SetDrawRange(TRIANGLE_LIST, 0, numIndices);
    return geometry;
}

void Renderer::CreateGeometries()
{
    static const float dirLightVertices[] = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
    static const unsigned short dirLightIndices[] = {0, 1, 2, 2, 3, 0};

    // A frustum from a point at the origin to the square at z = 1; the light's volume transform sizes it.
    static const float n = 0.00001f;
    static const float f = 0.99999f;
    static const float spotLightVertices[] = {n, n, n, n, -n, n, -n, -n, n, -n, n, n, 1, 1, f, 1, -1, f, -1, -1, f, -1,
        1, f};
    static const unsigned short spotLightIndices[] = {3, 0, 1, 3, 1, 2, 0, 4, 5, 0, 5, 1, 3, 7, 4, 3, 4, 0, 7, 3, 2, 7,
        2, 6, 6, 2, 1, 6, 1, 5, 7, 5, 4, 7, 6, 5};

    // A cube with bevelled edges and corners around the unit sphere: four vertices on each face.
    static const float a = 0.42317f;
    static const float pointLightVertices[] = {-a, -1, a, -a, -1, -a, a, -1, -a, a, -1, a, a, 1, -a, -a, 1, -a, -a, 1,
        a, a, 1, a, -1, a, -a, -1, -a, -a, -1, -a, a, -1, a, a, a, a, -1, a, -a, -1, -a, -a, -1, -a, a, -1, 1, a, a, 1,
        -a, a, 1, -a, -a, 1, a, -a, a, -a, 1, a, a, 1, -a, a, 1, -a, -a, 1};
    static const unsigned short pointLightIndices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11, 12, 13,
        14, 12, 14, 15, 16, 17, 18, 16, 18, 19, 20, 21, 22, 20, 22, 23, 0, 10, 9, 0, 9, 1, 13, 2, 1, 13, 1, 14, 23, 0,
        3, 23, 3, 20, 17, 3, 2, 17, 2, 18, 21, 7, 6, 21, 6, 22, 7, 16, 19, 7, 19, 4, 5, 8, 11, 5, 11, 6, 4, 12, 15, 4,
        15, 5, 22, 11, 10, 22, 10, 23, 8, 15, 14, 8, 14, 9, 12, 19, 18, 12, 18, 13, 16, 21, 20, 16, 20, 17, 0, 23, 10,
        1, 9, 14, 2, 13, 18, 3, 17, 20, 6, 11, 22, 5, 15, 8, 4, 19, 12, 7, 21, 16};

    dirLightGeometry_ = MakeVolume(context_, dirLightVertices, 4, dirLightIndices, 6);
    spotLightGeometry_ = MakeVolume(context_, spotLightVertices, 8, spotLightIndices, 36);
    pointLightGeometry_ = MakeVolume(context_, pointLightVertices, 24, pointLightIndices, 132);
}

void Renderer::CreateInstancingBuffer()
{
    Graphics* graphics = graphics_.Get();
    instancingBuffer_.Reset();
    if (graphics && graphics->GetInstancingSupport())
    {
        instancingBuffer_ = new VertexBuffer(context_);
        if (!instancingBuffer_->SetSize(INSTANCING_BUFFER_DEFAULT_SIZE, INSTANCING_BUFFER_MASK, true))
            instancingBuffer_.Reset();
    }
    if (!instancingBuffer_)
        dynamicInstancing_ = false;
}

}
