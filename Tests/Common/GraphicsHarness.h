// A context with a graphics device on the test program's virtual display.
#pragma once

#include "VirtualDisplay.h"

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/Graphics.h>

namespace MorvekTest
{

/// Fixture with a fresh context and a Graphics registered as its subsystem (no window yet) on the
/// program's virtual display. The device goes at the end of the test, the context with the fixture.
class GraphicsTest : public DisplayTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Open a plain window of that size; fails the test when the mode cannot be set.
    void OpenWindow(int width = 320, int height = 240);
    /// Remove the device from the context and destroy it.
    void DestroyGraphics();
    /// The window's pixel at (x, y) from the top left, as 0xBBGGRR.
    unsigned ScreenPixel(int x, int y);
    /// An integer of OpenGL's state (glGetIntegerv).
    static int GLInteger(unsigned name);

    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Graphics> graphics_;
};

}
