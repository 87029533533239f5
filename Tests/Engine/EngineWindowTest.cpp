// The engine with a window: graphics initialisation from the engine parameters, the render step and exit.
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/ShaderPrecache.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/EngineHarness.h>
#include <Common/ScopedEnvironment.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// The events the recorders in this file listen for. The windowed frame tests expect the first
// eight in this order. "ExitRequested" comes from closing the window, and "ScreenMode" from
// setting the mode.
const std::vector<std::string> FRAME_EVENTS{"BeginFrame", "Update", "PostUpdate", "RenderUpdate", "PostRenderUpdate",
    "BeginRendering", "EndRendering", "EndFrame", "ExitRequested", "ScreenMode"};

// Fixture adding shortcuts to the context's subsystems. The getters return whatever the context
// holds, so when headless Graphics and Renderer come back null, and tests assert before using
// them.
class EngineWindow : public EngineWindowTest
{
protected:
    Graphics* GetGraphics() const { return context_->GetSubsystem<Graphics>(); }
    Renderer* GetRenderer() const { return context_->GetSubsystem<Renderer>(); }
    Input* GetInput() const { return context_->GetSubsystem<Input>(); }
};

}

// The switches -w -x 320 -y 240 give a windowed 320 by 240 mode. The device's record and SDL's
// real window must agree on that size, and the title stays "Morvek".
TEST_F(EngineWindow, SwitchesOpenATitledWindowOfTheirSize)
{
    // As the switches -w -x 320 -y 240 give them.
    VariantMap parameters = Engine::ParseParameters({"-w", "-x", "320", "-y", "240"});
    // ParseParameters fills in only what the switches give. The harness's values for worker
    // threads, resource prefix and sound are copied in, so this engine starts like the others.
    for (const char* name : {"WorkerThreads", "ResourcePrefixPath", "Sound"})
        parameters[name] = WindowParameters()[name];
    // Checked before Initialize, so the true result at the end shows that initialisation itself
    // started Input.
    EXPECT_FALSE(GetInput()->IsInitialized());
    Initialize(parameters);

    Graphics* graphics = GetGraphics();
    ASSERT_NE(graphics, nullptr);
    ASSERT_NE(GetRenderer(), nullptr);
    EXPECT_TRUE(engine_->IsInitialized());
    EXPECT_FALSE(engine_->IsHeadless());
    EXPECT_TRUE(graphics->IsInitialized());
    // The device's size is checked here and SDL's window size below, so the engine's record and
    // the actual window must both be 320 by 240.
    EXPECT_EQ(graphics->GetSize(), IntVector2(320, 240));
    EXPECT_FALSE(graphics->GetFullscreen());
    EXPECT_EQ(std::string(SDL_GetWindowTitle(Window())), "Morvek");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(Window(), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // Input started on the mode's "ScreenMode".
    EXPECT_TRUE(GetInput()->IsInitialized());
}

// With no window switches at all, the mode is fullscreen at the desktop resolution, and the
// harness's shared display must report the same size.
TEST_F(EngineWindow, WithoutSwitchesTheWindowFillsTheDesktop)
{
    // Only the three settings the harness needs are given, so every window setting falls back to
    // the engine's default.
    VariantMap parameters;
    parameters["WorkerThreads"] = false;
    parameters["ResourcePrefixPath"] = String(dir_.Path().c_str());
    parameters["Sound"] = false;
    Initialize(parameters);
    Graphics* graphics = GetGraphics();
    EXPECT_TRUE(graphics->GetFullscreen());
    EXPECT_EQ(graphics->GetSize(), graphics->GetDesktopResolution());
    EXPECT_EQ(graphics->GetSize(), IntVector2(SharedDisplay().GetWidth(), SharedDisplay().GetHeight()));
    // SDL's own window flags confirm fullscreen, not just the device's record of it.
    EXPECT_NE(SDL_GetWindowFlags(Window()) & SDL_WINDOW_FULLSCREEN, 0u);
}

// Each window parameter must reach the device. The title is also read back from SDL to show it
// reached the real window.
TEST_F(EngineWindow, WindowParametersReachTheDevice)
{
    VariantMap parameters = WindowParameters();
    parameters["WindowTitle"] = "Game Title";
    parameters["WindowPositionX"] = 40;
    parameters["WindowPositionY"] = 30;
    parameters["WindowResizable"] = true;
    // The spaces around the value are dropped, so the device reports "Portrait".
    parameters["Orientations"] = " Portrait ";
    // An icon file that does not exist does not stop initialisation; nothing about the icon is
    // checked afterwards.
    parameters["WindowIcon"] = "NoSuchIcon.png";
    Initialize(parameters);
    Graphics* graphics = GetGraphics();
    EXPECT_EQ(std::string(SDL_GetWindowTitle(Window())), "Game Title");
    EXPECT_EQ(graphics->GetWindowTitle(), "Game Title");
    EXPECT_EQ(graphics->GetWindowPosition(), IntVector2(40, 30));
    EXPECT_TRUE(graphics->GetResizable());
    EXPECT_EQ(graphics->GetOrientations(), "Portrait");
    // Shader pairs are recorded only when asked for.
    EXPECT_EQ(graphics->GetShaderPrecache(), nullptr);
}

// DumpShaders makes the device create a shader precache that records into the named file. Without
// the parameter there is no precache, as the previous test checks.
TEST_F(EngineWindow, DumpShadersStartsRecording)
{
    // The path points into the test's temporary folder, and the file is not created beforehand.
    const std::string list = dir_ / "Used.xml";
    VariantMap parameters = WindowParameters();
    parameters["DumpShaders"] = String(list.c_str());
    Initialize(parameters);
    ASSERT_NE(GetGraphics()->GetShaderPrecache(), nullptr);
    EXPECT_EQ(GetGraphics()->GetShaderPrecache()->GetFileName(), String(list.c_str()));
}

// With only WindowPositionX given and no WindowPositionY, the position is not applied, so x ends
// up as something other than 40.
TEST_F(EngineWindow, OnePositionCoordinateAloneIsIgnored)
{
    VariantMap parameters = WindowParameters();
    parameters["WindowPositionX"] = 40;
    Initialize(parameters);
    EXPECT_NE(GetGraphics()->GetWindowPosition().x, 40);
}

// Each case starts a fresh engine from WindowParameters plus its own overrides, then reads every
// quality setting back from the renderer.
TEST_F(EngineWindow, RendererTakesTheQualitySettings)
{
    // The file is written once, before the loop. The "render path" case still expects it to load
    // after several TearDown and SetUp rounds, so those rounds keep dir_'s files.
    dir_.WriteFile("CoreData/RenderPaths/Mine.xml",
        "<renderpath><command type=\"clear\" color=\"1 0 0 1\" /><command type=\"scenepass\" pass=\"base\" />"
        "</renderpath>\n");
    // The expected values come after the name and overrides. renderPath says whether Mine.xml,
    // with its two commands, replaced the default path.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, Variant>> parameters;
        bool shadows;
        int shadowQuality;
        int materialQuality;
        int textureQuality;
        int filterMode;
        int anisotropy;
        bool renderPath;
    };
    // Read off the table, MaterialQuality 20 clamps to QUALITY_MAX, TextureQuality 7 clamps to 2,
    // and -3 and -1 clamp to 0. TextureAnisotropy 0 reads back as 1. LowQualityShadows lowers the
    // shadow quality only while shadows are on. Rows without overrides expect 2 where the defaults
    // row names SHADOWQUALITY_HIGH_16BIT, QUALITY_HIGH and FILTER_TRILINEAR, so those constants
    // all equal 2.
    const Case cases[] = {
        {"defaults", {}, true, SHADOWQUALITY_HIGH_16BIT, QUALITY_HIGH, QUALITY_HIGH, FILTER_TRILINEAR, 4, false},
        {"low quality shadows", {{"LowQualityShadows", true}}, true, SHADOWQUALITY_LOW_16BIT, 2, 2, 2, 4, false},
        {"shadows off keep their quality", {{"Shadows", false}, {"LowQualityShadows", true}}, false,
            SHADOWQUALITY_HIGH_16BIT, 2, 2, 2, 4, false},
        {"clamped", {{"MaterialQuality", 20}, {"TextureQuality", 7}, {"TextureAnisotropy", 1}}, true, 2, QUALITY_MAX, 2,
            2, 1, false},
        {"low", {{"MaterialQuality", -3}, {"TextureQuality", -1}, {"TextureFilterMode", 0}}, true, 2, 0, 0, 0, 4,
            false},
        {"anisotropic", {{"TextureFilterMode", 3}, {"TextureAnisotropy", 8}}, true, 2, 2, 2, 3, 8, false},
        {"no anisotropy", {{"TextureAnisotropy", 0}}, true, 2, 2, 2, 2, 1, false},
        {"render path", {{"RenderPath", String("RenderPaths/Mine.xml")}}, true, 2, 2, 2, 2, 4, true},
        {"missing render path", {{"RenderPath", String("RenderPaths/None.xml")}}, true, 2, 2, 2, 2, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rebuilding the fixture for each case means no setting carries over from the previous
        // case's engine.
        TearDown();
        SetUp();
        VariantMap parameters = WindowParameters();
        for (const auto& parameter : c.parameters)
            parameters[parameter.first] = parameter.second;
        Initialize(parameters);
        Renderer* renderer = GetRenderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetDrawShadows(), c.shadows);
        EXPECT_EQ(renderer->GetShadowQuality(), c.shadowQuality);
        EXPECT_EQ(renderer->GetMaterialQuality(), c.materialQuality);
        EXPECT_EQ(renderer->GetTextureQuality(), c.textureQuality);
        EXPECT_EQ(renderer->GetTextureFilterMode(), c.filterMode);
        EXPECT_EQ(renderer->GetTextureAnisotropy(), c.anisotropy);
        // The path replaces the default only when its file loads (the folder has no default path: it is empty).
        ASSERT_NE(renderer->GetDefaultRenderPath(), nullptr);
        // The "missing render path" case still gets a renderer, and its default path keeps zero
        // commands: a file that fails to load is passed over, not treated as an error.
        EXPECT_EQ(renderer->GetDefaultRenderPath()->GetNumCommands(), c.renderPath ? 2u : 0u);
    }
}

// A resource path that does not exist makes initialisation fail before the device opens a window
// or any frame event is sent. Graphics is still registered but stays uninitialised.
TEST_F(EngineWindow, MissingResourcePathFailsBeforeAWindowOpens)
{
    VariantMap parameters = WindowParameters();
    parameters["ResourcePaths"] = "Data;Missing";
    // The recorder is created before initialising, so any event sent during the failed attempt
    // would be caught.
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, FRAME_EVENTS));
    // The engine is called directly so its false result can be checked.
    EXPECT_FALSE(engine_->Initialize(parameters));
    EXPECT_FALSE(engine_->IsInitialized());
    ASSERT_NE(GetGraphics(), nullptr);
    EXPECT_FALSE(GetGraphics()->IsInitialized());
    EXPECT_TRUE(recorder->records_.empty());
    EXPECT_FALSE(GetInput()->IsInitialized());
}

TEST_F(EngineWindow, ModeThatCannotBeSetFailsInitialization)
{
    // A display that does not exist: SDL's video cannot start, so no window can open.
    ScopedEnvironment display("DISPLAY", ":9999");
    // The fixture is rebuilt after DISPLAY is changed, so the engine under test is created with
    // the bad display in effect.
    TearDown();
    SetUp();
    EXPECT_FALSE(engine_->Initialize(WindowParameters()));
    EXPECT_FALSE(engine_->IsInitialized());
    EXPECT_FALSE(GetGraphics()->IsInitialized());
    EXPECT_FALSE(GetGraphics()->GetFailureReason().Empty());
    // The device's reason is the reason the engine gives, its step named once.
    const String reason = GetGraphics()->GetFailureReason();
    ASSERT_TRUE(reason.StartsWith("Could not open a window: ")) << reason.CString();
    // The engine's error is the device's reason with the headless hint appended. For a reason
    // "Could not open a window: X", the error is "Could not open a window: X; run with -headless
    // ...".
    EXPECT_EQ(engine_->GetInitializationError(),
        reason + "; run with -headless (or set the engine parameter \"Headless\" to true) to play without a window");
    EXPECT_FALSE(GetInput()->IsInitialized());
    // No window: the first frame ends the loop.
    engine_->RunFrame();
    EXPECT_TRUE(engine_->IsExiting());
}

// Headless leaves Graphics and Renderer unregistered and Input uninitialised. Even so, the
// graphics resource types can still be created, and frames run without ending the loop.
TEST_F(EngineWindow, HeadlessHasNoDeviceAndNoInput)
{
    VariantMap parameters = WindowParameters();
    parameters["Headless"] = true;
    Initialize(parameters);
    EXPECT_EQ(GetGraphics(), nullptr);
    EXPECT_EQ(GetRenderer(), nullptr);
    EXPECT_FALSE(GetInput()->IsInitialized());
    // Headless the graphics classes can still be created, each reporting its own type.
    for (const char* type : {"Texture2D", "Texture3D", "TextureCube", "Shader"})
    {
        // Each object is created from the type's name hash alone. It must come back as a Resource
        // subclass whose type name is the name that was hashed.
        SharedPtr<Object> object = context_->CreateObject(StringHash(type));
        ASSERT_NE(object, nullptr) << type;
        EXPECT_EQ(object->GetTypeName(), type);
        EXPECT_EQ(object->GetBaseType(), StringHash("Resource")) << type;
    }
    engine_->RunFrame();
    // A failed window ends the loop on the first frame, but a headless frame does not.
    EXPECT_FALSE(engine_->IsExiting());
    EXPECT_FALSE(GetInput()->HasFocus());
}

// A windowed frame sends the update events first, then BeginRendering and EndRendering, and
// EndFrame last. Two frames in a row give the same sequence.
TEST_F(EngineWindow, WindowedFrameRendersBetweenTheUpdatesAndEndFrame)
{
    Initialize();
    // The recorder is created after Initialize, so "ScreenMode" and any other initialisation
    // events are left out and only the frame is recorded.
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, FRAME_EVENTS));
    engine_->RunFrame();
    const std::vector<std::string> expected{"BeginFrame", "Update", "PostUpdate", "RenderUpdate", "PostRenderUpdate",
        "BeginRendering", "EndRendering", "EndFrame"};
    EXPECT_EQ(recorder->Names(), expected);
    // Index 5 in the expected order is "BeginRendering", which is sent with an empty event data
    // map.
    EXPECT_EQ(recorder->records_[5].data_.Size(), 0u);
    // The records are cleared so the second frame is compared on its own.
    recorder->Clear();
    engine_->RunFrame();
    EXPECT_EQ(recorder->Names(), expected);
}

// With no viewports set up, the frame shows the default zone's fog colour.
TEST_F(EngineWindow, FrameWithoutViewportsIsTheFogColour)
{
    Initialize();
    Renderer* renderer = GetRenderer();
    ASSERT_TRUE(renderer->IsInitialized());
    // The fog colour is red 0, green 1, blue 1.
    renderer->GetDefaultZone()->SetFogColor(Color(0.0f, 1.0f, 1.0f));
    // Read the back buffer as the frame ends, before the swap.
    unsigned pixel = 0;
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, {"EndRendering"}));
    recorder->action_ = [&](const EventRecorder::Record&) {
        Image image(context_);
        ASSERT_TRUE(GetGraphics()->TakeScreenShot(image));
        // The mask drops the top byte, leaving three colour channels. With red in the low byte,
        // red 0 plus green and blue at full gives 0xffff00.
        pixel = image.GetPixelInt(160, 120) & 0xffffff;
    };
    engine_->RunFrame();
    EXPECT_EQ(pixel, 0xffff00u);
    // The renderer's frame number equals Time's, which shows the renderer ran during this very
    // frame.
    EXPECT_EQ(renderer->GetFrameInfo().frameNumber, context_->GetSubsystem<Time>()->GetFrameNumber());
    EXPECT_EQ(renderer->GetNumViews(), 0u);
    EXPECT_EQ(renderer->GetNumPrimitives(), 0u);
}

TEST_F(EngineWindow, ClosingTheWindowEndsTheLoop)
{
    // Subscribed before Input, so that "BeginFrame" is seen before what Input sends on it.
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, FRAME_EVENTS));
    Initialize();
    recorder->Clear();
    // The event is zero-initialised, so only its type is set.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_PushEvent returns 1 once the event is queued. The engine reads it during the next frame.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    engine_->RunFrame();
    // The frame completes without drawing; the window is gone.
    const std::vector<std::string> expected{"BeginFrame", "ExitRequested", "Update", "PostUpdate", "RenderUpdate",
        "PostRenderUpdate", "EndFrame"};
    // "ExitRequested" comes right after "BeginFrame", because Input handles the quit on
    // "BeginFrame". With auto exit on, the window is closed at that point, so "BeginRendering" and
    // "EndRendering" never come.
    EXPECT_EQ(recorder->Names(), expected);
    EXPECT_TRUE(engine_->IsExiting());
    EXPECT_FALSE(GetGraphics()->IsInitialized());
    recorder->Clear();
    engine_->RunFrame();
    // Once the engine is exiting, RunFrame sends no events at all.
    EXPECT_TRUE(recorder->records_.empty());
}

// With auto exit off, a close request is only announced. The frame still renders, and the window
// closes only when Exit is called.
TEST_F(EngineWindow, WithoutAutoExitClosingOnlyAsks)
{
    Initialize();
    engine_->SetAutoExit(false);
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, FRAME_EVENTS));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    engine_->RunFrame();
    // The request is announced exactly once, and the same frame still renders.
    EXPECT_EQ(recorder->Of("ExitRequested").size(), 1u);
    EXPECT_EQ(recorder->Of("EndRendering").size(), 1u);
    EXPECT_FALSE(engine_->IsExiting());
    EXPECT_TRUE(GetGraphics()->IsInitialized());

    // With auto exit off, Exit itself closes the device.
    engine_->Exit();
    EXPECT_TRUE(engine_->IsExiting());
    EXPECT_FALSE(GetGraphics()->IsInitialized());
}

// Closing the window through the device, outside the engine, ends the loop on the next frame
// without sending any frame event.
TEST_F(EngineWindow, WindowClosedElsewhereEndsTheLoop)
{
    Initialize();
    // One normal frame runs first, so the window is closed while the engine is already running.
    engine_->RunFrame();
    GetGraphics()->Close();
    SharedPtr<EventRecorder> recorder(new EventRecorder(context_, FRAME_EVENTS));
    engine_->RunFrame();
    EXPECT_TRUE(engine_->IsExiting());
    EXPECT_TRUE(recorder->records_.empty());
}

TEST_F(EngineWindow, UnfocusedWindowRunsAtTheInactiveRate)
{
    VariantMap parameters = WindowParameters();
    // FrameLimiter is removed from the harness's parameters so the fps caps set below decide how
    // long a frame lasts.
    parameters.Erase("FrameLimiter");
    Initialize(parameters);
    Unfocus();
    engine_->SetMaxInactiveFps(50);
    // The 1000 fps cap alone would allow 1 ms frames. While unfocused, the 50 fps cap applies
    // instead: 1 / 50 = 0.02 s, and the check allows 0.0199 for rounding.
    engine_->SetMaxFps(1000);
    // Each frame lasts at least 20 ms, not 1 ms.
    engine_->RunFrame();
    // After two frames, the next time step is measured over a frame that ran entirely under the
    // inactive cap.
    engine_->RunFrame();
    EXPECT_FALSE(GetInput()->HasFocus());
    EXPECT_GE(engine_->GetNextTimeStep(), 0.0199f);
}
