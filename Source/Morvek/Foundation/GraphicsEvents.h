// Graphics device and rendering events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_SCREENMODE, ScreenMode)
{
    MORVEK_PARAM(P_WIDTH, Width); // int
    MORVEK_PARAM(P_HEIGHT, Height); // int
    MORVEK_PARAM(P_FULLSCREEN, Fullscreen); // bool
    MORVEK_PARAM(P_RESIZABLE, Resizable); // bool
    MORVEK_PARAM(P_BORDERLESS, Borderless); // bool
}

MORVEK_EVENT(E_WINDOWPOS, WindowPos)
{
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
}

MORVEK_EVENT(E_GRAPHICSFEATURES, GraphicsFeatures)
{
}

MORVEK_EVENT(E_RENDERSURFACEUPDATE, RenderSurfaceUpdate)
{
}

MORVEK_EVENT(E_BEGINRENDERING, BeginRendering)
{
}

MORVEK_EVENT(E_ENDRENDERING, EndRendering)
{
}

MORVEK_EVENT(E_BEGINVIEWUPDATE, BeginViewUpdate)
{
    MORVEK_PARAM(P_VIEW, View); // Ptr
    MORVEK_PARAM(P_TEXTURE, Texture); // Ptr
    MORVEK_PARAM(P_SURFACE, Surface); // Ptr
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_CAMERA, Camera); // Ptr
}

MORVEK_EVENT(E_ENDVIEWUPDATE, EndViewUpdate)
{
    MORVEK_PARAM(P_VIEW, View); // Ptr
    MORVEK_PARAM(P_TEXTURE, Texture); // Ptr
    MORVEK_PARAM(P_SURFACE, Surface); // Ptr
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_CAMERA, Camera); // Ptr
}

MORVEK_EVENT(E_BEGINVIEWRENDER, BeginViewRender)
{
    MORVEK_PARAM(P_VIEW, View); // Ptr
    MORVEK_PARAM(P_TEXTURE, Texture); // Ptr
    MORVEK_PARAM(P_SURFACE, Surface); // Ptr
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_CAMERA, Camera); // Ptr
}

MORVEK_EVENT(E_ENDVIEWRENDER, EndViewRender)
{
    MORVEK_PARAM(P_VIEW, View); // Ptr
    MORVEK_PARAM(P_TEXTURE, Texture); // Ptr
    MORVEK_PARAM(P_SURFACE, Surface); // Ptr
    MORVEK_PARAM(P_SCENE, Scene); // Ptr
    MORVEK_PARAM(P_CAMERA, Camera); // Ptr
}

MORVEK_EVENT(E_DEVICELOST, DeviceLost)
{
}

MORVEK_EVENT(E_DEVICERESET, DeviceReset)
{
}

}
