// Graphics: the window and its mode, the display, and the OpenGL features the context offers.
#include <Morvek/GraphicsDevice/Graphics.h>

#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/Resources/Image.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>

namespace Morvek
{

// Applies a window mode: it normalizes the flags, returns early when nothing or only vsync
// changes, works out the size, and recreates the window and context when needed. It then stores
// the settings read back from the window and announces them with a screen mode event. On failure
// it returns false with failureReason_ set.
bool Graphics::SetMode(int width, int height, bool fullscreen, bool borderless, bool resizable, bool vsync,
    bool tripleBuffer, int multiSample)
{
    // Fullscreen and borderless windows are never resizable. Borderless outranks fullscreen, so
    // asking for both gives a borderless window at the requested or desktop size.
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
        // Everything but vsync matches, so only the swap interval changes and the window and
        // context stay.
        if (vsync != vsync_)
        {
            SDL_GL_SetSwapInterval(vsync ? 1 : 0);
            vsync_ = vsync;
        }
        return true;
    }

    bool maximize = false;
    // A zero width or height asks for a default. A plain window gets 1024x768 and is maximized
    // when resizable; fullscreen and borderless windows take the desktop size.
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
        // With no modes listed, fullscreen cannot be matched, so the window opens windowed at the
        // requested size.
        if (resolutions.Empty())
            fullscreen = false;
        else
        {
            // The mode with the smallest summed absolute difference wins, and ties keep the
            // earlier mode. Asking 1000x700 against 1024x768 (24+68=92) and 800x600 (200+100=300)
            // picks 1024x768.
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

    // A new window and context are made unless a host window already has a context; in that case
    // only the settings below are applied.
    if (!externalWindow_ || !impl_->context_)
    {
        Release(false, true);

        // These attributes are set before the window exists because SDL applies them to the window
        // and context made next. Only a host window asks for destination alpha.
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
        // With one sample, the multisample buffers are turned off rather than requested with a
        // single sample.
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

        // If the window cannot be made with multisampling, the loop tries once more without it.
        // Any other failure, or a second one, ends SetMode with SDL's error.
        for (;;)
        {
            // A host window is wrapped only once and is always treated as windowed.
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

        // Restore makes the context for the new window; a null context after it counts as failure.
        Restore();
        if (!impl_->context_)
            return Fail(String("Could not create an OpenGL context: ") + SDL_GetError());
        if (!CheckFeatures())
        {
            // The reason is copied before Release runs, so what is reported does not depend on
            // what Release does to failureReason_.
            const String reason = failureReason_;
            Release(true, true);
            return Fail(reason);
        }
    }

    // This point is reached both after creating a window and for a host window that already has a
    // context, so vsync is set on every call that gets this far.
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    fullscreen_ = fullscreen;
    borderless_ = borderless;
    resizable_ = resizable;
    vsync_ = vsync;
    tripleBuffer_ = tripleBuffer;
    multiSample_ = multiSample;

    // The size and position are read back from the window rather than taken from the request, so a
    // maximized window records its real size.
    SDL_GetWindowSize(impl_->window_, &width_, &height_);
    SDL_GetWindowPosition(impl_->window_, &position_.x, &position_.y);

    // All buffers are cleared to black and shown once, so the first visible frame has defined
    // contents.
    ResetRenderTargets();
    Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    SDL_GL_SwapWindow(impl_->window_);

    lightPrepassSupport_ = false;
    deferredSupport_ = false;
    // The count starts at 1 so that if the query writes nothing, neither path is enabled. Two or
    // more attachments allow light prepass and four or more allow deferred: 4 gives both, 2 gives
    // only light prepass.
    int numColorAttachments = 1;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &numColorAttachments);
    if (numColorAttachments > 1)
        lightPrepassSupport_ = true;
    if (numColorAttachments > 3)
        deferredSupport_ = true;

    // A successful mode clears any earlier failure before listeners hear of it.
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
    // Flips fullscreen at the current size, and fullscreen snaps to the nearest listed mode. With
    // borderless on, SetMode turns fullscreen off again, so the toggle changes nothing.
    return SetMode(width_, height_, !fullscreen_, borderless_, resizable_, vsync_, tripleBuffer_, multiSample_);
}

void Graphics::Close()
{
    if (IsInitialized())
        Release(true, true);
}

// sRGB writing is turned on only when the framebuffer supports it. A real change marks
// impl_->fboDirty_.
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
    // The image is kept and applied now if a window exists; otherwise SetMode applies it when it
    // creates one.
    windowIcon_ = image;
    if (impl_->window_)
        CreateWindowIcon();
}

void Graphics::SetWindowPosition(const IntVector2& position)
{
    // With a window, the move goes to SDL and position_ follows through OnWindowMoved. Without
    // one, the position waits for the next window SetMode creates.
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
    // A host window can only be given before any window exists; later calls are ignored.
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
    // Render targets are reset so the read comes from the window's framebuffer at its stored size,
    // three bytes per pixel.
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
    // Listeners hear of a move only when the position read from SDL differs from the stored one.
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
    // An unchanged size sends nothing. A new size resets the render targets before the screen mode
    // event.
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    ResetRenderTargets();
    SendScreenModeEvent();
}

IntVector2 Graphics::GetWindowPosition() const { return impl_->window_ ? position_ : IntVector2(0, 0); }

SDL_Window* Graphics::GetWindow() const { return impl_->window_; }

PODVector<IntVector2> Graphics::GetResolutions() const
{
    PODVector<IntVector2> resolutions;
    // Only display 0 is listed. Modes that fail to load are skipped, and sizes repeated at other
    // refresh rates or formats appear once, in SDL's order.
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
    // Only 1 is reported, whatever counts SetMode accepts.
    levels.Push(1);
    return levels;
}

void Graphics::CreateWindowIcon()
{
    // Nothing happens without an icon image or a window. The surface made from the image is freed
    // right after it is set.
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
    // Every missing required feature is named: lacking 2.0 and packed depth-stencil gives "Missing
    // OpenGL features: OpenGL 2.0 GL_EXT_packed_depth_stencil".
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
    // The shared event data map is filled with the current mode and sent to listeners.
    VariantMap& eventData = GetEventDataMap();
    eventData[P_WIDTH] = width_;
    eventData[P_HEIGHT] = height_;
    eventData[P_FULLSCREEN] = fullscreen_;
    eventData[P_RESIZABLE] = resizable_;
    eventData[P_BORDERLESS] = borderless_;
    SendEvent(E_SCREENMODE, eventData);
}

}
