// The OpenGL side of the graphics device: window, context and the bindings the device tracks.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

#include <cstdint>

struct SDL_Window;

namespace Morvek
{

class RenderSurface;

/// One pooled OpenGL framebuffer with what is attached to it, so that selecting it again costs only the bind.
struct FrameBufferObject
{
    /// OpenGL framebuffer name.
    unsigned fbo_ = 0;
    /// Surfaces attached as colour attachments 0 to 3.
    RenderSurface* colorAttachments_[MAX_RENDERTARGETS] = {};
    /// Surface attached as depth (and stencil).
    RenderSurface* depthAttachment_ = nullptr;
    /// Read buffer last set; 0xffffffff before the first.
    unsigned readBuffers_ = 0xffffffff;
    /// Bit mask of the colour attachments last given as draw buffers; 0xffffffff before the first.
    unsigned drawBuffers_ = 0xffffffff;
    /// Time since the framebuffer was last selected.
    Timer useTimer_;
};

/// A shader parameter source no caller passes: a group marked with it is uploaded at its next check.
inline const void* const UNKNOWN_PARAMETER_SOURCE = reinterpret_cast<const void*>(UINTPTR_MAX);

/// Read OpenGL's error flags until none is left, so that a check after the next call sees only its own error.
void ClearGLErrors();

/// OpenGL-side state of Graphics. The context is SDL's opaque context handle.
struct GraphicsImpl
{
    /// The window; null when none is open.
    SDL_Window* window_ = nullptr;
    /// The OpenGL context; null while the device is lost.
    void* context_ = nullptr;
    /// Framebuffer name of the window.
    unsigned systemFBO_ = 0;
    /// Texture unit made active last.
    unsigned activeTexture_ = 0;
    /// Vertex elements (bits of their element index) whose attribute arrays are enabled.
    unsigned enabledAttributes_ = 0;
    /// Framebuffer bound now.
    unsigned boundFBO_ = 0;
    /// Pooled framebuffers by size and format: (width << 16 | height) low, the format high.
    HashMap<uint64_t, FrameBufferObject> frameBuffers_;
    /// The render target binding changed since it was last applied.
    bool fboDirty_ = false;
    /// Whether sRGB writes are enabled on the bound framebuffer.
    bool sRGBWrite_ = false;
};

}
