/*
 * Checks the shared virtual display that the test harness starts. The process environment must
 * point at it, with software OpenGL, a dummy audio driver and the no-dialog switch set. SDL must
 * see a 1280 x 1024 desktop on which an OpenGL window can clear and read back a pixel. A second
 * VirtualDisplay takes over DISPLAY under a different name while it exists, and hands DISPLAY back
 * to the shared display when it is destroyed.
 */
#include <Common/VirtualDisplay.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace MorvekTest;

namespace
{

// Returns the variable's value, or a marker when it is unset, so a missing variable fails the
// comparison with a printable value. Building a std::string from a null pointer is undefined,
// hence the check.
std::string Environment(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "<unset>";
}

}

// The harness itself: a window with a software OpenGL context opens on the private display and renders.
TEST_F(DisplayTest, OpensWindowWithSoftwareOpenGL)
{
    EXPECT_EQ(Environment("DISPLAY"), SharedDisplay().GetName());
    EXPECT_EQ(Environment("LIBGL_ALWAYS_SOFTWARE"), "1");
    EXPECT_EQ(Environment("SDL_AUDIODRIVER"), "dummy");
    EXPECT_EQ(Environment("MORVEK_NO_DIALOG"), "1");

    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0) << SDL_GetError();
    EXPECT_EQ(mode.w, 1280);
    EXPECT_EQ(mode.h, 1024);

    SDL_Window* window = SDL_CreateWindow("display test", 0, 0, 64, 48, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    // The renderer name must contain the expected software rasteriser's name, and the name is
    // printed when it does not.
    EXPECT_NE(std::strstr(renderer, "llvmpipe"), nullptr) << renderer;

    // Clearing to pure red and reading one pixel back shows the context really renders: red 1.0f
    // becomes 255 in an unsigned byte, and green and blue become 0. Alpha is not checked.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// A second server picks its own display number and gives the environment back when it stops.
TEST_F(DisplayTest, SecondServerRestoresEnvironment)
{
    const std::string shared = SharedDisplay().GetName();
    {
        VirtualDisplay second(320, 200);
        ASSERT_TRUE(second.IsRunning()) << second.GetError();
        EXPECT_NE(second.GetName(), shared);
        EXPECT_EQ(Environment("DISPLAY"), second.GetName());
    }
    // Checked after the scope has closed, so the restore is done by the destructor of second.
    EXPECT_EQ(Environment("DISPLAY"), shared);
}
