#include <Morvek/Renderer/Renderer.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

namespace Morvek
{

static const int MIN_SHADOW_MAP_SIZE = 64;

Renderer::Renderer(Context* context) : Object(context), defaultZone_(new Zone(context))
{
    SubscribeToEvent(E_SCREENMODE, MORVEK_HANDLER(Renderer, HandleScreenMode));
    SubscribeToEvent(E_GRAPHICSFEATURES, MORVEK_HANDLER(Renderer, HandleGraphicsFeatures));
    // A window that already exists initialises the renderer at once.
    Initialize();
}

Renderer::~Renderer() = default;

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
    // Shadow maps are pooled once views draw shadows; turning shadows off then releases them.
    drawShadows_ = enable;
}

void Renderer::SetShadowMapSize(int size)
{
    if (!graphics_)
        return;
    size = (int)NextPowerOfTwo((unsigned)Max(size, MIN_SHADOW_MAP_SIZE));
    shadowMapSize_ = size;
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
    }
}

void Renderer::SetReuseShadowMaps(bool enable) { reuseShadowMaps_ = enable; }

void Renderer::SetMaxShadowMaps(int count)
{
    if (count > 0)
        maxShadowMaps_ = count;
}

void Renderer::SetDynamicInstancing(bool enable)
{
    // Instanced drawing needs the renderer's instancing buffer; until it has one this stays off.
    const bool hasInstancingBuffer = false;
    dynamicInstancing_ = enable && hasInstancingBuffer;
}

void Renderer::SetMinInstances(int instances) { minInstances_ = Max(instances, 2); }

void Renderer::SetMaxInstanceTriangles(int triangles) { maxInstanceTriangles_ = Max(triangles, 0); }

void Renderer::SetMaxSortedInstances(int instances) { maxSortedInstances_ = Max(instances, 0); }

void Renderer::SetMaxOccluderTriangles(int triangles) { maxOccluderTriangles_ = Max(triangles, 0); }

void Renderer::SetOcclusionBufferSize(int size) { occlusionBufferSize_ = Max(size, 1); }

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

Graphics* Renderer::GetUsableGraphics() const
{
    Graphics* graphics = graphics_.Get();
    return graphics && graphics->IsInitialized() && !graphics->IsDeviceLost() ? graphics : nullptr;
}

void Renderer::Update(float timeStep)
{
    numViews_ = 0;
    if (!GetUsableGraphics())
        return;

    Time* time = GetSubsystem<Time>();
    frame_.frameNumber = time ? time->GetFrameNumber() : 0;
    frame_.timeStep = timeStep;
    frame_.camera = nullptr;

    if (shadersDirty_)
        RefreshShaders();

    // Back-buffer viewports from the last to the first: rendering walks the queue backwards, so viewport 0
    // is drawn first and later ones over it.
    for (unsigned i = viewports_.Size(); i-- > 0;)
        QueueViewport(nullptr, viewports_[i]);

    // Render targets that update every frame queue their viewports now.
    SendEvent(E_RENDERSURFACEUPDATE, GetEventDataMap());

    // The queue may grow while it is walked: views queue the render targets they sample.
    for (unsigned i = 0; i < queuedViewports_.Size(); ++i)
    {
        const Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>& queued = queuedViewports_[i];
        // A render surface or viewport that died while queued is passed over.
        if ((queued.first_.NotNull() && queued.first_.Expired()) || queued.second_.Expired())
            continue;
        // Preparing a view of the viewport's scene joins here once the renderer has views; until then a queued
        // viewport prepares none and the frame is the clear of Render.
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

    if (!numViews_)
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
}

void Renderer::Initialize()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!graphics || !cache || !graphics->IsInitialized())
        return;

    graphics_ = graphics;
    if (!graphics->GetShadowMapFormat())
        drawShadows_ = false;
    // Respect what this device offers.
    SetShadowQuality(shadowQuality_);

    defaultLightRamp_ = cache->GetResource<Texture2D>("Textures/Ramp.png");
    defaultLightSpot_ = cache->GetResource<Texture2D>("Textures/Spot.png");
    defaultMaterial_ = new Material(context_);

    // The default path stays even when the file is missing: it is then empty.
    defaultRenderPath_ = new RenderPath();
    defaultRenderPath_->Load(cache->GetResource<XMLFile>("RenderPaths/Forward.xml"));

    viewports_.Resize(1);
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

void Renderer::HandleRenderUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace RenderUpdate;
    VariantMap::ConstIterator timeStep = eventData.Find(P_TIMESTEP);
    Update(
        timeStep != eventData.End() && timeStep->second_.GetType() == VAR_FLOAT ? timeStep->second_.GetFloat() : 0.0f);
}

}
