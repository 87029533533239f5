// The OpenGL side of the graphics device: window, context and the bindings the device tracks.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace Morvek
{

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
    /// The framebuffer binding changed since it was last applied.
    bool fboDirty_ = false;
    /// Whether sRGB writes are enabled on the bound framebuffer.
    bool sRGBWrite_ = false;
};

}
