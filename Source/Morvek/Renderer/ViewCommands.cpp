// View: the render path run command by command, with its screen buffers and render targets.
#include <Morvek/Renderer/View.h>

#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Prefetch.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ReportFailure.h>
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
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace Morvek
{

// ---------------------------------------------------------------------------------------------------------------
// Rendering: the render path executor and the steps around it.

namespace
{

/// "viewport", whatever its case: the view's own picture in command outputs and textures.
bool IsViewportName(const String& name) { return name.Compare("viewport", false) == 0; }

/// The hash of name + suffix, without building the joined string.
StringHash SuffixedHash(const String& name, const char* suffix)
{
    // Seeds the hash with the name's own hash, then mixes in each suffix byte through SDBMHash.
    // ASCII capitals are folded to lower case first, so 'I' (0x49) is mixed in as 'i' (0x69), and
    // "InvSize" and "invsize" give the same result.
    unsigned hash = StringHash::Calculate(name.CString());
    for (; *suffix; ++suffix)
    {
        unsigned char c = (unsigned char)*suffix;
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c + 0x20);
        hash = SDBMHash(hash, c);
    }
    return StringHash(hash);
}

// CopyToTarget loads its vertex and pixel shader under this one name, with no defines.
const String COPY_SHADER_NAME("CopyFramebuffer");

}

// Draws one frame of the view. It bails out without a device, renderer or path, or when scene
// passes lack an octree or camera. It then runs the commands, leaves the device bound to the
// picture for debug geometry, and copies the result into the real target when it ended elsewhere.
// Finally it keeps borrowed buffers alive and drops the per-frame scene pointers, so each frame
// must set them up again before calling this.
void View::Render()
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    if (!graphics || !renderer || !renderPath_)
        return;
    if (hasScenePasses_ && (!octree_ || !camera_))
        return;

    // Buffers must be acquired before RunRenderPath, which starts drawing into
    // substituteRenderTarget_ when one was borrowed.
    SortQueuesAndUpdateGeometry();
    AcquireScreenBuffers();
    graphics->ClearParameterSources();
    if (renderer->GetDynamicInstancing())
        FillInstancingBuffer();

    // The aspect ratio follows the view, e.g. a 1280 x 720 view gives 1280 / 720 = 1.777.
    if (camera_ && camera_->GetAutoAspectRatio())
        camera_->SetAspectRatioInternal((float)viewSize_.x / (float)viewSize_.y);
    // Render targets are read upside down compared to the back buffer.
    if (renderTarget_ && camera_)
        camera_->SetFlipVertical(true);

    // Point light shadows find their cube face and its place in the shadow map through these.
    if (renderer->GetDrawShadows())
    {
        graphics->SetTexture(TU_FACESELECT, renderer->GetFaceSelectCubeMap());
        graphics->SetTexture(TU_INDIRECTION, renderer->GetIndirectionCubeMap());
    }

    RunRenderPath();

    // Leave the device drawing into the picture for whatever draws on top (debug geometry).
    graphics->SetRenderTarget(0, currentRenderTarget_);
    // Slots above 0 may still hold a multiple-target command's outputs; they are unbound so only
    // the picture receives the debug draws.
    for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
        graphics->ResetRenderTarget(i);
    // Uses the same per-size depth-stencil the scene passes used, so debug geometry is
    // depth-tested against the drawn scene.
    graphics->SetDepthStencil(DepthStencilFor(currentRenderTarget_));
    const IntVector2 targetSize = graphics->GetRenderTargetDimensions();
    // viewRect_ addresses the view inside the real target; a substitute or ping-pong buffer is
    // view-sized, so the whole surface is used. With no render target, both pointers are null when
    // drawing to the back buffer, which also picks viewRect_.
    graphics->SetViewport(
        currentRenderTarget_ == renderTarget_ ? viewRect_ : IntRect(0, 0, targetSize.x, targetSize.y));
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics->SetColorWrite(true);
    graphics->SetDepthBias(0.0f, 0.0f);
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);

    // The debug renderer is looked up on the octree's node; a disabled one is skipped.
    if (drawDebug_ && octree_ && camera_)
    {
        DebugRenderer* debug = octree_->GetNode() ? octree_->GetNode()->GetComponent<DebugRenderer>() : nullptr;
        if (debug && debug->IsEnabledEffective())
        {
            debug->SetView(camera_);
            debug->Render();
        }
    }

    // Flipping is turned off before the final copy, so the DrawScreenQuad inside CopyToTarget uses
    // an unflipped projection.
    if (camera_)
        camera_->SetFlipVertical(false);

    // True when the last drawing went into a substitute or ping-pong buffer. The copy writes depth
    // as well, and a null renderTarget_ makes the back buffer the destination.
    if (currentRenderTarget_ != renderTarget_)
        CopyToTarget(currentRenderTarget_ ? currentRenderTarget_->GetParentTexture() : nullptr, renderTarget_, true);

    // Idle time of the borrowed buffers counts from here: a frame slower than the expiry age must not lose the
    // buffers it has just drawn with (persistent ones would lose their contents).
    if (substituteRenderTarget_)
        substituteRenderTarget_->GetParentTexture()->ResetUseTimer();
    // Empty slots are null when the path never samples the picture.
    for (Texture2D* texture : viewportTextures_)
    {
        if (texture)
            texture->ResetUseTimer();
    }
    // Only buffers that were created are stored in renderTargets_, so no entry is null here.
    for (HashMap<StringHash, Texture2D*>::Iterator it = renderTargets_.Begin(); it != renderTargets_.End(); ++it)
        it->second_->ResetUseTimer();
    for (const DepthStencilEntry& entry : depthStencils_)
    {
        if (entry.surface)
            entry.surface->GetParentTexture()->ResetUseTimer();
    }

    // Cleared so no pointer outlives the frame; the next Render returns early on scene paths until
    // they are set again.
    scene_ = nullptr;
    camera_ = nullptr;
    cameraNode_ = nullptr;
    octree_ = nullptr;
    cameraZone_ = nullptr;
    farClipZone_ = nullptr;
    occlusionBuffer_ = nullptr;
    frame_.camera = nullptr;
}

// Decides, once per frame before the commands run, where the picture is drawn and what it can be
// read from. It sets whether a view-sized substitute target is borrowed, its format, and how many
// viewport textures (0, 1 or 2) are borrowed. It also borrows every enabled render path target.
// The depth-stencil cache is emptied here, so sizes are looked up afresh each frame.
void View::AcquireScreenBuffers()
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    Texture* destination = renderTarget_ ? renderTarget_->GetParentTexture() : nullptr;
    const unsigned numCommands = renderPath_->GetNumCommands();

    depthStencils_.Clear();
    bool needSubstitute = false;
    unsigned numViewportTextures = 0;
    // Deferred lighting cannot draw into the back buffer; a deferred ambient pass needs an RGBA
    // destination.
    if (deferred_ && !renderTarget_)
        needSubstitute = true;
    else if (deferredAmbient_ && destination && destination->GetFormat() != Graphics::GetRGBAFormat())
        needSubstitute = true;

    // A custom depth-stencil cannot be paired with the back buffer.
    if (!renderTarget_ && !needSubstitute)
    {
        // The scan stops at the first needed command that names its own depth-stencil while
        // writing the picture.
        for (unsigned i = 0; i < numCommands && !needSubstitute; ++i)
        {
            const RenderPathCommand& command = *renderPath_->GetCommand(i);
            if (IsCommandNeeded(command) && !command.depthStencilName_.Empty() &&
                IsViewportName(command.GetOutputName(0)))
                needSubstitute = true;
        }
    }
    // A multisampled back buffer also forces a substitute for deferred paths.
    if (deferred_ && !renderTarget_ && graphics->GetMultiSample() > 1)
        needSubstitute = true;

    // A view smaller than its target cannot share a depth-stencil of the target's size with other targets.
    if (viewSize_.x < rtSize_.x || viewSize_.y < rtSize_.y)
    {
        if (deferred_)
            needSubstitute = true;
        for (unsigned i = 0; i < numCommands && !needSubstitute; ++i)
        {
            const RenderPathCommand& command = *renderPath_->GetCommand(i);
            if (!IsCommandNeeded(command))
                continue;
            if (!command.depthStencilName_.Empty())
                needSubstitute = true;
            else if (command.GetNumOutputs() >= 2)
            {
                for (unsigned j = 0; j < command.GetNumOutputs(); ++j)
                {
                    if (IsViewportName(command.GetOutputName(j)))
                        needSubstitute = true;
                }
            }
        }
    }

    // Starts from the destination's format, or RGB for the back buffer. HDR forces a half-float
    // buffer and therefore a substitute, because the destination cannot hold that format.
    unsigned format = destination ? destination->GetFormat() : Graphics::GetRGBFormat();
    if (renderer->GetHDRRendering())
    {
        format = Graphics::GetRGBAFloat16Format();
        needSubstitute = true;
    }
    else if (deferred_)
        format = Graphics::GetRGBAFormat();

    bool hasViewportRead = false;
    bool hasPingpong = false;
    // Only needed commands count, so a disabled or empty scene pass neither reads the picture nor
    // starts ping-pong.
    for (unsigned i = 0; i < numCommands; ++i)
    {
        const RenderPathCommand& command = *renderPath_->GetCommand(i);
        if (!IsCommandNeeded(command))
            continue;
        if (ReadsViewport(command))
            hasViewportRead = true;
        if (!hasPingpong && StartsPingPong(i))
            hasPingpong = true;
    }

    // One texture is enough to copy the picture into before sampling. A cube destination, or a
    // target larger than the view, forces drawing into a substitute. With ping-pong two textures
    // alternate, but a substitute takes the place of the second (see below).
    if (hasViewportRead)
    {
        numViewportTextures = 1;
        if (destination && destination->GetType() == TextureCube::GetTypeStatic())
            needSubstitute = true;
        if (renderTarget_ && (renderTarget_->GetWidth() > viewSize_.x || renderTarget_->GetHeight() > viewSize_.y))
            needSubstitute = true;
        if (hasPingpong)
            numViewportTextures = needSubstitute ? 1 : 2;
    }

    // sRGB follows the destination texture, or the device setting for the back buffer.
    const bool sRGB = destination ? destination->GetSRGB() : graphics->GetSRGB();
    substituteRenderTarget_ = nullptr;
    if (needSubstitute)
    {
        // Borrowed at view size with filtering on; a null buffer leaves no substitute, and drawing
        // then goes straight to the real target.
        Texture2D* buffer = renderer->GetScreenBuffer(viewSize_.x, viewSize_.y, format, true, sRGB);
        substituteRenderTarget_ = buffer ? buffer->GetRenderSurface() : nullptr;
    }
    // Both slots are rewritten each frame, so stale textures from earlier frames are never used.
    for (unsigned i = 0; i < 2; ++i)
    {
        viewportTextures_[i] =
            i < numViewportTextures ? renderer->GetScreenBuffer(viewSize_.x, viewSize_.y, format, true, sRGB) : nullptr;
    }
    // The substitute doubles as the second ping-pong surface, saving one borrowed buffer.
    if (numViewportTextures == 1 && substituteRenderTarget_)
        viewportTextures_[1] = static_cast<Texture2D*>(substituteRenderTarget_->GetParentTexture());

    // Rebuilt every frame because view size and enabled flags can change.
    renderTargets_.Clear();
    for (const RenderTargetInfo& info : renderPath_->renderTargets_)
    {
        if (!info.enabled_)
            continue;
        const IntVector2 size = info.GetPixelSize(viewSize_);
        const StringHash nameHash(info.name_);
        // A persistent target gets a key made from this view's address plus the name hash,
        // truncated to unsigned; e.g. an address of 0x1000 and a hash of 0x20 give 0x1020. A key
        // of 0 requests an ordinary pooled buffer. Two infos with the same name share a hash, and
        // the later one replaces the earlier map entry.
        const unsigned persistentKey =
            info.persistent_ ? (unsigned)(reinterpret_cast<std::uintptr_t>(this) + nameHash.Value()) : 0u;
        Texture2D* buffer =
            renderer->GetScreenBuffer(size.x, size.y, info.format_, info.filtered_, info.sRGB_, persistentKey);
        if (buffer)
            renderTargets_[nameHash] = buffer;
        else
        {
            // Commands that draw into it or sample it then skip it; the report is made once.
            ReportFailure("Render target", info.name_,
                ToString("a %d x %d texture of format %u could not be created", size.x, size.y, info.format_));
        }
    }
}

// Unknown names and targets that failed to be created both give null, which callers treat as skip.
Texture2D* View::GetRenderTargetBuffer(StringHash name) const
{
    HashMap<StringHash, Texture2D*>::ConstIterator it = renderTargets_.Find(name);
    return it != renderTargets_.End() ? it->second_ : nullptr;
}

// Walks the needed commands in order. It tracks whether the picture changed since it was last made
// readable, and whether ping-pong between two buffers has started. Before each command that
// samples the picture, it makes the picture readable by swapping, copying, sampling in place or
// resolving. Before each command that writes the picture, it chooses the surface it writes into.
void View::RunRenderPath()
{
    currentRenderTarget_ = substituteRenderTarget_ ? substituteRenderTarget_ : renderTarget_;
    currentViewportTexture_ = nullptr;

    // Maps that are not shared between lights are all drawn before anything else; shared ones just before
    // their light.
    Renderer* renderer = renderer_;
    // With reuse off every light owns its map, so all maps are drawn up front; with reuse on,
    // DrawSharedShadowMap draws each map just before its light.
    if (renderer && !renderer->GetReuseShadowMaps() && renderer->GetDrawShadows())
    {
        for (const LightBatchQueue& lightQueue : lightQueues_)
        {
            if (lightQueue.shadowMap)
                DrawShadowMap(lightQueue);
        }
    }

    // lastIndex ends as the index of the last needed command, or 0 when none is needed.
    const unsigned numCommands = renderPath_->GetNumCommands();
    unsigned lastIndex = 0;
    for (unsigned i = 0; i < numCommands; ++i)
    {
        if (IsCommandNeeded(*renderPath_->GetCommand(i)))
            lastIndex = i;
    }

    bool viewportModified = false;
    bool pingPonging = false;
    for (unsigned i = 0; i < numCommands; ++i)
    {
        RenderPathCommand& command = *renderPath_->GetCommand(i);
        if (!IsCommandNeeded(command))
            continue;

        const bool read = ReadsViewport(command);
        const bool write = WritesViewport(command);
        const bool begin = StartsPingPong(i);

        // The command samples the picture drawn so far: make it available as a texture.
        if (read && viewportModified)
        {
            // Already drawing into the substitute at the first ping-pong quad: the substitute
            // itself becomes the texture to read, with no copy.
            if (currentRenderTarget_ && currentRenderTarget_ == substituteRenderTarget_ && begin)
                pingPonging = true;
            if (pingPonging)
            {
                // Swap: the surface just drawn becomes the read texture, and the previously read
                // one becomes the next output. E.g. with substitute S and texture T, the first
                // quad reads S and writes T, and the next reads T and writes S.
                viewportTextures_[1] = viewportTextures_[0];
                viewportTextures_[0] = static_cast<Texture2D*>(currentRenderTarget_->GetParentTexture());
                currentViewportTexture_ = viewportTextures_[0];
                viewportModified = false;
            }
            else if (currentRenderTarget_)
            {
                // A command cannot sample the surface it writes, so the picture is first copied
                // into viewportTextures_[0]. A read-only command samples the current target
                // directly.
                if (write)
                {
                    CopyToTarget(currentRenderTarget_->GetParentTexture(),
                        viewportTextures_[0] ? viewportTextures_[0]->GetRenderSurface() : nullptr, false);
                    currentViewportTexture_ = viewportTextures_[0];
                    viewportModified = false;
                }
                else
                    currentViewportTexture_ = currentRenderTarget_->GetParentTexture();
            }
            else
            {
                // The back buffer cannot be bound as a texture, so the view's rectangle is
                // resolved into the first viewport texture.
                Graphics* graphics = graphics_;
                graphics->ResolveToTexture(viewportTextures_[0], viewRect_);
                currentViewportTexture_ = viewportTextures_[0];
                viewportModified = false;
            }
        }

        if (begin)
            pingPonging = true;

        if (write)
        {
            if (pingPonging)
            {
                // The final needed quad writes straight into the real target, so Render finds
                // currentRenderTarget_ == renderTarget_ and skips its closing copy. Without a
                // render target the result stays in a texture and Render copies it to the back
                // buffer.
                if (i == lastIndex && command.type_ == CMD_QUAD && renderTarget_)
                    currentRenderTarget_ = renderTarget_;
                else
                    currentRenderTarget_ = viewportTextures_[1] ? viewportTextures_[1]->GetRenderSurface() : nullptr;
            }
            else
                currentRenderTarget_ = substituteRenderTarget_ ? substituteRenderTarget_ : renderTarget_;
        }

        // Commands of any other type are passed over, though they can still change the viewport
        // bookkeeping above.
        switch (command.type_)
        {
        case CMD_CLEAR:
            RunClearCommand(command);
            break;
        case CMD_SCENEPASS:
            RunScenePassCommand(command);
            break;
        case CMD_QUAD:
            RunQuadCommand(command);
            break;
        case CMD_FORWARDLIGHTS:
            RunForwardLightsCommand(command);
            break;
        case CMD_LIGHTVOLUMES:
            RunLightVolumesCommand(command);
            break;
        case CMD_RENDERUI:
            RunRenderUICommand(command);
            break;
        default:
            break;
        }

        // Marks the picture as changed, so the next command that samples it gets a fresh copy or
        // swap.
        if (write)
            viewportModified = true;
    }
}

// Clears the command's outputs. With useFogColor_, the colour is the far clip zone's fog colour,
// or the renderer's default zone when no far clip zone is set.
void View::RunClearCommand(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    Color color = command.clearColor_;
    if (command.useFogColor_)
    {
        Renderer* renderer = renderer_;
        const Zone* zone = farClipZone_ ? farClipZone_ : renderer->GetDefaultZone();
        color = zone->GetFogColor();
    }
    BindCommandOutputs(command);
    graphics->Clear(command.clearFlags_, color, command.clearDepth_, command.clearStencil_);
}

// Anti-aliasing is always enabled; fill mode and the user clip plane come from the camera, and
// without a camera only anti-aliasing is set.
void View::SetSceneDrawState()
{
    Graphics* graphics = graphics_;
    graphics->SetAntiAlias(true);
    if (!camera_)
        return;
    graphics->SetFillMode(camera_->GetFillMode());
    graphics->SetClipPlane(camera_->GetUseClipping(), camera_->GetClipPlane(), camera_->GetView(),
        camera_->GetProjection());
}

// The queue is found by the hash of the pass name. Stencil marking needs both the command's
// request and a stencil buffer. Depth writes are turned off when one of the command's textures is
// the bound depth buffer.
void View::RunScenePassCommand(RenderPathCommand& command)
{
    BatchQueue* queue = GetBatchQueue(StringHash(command.pass_));
    if (!queue || queue->IsEmpty())
        return;
    BindCommandOutputs(command);
    const bool allowDepthWrite = BindCommandTextures(command);
    SetSceneDrawState();
    queue->Draw(this, command.markToStencil_ && !noStencil_, false, allowDepthWrite, true);
}

void View::RunQuadCommand(RenderPathCommand& command)
{
    BindCommandOutputs(command);
    BindCommandTextures(command);
    DrawCommandQuad(command);
}

// Outputs are bound once; textures and draw state are bound again for each light because a shared
// shadow map may be drawn between lights. Additive lit batches are limited by scissor and, when
// available, by stencil to the light's area. Both tests are switched off afterwards so later
// commands are not clipped.
void View::RunForwardLightsCommand(RenderPathCommand& command)
{
    if (lightQueues_.Empty())
        return;
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    BindCommandOutputs(command);
    for (LightBatchQueue& queue : lightQueues_)
    {
        DrawSharedShadowMap(queue, command);
        const bool allowDepthWrite = BindCommandTextures(command);
        SetSceneDrawState();
        queue.litBaseBatches.Draw(this, false, false, allowDepthWrite, true);
        if (!queue.litBatches.IsEmpty())
        {
            // Only the pixels the light can reach are drawn.
            renderer->ScissorToLight(queue.light, camera_);
            if (!noStencil_)
                renderer->StencilMarkLight(queue.light, camera_);
            queue.litBatches.Draw(this, false, true, allowDepthWrite, true);
        }
    }
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
}

// Same per-light order as forward lights, but each volume batch sets its own state before drawing;
// scissor and stencil are reset after the last light.
void View::RunLightVolumesCommand(RenderPathCommand& command)
{
    if (lightQueues_.Empty())
        return;
    Graphics* graphics = graphics_;
    BindCommandOutputs(command);
    for (LightBatchQueue& queue : lightQueues_)
    {
        DrawSharedShadowMap(queue, command);
        BindCommandTextures(command);
        for (Batch& volume : queue.volumeBatches)
        {
            PrepareLightVolumeState(volume);
            volume.Draw(this, false);
        }
    }
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
}

// Used only when maps are reused and shadows are on. After the map is drawn, the command's outputs
// are bound again so the light's draws go to them.
void View::DrawSharedShadowMap(const LightBatchQueue& queue, RenderPathCommand& command)
{
    // A reused map holds only this light's shadows from here until the next light draws into it.
    if (!queue.shadowMap || !renderer_->GetReuseShadowMaps() || !renderer_->GetDrawShadows())
        return;
    DrawShadowMap(queue);
    BindCommandOutputs(command);
}

// Binds up to MAX_RENDERTARGETS outputs. "viewport" maps to currentRenderTarget_, and a missing
// buffer leaves its slot empty. A single depth-format output becomes the depth-stencil with colour
// writes off. A named depth-stencil overrides the default; otherwise DepthStencilFor supplies one
// matching slot 0's size.
void View::BindCommandOutputs(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    bool colorWrite = true;
    bool customDepth = false;
    const unsigned numOutputs = Min(command.GetNumOutputs(), MAX_RENDERTARGETS);
    for (unsigned i = 0; i < numOutputs; ++i)
    {
        const String& name = command.GetOutputName(i);
        if (IsViewportName(name))
        {
            graphics->SetRenderTarget(i, currentRenderTarget_);
            continue;
        }
        Texture2D* buffer = GetRenderTargetBuffer(StringHash(name));
        if (!buffer)
        {
            graphics->ResetRenderTarget(i);
            continue;
        }
        const unsigned format = buffer->GetFormat();
        if (i == 0 && numOutputs == 1 &&
            (format == Graphics::GetReadableDepthFormat() || format == Graphics::GetDepthStencilFormat()))
        {
            // A depth-only output: written through the depth buffer, with no colour target.
            colorWrite = false;
            customDepth = true;
            graphics->ResetRenderTarget(0);
            graphics->SetDepthStencil(buffer->GetRenderSurface());
        }
        else
            graphics->SetRenderTarget(i, buffer->GetRenderSurface());
    }
    // Unused slots are unbound so a previous command's extra outputs are not drawn into.
    for (unsigned i = numOutputs; i < MAX_RENDERTARGETS; ++i)
        graphics->ResetRenderTarget(i);

    if (!command.depthStencilName_.Empty())
    {
        if (Texture2D* buffer = GetRenderTargetBuffer(StringHash(command.depthStencilName_)))
        {
            graphics->SetDepthStencil(buffer->GetRenderSurface());
            customDepth = true;
        }
    }

    RenderSurface* target = graphics->GetRenderTarget(0);
    if (!customDepth)
        graphics->SetDepthStencil(DepthStencilFor(target));
    const IntVector2 size = graphics->GetRenderTargetDimensions();
    // viewRect_ only for the real target (or the back buffer when both are null); render path
    // targets and substitutes are drawn whole.
    graphics->SetViewport(target == renderTarget_ ? viewRect_ : IntRect(0, 0, size.x, size.y));
    graphics->SetColorWrite(colorWrite);
}

// Binds each named unit: the current picture, a render path target, or a resource loaded by name,
// where ".xml" means a cube map (or a 3D texture on the volume map unit). Returns false when a
// bound target is also the current depth-stencil, so the draw does not write the depth it samples.
bool View::BindCommandTextures(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    bool allowDepthWrite = true;
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        String& name = command.textureNames_[unit];
        if (name.Empty())
            continue;
        if (IsViewportName(name))
        {
            graphics->SetTexture(unit, currentViewportTexture_);
            continue;
        }
        if (Texture2D* buffer = GetRenderTargetBuffer(StringHash(name)))
        {
            graphics->SetTexture(unit, buffer);
            const RenderSurface* depthStencil = graphics->GetDepthStencil();
            if (depthStencil && depthStencil->GetParentTexture() == buffer)
                allowDepthWrite = false;
            continue;
        }

        ResourceCache* cache = GetSubsystem<ResourceCache>();
        StringHash type = Texture2D::GetTypeStatic();
        // Only the extension and the unit choose the type; any other name is loaded as a 2D
        // texture.
        if (name.EndsWith(".xml", false))
            type = unit == TU_VOLUMEMAP ? Texture3D::GetTypeStatic() : TextureCube::GetTypeStatic();
        Texture* texture;
        {
            // Told below as a render path texture.
            CallerReportsResourceFailures reportedBelow;
            texture = cache ? static_cast<Texture*>(cache->GetResource(type, name)) : nullptr;
        }
        if (texture)
            graphics->SetTexture(unit, texture);
        else
        {
            // Cleared so that it is neither looked for nor reported again.
            ReportFailure("Render path texture", name,
                cache && cache->Exists(name) ? "could not be loaded" : "was not found");
            // Clearing changes the command itself, so the unit stays unbound for the rest of this
            // and every later frame.
            name.Clear();
        }
    }
    return allowDepthWrite;
}

// Draws a full-screen quad with the command's shaders and parameters. A shader that fails to load
// has its name cleared, so the command is skipped from then on. Each enabled target also gets
// "<name>InvSize" and "<name>Offsets"; e.g. a 256 x 128 buffer gives InvSize (0.00390625,
// 0.0078125).
void View::DrawCommandQuad(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    if (command.vertexShaderName_.Empty() || command.pixelShaderName_.Empty())
        return;
    ShaderVariation* vs = graphics->GetShader(VS, command.vertexShaderName_, command.vertexShaderDefines_);
    if (!vs)
        command.vertexShaderName_.Clear();
    ShaderVariation* ps = graphics->GetShader(PS, command.pixelShaderName_, command.pixelShaderDefines_);
    if (!ps)
        command.pixelShaderName_.Clear();
    if (!vs || !ps)
        return;
    graphics->SetShaders(vs, ps);
    // Shaders that do not compile or link: without a program the quad would be drawn by the fixed pipeline.
    if (!graphics->GetShaderProgram())
        return;

    for (HashMap<StringHash, Variant>::ConstIterator it = command.shaderParameters_.Begin();
         it != command.shaderParameters_.End(); ++it)
        graphics->SetShaderParameter(it->first_, it->second_);

    // Time, camera and buffer parameters are set after the command's own, so same-named command
    // values are replaced.
    SetTimeParameters();
    SetCameraParameters(camera_, false);
    const IntVector2 viewportSize = graphics->GetViewport().Size();
    SetBufferParameters(viewportSize, IntRect(0, 0, viewportSize.x, viewportSize.y));

    for (const RenderTargetInfo& info : renderPath_->renderTargets_)
    {
        if (!info.enabled_)
            continue;
        const Texture2D* buffer = GetRenderTargetBuffer(StringHash(info.name_));
        if (!buffer)
            continue;
        graphics->SetShaderParameter(SuffixedHash(info.name_, "InvSize"),
            Vector2(1.0f / (float)buffer->GetWidth(), 1.0f / (float)buffer->GetHeight()));
        graphics->SetShaderParameter(SuffixedHash(info.name_, "Offsets"), Vector2::ZERO);
    }

    // The quad replaces whatever it covers, ignores and leaves depth unchanged, and is neither
    // clipped nor scissored nor stencilled.
    graphics->SetBlendMode(BLEND_REPLACE);
    graphics->SetDepthTest(CMP_ALWAYS);
    graphics->SetDepthWrite(false);
    graphics->SetAntiAlias(false);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
    DrawScreenQuad(false);
}

// A command is skipped when it is disabled, has no outputs, or is a scene pass whose queue is
// missing or empty.
bool View::IsCommandNeeded(const RenderPathCommand& command)
{
    if (!command.enabled_ || !command.GetNumOutputs())
        return false;
    if (command.type_ == CMD_SCENEPASS)
    {
        const BatchQueue* queue = GetBatchQueue(StringHash(command.pass_));
        return queue && !queue->IsEmpty();
    }
    return true;
}

// True when any texture unit names the picture, whatever the case.
bool View::ReadsViewport(const RenderPathCommand& command)
{
    for (const String& name : command.textureNames_)
    {
        if (IsViewportName(name))
            return true;
    }
    return false;
}

bool View::WritesViewport(const RenderPathCommand& command)
{
    for (unsigned i = 0; i < command.GetNumOutputs(); ++i)
    {
        if (IsViewportName(command.GetOutputName(i)))
            return true;
    }
    return false;
}

// True for a quad that both reads and writes the picture when no later needed non-quad command
// writes the picture. E.g. in Clear, ScenePass, QuadA, QuadB with both quads reading and writing,
// QuadA starts ping-pong. A ForwardLights command writing the picture after QuadA would stop it.
bool View::StartsPingPong(unsigned index)
{
    const RenderPathCommand* command = renderPath_->GetCommand(index);
    if (!command || command->type_ != CMD_QUAD || !ReadsViewport(*command) || !WritesViewport(*command))
        return false;
    const unsigned numCommands = renderPath_->GetNumCommands();
    for (unsigned i = index + 1; i < numCommands; ++i)
    {
        const RenderPathCommand& later = *renderPath_->GetCommand(i);
        if (later.type_ != CMD_QUAD && IsCommandNeeded(later) && WritesViewport(later))
            return false;
    }
    return true;
}

// Copies a texture into a surface with a full-screen quad. The source rectangle is viewRect_ when
// the source is the real target, else the whole texture. A null destination equal to a null
// renderTarget_ also takes viewRect_; the device size is used only when the destination is null
// while a render target exists.
void View::CopyToTarget(Texture* source, RenderSurface* destination, bool depthWrite)
{
    Graphics* graphics = graphics_;
    if (!source || !graphics)
        return;

    const RenderSurface* sourceSurface =
        source->GetType() == Texture2D::GetTypeStatic() ? static_cast<Texture2D*>(source)->GetRenderSurface() : nullptr;
    const IntRect sourceRect = sourceSurface && sourceSurface == renderTarget_
        ? viewRect_
        : IntRect(0, 0, source->GetWidth(), source->GetHeight());
    IntRect destRect;
    if (destination == renderTarget_)
        destRect = viewRect_;
    else if (destination)
        destRect = IntRect(0, 0, destination->GetWidth(), destination->GetHeight());
    else
        destRect = IntRect(0, 0, graphics->GetWidth(), graphics->GetHeight());

    graphics->SetBlendMode(BLEND_REPLACE);
    graphics->SetDepthTest(CMP_ALWAYS);
    graphics->SetDepthWrite(depthWrite);
    graphics->SetColorWrite(true);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
    graphics->SetRenderTarget(0, destination);
    // Only slot 0 receives the copy; the others are unbound.
    for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
        graphics->ResetRenderTarget(i);
    graphics->SetDepthStencil(DepthStencilFor(destination));
    graphics->SetViewport(destRect);

    graphics->SetShaders(graphics->GetShader(VS, COPY_SHADER_NAME, String::EMPTY),
        graphics->GetShader(PS, COPY_SHADER_NAME, String::EMPTY));
    SetBufferParameters(IntVector2(source->GetWidth(), source->GetHeight()), sourceRect);
    graphics->SetTexture(TU_DIFFUSE, source);
    DrawScreenQuad(false);
}

// Draws the renderer's quad geometry with an identity projection. The model's z translation is -1
// for the near quad and +1 otherwise. When the camera is flipped, m11 = -1 mirrors Y. Culling is
// off because the flip reverses the winding.
void View::DrawScreenQuad(bool nearQuad)
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    Geometry* geometry = renderer ? renderer->GetQuadGeometry() : nullptr;
    if (!graphics || !geometry)
        return;

    Matrix3x4 model = Matrix3x4::IDENTITY;
    model.m23 = nearQuad ? -1.0f : 1.0f;
    Matrix4 projection = Matrix4::IDENTITY;
    if (camera_ && camera_->GetFlipVertical())
        projection.m11 = -1.0f;

    graphics->SetCullMode(CULL_NONE);
    graphics->SetShaderParameter(VSP_MODEL, model);
    graphics->SetShaderParameter(VSP_VIEWPROJ, projection);
    graphics->ClearTransformSources();
    geometry->Draw(graphics);
}

// Returns a depth-stencil sized like the surface: its linked one if any, else one cached per width
// and height for this frame. The cache is filled from the renderer, or from a depth-format screen
// buffer when the renderer has none. A null result is cached too, so a failing size is not asked
// for again. E.g. two 1280 x 720 requests share one entry, while a 640 x 360 request adds a
// second.
RenderSurface* View::DepthStencilFor(RenderSurface* surface)
{
    if (!surface)
        return nullptr;
    if (RenderSurface* linked = surface->GetLinkedDepthStencil())
        return linked;
    Renderer* renderer = renderer_;
    if (!renderer)
        return nullptr;

    // One depth-stencil per size for the whole view: the renderer lends a new buffer for every request, and a
    // scene pass must test against the depth its clear command cleared.
    const int width = surface->GetWidth();
    const int height = surface->GetHeight();
    for (const DepthStencilEntry& entry : depthStencils_)
    {
        if (entry.width == width && entry.height == height)
            return entry.surface;
    }
    RenderSurface* depthStencil = renderer->GetDepthStencil(width, height);
    if (!depthStencil)
    {
        // An offscreen target cannot use the window's own depth-stencil, even at the window's size.
        Texture2D* buffer = renderer->GetScreenBuffer(width, height, Graphics::GetDepthStencilFormat(), false, false);
        depthStencil = buffer ? buffer->GetRenderSurface() : nullptr;
    }
    depthStencils_.Push(DepthStencilEntry{width, height, depthStencil});
    return depthStencil;
}

}
