#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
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
static_assert(sizeof TEXTURE_UNIT_NAMES / sizeof TEXTURE_UNIT_NAMES[0] ==
        sizeof TEXTURE_UNIT_VALUES / sizeof TEXTURE_UNIT_VALUES[0],
    "every texture unit name has a unit");

}

Graphics::Graphics(Context* context) :
    Object(context),
    impl_(new GraphicsImpl()),
    position_(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED),
    shadowMapFormat_(GL_DEPTH_COMPONENT16),
    hiresShadowMapFormat_(GL_DEPTH_COMPONENT24),
    orientations_("LandscapeLeft LandscapeRight"),
    shaderPath_("Shaders/GLSL/"),
    shaderExtension_(".glsl")
{
    for (unsigned i = 0; i < sizeof TEXTURE_UNIT_NAMES / sizeof TEXTURE_UNIT_NAMES[0]; ++i)
        textureUnits_[TEXTURE_UNIT_NAMES[i]] = TEXTURE_UNIT_VALUES[i];
    ResetCachedState();

    // Audio starts on its own: a sound device that cannot open must not take video down with it.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_NOPARACHUTE) != 0)
        failureReason_ = String("Could not start SDL video: ") + SDL_GetError();
    SDL_InitSubSystem(SDL_INIT_AUDIO);

    RegisterGraphicsLibrary(context);
}

Graphics::~Graphics()
{
    Close();
    delete impl_;
    impl_ = nullptr;
    SDL_Quit();
}

bool Graphics::SetMode(int width, int height, bool fullscreen, bool borderless, bool resizable, bool vsync,
    bool tripleBuffer, int multiSample)
{
    if (fullscreen || borderless)
        resizable = false;
    if (borderless)
        fullscreen = false;
    multiSample = Clamp(multiSample, 1, MAX_MULTISAMPLE);

    // The shortcuts need a context: after a failed context creation the same mode must try again.
    if (IsInitialized() && !IsDeviceLost() && width == width_ && height == height_ && fullscreen == fullscreen_ &&
        borderless == borderless_ && resizable == resizable_ && tripleBuffer == tripleBuffer_ &&
        multiSample == multiSample_)
    {
        if (vsync != vsync_)
        {
            SDL_GL_SetSwapInterval(vsync ? 1 : 0);
            vsync_ = vsync;
        }
        return true;
    }

    bool maximize = false;
    if (!width || !height)
    {
        if (!fullscreen && !borderless)
        {
            width = 1024;
            height = 768;
            maximize = resizable;
        }
        else
        {
            const IntVector2 desktop = GetDesktopResolution();
            width = desktop.x;
            height = desktop.y;
        }
    }

    if (fullscreen)
    {
        const PODVector<IntVector2> resolutions = GetResolutions();
        if (resolutions.Empty())
            fullscreen = false;
        else
        {
            unsigned best = 0;
            int bestError = M_MAX_INT;
            for (unsigned i = 0; i < resolutions.Size(); ++i)
            {
                const int error = Abs(resolutions[i].x - width) + Abs(resolutions[i].y - height);
                if (error < bestError)
                {
                    best = i;
                    bestError = error;
                }
            }
            width = resolutions[best].x;
            height = resolutions[best].y;
        }
    }

    if (!externalWindow_ || !impl_->context_)
    {
        Release(false, true);

        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, externalWindow_ ? 8 : 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        // OpenGL 2.0 in a compatibility profile: the engine uses the fixed state a core profile removed.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multiSample > 1 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multiSample > 1 ? multiSample : 0);

        const int x = fullscreen ? 0 : position_.x;
        const int y = fullscreen ? 0 : position_.y;
        unsigned flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
        if (fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN;
        if (resizable)
            flags |= SDL_WINDOW_RESIZABLE;
        if (borderless)
            flags |= SDL_WINDOW_BORDERLESS;

        SDL_SetHint(SDL_HINT_ORIENTATIONS, orientations_.CString());

        for (;;)
        {
            if (!externalWindow_)
                impl_->window_ = SDL_CreateWindow(windowTitle_.CString(), x, y, width, height, flags);
            else
            {
                if (!impl_->window_)
                {
                    // Makes SDL load OpenGL for the host's window, which it did not create.
                    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
                    impl_->window_ = SDL_CreateWindowFrom(externalWindow_);
                }
                fullscreen = false;
            }
            if (impl_->window_)
                break;
            if (multiSample > 1)
            {
                multiSample = 1;
                SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
                SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
                continue;
            }
            return Fail(String("Could not open a window: ") + SDL_GetError());
        }

        CreateWindowIcon();
        if (maximize)
        {
            Maximize();
            SDL_GetWindowSize(impl_->window_, &width, &height);
        }

        Restore();
        if (!impl_->context_)
            return Fail(String("Could not create an OpenGL context: ") + SDL_GetError());
        if (!CheckFeatures())
        {
            const String reason = failureReason_;
            Release(true, true);
            return Fail(reason);
        }
    }

    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    fullscreen_ = fullscreen;
    borderless_ = borderless;
    resizable_ = resizable;
    vsync_ = vsync;
    tripleBuffer_ = tripleBuffer;
    multiSample_ = multiSample;

    SDL_GetWindowSize(impl_->window_, &width_, &height_);
    SDL_GetWindowPosition(impl_->window_, &position_.x, &position_.y);

    ResetRenderTargets();
    Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    SDL_GL_SwapWindow(impl_->window_);

    lightPrepassSupport_ = false;
    deferredSupport_ = false;
    int numColorAttachments = 1;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &numColorAttachments);
    if (numColorAttachments > 1)
        lightPrepassSupport_ = true;
    if (numColorAttachments > 3)
        deferredSupport_ = true;

    failureReason_.Clear();
    SendScreenModeEvent();
    return true;
}

bool Graphics::SetMode(int width, int height)
{
    return SetMode(width, height, fullscreen_, borderless_, resizable_, vsync_, tripleBuffer_, multiSample_);
}

bool Graphics::ToggleFullscreen()
{
    return SetMode(width_, height_, !fullscreen_, borderless_, resizable_, vsync_, tripleBuffer_, multiSample_);
}

void Graphics::Close()
{
    if (IsInitialized())
        Release(true, true);
}

void Graphics::SetSRGB(bool enable)
{
    enable = enable && sRGBWriteSupport_;
    if (enable != sRGB_)
    {
        sRGB_ = enable;
        impl_->fboDirty_ = true;
    }
}

void Graphics::SetWindowTitle(const String& title)
{
    windowTitle_ = title;
    if (impl_->window_)
        SDL_SetWindowTitle(impl_->window_, windowTitle_.CString());
}

void Graphics::SetWindowIcon(Image* image)
{
    windowIcon_ = image;
    if (impl_->window_)
        CreateWindowIcon();
}

void Graphics::SetWindowPosition(const IntVector2& position)
{
    if (impl_->window_)
        SDL_SetWindowPosition(impl_->window_, position.x, position.y);
    else
        position_ = position;
}

void Graphics::SetWindowPosition(int x, int y) { SetWindowPosition(IntVector2(x, y)); }

void Graphics::SetOrientations(const String& orientations)
{
    orientations_ = orientations.Trimmed();
    SDL_SetHint(SDL_HINT_ORIENTATIONS, orientations_.CString());
}

void Graphics::SetExternalWindow(void* window)
{
    if (!impl_->window_)
        externalWindow_ = window;
}

void Graphics::SetForceSM2(bool /*enable*/) {}

void Graphics::SetFlushGPU(bool /*enable*/) {}

void Graphics::Maximize()
{
    if (impl_->window_)
        SDL_MaximizeWindow(impl_->window_);
}

void Graphics::Minimize()
{
    if (impl_->window_)
        SDL_MinimizeWindow(impl_->window_);
}

bool Graphics::TakeScreenShot(Image& destImage)
{
    // Without a context there is nothing to read; the image would be filled with garbage.
    if (!impl_->window_ || !impl_->context_)
        return false;
    ResetRenderTargets();
    if (!destImage.SetSize(width_, height_, 3))
        return false;
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, destImage.GetData());
    // OpenGL rows run bottom-up.
    destImage.FlipVertical();
    return true;
}

void Graphics::OnWindowMoved()
{
    if (!impl_->window_)
        return;
    IntVector2 position;
    SDL_GetWindowPosition(impl_->window_, &position.x, &position.y);
    if (position == position_)
        return;
    position_ = position;

    using namespace WindowPos;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_X] = position_.x;
    eventData[P_Y] = position_.y;
    SendEvent(E_WINDOWPOS, eventData);
}

void Graphics::OnWindowResized()
{
    if (!impl_->window_)
        return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(impl_->window_, &width, &height);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    ResetRenderTargets();
    SendScreenModeEvent();
}

void Graphics::Release(bool clearGPUObjects, bool closeWindow)
{
    if (!impl_->window_)
        return;

    releasingGPUObjects_ = true;
    {
        MutexLock lock(gpuObjectMutex_);
        if (clearGPUObjects)
        {
            ForEachGPUObject([](GPUObject* object) { object->Release(); });
            gpuObjects_.Clear();
        }
        else
        {
            ForEachGPUObject([](GPUObject* object) { object->OnDeviceLost(); });
            SendEvent(E_DEVICELOST);
        }
    }
    releasingGPUObjects_ = false;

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
    if (!impl_->window_)
        return;

    if (!impl_->context_)
    {
        impl_->context_ = SDL_GL_CreateContext(impl_->window_);
        if (impl_->context_)
        {
            // The entry points must be loaded before GPU objects rebuild themselves below.
            const GLenum glewResult = glewInit();
            glewError_ = glewResult == GLEW_OK ? String()
                                               : String(reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
            ResetCachedState();
        }
    }
    if (!impl_->context_)
        return;

    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    MutexLock lock(gpuObjectMutex_);
    ForEachGPUObject([](GPUObject* object) { object->OnDeviceReset(); });
    SendEvent(E_DEVICERESET);
}

void Graphics::AddGPUObject(GPUObject* object)
{
    MutexLock lock(gpuObjectMutex_);
    gpuObjects_.Push(object);
}

void Graphics::RemoveGPUObject(GPUObject* object)
{
    MutexLock lock(gpuObjectMutex_);
    gpuObjects_.Remove(object);
    if (gpuObjectWalks_)
        gpuObjectsLeftDuringWalk_.Insert(object);
}

template <class F> void Graphics::ForEachGPUObject(F operation)
{
    // The operations run foreign code (event handlers, resource reloads) that may create and destroy GPU
    // objects: walk a copy, skipping objects that left the list meanwhile.
    MutexLock lock(gpuObjectMutex_);
    const PODVector<GPUObject*> objects(gpuObjects_);
    ++gpuObjectWalks_;
    for (GPUObject* object : objects)
    {
        if (!gpuObjectsLeftDuringWalk_.Contains(object))
            operation(object);
    }
    if (--gpuObjectWalks_ == 0)
        gpuObjectsLeftDuringWalk_.Clear();
}

void* Graphics::ReserveScratchBuffer(unsigned size)
{
    if (!size)
        return nullptr;
    if (size > maxScratchBufferRequest_)
        maxScratchBufferRequest_ = size;

    for (ScratchBuffer& buffer : scratchBuffers_)
    {
        if (!buffer.reserved_ && buffer.size_ >= size)
        {
            buffer.reserved_ = true;
            return buffer.data_.Get();
        }
    }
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
    ScratchBuffer buffer;
    buffer.data_ = new unsigned char[size];
    buffer.size_ = size;
    buffer.reserved_ = true;
    scratchBuffers_.Push(buffer);
    return buffer.data_.Get();
}

void Graphics::FreeScratchBuffer(void* data)
{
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
        if (!buffer.reserved_ && buffer.size_ > 2ull * maxScratchBufferRequest_)
        {
            if (maxScratchBufferRequest_)
                buffer.data_ = new unsigned char[maxScratchBufferRequest_];
            else
                buffer.data_.Reset();
            buffer.size_ = maxScratchBufferRequest_;
        }
    }
    maxScratchBufferRequest_ = 0;
}

void Graphics::SetIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == indexBuffer_)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->GetGPUObjectName() : 0);
    indexBuffer_ = buffer;
}

void Graphics::SetVertexBuffer(VertexBuffer* buffer)
{
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
    {
        vertexBuffers_[i] = i == 0 ? buffer : nullptr;
        elementMasks_[i] = i == 0 && buffer ? buffer->GetElementMask() : 0;
    }
}

void Graphics::SetViewport(const IntRect& rect)
{
    const IntVector2 size = GetRenderTargetDimensions();
    IntRect viewport = rect;
    if (viewport.right <= viewport.left)
        viewport.right = viewport.left + 1;
    if (viewport.bottom <= viewport.top)
        viewport.bottom = viewport.top + 1;
    viewport.left = Clamp(viewport.left, 0, size.x);
    viewport.top = Clamp(viewport.top, 0, size.y);
    viewport.right = Clamp(viewport.right, 0, size.x);
    viewport.bottom = Clamp(viewport.bottom, 0, size.y);
    // Rows are given top-down; OpenGL counts them from the bottom.
    glViewport(viewport.left, size.y - viewport.bottom, viewport.Width(), viewport.Height());
    viewport_ = viewport;
}

void Graphics::Clear(unsigned flags, const Color& color, float depth, unsigned stencil)
{
    GLbitfield mask = 0;
    if (flags & CLEAR_COLOR)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(color.r, color.g, color.b, color.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL)
    {
        glStencilMask(0xffffffff);
        glClearStencil((GLint)stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    const GLboolean colorWrite = colorWrite_ ? GL_TRUE : GL_FALSE;
    glColorMask(colorWrite, colorWrite, colorWrite, colorWrite);
    glDepthMask(depthWrite_ ? GL_TRUE : GL_FALSE);
}

void Graphics::ResetCachedState()
{
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
    {
        vertexBuffers_[i] = nullptr;
        elementMasks_[i] = 0;
    }
    indexBuffer_ = nullptr;
    viewport_ = IntRect(0, 0, 0, 0);
    cullMode_ = CULL_NONE;
    depthTestMode_ = CMP_ALWAYS;
    depthWrite_ = false;
    colorWrite_ = true;
    impl_->activeTexture_ = 0;
    impl_->enabledAttributes_ = 0;
    impl_->boundFBO_ = impl_->systemFBO_;
    impl_->sRGBWrite_ = false;

    if (impl_->context_)
    {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        cullMode_ = CULL_CCW;
        glDepthFunc(GL_LEQUAL);
        depthTestMode_ = CMP_LESSEQUAL;
        glDepthMask(GL_TRUE);
        depthWrite_ = true;
    }
}

void Graphics::ResetRenderTargets() { SetViewport(IntRect(0, 0, width_, height_)); }

bool Graphics::IsInitialized() const { return impl_->window_ != nullptr; }

bool Graphics::IsDeviceLost() const { return impl_->context_ == nullptr; }

IntVector2 Graphics::GetWindowPosition() const { return impl_->window_ ? position_ : IntVector2(0, 0); }

PODVector<IntVector2> Graphics::GetResolutions() const
{
    PODVector<IntVector2> resolutions;
    const int numModes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < numModes; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        const IntVector2 size(mode.w, mode.h);
        if (!resolutions.Contains(size))
            resolutions.Push(size);
    }
    return resolutions;
}

IntVector2 Graphics::GetDesktopResolution() const
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return IntVector2(0, 0);
    return IntVector2(mode.w, mode.h);
}

PODVector<int> Graphics::GetMultiSampleLevels() const
{
    PODVector<int> levels;
    levels.Push(1);
    return levels;
}

TextureUnit Graphics::GetTextureUnit(const String& name)
{
    HashMap<String, TextureUnit>::Iterator i = textureUnits_.Find(name);
    return i != textureUnits_.End() ? i->second_ : MAX_TEXTURE_UNITS;
}

VertexBuffer* Graphics::GetVertexBuffer(unsigned index) const
{
    return index < MAX_VERTEX_STREAMS ? vertexBuffers_[index] : nullptr;
}

IntVector2 Graphics::GetRenderTargetDimensions() const { return IntVector2(width_, height_); }

void Graphics::CreateWindowIcon()
{
    Image* icon = windowIcon_.Get();
    if (!icon || !impl_->window_)
        return;
    SDL_Surface* surface = icon->CreateSDLSurface();
    if (surface)
    {
        SDL_SetWindowIcon(impl_->window_, surface);
        SDL_FreeSurface(surface);
    }
}

bool Graphics::CheckFeatures()
{
    // GLEW was initialised when Restore created the context; its flags are read here.
    if (!glewError_.Empty())
    {
        failureReason_ = "Could not load the OpenGL entry points: " + glewError_;
        return false;
    }
    if (!GLEW_VERSION_2_0 || !GLEW_EXT_framebuffer_object || !GLEW_EXT_packed_depth_stencil)
    {
        String missing;
        if (!GLEW_VERSION_2_0)
            missing += " OpenGL 2.0";
        if (!GLEW_EXT_framebuffer_object)
            missing += " GL_EXT_framebuffer_object";
        if (!GLEW_EXT_packed_depth_stencil)
            missing += " GL_EXT_packed_depth_stencil";
        failureReason_ = "Missing OpenGL features:" + missing;
        return false;
    }

    instancingSupport_ = GLEW_ARB_instanced_arrays != 0;
    dxtTextureSupport_ = GLEW_EXT_texture_compression_s3tc != 0;
    anisotropySupport_ = GLEW_EXT_texture_filter_anisotropic != 0;
    sRGBSupport_ = GLEW_EXT_texture_sRGB != 0;
    sRGBWriteSupport_ = GLEW_EXT_framebuffer_sRGB != 0;
    if (instancingSupport_)
    {
        // The instance matrix rows advance once per instance.
        for (unsigned i = 0; i < NUM_INSTANCE_LOCATIONS; ++i)
            glVertexAttribDivisorARB(FIRST_INSTANCE_LOCATION + i, 1);
    }
    return true;
}

bool Graphics::Fail(const String& reason)
{
    failureReason_ = reason;
    return false;
}

void Graphics::SendScreenModeEvent()
{
    using namespace ScreenMode;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_WIDTH] = width_;
    eventData[P_HEIGHT] = height_;
    eventData[P_FULLSCREEN] = fullscreen_;
    eventData[P_RESIZABLE] = resizable_;
    eventData[P_BORDERLESS] = borderless_;
    SendEvent(E_SCREENMODE, eventData);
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

void RegisterGraphicsLibrary(Context* /*context*/)
{
    // The graphics classes creatable by type register here as they are added.
}

}
