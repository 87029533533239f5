#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderPrecache.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>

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

const GLenum GL_PRIMITIVE_TYPES[] = {GL_TRIANGLES, GL_LINES, GL_POINTS, GL_TRIANGLE_STRIP, GL_LINE_STRIP,
    GL_TRIANGLE_FAN};

// Primitives of n vertices or indices; strips and fans too short for one primitive count none.
unsigned GetPrimitiveCount(PrimitiveType type, unsigned count)
{
    switch (type)
    {
    case TRIANGLE_LIST:
        return count / 3;
    case LINE_LIST:
        return count / 2;
    case POINT_LIST:
        return count;
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        return count >= 2 ? count - 2 : 0;
    case LINE_STRIP:
        return count >= 1 ? count - 1 : 0;
    }
    return 0;
}

const GLenum GL_COMPARE_FUNCS[] = {GL_ALWAYS, GL_EQUAL, GL_NOTEQUAL, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL};
const GLenum GL_SOURCE_BLENDS[] = {GL_ONE, GL_ONE, GL_DST_COLOR, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE,
    GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_SRC_ALPHA};
const GLenum GL_DEST_BLENDS[] = {GL_ZERO, GL_ONE, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA, GL_ONE, GL_ONE};
const GLenum GL_BLEND_EQUATIONS[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_ADD,
    GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
const GLenum GL_FILL_MODES[] = {GL_FILL, GL_LINE, GL_POINT};
const GLenum GL_STENCIL_OPS[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR_WRAP, GL_DECR_WRAP};

const void* const UNKNOWN_PARAMETER_SOURCE = reinterpret_cast<const void*>(UINTPTR_MAX);

}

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
    EndDumpShaders();
    Close();
    // GPU objects that outlive the device see it gone.
    handle_->store(nullptr, std::memory_order_release);
    delete impl_;
    impl_ = nullptr;
    SDL_Quit();
    // A new device reports what fails with it anew.
    ForgetReportedFailures();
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
    // Programs link again on next use.
    shaderPrograms_.Clear();

    // The whole pool goes, the bound framebuffer too: its name dies with the context.
    for (RenderSurface*& target : renderTargets_)
        target = nullptr;
    depthStencil_ = nullptr;
    ReleaseFramebuffers();
    {
        // Destroyed outside the member map: their release looks up depth textures again.
        HashMap<unsigned, SharedPtr<Texture2D>> depthTextures;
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

bool Graphics::BeginFrame()
{
    if (!impl_->window_ || IsDeviceLost())
        return false;

    // A host may resize its window at any time.
    if (externalWindow_)
    {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(impl_->window_, &width, &height);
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
    CleanupFramebuffers(false);
    CleanupScratchBuffers();
}

void Graphics::Flush()
{
    if (impl_->context_)
        glFlush();
}

void Graphics::Clear(unsigned flags, const Color& color, float depth, unsigned stencil)
{
    PrepareDraw();

    const bool oldColorWrite = colorWrite_;
    const bool oldDepthWrite = depthWrite_;
    const bool stencilMasked = (flags & CLEAR_STENCIL) && stencilWriteMask_ != 0xffffffff;
    if ((flags & CLEAR_COLOR) && !colorWrite_)
        SetColorWrite(true);
    if ((flags & CLEAR_DEPTH) && !depthWrite_)
        SetDepthWrite(true);
    if (stencilMasked)
        glStencilMask(0xffffffff);

    GLbitfield mask = 0;
    if (flags & CLEAR_COLOR)
    {
        glClearColor(color.r, color.g, color.b, color.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH)
    {
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL)
    {
        glClearStencil((GLint)stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }

    // Only the viewport is cleared: a smaller one through the scissor.
    const IntVector2 size = GetRenderTargetDimensions();
    if (viewport_ != IntRect(0, 0, size.x, size.y))
        SetScissorTest(true, IntRect(0, 0, viewport_.Width(), viewport_.Height()));
    else
        SetScissorTest(false, IntRect());
    glClear(mask);
    SetScissorTest(false, IntRect());

    SetColorWrite(oldColorWrite);
    SetDepthWrite(oldDepthWrite);
    if (stencilMasked)
        glStencilMask(stencilWriteMask_);
}

void Graphics::Draw(PrimitiveType type, unsigned vertexStart, unsigned vertexCount)
{
    if (!vertexCount)
        return;
    PrepareDraw();
    glDrawArrays(GL_PRIMITIVE_TYPES[type], (GLint)vertexStart, (GLsizei)vertexCount);
    numPrimitives_ += GetPrimitiveCount(type, vertexCount);
    ++numBatches_;
}

void Graphics::Draw(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned /*minVertex*/,
    unsigned /*vertexCount*/)
{
    if (!indexCount || !indexBuffer_ || !indexBuffer_->GetGPUObjectName())
        return;
    PrepareDraw();
    const unsigned indexSize = indexBuffer_->GetIndexSize();
    glDrawElements(GL_PRIMITIVE_TYPES[type], (GLsizei)indexCount, indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
        reinterpret_cast<const void*>((uintptr_t)indexStart * indexSize));
    numPrimitives_ += GetPrimitiveCount(type, indexCount);
    ++numBatches_;
}

void Graphics::DrawInstanced(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned /*minVertex*/,
    unsigned /*vertexCount*/, unsigned instanceCount)
{
    if (!indexCount || !indexBuffer_ || !indexBuffer_->GetGPUObjectName() || !instancingSupport_)
        return;
    PrepareDraw();
    const unsigned indexSize = indexBuffer_->GetIndexSize();
    glDrawElementsInstancedARB(GL_PRIMITIVE_TYPES[type], (GLsizei)indexCount,
        indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
        reinterpret_cast<const void*>((uintptr_t)indexStart * indexSize), (GLsizei)instanceCount);
    numPrimitives_ += instanceCount * GetPrimitiveCount(type, indexCount);
    ++numBatches_;
}

bool Graphics::SetVertexBuffers(const PODVector<VertexBuffer*>& buffers, const PODVector<unsigned>& elementMasks,
    unsigned instanceOffset)
{
    if (buffers.Size() > MAX_VERTEX_STREAMS || buffers.Size() != elementMasks.Size())
        return false;

    unsigned newAttributes = 0;
    bool changed = false;
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
    {
        VertexBuffer* buffer = i < buffers.Size() ? buffers[i] : nullptr;
        unsigned elementMask = 0;
        if (buffer)
            elementMask =
                elementMasks[i] == MASK_DEFAULT ? buffer->GetElementMask() : buffer->GetElementMask() & elementMasks[i];

        if (!changed && buffer == vertexBuffers_[i] && elementMask == elementMasks_[i] &&
            instanceOffset == lastInstanceOffset_)
        {
            newAttributes |= elementMask;
            continue;
        }

        vertexBuffers_[i] = buffer;
        elementMasks_[i] = elementMask;
        changed = true;
        if (!buffer || !buffer->GetGPUObjectName())
            continue;

        glBindBuffer(GL_ARRAY_BUFFER, buffer->GetGPUObjectName());
        const unsigned vertexSize = buffer->GetVertexSize();
        for (unsigned j = 0; j < MAX_VERTEX_ELEMENTS; ++j)
        {
            const unsigned bit = 1u << j;
            if (!(elementMask & bit))
                continue;
            const VertexElementInfo& element = VERTEX_ELEMENTS[j];
            newAttributes |= bit;
            if (!(impl_->enabledAttributes_ & bit))
            {
                glEnableVertexAttribArray(element.location_);
                impl_->enabledAttributes_ |= bit;
            }
            uintptr_t offset = buffer->GetElementOffset((VertexElement)j);
            // The instance matrix rows start at the batch's first instance.
            if (j >= ELEMENT_INSTANCEMATRIX1)
                offset += (uintptr_t)instanceOffset * vertexSize;
            glVertexAttribPointer(element.location_, (GLint)element.components_, element.glType_,
                element.normalized_ ? GL_TRUE : GL_FALSE, (GLsizei)vertexSize, reinterpret_cast<const void*>(offset));
        }
    }

    if (changed)
    {
        lastInstanceOffset_ = instanceOffset;
        // Attribute arrays that went out of use are disabled; those still used stay as they are.
        unsigned disabled = impl_->enabledAttributes_ & ~newAttributes;
        for (unsigned j = 0; disabled; ++j, disabled >>= 1)
        {
            if (disabled & 1)
            {
                glDisableVertexAttribArray(VERTEX_ELEMENTS[j].location_);
                impl_->enabledAttributes_ &= ~(1u << j);
            }
        }
    }
    return true;
}

void Graphics::SetVertexBuffer(VertexBuffer* buffer)
{
    singleVertexBuffer_[0] = buffer;
    singleElementMask_[0] = MASK_DEFAULT;
    SetVertexBuffers(singleVertexBuffer_, singleElementMask_, 0);
}

void Graphics::SetIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == indexBuffer_)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->GetGPUObjectName() : 0);
    indexBuffer_ = buffer;
}

void Graphics::SetBlendMode(BlendMode mode)
{
    if (mode == blendMode_)
        return;
    if (mode == BLEND_REPLACE)
        glDisable(GL_BLEND);
    else
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SOURCE_BLENDS[mode], GL_DEST_BLENDS[mode]);
        glBlendEquation(GL_BLEND_EQUATIONS[mode]);
    }
    blendMode_ = mode;
}

void Graphics::SetColorWrite(bool enable)
{
    if (enable == colorWrite_)
        return;
    const GLboolean value = enable ? GL_TRUE : GL_FALSE;
    glColorMask(value, value, value, value);
    colorWrite_ = enable;
}

void Graphics::SetCullMode(CullMode mode)
{
    if (mode == cullMode_)
        return;
    if (mode == CULL_NONE)
        glDisable(GL_CULL_FACE);
    else
    {
        // Culling counter-clockwise faces culls OpenGL's front faces.
        glEnable(GL_CULL_FACE);
        glCullFace(mode == CULL_CCW ? GL_FRONT : GL_BACK);
    }
    cullMode_ = mode;
}

void Graphics::SetDepthBias(float constantBias, float slopeScaledBias)
{
    if (constantBias == constantDepthBias_ && slopeScaledBias == slopeScaledDepthBias_)
        return;
    if (slopeScaledBias != 0.0f)
    {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(slopeScaledBias + 1.0f, 0.0f);
    }
    else
        glDisable(GL_POLYGON_OFFSET_FILL);
    constantDepthBias_ = constantBias;
    slopeScaledDepthBias_ = slopeScaledBias;
    // The renderer adds the constant bias to the camera's projection: upload the camera group again.
    shaderParameterSources_[SP_CAMERA] = UNKNOWN_PARAMETER_SOURCE;
}

void Graphics::SetDepthTest(CompareMode mode)
{
    if (mode == depthTestMode_)
        return;
    glDepthFunc(GL_COMPARE_FUNCS[mode]);
    depthTestMode_ = mode;
}

void Graphics::SetDepthWrite(bool enable)
{
    if (enable == depthWrite_)
        return;
    glDepthMask(enable ? GL_TRUE : GL_FALSE);
    depthWrite_ = enable;
}

void Graphics::SetFillMode(FillMode mode)
{
    if (mode == fillMode_)
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL_MODES[mode]);
    fillMode_ = mode;
}

void Graphics::SetAntiAlias(bool enable)
{
    if (enable == antiAlias_)
        return;
    if (enable)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    antiAlias_ = enable;
}

void Graphics::SetStencilTest(bool enable, CompareMode mode, StencilOp pass, StencilOp fail, StencilOp zFail,
    unsigned stencilRef, unsigned compareMask, unsigned writeMask)
{
    if (enable != stencilTest_)
    {
        if (enable)
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        stencilTest_ = enable;
    }
    // While the test is off nothing else is applied, so nothing else is cached.
    if (!enable)
        return;

    if (mode != stencilTestMode_ || stencilRef != stencilRef_ || compareMask != stencilCompareMask_)
    {
        glStencilFunc(GL_COMPARE_FUNCS[mode], (GLint)stencilRef, compareMask);
        stencilTestMode_ = mode;
        stencilRef_ = stencilRef;
        stencilCompareMask_ = compareMask;
    }
    if (writeMask != stencilWriteMask_)
    {
        glStencilMask(writeMask);
        stencilWriteMask_ = writeMask;
    }
    if (pass != stencilPass_ || fail != stencilFail_ || zFail != stencilZFail_)
    {
        glStencilOp(GL_STENCIL_OPS[fail], GL_STENCIL_OPS[zFail], GL_STENCIL_OPS[pass]);
        stencilPass_ = pass;
        stencilFail_ = fail;
        stencilZFail_ = zFail;
    }
}

void Graphics::SetClipPlane(bool enable, const Plane& clipPlane, const Matrix3x4& view, const Matrix4& projection)
{
    if (enable != useClipPlane_)
    {
        if (enable)
            glEnable(GL_CLIP_PLANE0);
        else
            glDisable(GL_CLIP_PLANE0);
        useClipPlane_ = enable;
    }
    if (enable)
    {
        const Plane clipSpace = clipPlane.Transformed(projection * view);
        const GLdouble equation[4] = {clipSpace.normal.x, clipSpace.normal.y, clipSpace.normal.z, clipSpace.d};
        glClipPlane(GL_CLIP_PLANE0, equation);
    }
}

void Graphics::SetViewport(const IntRect& rect)
{
    PrepareDraw();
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
    const IntRect glRect(viewport.left, size.y - viewport.bottom, viewport.Width(), viewport.Height());
    if (glRect != glViewport_)
    {
        glViewport(glRect.left, glRect.top, glRect.right, glRect.bottom);
        glViewport_ = glRect;
    }
    viewport_ = viewport;
    SetScissorTest(false, IntRect());
}

void Graphics::SetScissorTest(bool enable, const IntRect& rect)
{
    const IntVector2 size = GetRenderTargetDimensions();
    IntRect pixels;
    if (enable)
    {
        pixels.left = Clamp(rect.left + viewport_.left, 0, size.x - 1);
        pixels.top = Clamp(rect.top + viewport_.top, 0, size.y - 1);
        pixels.right = Clamp(rect.right + viewport_.left, 0, size.x);
        pixels.bottom = Clamp(rect.bottom + viewport_.top, 0, size.y);
    }
    ApplyScissor(enable, pixels);
}

void Graphics::SetScissorTest(bool enable, const Rect& rect, bool borderInclusive)
{
    // A rectangle covering the whole viewport needs no scissor.
    if (rect.min.x <= 0.0f && rect.min.y <= 0.0f && rect.max.x >= 1.0f && rect.max.y >= 1.0f)
        enable = false;

    IntRect pixels;
    if (enable)
    {
        const IntVector2 size = GetRenderTargetDimensions();
        const int expand = borderInclusive ? 1 : 0;
        const int width = viewport_.Width();
        const int height = viewport_.Height();
        pixels.left = Clamp(viewport_.left + (int)((rect.min.x + 1.0f) * 0.5f * width), 0, size.x - 1);
        pixels.top = Clamp(viewport_.top + (int)((1.0f - rect.max.y) * 0.5f * height), 0, size.y - 1);
        pixels.right = Clamp(viewport_.left + expand + (int)((rect.max.x + 1.0f) * 0.5f * width), 0, size.x);
        pixels.bottom = Clamp(viewport_.top + expand + (int)((1.0f - rect.min.y) * 0.5f * height), 0, size.y);
    }
    ApplyScissor(enable, pixels);
}

void Graphics::ApplyScissor(bool enable, IntRect rect)
{
    if (enable)
    {
        if (rect.right == rect.left)
            ++rect.right;
        if (rect.bottom == rect.top)
            ++rect.bottom;
        if (rect.right < rect.left || rect.bottom < rect.top)
            enable = false;
    }

    if (enable && rect != scissorRect_)
    {
        const IntVector2 size = GetRenderTargetDimensions();
        glScissor(rect.left, size.y - rect.bottom, rect.Width(), rect.Height());
        scissorRect_ = rect;
    }
    if (!enable)
        scissorRect_ = IntRect(0, 0, 0, 0);

    if (enable != scissorTest_)
    {
        if (enable)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        scissorTest_ = enable;
    }
}

void Graphics::ResetCachedState()
{
    for (unsigned i = 0; i < MAX_VERTEX_STREAMS; ++i)
    {
        vertexBuffers_[i] = nullptr;
        elementMasks_[i] = 0;
    }
    lastInstanceOffset_ = 0;
    indexBuffer_ = nullptr;
    for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
    {
        textures_[i] = nullptr;
        textureTypes_[i] = 0;
    }
    for (RenderSurface*& target : renderTargets_)
        target = nullptr;
    depthStencil_ = nullptr;
    viewport_ = IntRect(0, 0, 0, 0);
    glViewport_ = IntRect(-1, -1, -1, -1);
    blendMode_ = BLEND_REPLACE;
    colorWrite_ = true;
    cullMode_ = CULL_NONE;
    constantDepthBias_ = 0.0f;
    slopeScaledDepthBias_ = 0.0f;
    depthTestMode_ = CMP_ALWAYS;
    depthWrite_ = false;
    fillMode_ = FILL_SOLID;
    scissorTest_ = false;
    scissorRect_ = IntRect(0, 0, 0, 0);
    stencilTest_ = false;
    stencilTestMode_ = CMP_ALWAYS;
    stencilPass_ = OP_KEEP;
    stencilFail_ = OP_KEEP;
    stencilZFail_ = OP_KEEP;
    stencilRef_ = 0;
    stencilCompareMask_ = 0xffffffff;
    stencilWriteMask_ = 0xffffffff;
    useClipPlane_ = false;
    antiAlias_ = true;
    textureAnisotropy_ = 1;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    shaderProgram_ = nullptr;
    impl_->activeTexture_ = 0;
    impl_->enabledAttributes_ = 0;
    impl_->boundFBO_ = impl_->systemFBO_;
    impl_->sRGBWrite_ = false;

    if (impl_->context_)
    {
        // The setters reach OpenGL: each value differs from its reset value.
        glEnable(GL_DEPTH_TEST);
        SetCullMode(CULL_CCW);
        SetDepthTest(CMP_LESSEQUAL);
        SetDepthWrite(true);
    }
}

void Graphics::SetRenderTarget(unsigned index, RenderSurface* surface)
{
    if (index >= MAX_RENDERTARGETS || surface == renderTargets_[index])
        return;
    renderTargets_[index] = surface;
    if (surface)
    {
        // A texture cannot be sampled while it is rendered to: its backup takes its place.
        Texture* parent = surface->GetParentTexture();
        for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
        {
            if (textures_[i] == parent)
                SetTexture(i, parent->GetBackupTexture());
        }
    }
    impl_->fboDirty_ = true;
}

void Graphics::SetRenderTarget(unsigned index, Texture2D* texture)
{
    SetRenderTarget(index, texture ? texture->GetRenderSurface() : nullptr);
}

void Graphics::SetDepthStencil(RenderSurface* surface)
{
    // OpenGL cannot pair a texture target with the window's depth buffer: take a shared one of the size.
    if (renderTargets_[0] && !surface)
    {
        const int width = renderTargets_[0]->GetWidth();
        const int height = renderTargets_[0]->GetHeight();
        if (width <= width_ && height <= height_)
        {
            const unsigned key = ((unsigned)width << 16) | (unsigned)height;
            HashMap<unsigned, SharedPtr<Texture2D>>::Iterator i = depthTextures_.Find(key);
            if (i != depthTextures_.End())
                surface = i->second_->GetRenderSurface();
            else
            {
                SharedPtr<Texture2D> depthTexture(new Texture2D(GetContext()));
                depthTexture->SetSize(width, height, GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL);
                depthTextures_[key] = depthTexture;
                surface = depthTexture->GetRenderSurface();
            }
        }
    }
    if (surface != depthStencil_)
    {
        depthStencil_ = surface;
        impl_->fboDirty_ = true;
    }
}

void Graphics::SetDepthStencil(Texture2D* texture) { SetDepthStencil(texture ? texture->GetRenderSurface() : nullptr); }

void Graphics::ResetRenderTarget(unsigned index) { SetRenderTarget(index, (RenderSurface*)nullptr); }

void Graphics::ResetDepthStencil() { SetDepthStencil((RenderSurface*)nullptr); }

void Graphics::ResetRenderTargets()
{
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
        ResetRenderTarget(i);
    ResetDepthStencil();
    SetViewport(IntRect(0, 0, width_, height_));
}

void Graphics::PrepareDraw()
{
    if (!impl_->fboDirty_)
        return;
    impl_->fboDirty_ = false;

    bool noTargets = !depthStencil_;
    for (RenderSurface* target : renderTargets_)
    {
        if (target)
            noTargets = false;
    }
    if (noTargets)
    {
        if (impl_->boundFBO_ != impl_->systemFBO_)
        {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, impl_->systemFBO_);
            impl_->boundFBO_ = impl_->systemFBO_;
        }
        SetSRGBWrite(sRGB_);
        return;
    }

    // Pooled by size and by the format of the first target (built in 64 bits).
    const IntVector2 size = GetRenderTargetDimensions();
    const RenderSurface* formatSource = renderTargets_[0] ? renderTargets_[0] : depthStencil_;
    const uint64_t format = formatSource ? formatSource->GetParentTexture()->GetFormat() : 0;
    const uint64_t key = (format << 32) | (((uint64_t)size.x << 16) | (uint64_t)size.y);
    HashMap<uint64_t, FrameBufferObject>::Iterator i = impl_->frameBuffers_.Find(key);
    if (i == impl_->frameBuffers_.End())
    {
        FrameBufferObject newFbo;
        glGenFramebuffersEXT(1, &newFbo.fbo_);
        i = impl_->frameBuffers_.Insert(key, newFbo);
    }
    FrameBufferObject& fbo = i->second_;
    fbo.useTimer_.Reset();

    if (impl_->boundFBO_ != fbo.fbo_)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.fbo_);
        impl_->boundFBO_ = fbo.fbo_;
    }
    if (fbo.readBuffers_ != GL_NONE)
    {
        glReadBuffer(GL_NONE);
        fbo.readBuffers_ = GL_NONE;
    }

    // Draw buffers name the bound targets only, so targets with gaps between them work.
    unsigned drawBufferMask = 0;
    for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
    {
        if (renderTargets_[j])
            drawBufferMask |= 1u << j;
    }
    if (drawBufferMask != fbo.drawBuffers_)
    {
        if (!drawBufferMask)
            glDrawBuffer(GL_NONE);
        else
        {
            GLenum drawBuffers[MAX_RENDERTARGETS];
            GLsizei count = 0;
            for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
            {
                if (drawBufferMask & (1u << j))
                    drawBuffers[count++] = GL_COLOR_ATTACHMENT0_EXT + j;
            }
            glDrawBuffers(count, drawBuffers);
        }
        fbo.drawBuffers_ = drawBufferMask;
    }

    for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
    {
        RenderSurface* target = renderTargets_[j];
        if (target)
        {
            Texture* texture = target->GetParentTexture();
            ApplyParametersOnUnitZero(texture);
            if (fbo.colorAttachments_[j] != target)
            {
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + j, target->GetTarget(),
                    texture->GetGPUObjectName(), 0);
                fbo.colorAttachments_[j] = target;
            }
        }
        else if (fbo.colorAttachments_[j])
        {
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + j, GL_TEXTURE_2D, 0, 0);
            fbo.colorAttachments_[j] = nullptr;
        }
    }

    if (depthStencil_)
    {
        Texture* texture = depthStencil_->GetParentTexture();
        const bool hasStencil = texture->GetFormat() == GetDepthStencilFormat();
        const unsigned renderBuffer = depthStencil_->GetRenderBuffer();
        if (!renderBuffer)
        {
            ApplyParametersOnUnitZero(texture);
            if (fbo.depthAttachment_ != depthStencil_)
            {
                const unsigned name = texture->GetGPUObjectName();
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, name, 0);
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                    hasStencil ? name : 0, 0);
                fbo.depthAttachment_ = depthStencil_;
            }
        }
        else if (fbo.depthAttachment_ != depthStencil_)
        {
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                renderBuffer);
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                hasStencil ? renderBuffer : 0);
            fbo.depthAttachment_ = depthStencil_;
        }
    }
    else if (fbo.depthAttachment_)
    {
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
        fbo.depthAttachment_ = nullptr;
    }

    const Texture* firstTexture = renderTargets_[0] ? renderTargets_[0]->GetParentTexture() : nullptr;
    SetSRGBWrite(firstTexture ? firstTexture->GetSRGB() : sRGB_);
}

void Graphics::ApplyParametersOnUnitZero(Texture* texture)
{
    if (!texture->GetParametersDirty())
        return;
    // Unit 0 may hold the texture of the draw being prepared: it is put back afterwards.
    Texture* previous = textures_[0];
    SetTextureForUpdate(texture);
    texture->UpdateParameters();
    SetTexture(0, previous);
}

void Graphics::SetSRGBWrite(bool enable)
{
    if (!sRGBWriteSupport_ || enable == impl_->sRGBWrite_)
        return;
    if (enable)
        glEnable(GL_FRAMEBUFFER_SRGB_EXT);
    else
        glDisable(GL_FRAMEBUFFER_SRGB_EXT);
    impl_->sRGBWrite_ = enable;
}

void Graphics::MarkFBODirty() { impl_->fboDirty_ = true; }

void Graphics::CleanupFramebuffers(bool force)
{
    HashMap<uint64_t, FrameBufferObject>& frameBuffers = impl_->frameBuffers_;
    if (IsDeviceLost())
    {
        impl_->boundFBO_ = 0;
        frameBuffers.Clear();
        return;
    }
    for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End();)
    {
        FrameBufferObject& fbo = i->second_;
        if (fbo.fbo_ != impl_->boundFBO_ && (force || fbo.useTimer_.GetMSec(false) > FRAMEBUFFER_MAX_AGE))
        {
            glDeleteFramebuffersEXT(1, &fbo.fbo_);
            i = frameBuffers.Erase(i);
        }
        else
            ++i;
    }
}

void Graphics::ReleaseFramebuffers()
{
    HashMap<uint64_t, FrameBufferObject>& frameBuffers = impl_->frameBuffers_;
    if (!IsDeviceLost())
    {
        if (impl_->boundFBO_ != impl_->systemFBO_)
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, impl_->systemFBO_);
        for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End(); ++i)
            glDeleteFramebuffersEXT(1, &i->second_.fbo_);
    }
    frameBuffers.Clear();
    impl_->boundFBO_ = impl_->systemFBO_;
    impl_->fboDirty_ = true;
}

void Graphics::CleanupRenderSurface(RenderSurface* surface)
{
    if (!surface)
        return;
    HashMap<uint64_t, FrameBufferObject>& frameBuffers = impl_->frameBuffers_;
    // A surface attached nowhere (a new one, say) leaves pending bindings pending.
    bool attached = false;
    for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End() && !attached;
         ++i)
    {
        const FrameBufferObject& fbo = i->second_;
        attached = fbo.depthAttachment_ == surface;
        for (RenderSurface* attachment : fbo.colorAttachments_)
            attached = attached || attachment == surface;
    }
    if (!attached)
        return;

    const bool lost = IsDeviceLost();
    if (!lost)
        PrepareDraw();

    unsigned bound = impl_->boundFBO_;
    for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End(); ++i)
    {
        FrameBufferObject& fbo = i->second_;
        for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
        {
            if (fbo.colorAttachments_[j] != surface)
                continue;
            if (!lost)
            {
                if (bound != fbo.fbo_)
                {
                    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.fbo_);
                    bound = fbo.fbo_;
                }
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + j, GL_TEXTURE_2D, 0, 0);
            }
            fbo.colorAttachments_[j] = nullptr;
            // The draw buffers are set again at the next use.
            fbo.drawBuffers_ = 0xffffffff;
        }
        if (fbo.depthAttachment_ == surface)
        {
            if (!lost)
            {
                if (bound != fbo.fbo_)
                {
                    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.fbo_);
                    bound = fbo.fbo_;
                }
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
            }
            fbo.depthAttachment_ = nullptr;
        }
    }
    if (bound != impl_->boundFBO_)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, impl_->boundFBO_);
}

bool Graphics::ResolveToTexture(Texture2D* destination, const IntRect& viewport)
{
    if (!destination || !destination->GetRenderSurface())
        return false;

    IntRect rect = viewport;
    if (rect.right <= rect.left)
        rect.right = rect.left + 1;
    if (rect.bottom <= rect.top)
        rect.bottom = rect.top + 1;
    rect.left = Clamp(rect.left, 0, width_);
    rect.right = Clamp(rect.right, 0, width_);
    rect.top = Clamp(rect.top, 0, height_);
    rect.bottom = Clamp(rect.bottom, 0, height_);
    // A copy larger than the texture would fail as a whole: what does not fit is left out.
    const int width = Min(rect.Width(), destination->GetWidth());
    const int height = Min(rect.Height(), destination->GetHeight());

    ResetRenderTargets();
    SetTextureForUpdate(destination);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rect.left, height_ - rect.bottom, width, height);
    SetTexture(0, nullptr);
    return true;
}

void Graphics::SetTexture(unsigned index, Texture* texture)
{
    if (index >= MAX_TEXTURE_UNITS)
        return;
    // A texture being rendered to is sampled through its backup.
    if (texture && renderTargets_[0] && renderTargets_[0]->GetParentTexture() == texture)
        texture = texture->GetBackupTexture();

    if (texture != textures_[index])
    {
        if (impl_->activeTexture_ != index)
        {
            glActiveTexture(GL_TEXTURE0 + index);
            impl_->activeTexture_ = index;
        }
        if (texture)
        {
            const unsigned target = texture->GetTarget();
            if (textureTypes_[index] != target)
            {
                if (textureTypes_[index])
                {
                    if (textures_[index])
                        glBindTexture(textureTypes_[index], 0);
                    glDisable(textureTypes_[index]);
                }
                glEnable(target);
                textureTypes_[index] = target;
            }
            glBindTexture(target, texture->GetGPUObjectName());
            if (texture->GetParametersDirty())
                texture->UpdateParameters();
        }
        else if (textureTypes_[index])
            glBindTexture(textureTypes_[index], 0);
        textures_[index] = texture;
    }
    else if (texture && texture->GetParametersDirty())
    {
        if (impl_->activeTexture_ != index)
        {
            glActiveTexture(GL_TEXTURE0 + index);
            impl_->activeTexture_ = index;
        }
        glBindTexture(texture->GetTarget(), texture->GetGPUObjectName());
        texture->UpdateParameters();
    }
}

void Graphics::SetTextureForUpdate(Texture* texture)
{
    if (impl_->activeTexture_ != 0)
    {
        glActiveTexture(GL_TEXTURE0);
        impl_->activeTexture_ = 0;
    }
    glBindTexture(texture->GetTarget(), texture->GetGPUObjectName());
    textures_[0] = texture;
}

void Graphics::SetDefaultTextureFilterMode(TextureFilterMode mode)
{
    if (mode == defaultTextureFilterMode_)
        return;
    defaultTextureFilterMode_ = mode;
    SetTextureParametersDirty();
}

void Graphics::SetTextureAnisotropy(unsigned level)
{
    if (level == textureAnisotropy_)
        return;
    textureAnisotropy_ = level;
    SetTextureParametersDirty();
}

void Graphics::SetTextureParametersDirty()
{
    MutexLock lock(gpuObjectMutex_);
    for (GPUObject* object : gpuObjects_)
    {
        if (Texture* texture = dynamic_cast<Texture*>(object))
            texture->SetParametersDirty();
    }
}

bool Graphics::NeedParameterUpdate(ShaderParameterGroup group, const void* source)
{
    if (shaderParameterSources_[group] == UNKNOWN_PARAMETER_SOURCE || shaderParameterSources_[group] != source)
    {
        shaderParameterSources_[group] = source;
        return true;
    }
    return false;
}

void Graphics::ClearParameterSources()
{
    for (const void*& source : shaderParameterSources_)
        source = UNKNOWN_PARAMETER_SOURCE;
}

void Graphics::ClearTransformSources()
{
    shaderParameterSources_[SP_CAMERA] = UNKNOWN_PARAMETER_SOURCE;
    shaderParameterSources_[SP_OBJECTTRANSFORM] = UNKNOWN_PARAMETER_SOURCE;
}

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

unsigned Graphics::GetFormat(CompressedFormat format) const
{
    switch (format)
    {
    case CF_RGBA:
        return GL_RGBA;
    case CF_DXT1:
        return dxtTextureSupport_ ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : 0;
    case CF_DXT3:
        return dxtTextureSupport_ ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : 0;
    case CF_DXT5:
        return dxtTextureSupport_ ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : 0;
    default:
        return 0;
    }
}

void Graphics::SetShaders(ShaderVariation* vs, ShaderVariation* ps)
{
    if (vs == vertexShader_ && ps == pixelShader_)
        return;
    ClearParameterSources();

    // A variation whose compile failed keeps its output and is not tried again until that is cleared.
    if (vs && !vs->GetGPUObjectName() && (!vs->GetCompilerOutput().Empty() || !vs->Create()))
        vs = nullptr;
    if (ps && !ps->GetGPUObjectName() && (!ps->GetCompilerOutput().Empty() || !ps->Create()))
        ps = nullptr;

    if (vs && ps)
    {
        vertexShader_ = vs;
        pixelShader_ = ps;
        const Pair<ShaderVariation*, ShaderVariation*> key(vs, ps);
        auto it = shaderPrograms_.Find(key);
        if (it == shaderPrograms_.End())
        {
            // Cached also when the link fails, so that the pair is not linked again.
            SharedPtr<ShaderProgram> program(new ShaderProgram(this, vs, ps));
            shaderPrograms_.Insert(key, program);
            if (program->Link())
                shaderProgram_ = program;
            else
            {
                glUseProgram(0);
                shaderProgram_ = nullptr;
            }
        }
        else if (it->second_->GetGPUObjectName())
        {
            glUseProgram(it->second_->GetGPUObjectName());
            shaderProgram_ = it->second_;
        }
        else
        {
            glUseProgram(0);
            shaderProgram_ = nullptr;
        }
    }
    else
    {
        if (impl_->context_)
            glUseProgram(0);
        vertexShader_ = nullptr;
        pixelShader_ = nullptr;
        shaderProgram_ = nullptr;
    }

    if (shaderPrecache_)
        shaderPrecache_->StoreShaders(vertexShader_, pixelShader_);
}

void Graphics::BeginDumpShaders(const String& fileName)
{
    // The running recording writes its file before the new one reads it, so a second recording into the same
    // file keeps the first one's pairs.
    shaderPrecache_.Reset();
    shaderPrecache_ = new ShaderPrecache(context_, fileName);
}

void Graphics::EndDumpShaders() { shaderPrecache_.Reset(); }

void Graphics::PrecacheShaders(Deserializer& source) { ShaderPrecache::LoadShaders(this, source); }

void Graphics::CleanupShaderPrograms()
{
    // Release empties the whole cache itself.
    if (releasingGPUObjects_)
        return;
    for (auto it = shaderPrograms_.Begin(); it != shaderPrograms_.End();)
    {
        ShaderVariation* vs = it->second_->GetVertexShader();
        ShaderVariation* ps = it->second_->GetPixelShader();
        if (!vs || !ps || !vs->GetGPUObjectName() || !ps->GetGPUObjectName())
            it = shaderPrograms_.Erase(it);
        else
            ++it;
    }
}

ShaderVariation* Graphics::GetShader(ShaderType type, const String& name, const String& defines)
{
    if (name != lastShaderName_ || !lastShader_)
    {
        auto* cache = GetSubsystem<ResourceCache>();
        const String fileName = shaderPath_ + name + shaderExtension_;
        // The same name failed last time: ask the cache again (with its failure event) only once the file exists.
        if (name == lastShaderName_ && (!cache || !cache->Exists(fileName)))
            return nullptr;
        lastShader_ = cache ? cache->GetResource<Shader>(fileName) : nullptr;
        lastShaderName_ = name;
        // A file that is there but does not load has said why itself.
        if (!lastShader_ && cache && !cache->Exists(fileName))
            ReportFailure("Shader", fileName, "was not found");
    }
    return lastShader_ ? lastShader_->GetVariation(type, defines) : nullptr;
}

ShaderVariation* Graphics::GetShader(ShaderType type, const char* name, const char* defines)
{
    return GetShader(type, String(name ? name : ""), String(defines ? defines : ""));
}

bool Graphics::HasShaderParameter(StringHash param) const
{
    return shaderProgram_ && shaderProgram_->HasParameter(param);
}

bool Graphics::HasTextureUnit(TextureUnit unit) const { return shaderProgram_ && shaderProgram_->HasTextureUnit(unit); }

void Graphics::SetShaderParameter(StringHash param, float value)
{
    // Sent whatever the uniform's type; a vector or matrix uniform raises an OpenGL error that later checks
    // drain first (ClearGLErrors).
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        glUniform1fv(info->location_, 1, &value);
}

void Graphics::SetShaderParameter(StringHash param, const float* data, unsigned count)
{
    const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr;
    if (!info)
        return;
    // The engine's matrices are row-major: OpenGL transposes them on upload.
    switch (info->type_)
    {
    case GL_FLOAT:
        glUniform1fv(info->location_, (GLsizei)count, data);
        break;
    case GL_FLOAT_VEC2:
        glUniform2fv(info->location_, (GLsizei)(count / 2), data);
        break;
    case GL_FLOAT_VEC3:
        glUniform3fv(info->location_, (GLsizei)(count / 3), data);
        break;
    case GL_FLOAT_VEC4:
        glUniform4fv(info->location_, (GLsizei)(count / 4), data);
        break;
    case GL_FLOAT_MAT3:
        glUniformMatrix3fv(info->location_, (GLsizei)(Min(count, 72u) / 9), GL_TRUE, data);
        break;
    case GL_FLOAT_MAT4:
        glUniformMatrix4fv(info->location_, count < 128 ? (GLsizei)(count / 16) : 8, GL_TRUE, data);
        break;
    default:
        break;
    }
}

namespace
{

/// Upload the first components of a vector to a uniform with as many components or fewer; skip wider ones.
void UploadVector(const ShaderParameter& info, const float* data, unsigned components)
{
    switch (info.type_)
    {
    case GL_FLOAT:
        glUniform1fv(info.location_, 1, data);
        break;
    case GL_FLOAT_VEC2:
        if (components >= 2)
            glUniform2fv(info.location_, 1, data);
        break;
    case GL_FLOAT_VEC3:
        if (components >= 3)
            glUniform3fv(info.location_, 1, data);
        break;
    case GL_FLOAT_VEC4:
        if (components >= 4)
            glUniform4fv(info.location_, 1, data);
        break;
    default:
        break;
    }
}

}

void Graphics::SetShaderParameter(StringHash param, const Vector2& vector)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        UploadVector(*info, vector.Data(), 2);
}

void Graphics::SetShaderParameter(StringHash param, const Vector3& vector)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        UploadVector(*info, vector.Data(), 3);
}

void Graphics::SetShaderParameter(StringHash param, const Vector4& vector)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        UploadVector(*info, vector.Data(), 4);
}

void Graphics::SetShaderParameter(StringHash param, const Color& color) { SetShaderParameter(param, color.Data(), 4); }

void Graphics::SetShaderParameter(StringHash param, const Matrix3& matrix)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        glUniformMatrix3fv(info->location_, 1, GL_TRUE, matrix.Data());
}

void Graphics::SetShaderParameter(StringHash param, const Matrix3x4& matrix)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
    {
        const Matrix4 full = matrix.ToMatrix4();
        glUniformMatrix4fv(info->location_, 1, GL_TRUE, full.Data());
    }
}

void Graphics::SetShaderParameter(StringHash param, const Matrix4& matrix)
{
    if (const ShaderParameter* info = shaderProgram_ ? shaderProgram_->GetParameter(param) : nullptr)
        glUniformMatrix4fv(info->location_, 1, GL_TRUE, matrix.Data());
}

void Graphics::SetShaderParameter(StringHash param, const Variant& value)
{
    switch (value.GetType())
    {
    case VAR_BOOL:
        SetShaderParameter(param, value.GetBool() ? 1.0f : 0.0f);
        break;
    case VAR_FLOAT:
        SetShaderParameter(param, value.GetFloat());
        break;
    case VAR_VECTOR2:
        SetShaderParameter(param, value.GetVector2());
        break;
    case VAR_VECTOR3:
        SetShaderParameter(param, value.GetVector3());
        break;
    case VAR_VECTOR4:
        SetShaderParameter(param, value.GetVector4());
        break;
    case VAR_COLOR:
        SetShaderParameter(param, value.GetColor());
        break;
    case VAR_MATRIX3:
        SetShaderParameter(param, value.GetMatrix3());
        break;
    case VAR_MATRIX3X4:
        SetShaderParameter(param, value.GetMatrix3x4());
        break;
    case VAR_MATRIX4:
        SetShaderParameter(param, value.GetMatrix4());
        break;
    default:
        break;
    }
}

void ClearGLErrors()
{
    // Bounded: without a current context some drivers keep reporting an error.
    for (unsigned i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

ShaderProgram* Graphics::GetShaderProgram(ShaderVariation* vs, ShaderVariation* ps) const
{
    auto it = shaderPrograms_.Find(MakePair(vs, ps));
    return it != shaderPrograms_.End() ? it->second_.Get() : nullptr;
}

VertexBuffer* Graphics::GetVertexBuffer(unsigned index) const
{
    return index < MAX_VERTEX_STREAMS ? vertexBuffers_[index] : nullptr;
}

unsigned Graphics::GetElementMask(unsigned index) const
{
    return index < MAX_VERTEX_STREAMS ? elementMasks_[index] : 0;
}

Texture* Graphics::GetTexture(unsigned index) const { return index < MAX_TEXTURE_UNITS ? textures_[index] : nullptr; }

RenderSurface* Graphics::GetRenderTarget(unsigned index) const
{
    return index < MAX_RENDERTARGETS ? renderTargets_[index] : nullptr;
}

IntVector2 Graphics::GetRenderTargetDimensions() const
{
    if (renderTargets_[0])
        return IntVector2(renderTargets_[0]->GetWidth(), renderTargets_[0]->GetHeight());
    if (depthStencil_)
        return IntVector2(depthStencil_->GetWidth(), depthStencil_->GetHeight());
    return IntVector2(width_, height_);
}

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
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    maxTextureSize_ = maxTextureSize;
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

namespace
{

/// The failures reported while the current device lives, by their text: a failure met again (a frame that
/// asks for the same missing shader, a load tried again) is not reported again.
struct ReportedFailures
{
    Mutex mutex_;
    HashSet<StringHash> texts_;
};

ReportedFailures& GetReportedFailures()
{
    static ReportedFailures reported;
    return reported;
}

}

void Graphics::ReportFailure(const char* kind, const String& name, const String& reason)
{
    String text(kind);
    text += " '";
    text += name;
    text += "': ";
    text += reason;
    ReportedFailures& reported = GetReportedFailures();
    {
        MutexLock lock(reported.mutex_);
        bool existed = false;
        reported.texts_.Insert(StringHash(text), existed);
        if (existed)
            return;
    }
    ReportDiagnostic(text);
}

void Graphics::ForgetReportedFailures()
{
    ReportedFailures& reported = GetReportedFailures();
    MutexLock lock(reported.mutex_);
    reported.texts_.Clear();
}

}
