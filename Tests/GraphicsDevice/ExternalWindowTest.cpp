// Rendering into a window supplied by a host: the test plays the host with a plain X11 window.
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/Resources/Image.h>

#include <Common/GraphicsHarness.h>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdint>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

int badWindowErrors = 0;

int CountErrors(::Display*, XErrorEvent*)
{
    ++badWindowErrors;
    return 0;
}

class ExternalWindowTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (HasFatalFailure())
            return;
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        host_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 150, 0, 0, 0);
        XMapWindow(display_, host_);
        XSync(display_, False);
    }

    void TearDown() override
    {
        GraphicsTest::TearDown();
        if (display_)
        {
            XDestroyWindow(display_, host_);
            XCloseDisplay(display_);
        }
    }

    /// Whether the host's window still exists.
    bool HostWindowExists()
    {
        XErrorHandler old = XSetErrorHandler(CountErrors);
        badWindowErrors = 0;
        XWindowAttributes attributes;
        const Status status = XGetWindowAttributes(display_, host_, &attributes);
        XSync(display_, False);
        XSetErrorHandler(old);
        return status != 0 && badWindowErrors == 0;
    }

    void* Handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(host_)); }

    ::Display* display_ = nullptr;
    ::Window host_ = 0;
};

}

TEST_F(ExternalWindowTest, RendersIntoTheHostsWindow)
{
    graphics_->SetExternalWindow(Handle());
    EXPECT_EQ(graphics_->GetExternalWindow(), Handle());
    // Fullscreen is never applied to a host's window; the size is the window's own.
    ASSERT_TRUE(graphics_->SetMode(640, 480, true, false, false, false, false, 1))
        << graphics_->GetFailureReason().CString();
    EXPECT_FALSE(graphics_->GetFullscreen());
    EXPECT_EQ(graphics_->GetSize(), IntVector2(200, 150));

    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 0.0f, 1.0f, 1.0f));
    Image image(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(image));
    EXPECT_EQ(image.GetWidth(), 200);
    EXPECT_EQ(image.GetPixelInt(100, 75) & 0xffffff, 0xff0000u);

    // Ignored once a window exists.
    graphics_->SetExternalWindow(nullptr);
    EXPECT_EQ(graphics_->GetExternalWindow(), Handle());
}

TEST_F(ExternalWindowTest, LaterModesKeepWindowAndContext)
{
    graphics_->SetExternalWindow(Handle());
    ASSERT_TRUE(graphics_->SetMode(200, 150, false, false, false, false, false, 1));
    SDL_Window* window = graphics_->GetImpl()->window_;
    void* context = graphics_->GetImpl()->context_;

    // The host resized its window: the next mode reads the size from it, without a new context.
    XResizeWindow(display_, host_, 260, 170);
    XSync(display_, False);
    ASSERT_TRUE(graphics_->SetMode(1000, 1000));
    EXPECT_EQ(graphics_->GetImpl()->window_, window);
    EXPECT_EQ(graphics_->GetImpl()->context_, context);
    EXPECT_FALSE(graphics_->IsDeviceLost());

    // Close lets go of the window without destroying it.
    graphics_->Close();
    EXPECT_FALSE(graphics_->IsInitialized());
    EXPECT_TRUE(HostWindowExists());

    // And it can be rendered into again.
    ASSERT_TRUE(graphics_->SetMode(200, 150, false, false, false, false, false, 1));
    EXPECT_TRUE(graphics_->IsInitialized());
    DestroyGraphics();
    EXPECT_TRUE(HostWindowExists());
}
