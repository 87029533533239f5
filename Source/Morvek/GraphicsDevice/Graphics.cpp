// Graphics: creation and end, GPU objects across a lost context, frames, scratch buffers, formats, failure reports.
#include <Morvek/GraphicsDevice/Graphics.h>

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderPrecache.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/Image.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>

namespace Morvek
{

namespace
{

const char* const TEXTURE_UNIT_NAMES[] = {"DiffMap", "DiffCubeMap", "AlbedoBuffer", "NormalMap", "NormalBuffer",
    "SpecMap", "EmissiveMap", "EnvMap", "EnvCubeMap", "LightRampMap", "LightSpotMap", "LightCubeMap", "ShadowMap",
    "FaceSelectCubeMap", "IndirectionCubeMap", "DepthBuffer", "LightBuffer", "VolumeMap", "ZoneCubeMap",
    "ZoneVolumeMap"};
const TextureUnit TEXTURE_UNIT_VALUES[] = {TU_DIFFUSE, TU_DIFFUSE, TU_ALBEDOBUFFER, TU_NORMAL, TU_NORMALBUFFER,
    TU_SPECULAR, TU_EMISSIVE, TU_ENVIRONMENT, TU_ENVIRONMENT, TU_LIGHTRAMP, TU_LIGHTSHAPE, TU_LIGHTSHAPE, TU_SHADOWMAP,
    TU_FACESELECT, TU_INDIRECTION, TU_DEPTHBUFFER, TU_LIGHTBUFFER, TU_VOLUMEMAP, TU_ZONE, TU_ZONE};
// The two tables are parallel: name i binds to unit i, so several names may share a unit, as
// DiffMap and DiffCubeMap both map to TU_DIFFUSE.
static_assert(sizeof TEXTURE_UNIT_NAMES / sizeof TEXTURE_UNIT_NAMES[0] ==
        sizeof TEXTURE_UNIT_VALUES / sizeof TEXTURE_UNIT_VALUES[0],
    "every texture unit name has a unit");

}

// The handle is made here pointing at this device; GPU objects copy it, so it outlives the device
// and tells them when it is gone.
Graphics::Graphics(Context* context) :
    Object(context),
    impl_(new GraphicsImpl()),
    handle_(std::make_shared<std::atomic<Graphics*>>(this)),
    position_(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED),
    shadowMapFormat_(GL_DEPTH_COMPONENT16),
    hiresShadowMapFormat_(GL_DEPTH_COMPONENT24),
    orientations_("LandscapeLeft LandscapeRight"),
    shaderPath_("Shaders/GLSL/"),
    shaderExtension_(".glsl")
{
    for (unsigned i = 0; i < sizeof TEXTURE_UNIT_NAMES / sizeof TEXTURE_UNIT_NAMES[0]; ++i)
        textureUnits_[TEXTURE_UNIT_NAMES[i]] = TEXTURE_UNIT_VALUES[i];
    singleVertexBuffer_.Resize(1);
    singleElementMask_.Resize(1);
    ClearParameterSources();
    ResetCachedState();

    // Audio starts on its own: a sound device that cannot open must not take video down with it.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_NOPARACHUTE) != 0)
        failureReason_ = String("Could not start SDL video: ") + SDL_GetError();
    SDL_InitSubSystem(SDL_INIT_AUDIO);

    RegisterGraphicsLibrary(context);
}

Graphics::~Graphics()
{
    // Order matters: the recording is written and the GPU objects are released while the device
    // still exists, then the handle is nulled so objects that outlive it skip RemoveGPUObject, and
    // SDL shuts down last.
    EndDumpShaders();
    Close();
    // GPU objects that outlive the device see it gone.
    handle_->store(nullptr, std::memory_order_release);
    delete impl_;
    impl_ = nullptr;
    SDL_Quit();
}

void Graphics::Release(bool clearGPUObjects, bool closeWindow)
{
    if (!impl_->window_)
        return;

    releasingGPUObjects_ = true;
    {
        // The lock is taken again on this thread by ForEachGPUObject and by any RemoveGPUObject an
        // operation triggers.
        MutexLock lock(gpuObjectMutex_);
        if (clearGPUObjects)
        {
            ForEachGPUObject([](GPUObject* object) { object->Release(); });
            // Released objects stay alive but are forgotten, so a later Restore does not rebuild
            // them.
            gpuObjects_.Clear();
        }
        else
        {
            // Objects forget names that died with the context instead of deleting them, and
            // E_DEVICELOST goes out while the lock is still held.
            ForEachGPUObject([](GPUObject* object) { object->OnDeviceLost(); });
            SendEvent(E_DEVICELOST);
        }
    }
    releasingGPUObjects_ = false;
    // Programs link again on next use.
    shaderPrograms_.Clear();

    // The whole pool goes, the bound framebuffer too: its name dies with the context.
    for (RenderSurface*& target : renderTargets_)
        target = nullptr;
    // Bindings are forgotten before ReleaseFramebuffers, which also goes back to the window's
    // framebuffer.
    depthStencil_ = nullptr;
    ReleaseFramebuffers();
    {
        // Destroyed outside the member map: their release looks up depth textures again.
        HashMap<unsigned, SharedPtr<Texture2D>> depthTextures;
        // After the swap the member map is empty, so lookups made while the local map's textures
        // die at the closing brace find nothing.
        depthTextures.Swap(depthTextures_);
    }

    if (impl_->context_)
    {
        SDL_GL_DeleteContext(impl_->context_);
        impl_->context_ = nullptr;
    }

    if (closeWindow)
    {
        SDL_ShowCursor(SDL_ENABLE);
        // A host's window stays open across mode changes; SDL never destroys a window it did not create.
        if (!externalWindow_ || clearGPUObjects)
        {
            SDL_DestroyWindow(impl_->window_);
            impl_->window_ = nullptr;
        }
    }
}

void Graphics::Restore()
{
    // Restore needs a window; it makes the context only when none exists, so a second call keeps
    // the context but tells every object again.
    if (!impl_->window_)
        return;

    if (!impl_->context_)
    {
        impl_->context_ = SDL_GL_CreateContext(impl_->window_);
        if (impl_->context_)
        {
            // The entry points must be loaded before GPU objects rebuild themselves below.
            const GLenum glewResult = glewInit();
            // A GLEW failure is recorded rather than returned: the context stays and the objects
            // are still told.
            glewError_ = glewResult == GLEW_OK ? String()
                                               : String(reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
            ResetCachedState();
        }
    }
    // Context creation failed: the objects stay lost and no event is sent.
    if (!impl_->context_)
        return;

    // Rows are packed with no padding, so an odd-width RGB image (3 bytes per pixel, width 5 gives
    // 15-byte rows) uploads and reads back byte for byte before objects re-upload.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    MutexLock lock(gpuObjectMutex_);
    ForEachGPUObject([](GPUObject* object) { object->OnDeviceReset(); });
    SendEvent(E_DEVICERESET);
}

void Graphics::AddGPUObject(GPUObject* object)
{
    MutexLock lock(gpuObjectMutex_);
    // No duplicate check: RegisterWithGraphics' flag keeps an object from being pushed twice.
    gpuObjects_.Push(object);
}

void Graphics::RemoveGPUObject(GPUObject* object)
{
    MutexLock lock(gpuObjectMutex_);
    gpuObjects_.Remove(object);
    // During a walk the departed pointer is remembered so the walk's copy skips it: walking A, B,
    // C, if A's operation destroys C, C is not visited.
    if (gpuObjectWalks_)
        gpuObjectsLeftDuringWalk_.Insert(object);
}

template <class F> void Graphics::ForEachGPUObject(F operation)
{
    // The operations run foreign code (event handlers, resource reloads) that may create and destroy GPU
    // objects: walk a copy, skipping objects that left the list meanwhile.
    MutexLock lock(gpuObjectMutex_);
    // Objects registered during the walk are not in the copy and are not visited.
    const PODVector<GPUObject*> objects(gpuObjects_);
    ++gpuObjectWalks_;
    for (GPUObject* object : objects)
    {
        if (!gpuObjectsLeftDuringWalk_.Contains(object))
            operation(object);
    }
    // Only the outermost walk clears the set, since an outer walk's copy may still hold objects
    // that left during an inner one.
    if (--gpuObjectWalks_ == 0)
        gpuObjectsLeftDuringWalk_.Clear();
}

void* Graphics::ReserveScratchBuffer(unsigned size)
{
    // A zero-byte request lends nothing and is not counted.
    if (!size)
        return nullptr;
    // The largest request since the last clean-up sets the size CleanupScratchBuffers shrinks to.
    if (size > maxScratchBufferRequest_)
        maxScratchBufferRequest_ = size;

    // First choice: a free buffer already large enough, used as it is, so it may be larger than
    // asked.
    for (ScratchBuffer& buffer : scratchBuffers_)
    {
        if (!buffer.reserved_ && buffer.size_ >= size)
        {
            buffer.reserved_ = true;
            return buffer.data_.Get();
        }
    }
    // Second: a free buffer that is too small gets a new array of exactly size bytes. Example:
    // free 256, reserved 1024, a request for 512 reallocates the 256 one.
    for (ScratchBuffer& buffer : scratchBuffers_)
    {
        if (!buffer.reserved_)
        {
            buffer.data_ = new unsigned char[size];
            buffer.size_ = size;
            buffer.reserved_ = true;
            return buffer.data_.Get();
        }
    }
    // Last: a new pool entry; the pushed copy shares the same array, so the returned pointer stays
    // the pool's.
    ScratchBuffer buffer;
    buffer.data_ = new unsigned char[size];
    buffer.size_ = size;
    buffer.reserved_ = true;
    scratchBuffers_.Push(buffer);
    return buffer.data_.Get();
}

void Graphics::FreeScratchBuffer(void* data)
{
    // Null, a pointer the pool did not lend, or one already freed is ignored; the buffer keeps its
    // memory for the next request.
    if (!data)
        return;
    for (ScratchBuffer& buffer : scratchBuffers_)
    {
        if (buffer.reserved_ && buffer.data_.Get() == data)
        {
            buffer.reserved_ = false;
            return;
        }
    }
}

void Graphics::CleanupScratchBuffers()
{
    for (ScratchBuffer& buffer : scratchBuffers_)
    {
        // Reserved buffers are never touched. A free buffer over twice the peak is cut to the
        // peak: peak 1000, a 4096-byte buffer becomes 1000, a 1500-byte one stays. The 64-bit
        // product cannot wrap for a peak above 2^31.
        if (!buffer.reserved_ && buffer.size_ > 2ull * maxScratchBufferRequest_)
        {
            // With no request since the last clean-up the array is dropped and the size becomes 0.
            if (maxScratchBufferRequest_)
                buffer.data_ = new unsigned char[maxScratchBufferRequest_];
            else
                buffer.data_.Reset();
            buffer.size_ = maxScratchBufferRequest_;
        }
    }
    maxScratchBufferRequest_ = 0;
}

bool Graphics::BeginFrame()
{
    // False without a window or while the context is lost, as between Release and Restore.
    if (!impl_->window_ || IsDeviceLost())
        return false;

    // A host may resize its window at any time.
    if (externalWindow_)
    {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(impl_->window_, &width, &height);
        // A size change goes through SetMode, which keeps the other mode settings.
        if (width != width_ || height != height_)
            SetMode(width, height);
    }

    ResetRenderTargets();
    for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
        SetTexture(i, nullptr);
    SetColorWrite(true);
    SetDepthWrite(true);
    numPrimitives_ = 0;
    numBatches_ = 0;
    SendEvent(E_BEGINRENDERING);
    return true;
}

void Graphics::EndFrame()
{
    if (!impl_->window_)
        return;
    SendEvent(E_ENDRENDERING);
    SDL_GL_SwapWindow(impl_->window_);
    // Only framebuffers unused long enough are deleted; scratch buffers shrink to this frame's
    // peak, which EndFrame resets each frame.
    CleanupFramebuffers(false);
    CleanupScratchBuffers();
}

void Graphics::Flush()
{
    if (impl_->context_)
        glFlush();
}

bool Graphics::IsInitialized() const { return impl_->window_ != nullptr; }

bool Graphics::IsDeviceLost() const { return impl_->context_ == nullptr; }

TextureUnit Graphics::GetTextureUnit(const String& name)
{
    HashMap<String, TextureUnit>::Iterator i = textureUnits_.Find(name);
    return i != textureUnits_.End() ? i->second_ : MAX_TEXTURE_UNITS;
}

unsigned Graphics::GetFormat(CompressedFormat format) const
{
    switch (format)
    {
    case CF_RGBA:
        return GL_RGBA;
    case CF_DXT1:
        // Without DXT support the answer is 0, which sends the image down the decompression path.
        return dxtTextureSupport_ ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : 0;
    case CF_DXT3:
        return dxtTextureSupport_ ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : 0;
    case CF_DXT5:
        return dxtTextureSupport_ ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : 0;
    default:
        return 0;
    }
}

// glGetError returns one recorded error per call, clearing it, so the loop drains them until
// GL_NO_ERROR.
void ClearGLErrors()
{
    // Bounded: without a current context some drivers keep reporting an error.
    for (unsigned i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

unsigned Graphics::GetAlphaFormat() { return GL_ALPHA; }

unsigned Graphics::GetLuminanceFormat() { return GL_LUMINANCE; }

unsigned Graphics::GetLuminanceAlphaFormat() { return GL_LUMINANCE_ALPHA; }

unsigned Graphics::GetRGBFormat() { return GL_RGB; }

unsigned Graphics::GetRGBAFormat() { return GL_RGBA; }

unsigned Graphics::GetRGBA16Format() { return GL_RGBA16; }

unsigned Graphics::GetRGBAFloat16Format() { return GL_RGBA16F_ARB; }

unsigned Graphics::GetRGBAFloat32Format() { return GL_RGBA32F_ARB; }

unsigned Graphics::GetRG16Format() { return GL_RG16; }

unsigned Graphics::GetRGFloat16Format() { return GL_RG16F; }

unsigned Graphics::GetRGFloat32Format() { return GL_RG32F; }

unsigned Graphics::GetFloat16Format() { return GL_LUMINANCE16F_ARB; }

unsigned Graphics::GetFloat32Format() { return GL_LUMINANCE32F_ARB; }

unsigned Graphics::GetDepthStencilFormat() { return GL_DEPTH24_STENCIL8_EXT; }

unsigned Graphics::GetReadableDepthFormat() { return GL_DEPTH_COMPONENT24; }

unsigned Graphics::GetFormat(const String& formatName)
{
    // Lower-cased and trimmed, so " RGBA16F " matches "rgba16f"; an unknown or empty name falls
    // back to RGB.
    const String name = formatName.ToLower().Trimmed();
    if (name == "a")
        return GetAlphaFormat();
    if (name == "l")
        return GetLuminanceFormat();
    if (name == "la")
        return GetLuminanceAlphaFormat();
    if (name == "rgb")
        return GetRGBFormat();
    if (name == "rgba")
        return GetRGBAFormat();
    if (name == "rgba16")
        return GetRGBA16Format();
    if (name == "rgba16f")
        return GetRGBAFloat16Format();
    if (name == "rgba32f")
        return GetRGBAFloat32Format();
    if (name == "rg16")
        return GetRG16Format();
    if (name == "rg16f")
        return GetRGFloat16Format();
    if (name == "rg32f")
        return GetRGFloat32Format();
    if (name == "r16f")
        return GetFloat16Format();
    if (name == "r32f" || name == "float")
        return GetFloat32Format();
    // Linear depth is rendered into an ordinary colour texture.
    if (name == "lineardepth" || name == "depth")
        return GetRGBAFormat();
    if (name == "d24s8")
        return GetDepthStencilFormat();
    if (name == "readabledepth" || name == "hwdepth")
        return GetReadableDepthFormat();
    return GetRGBFormat();
}

}
