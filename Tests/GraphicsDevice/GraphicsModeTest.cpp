// The window, its OpenGL context and the screen mode rules, on the virtual display.
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/Resources/Image.h>

#include <Common/GraphicsHarness.h>
#include <Common/ScopedEnvironment.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// Collects the window events a Graphics sends, with their data.
class WindowEventLog : public Object
{
    MORVEK_OBJECT(WindowEventLog, Object);

public:
    // All four event types go to the one handler. The log is built in SetUp before any SetMode, so
    // it sees every event from the first window on.
    explicit WindowEventLog(Context* context) : Object(context)
    {
        for (StringHash type : {E_SCREENMODE, E_WINDOWPOS, E_DEVICELOST, E_DEVICERESET})
            SubscribeToEvent(type, MORVEK_HANDLER(WindowEventLog, HandleEvent));
    }

    // Each event adds one name and one data map at the same index, so names_[i] and data_[i]
    // describe the same event. Tests clear both before reading data_ by the position of the name
    // they expect.
    void HandleEvent(StringHash eventType, VariantMap& eventData)
    {
        // Anything not matched by the first three branches is E_DEVICERESET, the only other type
        // the constructor subscribed to.
        if (eventType == E_SCREENMODE)
            names_.push_back("ScreenMode");
        else if (eventType == E_WINDOWPOS)
            names_.push_back("WindowPos");
        else if (eventType == E_DEVICELOST)
            names_.push_back("DeviceLost");
        else
            names_.push_back("DeviceReset");
        // push_back stores the log's own copy of the map, so the values stay readable after the
        // handler returns.
        data_.push_back(eventData);
    }

    // Event names in the order they arrived; tests compare the whole vector to pin down both which
    // events were sent and their order.
    std::vector<std::string> names_;
    std::vector<VariantMap> data_;
};

class GraphicsModeTest : public GraphicsTest
{
protected:
    // The log takes context_, so it is made only when the base setup succeeded; the tests then use
    // log_ without checking it.
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (!HasFatalFailure())
            log_ = new WindowEventLog(context_);
    }

    // The SDL window and the GL context are read straight from the implementation. Tests compare
    // the context pointer across SetMode calls to tell a shortcut from a re-created context.
    SDL_Window* Window() const { return graphics_->GetImpl()->window_; }
    void* ContextHandle() const { return graphics_->GetImpl()->context_; }
    // Only meaningful once a window exists, that is after a successful SetMode.
    unsigned WindowFlags() const { return SDL_GetWindowFlags(Window()); }

    /// Let SDL see the X events of the window until the condition holds (at most about two seconds).
    template <class F> bool PumpUntil(F condition)
    {
        // 200 rounds of 10 ms give the two seconds. The condition is checked before each pump, so
        // a condition that already holds costs no delay.
        for (int i = 0; i < 200 && !condition(); ++i)
        {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
        // Checked once more so the result reflects the last pump, including when the loop stopped
        // at 200.
        return condition();
    }

    SharedPtr<WindowEventLog> log_;
};

// Walks the indexed extension list and compares whole names, so a name that is only a prefix of
// another does not match. It needs a current context; with a count of 0 it returns false.
bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        if (std::string(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, (GLuint)i))) == name)
            return true;
    }
    return false;
}

}

TEST_F(GraphicsModeTest, NoWindowBeforeSetMode)
{
    EXPECT_FALSE(graphics_->IsInitialized());
    EXPECT_TRUE(graphics_->IsDeviceLost());
    EXPECT_EQ(graphics_->GetWindowPosition(), IntVector2(0, 0));
    EXPECT_TRUE(graphics_->GetFailureReason().Empty()) << graphics_->GetFailureReason().CString();
    // Nothing to act on yet: these do nothing.
    graphics_->Maximize();
    graphics_->Minimize();
    graphics_->OnWindowMoved();
    graphics_->OnWindowResized();
    graphics_->Close();
    Image image(context_);
    EXPECT_FALSE(graphics_->TakeScreenShot(image));
    EXPECT_TRUE(log_->names_.empty());
}

TEST_F(GraphicsModeTest, OpensCompatibilityContextWithEveryFeature)
{
    OpenWindow(320, 240);
    EXPECT_TRUE(graphics_->IsInitialized());
    EXPECT_FALSE(graphics_->IsDeviceLost());
    EXPECT_EQ(graphics_->GetWidth(), 320);
    EXPECT_EQ(graphics_->GetHeight(), 240);
    EXPECT_EQ(graphics_->GetMultiSample(), 1);

    // Requested as 2.0 compatibility: never a core profile, so the fixed state stays available.
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    EXPECT_TRUE(GLEW_VERSION_2_0);
    EXPECT_TRUE(HasExtension("GL_EXT_framebuffer_object"));

    EXPECT_TRUE(graphics_->GetInstancingSupport());
    EXPECT_TRUE(graphics_->GetDXTTextureSupport());
    EXPECT_TRUE(graphics_->GetAnisotropySupport());
    EXPECT_TRUE(graphics_->GetSRGBSupport());
    EXPECT_TRUE(graphics_->GetSRGBWriteSupport());
    EXPECT_TRUE(graphics_->GetLightPrepassSupport());
    EXPECT_TRUE(graphics_->GetDeferredSupport());

    // The instance matrix rows (locations 10 to 12) advance once per instance; the others per vertex.
    for (GLuint location = 9; location <= 13; ++location)
    {
        GLint divisor = -1;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_DIVISOR_ARB, &divisor);
        EXPECT_EQ(divisor, location >= 10 && location <= 12 ? 1 : 0) << "location " << location;
    }

    // Byte-aligned pixel rows for uploads and read-backs.
    GLint pack = 0;
    GLint unpack = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(pack, 1);
    EXPECT_EQ(unpack, 1);

    // The state every mode starts from.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint value = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_FRONT);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 240);
}

TEST_F(GraphicsModeTest, ScreenModeEventCarriesTheMode)
{
    // The fifth argument asks for a resizable window, which the event data and the SDL window
    // flags must both show.
    ASSERT_TRUE(graphics_->SetMode(400, 300, false, false, true, false, false, 1));
    // The first context: nothing was lost, the reset comes before the mode.
    ASSERT_EQ(log_->names_, (std::vector<std::string>{"DeviceReset", "ScreenMode"}));
    // Index 1 is ScreenMode, because the assertion above fixed the order as DeviceReset then
    // ScreenMode.
    VariantMap& data = log_->data_[1];
    EXPECT_EQ(data[ScreenMode::P_WIDTH].GetInt(), 400);
    EXPECT_EQ(data[ScreenMode::P_HEIGHT].GetInt(), 300);
    EXPECT_FALSE(data[ScreenMode::P_FULLSCREEN].GetBool());
    EXPECT_TRUE(data[ScreenMode::P_RESIZABLE].GetBool());
    EXPECT_FALSE(data[ScreenMode::P_BORDERLESS].GetBool());
    EXPECT_TRUE(WindowFlags() & SDL_WINDOW_RESIZABLE);
}

TEST_F(GraphicsModeTest, SameModeAndVsyncOnlyAreShortcuts)
{
    OpenWindow(320, 240);
    // Kept so each later step can show whether the context survived.
    void* context = ContextHandle();
    log_->names_.clear();

    // Same size and flags as the open window: taken as unchanged, so the context is kept and
    // nothing is sent.
    EXPECT_TRUE(graphics_->SetMode(320, 240, false, false, false, false, false, 1));
    EXPECT_EQ(ContextHandle(), context);
    EXPECT_TRUE(log_->names_.empty());

    // Only vsync: the swap interval changes (Xvfb refuses it, which is ignored), no new context, no event.
    EXPECT_TRUE(graphics_->SetMode(320, 240, false, false, false, true, false, 1));
    EXPECT_TRUE(graphics_->GetVSync());
    EXPECT_EQ(ContextHandle(), context);
    EXPECT_TRUE(log_->names_.empty());

    // The short form keeps every flag.
    EXPECT_TRUE(graphics_->SetMode(320, 240));
    EXPECT_TRUE(log_->names_.empty());

    // Any other change re-creates the window and its context.
    EXPECT_TRUE(graphics_->SetMode(330, 240));
    EXPECT_EQ(graphics_->GetWidth(), 330);
    EXPECT_EQ(log_->names_, (std::vector<std::string>{"DeviceLost", "DeviceReset", "ScreenMode"}));
}

TEST_F(GraphicsModeTest, ModeFlagsAreNormalised)
{
    struct Case
    {
        bool fullscreen, borderless, resizable;
        bool expectFullscreen, expectBorderless, expectResizable;
    };
    // The rows show the rules: borderless and fullscreen each clear resizable, and borderless wins
    // over fullscreen. So {true, true, true} ends up borderless only, while {true, false, true}
    // ends up fullscreen only.
    const Case cases[] = {
        {false, false, true, false, false, true},
        {false, true, true, false, true, false},
        {true, true, true, false, true, false},
        {true, false, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        // Names the failing row, since one loop runs every case.
        SCOPED_TRACE(testing::Message() << "fullscreen " << c.fullscreen << " borderless " << c.borderless);
        ASSERT_TRUE(graphics_->SetMode(800, 600, c.fullscreen, c.borderless, c.resizable, false, false, 1));
        EXPECT_EQ(graphics_->GetFullscreen(), c.expectFullscreen);
        EXPECT_EQ(graphics_->GetBorderless(), c.expectBorderless);
        EXPECT_EQ(graphics_->GetResizable(), c.expectResizable);
        EXPECT_EQ((WindowFlags() & SDL_WINDOW_BORDERLESS) != 0, c.expectBorderless);
        EXPECT_EQ((WindowFlags() & SDL_WINDOW_RESIZABLE) != 0, c.expectResizable);
        EXPECT_EQ((WindowFlags() & SDL_WINDOW_FULLSCREEN) != 0, c.expectFullscreen);
        // Xvfb lists one mode, its screen: fullscreen snaps to it.
        EXPECT_EQ(graphics_->GetSize(), c.expectFullscreen ? IntVector2(1280, 1024) : IntVector2(800, 600));
    }
}

TEST_F(GraphicsModeTest, DisplayQueries)
{
    // All three match the virtual display: one 1280 x 1024 mode and one multisample level, 1.
    EXPECT_EQ(graphics_->GetResolutions(), PODVector<IntVector2>{IntVector2(1280, 1024)});
    EXPECT_EQ(graphics_->GetDesktopResolution(), IntVector2(1280, 1024));
    EXPECT_EQ(graphics_->GetMultiSampleLevels(), PODVector<int>{1});
}

TEST_F(GraphicsModeTest, ZeroSizes)
{
    // Windowed: 1024 x 768, maximised when resizable; the stored size is what the window really has.
    ASSERT_TRUE(graphics_->SetMode(0, 0, false, false, true, false, false, 1));
    // The size is read back from SDL because a maximised window can be larger than 1024 x 768;
    // hence the lower bounds only.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(Window(), &width, &height);
    EXPECT_EQ(graphics_->GetSize(), IntVector2(width, height));
    EXPECT_GE(width, 1024);
    EXPECT_GE(height, 768);

    // Not resizable, so not maximised: exactly the 1024 x 768 default.
    ASSERT_TRUE(graphics_->SetMode(0, 0, false, false, false, false, false, 1));
    EXPECT_EQ(graphics_->GetSize(), IntVector2(1024, 768));

    // Fullscreen: the desktop size.
    ASSERT_TRUE(graphics_->SetMode(0, 0, true, false, false, false, false, 1));
    EXPECT_TRUE(graphics_->GetFullscreen());
    EXPECT_EQ(graphics_->GetSize(), IntVector2(1280, 1024));

    // Borderless: the desktop size in a window.
    ASSERT_TRUE(graphics_->SetMode(0, 0, false, true, false, false, false, 1));
    EXPECT_FALSE(graphics_->GetFullscreen());
    EXPECT_EQ(graphics_->GetSize(), IntVector2(1280, 1024));
}

TEST_F(GraphicsModeTest, MultiSampleIsClampedAndRetried)
{
    struct Case
    {
        int requested;
        int expected;
    };
    // Xvfb offers 4x visuals only: 16 (and 32, clamped to 16) falls back to a window without multisampling.
    const Case cases[] = {{0, 1}, {-3, 1}, {4, 4}, {16, 1}, {32, 1}};
    // The width grows by one for each case, so no SetMode matches the previous mode. Each case
    // therefore makes a new window and context with its own sample count instead of taking the
    // same-mode shortcut.
    int width = 200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "multiSample " << c.requested);
        ASSERT_TRUE(graphics_->SetMode(++width, 150, false, false, false, false, false, c.requested))
            << graphics_->GetFailureReason().CString();
        EXPECT_EQ(graphics_->GetMultiSample(), c.expected);
        GLint samples = -1;
        glGetIntegerv(GL_SAMPLES, &samples);
        // GL reports 0 samples for a framebuffer without multisampling, while GetMultiSample
        // reports 1 for the same case.
        EXPECT_EQ(samples, c.expected > 1 ? c.expected : 0);
    }
}

TEST_F(GraphicsModeTest, ToggleFullscreenKeepsSize)
{
    OpenWindow(640, 480);
    ASSERT_TRUE(graphics_->ToggleFullscreen());
    EXPECT_TRUE(graphics_->GetFullscreen());
    EXPECT_EQ(graphics_->GetSize(), IntVector2(1280, 1024));
    // Going back to windowed keeps the 1280 x 1024 that fullscreen snapped to, not the 640 x 480
    // asked for first.
    ASSERT_TRUE(graphics_->ToggleFullscreen());
    EXPECT_FALSE(graphics_->GetFullscreen());
    EXPECT_EQ(graphics_->GetSize(), IntVector2(1280, 1024));
}

TEST_F(GraphicsModeTest, TitlePositionAndOrientations)
{
    graphics_->SetWindowTitle("First title");
    graphics_->SetWindowPosition(40, 50);
    // Without a window the position is only stored for the window to come.
    EXPECT_EQ(graphics_->GetWindowPosition(), IntVector2(0, 0));

    // Leading spaces and the trailing tab are trimmed, as the next check shows.
    graphics_->SetOrientations("  Portrait PortraitUpsideDown\t");
    EXPECT_EQ(graphics_->GetOrientations(), "Portrait PortraitUpsideDown");
    // The trimmed string is also handed to SDL as its orientations hint.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_ORIENTATIONS), "Portrait PortraitUpsideDown");

    OpenWindow(200, 100);
    EXPECT_STREQ(SDL_GetWindowTitle(Window()), "First title");
    // The position stored before the window existed is applied when OpenWindow creates it.
    EXPECT_EQ(graphics_->GetWindowPosition(), IntVector2(40, 50));
    graphics_->SetWindowTitle("Second title");
    EXPECT_STREQ(SDL_GetWindowTitle(Window()), "Second title");
    EXPECT_EQ(graphics_->GetWindowTitle(), "Second title");
}

TEST_F(GraphicsModeTest, WindowMovesAndResizesSendOnlyOnChange)
{
    OpenWindow(200, 100);
    log_->names_.clear();
    log_->data_.clear();

    // Nothing changed since the window opened, so neither call may send an event.
    graphics_->OnWindowMoved();
    graphics_->OnWindowResized();
    EXPECT_TRUE(log_->names_.empty());

    graphics_->SetWindowPosition(IntVector2(70, 80));
    // The move goes through the X server; pumping lets SDL see the resulting events before
    // OnWindowMoved reads the position.
    ASSERT_TRUE(PumpUntil([&] {
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(Window(), &x, &y);
        return x == 70 && y == 80;
    }));
    // The second call finds the same position as the first and sends nothing, so exactly one
    // WindowPos is logged.
    graphics_->OnWindowMoved();
    graphics_->OnWindowMoved();
    ASSERT_EQ(log_->names_, std::vector<std::string>{"WindowPos"});
    EXPECT_EQ(log_->data_[0][WindowPos::P_X].GetInt(), 70);
    EXPECT_EQ(log_->data_[0][WindowPos::P_Y].GetInt(), 80);
    EXPECT_EQ(graphics_->GetWindowPosition(), IntVector2(70, 80));

    // Resized through SDL, not through Graphics, as a user dragging the window would do;
    // OnWindowResized must notice it on its own.
    SDL_SetWindowSize(Window(), 260, 130);
    ASSERT_TRUE(PumpUntil([&] {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(Window(), &width, &height);
        return width == 260 && height == 130;
    }));
    graphics_->OnWindowResized();
    graphics_->OnWindowResized();
    // The earlier WindowPos is still in the log, so the one ScreenMode sits at index 1.
    ASSERT_EQ(log_->names_, (std::vector<std::string>{"WindowPos", "ScreenMode"}));
    EXPECT_EQ(log_->data_[1][ScreenMode::P_WIDTH].GetInt(), 260);
    EXPECT_EQ(log_->data_[1][ScreenMode::P_HEIGHT].GetInt(), 130);
    // The viewport follows the new size.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 260);
    EXPECT_EQ(viewport[3], 130);
}

TEST_F(GraphicsModeTest, WindowIconIsSet)
{
    SharedPtr<Image> icon(new Image(context_));
    ASSERT_TRUE(icon->SetSize(16, 16, 4));
    icon->Clear(Color(1.0f, 0.0f, 0.0f, 1.0f));
    // The icon is set before any window exists and must still reach the window that OpenWindow
    // creates.
    graphics_->SetWindowIcon(icon);
    OpenWindow(200, 100);

    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version field filled in first.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(Window(), &info));
    ::Display* display = info.info.x11.display;
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Xlib returns 32-bit items as longs. That is why the values are read as unsigned long and
    // masked to 32 bits, and why a length of 1024 items covers the 258 needed.
    ASSERT_EQ(XGetWindowProperty(display, info.info.x11.window, iconAtom, 0, 1024, False, XA_CARDINAL, &type, &format,
                  &items, &remaining, &data),
        Success);
    // Width, height, then one ARGB value per pixel.
    ASSERT_EQ(items, 2u + 16u * 16u);
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    EXPECT_EQ(values[0], 16u);
    EXPECT_EQ(values[1], 16u);
    // The first pixel is opaque red in ARGB: alpha ff, red ff, green and blue 00, giving
    // 0xffff0000.
    EXPECT_EQ(values[2] & 0xffffffffu, 0xffff0000u);
    XFree(data);
}

TEST_F(GraphicsModeTest, ScreenShotIsRGBTopRowFirst)
{
    OpenWindow(64, 48);
    graphics_->Clear(CLEAR_COLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Paint the window's top row green (OpenGL counts rows from the bottom).
    glEnable(GL_SCISSOR_TEST);
    // With a height of 48, row 47 from the bottom is the window's top row.
    glScissor(0, 47, 64, 1);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    Image image(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(image));
    EXPECT_EQ(image.GetWidth(), 64);
    EXPECT_EQ(image.GetHeight(), 48);
    // Three components: the read-back holds no alpha.
    EXPECT_EQ(image.GetComponents(), 3u);
    // Image row 0 is the top row, painted green. Row 1 keeps the red clear colour, which reads
    // 0x0000ff because red sits in the lowest byte of GetPixelInt.
    EXPECT_EQ(image.GetPixelInt(10, 0) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(image.GetPixelInt(10, 1) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(image.GetPixelInt(63, 47) & 0xffffff, 0x0000ffu);
}

TEST_F(GraphicsModeTest, CloseDestroysWindow)
{
    OpenWindow();
    graphics_->Close();
    EXPECT_FALSE(graphics_->IsInitialized());
    // Closed, the device counts as lost again, as before the first SetMode.
    EXPECT_TRUE(graphics_->IsDeviceLost());
    // A new mode opens a new window.
    OpenWindow(100, 100);
    EXPECT_TRUE(graphics_->IsInitialized());
}

// A mode change whose context creation failed leaves the window without a context; asking for the same
// mode again must create one instead of taking the "unchanged mode" shortcut.
TEST_F(GraphicsModeTest, SameModeAfterLostContextRestoresIt)
{
    OpenWindow(200, 100);
    // Drops the context but keeps the window, which is the state the assertions below confirm.
    graphics_->Release(false, false);
    ASSERT_TRUE(graphics_->IsInitialized());
    ASSERT_TRUE(graphics_->IsDeviceLost());

    log_->names_.clear();
    EXPECT_TRUE(graphics_->SetMode(200, 100, false, false, false, false, false, 1));
    EXPECT_FALSE(graphics_->IsDeviceLost());
    // The repeated mode runs the full loss, reset and mode sequence instead of the shortcut, and
    // leaves a working context.
    EXPECT_EQ(log_->names_, (std::vector<std::string>{"DeviceLost", "DeviceReset", "ScreenMode"}));
}

// An audio driver that cannot start must not keep video from starting.
TEST_F(DisplayTest, VideoStartsWhenAudioCannot)
{
    // The variable holds only for this scope, so only this Graphics sees the bad audio driver.
    ScopedEnvironment audio("SDL_AUDIODRIVER", "no_such_driver");
    SharedPtr<Context> context(new Context());
    SharedPtr<Graphics> graphics(new Graphics(context));
    EXPECT_TRUE(graphics->GetFailureReason().Empty()) << graphics->GetFailureReason().CString();
    EXPECT_TRUE(graphics->SetMode(100, 100, false, false, false, false, false, 1))
        << graphics->GetFailureReason().CString();
    // Audio stayed off while video still started.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// Without a display SDL's video cannot start: SetMode fails and the reason names SDL's error.
TEST(GraphicsWithoutDisplay, ReportsWhyNoWindowOpens)
{
    // A display number with no server behind it. Forcing the x11 driver keeps SDL from starting
    // another video driver instead.
    ScopedEnvironment display("DISPLAY", ":59999");
    ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    SharedPtr<Context> context(new Context());
    SharedPtr<Graphics> graphics(new Graphics(context));
    // The failure is already recorded when Graphics is constructed, before any SetMode.
    EXPECT_TRUE(graphics->GetFailureReason().StartsWith("Could not start SDL video: "))
        << graphics->GetFailureReason().CString();
    EXPECT_FALSE(graphics->SetMode(100, 100, false, false, false, false, false, 1));
    EXPECT_FALSE(graphics->IsInitialized());
    // SetMode replaces the reason with its own prefix while still naming SDL's error.
    EXPECT_TRUE(graphics->GetFailureReason().StartsWith("Could not open a window: "))
        << graphics->GetFailureReason().CString();
}
