/*
 * Creates a context and graphics device for each test once the display check has passed, and gives
 * tests ways to open a window, read back pixels and query GL state; DestroyGraphics unregisters
 * the device before releasing the fixture's reference.
 */
#include "GraphicsHarness.h"

#include <Morvek/Resources/Image.h>

#include <GL/glew.h>

namespace MorvekTest
{

void GraphicsTest::SetUp()
{
    DisplayTest::SetUp();
    // After a failed display check nothing is built and both pointers stay null.
    if (HasFatalFailure())
        return;
    context_ = new Morvek::Context();
    graphics_ = new Morvek::Graphics(context_);
    context_->RegisterSubsystem(graphics_);
}

void GraphicsTest::TearDown()
{
    // The context itself goes with the fixture, after the objects derived fixtures hold.
    DestroyGraphics();
}

void GraphicsTest::OpenWindow(int width, int height)
{
    ASSERT_TRUE(graphics_->SetMode(width, height, false, false, false, false, false, 1))
        << graphics_->GetFailureReason().CString();
}

void GraphicsTest::DestroyGraphics()
{
    if (!graphics_)
        return;
    context_->RemoveSubsystem<Morvek::Graphics>();
    graphics_.Reset();
}

unsigned GraphicsTest::ScreenPixel(int x, int y)
{
    Morvek::Image image(context_);
    EXPECT_TRUE(graphics_->TakeScreenShot(image));
    return image.GetPixelInt(x, y) & 0xffffff;
}

int GraphicsTest::GLInteger(unsigned name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

}
