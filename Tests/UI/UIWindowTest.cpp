// The user interface in a real engine with a window: drawing, render paths, draw cost and input routing.
#include "UIScreenTestSupport.h"

#include <Common/EngineHarness.h>
#include <Common/GLCallCounter.h>
#include <Common/InitializedWindowTest.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/ToolTip.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/View3D.h>
#include <Morvek/UI/Window.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Keeps what the input hooks deliver to it.
class InputSink : public BorderImage
{
    // Registering the type under its own name lets the UI tell an InputSink apart from the plain
    // BorderImage it builds on.
    MORVEK_OBJECT(InputSink, BorderImage);

public:
    using BorderImage::BorderImage;

    // Wheel deltas add up, so pushes of 2 and then -1 would leave 1. Only the delta is kept;
    // buttons and qualifiers are ignored.
    void OnWheel(int delta, int /*buttons*/, int /*qualifiers*/) override { wheel_ += delta; }
    // Keys are appended in arrival order, so a test can compare the whole sequence at once.
    void OnKey(int key, int /*buttons*/, int /*qualifiers*/) override { keys_.push_back(key); }
    // Text pieces are concatenated, so two inputs "h" and "i" read back as "hi".
    void OnTextInput(const String& text, int /*buttons*/, int /*qualifiers*/) override { text_ += text; }

    // Public and starting at zero or empty, so any value a test reads must have come through one
    // of the hooks above.
    int wheel_ = 0;
    std::vector<int> keys_;
    String text_;
};

// Only the exact type name decides where a wheel goes without the focus.
class ScrollView : public InputSink
{
    // ScrollView adds no members. The macro alone gives it a type name distinct from InputSink,
    // and that name is what the wheel routing below depends on.
    MORVEK_OBJECT(ScrollView, InputSink);

public:
    using InputSink::InputSink;
};

// The fixture builds on a window test, keeps the UI and Graphics subsystems, and owns a
// ScreenCapture. Frame() and Pixel() depend on that capture's taken_ flag and image_.
class UIWindowTest : public InitializedWindowTest
{
protected:
    UIWindowTest() : InitializedWindowTest(CoreData::With) {}

    void SetUp() override
    {
        InitializedWindowTest::SetUp();
        // A fatal ASSERT in the base SetUp only returns from that function. Without this check the
        // lines below would run against a fixture that failed to start.
        if (HasFatalFailure())
            return;
        ui_ = context_->GetSubsystem<UI>();
        graphics_ = context_->GetSubsystem<Graphics>();
        // Every test of this fixture stops here if the UI did not initialise. A headless engine,
        // as the first test shows, leaves it uninitialised.
        ASSERT_NE(ui_, nullptr);
        ASSERT_TRUE(ui_->IsInitialized());
        // The capture is made last, only after the UI has been checked.
        capture_ = new ScreenCapture(context_);
    }

    void TearDown() override
    {
        // The capture is released before the base fixture tears down the context it was built
        // with.
        capture_.Reset();
        InitializedWindowTest::TearDown();
    }

    // The IntRect is left, top, right and bottom. For example, IntRect(10, 10, 50, 50) gives a 40
    // x 40 image at (10, 10). The parent owns the returned child.
    BorderImage* AddImage(UIElement* parent, const IntRect& rect, const Color& color)
    {
        BorderImage* image = parent->CreateChild<BorderImage>();
        image->SetPosition(rect.left, rect.top);
        image->SetSize(rect.Width(), rect.Height());
        image->SetColor(color);
        return image;
    }

    // A black backdrop over the whole window, so that the pictures do not depend on what was there before.
    void AddBackdrop() { AddImage(ui_->GetRoot(), IntRect(0, 0, 320, 240), Color::BLACK)->SetPriority(-100); }

    // Reads the image taken by the last Frame(). Coordinates are window pixels, 0 to 319 across
    // and 0 to 239 down.
    Color Pixel(int x, int y) const { return capture_->image_->GetPixel(x, y); }

    void Frame()
    {
        // Clearing the flag first means the assertion proves that this frame took the picture, not
        // an earlier one.
        capture_->taken_ = false;
        engine_->RunFrame();
        // An ASSERT in a helper only leaves the helper, which is why callers wrap Frame() in
        // ASSERT_NO_FATAL_FAILURE where they must stop.
        ASSERT_TRUE(capture_->taken_);
    }

    UI* ui_ = nullptr;
    Graphics* graphics_ = nullptr;
    SharedPtr<ScreenCapture> capture_;
};

// A headless engine is built from scratch, so it needs its own resource folders and parameters.
TEST(UIHeadlessTest, AHeadlessEngineHasAUserInterfaceThatNeverInitialises)
{
    TempDirectory dir;
    // Both folders are created so that the resource prefix path given below names directories that
    // exist.
    std::filesystem::create_directories(dir / "Data");
    std::filesystem::create_directories(dir / "CoreData");
    SharedPtr<Context> context(new Context());
    SharedPtr<Engine> engine(new Engine(context));
    VariantMap parameters;
    parameters["Headless"] = true;
    // Worker threads are turned off for this engine.
    parameters["WorkerThreads"] = false;
    parameters["ResourcePrefixPath"] = String(dir.Path().c_str());
    ASSERT_TRUE(engine->Initialize(parameters));
    UI* ui = context->GetSubsystem<UI>();
    ASSERT_NE(ui, nullptr);
    EXPECT_FALSE(ui->IsInitialized());
    // Even with a 10 x 10 child and a frame run, the UI makes no batches and the root keeps a zero
    // size.
    ui->GetRoot()->CreateChild<BorderImage>()->SetSize(10, 10);
    engine->RunFrame();
    EXPECT_TRUE(ui->GetBatches().Empty());
    EXPECT_EQ(IntVector2::ZERO, ui->GetRoot()->GetSize());
}

TEST_F(UIWindowTest, RootsTakeTheWindowSizeAndFollowTheScreenMode)
{
    EXPECT_EQ(IntVector2(320, 240), ui_->GetRoot()->GetSize());
    EXPECT_EQ(IntVector2(320, 240), ui_->GetRootModalElement()->GetSize());
    // The screen mode event is sent by hand through the graphics event data map, so no real mode
    // change happens. The UI resizes both roots from the width and height alone.
    VariantMap& eventData = graphics_->GetEventDataMap();
    eventData[ScreenMode::P_WIDTH] = 640;
    eventData[ScreenMode::P_HEIGHT] = 480;
    graphics_->SendEvent(E_SCREENMODE, eventData);
    EXPECT_EQ(IntVector2(640, 480), ui_->GetRoot()->GetSize());
    EXPECT_EQ(IntVector2(640, 480), ui_->GetRootModalElement()->GetSize());
}

TEST_F(UIWindowTest, DrawsUntexturedTranslucentAndTexturedImagesOverTheFrame)
{
    AddBackdrop();
    AddImage(ui_->GetRoot(), IntRect(10, 10, 50, 50), Color::RED);
    BorderImage* translucent = AddImage(ui_->GetRoot(), IntRect(60, 10, 100, 50), Color::WHITE);
    // Half opacity over the black backdrop blends white to 0.5 grey, which is what the check at
    // (80, 30) expects.
    translucent->SetOpacity(0.5f);

    // A 2 x 2 texture, red and green over blue and white, drawn stretched and nearest-filtered.
    SharedPtr<Image> pixels(new Image(context_));
    // Four components per pixel, which makes this an RGBA image.
    ASSERT_TRUE(pixels->SetSize(2, 2, 4));
    pixels->SetPixel(0, 0, Color::RED);
    pixels->SetPixel(1, 0, Color::GREEN);
    pixels->SetPixel(0, 1, Color::BLUE);
    pixels->SetPixel(1, 1, Color::WHITE);
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    // Nearest filtering stretches each texel over one 20 x 20 quarter of the 40 x 40 image with no
    // blending, so (115, 15) is pure red and (145, 45) pure white.
    texture->SetFilterMode(FILTER_NEAREST);
    ASSERT_TRUE(texture->SetData(pixels));
    BorderImage* textured = AddImage(ui_->GetRoot(), IntRect(110, 10, 150, 50), Color::WHITE);
    textured->SetTexture(texture);
    // Setting a texture makes the image rectangle cover the whole texture, 2 x 2 here.
    EXPECT_EQ(IntRect(0, 0, 2, 2), textured->GetImageRect());

    // A bordered, textured, translucent frame: its corners come from the texture's corners.
    BorderImage* framed = AddImage(ui_->GetRoot(), IntRect(160, 10, 200, 50), Color(1.0f, 1.0f, 1.0f, 0.5f));
    // A 10-pixel screen border maps onto a 1-texel image border, so each 10 x 10 corner shows one
    // corner texel.
    framed->SetTexture(texture);
    framed->SetBorder(IntRect(10, 10, 10, 10));
    framed->SetImageBorder(IntRect(1, 1, 1, 1));

    Frame();
    EXPECT_TRUE(Near(Pixel(30, 30), Color::RED));
    EXPECT_TRUE(Near(Pixel(5, 5), Color::BLACK));
    EXPECT_TRUE(Near(Pixel(80, 30), Color(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(Near(Pixel(115, 15), Color::RED));
    EXPECT_TRUE(Near(Pixel(145, 15), Color::GREEN));
    EXPECT_TRUE(Near(Pixel(115, 45), Color::BLUE));
    EXPECT_TRUE(Near(Pixel(145, 45), Color::WHITE));
    // (163, 13) lies in the top-left corner, which shows the red texel. With the colour's alpha at
    // 0.5 over black, that gives (0.5, 0, 0). (196, 46) likewise shows white at half, which gives
    // 0.5 grey.
    EXPECT_TRUE(Near(Pixel(163, 13), Color(0.5f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(Pixel(196, 46), Color(0.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(Near(Pixel(80, 30), Color::WHITE)) << "the translucent image blends";
}

TEST_F(UIWindowTest, ModalWindowsAndTheCursorDrawOverEverythingElse)
{
    AddBackdrop();
    AddImage(ui_->GetRoot(), IntRect(10, 10, 50, 50), Color::RED);
    // The green image on the modal root overlaps the red one at (30..50, 30..50), and (40, 40)
    // shows that the modal root wins.
    AddImage(ui_->GetRootModalElement(), IntRect(30, 30, 70, 70), Color::GREEN);
    // Child 0 of the root is the backdrop and child 1 the red image. (10, 20) lies on that image's
    // left edge, where the outline draws.
    ui_->DebugDraw(ui_->GetRoot()->GetChild(1));
    Frame();
    EXPECT_TRUE(Near(Pixel(20, 20), Color::RED));
    EXPECT_TRUE(Near(Pixel(40, 40), Color::GREEN));
    EXPECT_TRUE(Near(Pixel(10, 20), Color::BLUE)) << "the debug outline shows for one frame";
    // A second frame shows that the outline is not redrawn, and the red image shows through again.
    Frame();
    EXPECT_TRUE(Near(Pixel(10, 20), Color::RED));
}

TEST_F(UIWindowTest, TheClipboardGoesThroughTheSystemWhenAsked)
{
    ui_->SetClipboardText("kept inside");
    EXPECT_EQ(String("kept inside"), ui_->GetClipboardText());
    // SDL allocates the returned string, and SDL_free must release it, as it does below.
    char* before = SDL_GetClipboardText();
    EXPECT_STRNE("kept inside", before) << "the system's clipboard stays out of it unless asked";
    SDL_free(before);
    // From here on, SetClipboardText writes through to SDL, and GetClipboardText reads back text
    // that SDL set directly.
    ui_->SetUseSystemClipboard(true);
    ui_->SetClipboardText("shared");
    char* text = SDL_GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ("shared", text);
    SDL_free(text);
    // SDL_SetClipboardText returns 0 on success.
    ASSERT_EQ(0, SDL_SetClipboardText("from the system"));
    EXPECT_EQ(String("from the system"), ui_->GetClipboardText());
}

// A render path with "renderui" draws the interface there; the engine's own call then draws nothing more.
TEST_F(UIWindowTest, ARenderPathWithRenderUIDrawsItThereAndOnlyThere)
{
    // Each case has a name for SCOPED_TRACE, a render path as XML, and the colour expected inside
    // the red image at (30, 30).
    struct Case
    {
        const char* name;
        const char* path;
        Color expected;
    };
    // In the first case, renderui runs after the blue clear, so the image stays red. In the
    // second, the clear comes after renderui and paints over it, giving blue. In the third there
    // is no renderui, so the engine's own UI draw follows the path and red shows.
    const Case cases[] = {
        {"drawn in the path", R"(<renderpath>
            <command type="clear" color="0 0 1 1" depth="1.0" />
            <command type="renderui" />
        </renderpath>)",
            Color::RED},
        {"cleared after it in the path", R"(<renderpath>
            <command type="renderui" />
            <command type="clear" color="0 0 1 1" depth="1.0" />
        </renderpath>)",
            Color::BLUE},
        {"no renderui: the engine draws it", R"(<renderpath>
            <command type="clear" color="0 0 1 1" depth="1.0" />
        </renderpath>)",
            Color::RED},
    };

    // The scene holds only an octree and a camera, so the clear and the UI are the only things
    // that colour the frame.
    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    Camera* camera = scene->CreateChild("Camera")->CreateComponent<Camera>();
    AddImage(ui_->GetRoot(), IntRect(10, 10, 50, 50), Color::RED);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<XMLFile> file(new XMLFile(context_));
        ASSERT_TRUE(file->FromString(c.path));
        SharedPtr<RenderPath> path(new RenderPath());
        ASSERT_TRUE(path->Load(file));
        // Viewport 0 is replaced on every pass, so each case renders with its own path.
        context_->GetSubsystem<Renderer>()->SetViewport(0, new Viewport(context_, scene, camera, path));

        // Counting only between Start and Stop limits the tally to this one frame.
        GLCallCounter::Start();
        Frame();
        GLCallCounter::Stop();
        EXPECT_TRUE(Near(Pixel(30, 30), c.expected));
        // (100, 100) is outside the image, so in every case it shows the path's blue clear.
        EXPECT_TRUE(Near(Pixel(100, 100), Color::BLUE));
        // A count of 1 shows that the UI batch was drawn once: neither skipped nor repeated by the
        // engine's own call.
        EXPECT_EQ(1u, GLCallCounter::Count("glDrawArrays")) << "the interface is drawn once a frame";
    }
}

// Glyphs of a real font reach the screen in the text's colour, each row inside its band and nothing outside the
// element; an emptied text draws nothing.
TEST_F(UIWindowTest, TextDrawsItsGlyphsInItsColourInsideItsRows)
{
    AddBackdrop();
    Text* text = ui_->GetRoot()->CreateChild<Text>();
    // The font is loaded from the engine's resources. Without it there are no glyphs to measure,
    // so the test stops.
    ASSERT_TRUE(text->SetFont("Fonts/DejaVuSans.ttf", 20));
    text->SetText("Morvek\nglyphs");
    text->SetColor(Color(1.0f, 1.0f, 0.0f));
    text->SetPosition(40, 50);
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(2u, text->GetNumRows());
    const int rowHeight = text->GetRowHeight();
    // The bounds are the text's measured size placed at its position (40, 50), in screen pixels.
    const IntRect bounds(40, 50, 40 + text->GetWidth(), 50 + text->GetHeight());
    ASSERT_GT(bounds.Width(), 40);
    ASSERT_GE(bounds.Height(), 2 * rowHeight);

    // A pixel counts as lit when its red is at least 0.5. Fainter edge pixels are neither counted
    // nor colour-checked.
    int litPerRow[2] = {0, 0};
    int litOutside = 0;
    for (int y = 0; y < 240; ++y)
    {
        for (int x = 0; x < 320; ++x)
        {
            const Color pixel = Pixel(x, y);
            if (pixel.r < 0.5f)
                continue;
            // Covered pixels blend yellow over black: no blue, whatever the coverage.
            EXPECT_LT(pixel.b, 0.05f) << x << " " << y;
            // Yellow blended over black keeps red equal to green at any coverage, so a gap here
            // means some other colour reached the pixel.
            EXPECT_NEAR(pixel.r, pixel.g, 0.05f) << x << " " << y;
            if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
                ++litOutside;
            else
                ++litPerRow[Min((y - bounds.top) / rowHeight, 1)];
        }
    }
    EXPECT_EQ(0, litOutside);
    // Over 100 lit pixels per row shows that each row really drew glyphs, not a stray pixel or
    // two.
    EXPECT_GT(litPerRow[0], 100);
    EXPECT_GT(litPerRow[1], 100);

    text->SetText(String::EMPTY);
    ASSERT_NO_FATAL_FAILURE(Frame());
    for (int y = bounds.top; y < bounds.bottom; ++y)
    {
        for (int x = bounds.left; x < bounds.right; ++x)
            ASSERT_LT(Pixel(x, y).r, 0.5f) << x << " " << y;
    }
}

TEST_F(UIWindowTest, AThousandImagesSharingATextureDrawInOneBatch)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    // Only the size and format matter here. The contents are never read.
    ASSERT_TRUE(texture->SetSize(16, 16, Graphics::GetRGBAFormat()));
    for (int i = 0; i < 1000; ++i)
    {
        BorderImage* image = AddImage(ui_->GetRoot(), IntRect(0, 0, 12, 12), Color::WHITE);
        // The positions stay inside the window. For example, i = 50 gives x = 350 % 300 = 50 and y
        // = 650 % 220 = 210, and the largest corner is (300 + 12, 220 + 12).
        image->SetPosition(i * 7 % 300, i * 13 % 220);
        image->SetTexture(texture);
        // A 2-pixel border splits each image into a 3 x 3 grid of quads, each of 2 triangles, or 6
        // vertices. That gives 1000 x 9 x 6 = 54000 vertices.
        image->SetBorder(IntRect(2, 2, 2, 2));
    }
    // The first frame sets everything up. Only the second is counted, so the tally shows the
    // steady cost.
    engine_->RunFrame();
    GLCallCounter::Start();
    engine_->RunFrame();
    GLCallCounter::Stop();
    // One UI batch, one graphics batch and one draw call: the shared texture lets all 1000 images
    // merge.
    EXPECT_EQ(1u, ui_->GetBatches().Size());
    EXPECT_EQ(1u, graphics_->GetNumBatches());
    EXPECT_EQ(1u, GLCallCounter::Count("glDrawArrays"));
    EXPECT_EQ(1000u * 9u * 6u, ui_->GetBatches()[0].GetNumVertices());
    // The warm frame uploads into the buffer it has.
    EXPECT_EQ(0u, GLCallCounter::Count("glGenBuffers"));
}

// Input routing driven by the window system's own events.
class UIRoutingTest : public UIWindowTest
{
protected:
    void SetUp() override
    {
        UIWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // A visible system pointer lets the window system's own pointer positions drive the UI.
        input_->SetMouseVisible(true);
        Focus();
        // Focus() can fail fatally, and that only leaves Focus(), so SetUp checks again before
        // going on.
        if (HasFatalFailure())
            return;
        // Timing never decides these tests: double clicks always count and drags begin by distance.
        ui_->SetDoubleClickInterval(1000.0f);
        ui_->SetDragBeginInterval(1000.0f);
        // The names are converted to StringHash, and each type is recorded from any sender. The
        // tests then pick events out by name.
        recorder_ = new EventRecorder(context_,
            {"UIMouseClick", "UIMouseDoubleClick", "UIMouseClickEnd", "DragBegin", "DragMove", "DragEnd", "DragCancel",
                "DragDropTest", "DragDropFinish", "FocusChanged", "Focused", "Defocused", "HoverBegin", "HoverEnd",
                "UIDropFile"});
    }

    void TearDown() override
    {
        recorder_.Reset();
        UIWindowTest::TearDown();
    }

    void MoveTo(int x, int y)
    {
        MovePointer(x, y);
        // The check confirms that Input took the new position before any expectation about what
        // the move caused.
        ASSERT_EQ(IntVector2(x, y), input_->GetMousePosition());
    }

    void Button(bool down, int button = SDL_BUTTON_LEFT)
    {
        // One frame is run per button change, so the UI handles the press or release before the
        // next check.
        ASSERT_TRUE(PushMouseButton(button, down));
        engine_->RunFrame();
    }

    // Targets are white images on the root, enabled so that the UI routes pointer input to them.
    BorderImage* AddTarget(const IntRect& rect, const char* name)
    {
        BorderImage* image = AddImage(ui_->GetRoot(), rect, Color::WHITE);
        image->SetName(name);
        image->SetEnabled(true);
        return image;
    }

    SharedPtr<EventRecorder> recorder_;
};

TEST_F(UIRoutingTest, ClicksDoubleClicksAndFocusFollowThePointer)
{
    BorderImage* a = AddTarget(IntRect(10, 10, 60, 60), "a");
    a->SetFocusMode(FM_FOCUSABLE);
    MoveTo(20, 20);
    // The first click focuses a. The second pairs with it as a double click, and the third starts
    // a new pair, so there are three clicks but one double click.
    Button(true);
    Button(false);
    EXPECT_TRUE(a->HasFocus());
    Button(true);
    Button(false);
    Button(true);
    Button(false);
    ASSERT_EQ(3u, recorder_->Of("UIMouseClick").size());
    EXPECT_EQ(Variant(a), recorder_->Of("UIMouseClick")[0].Get("Element"));
    EXPECT_EQ(1u, recorder_->Of("UIMouseDoubleClick").size()) << "the third click starts a new pair";
    EXPECT_EQ(3u, recorder_->Of("UIMouseClickEnd").size());
    EXPECT_EQ(Variant(a), recorder_->Of("UIMouseClickEnd")[0].Get("BeginElement"));
    ASSERT_EQ(1u, recorder_->Of("Focused").size());
    // ByKey is false because the pointer, not the keyboard, moved the focus.
    EXPECT_FALSE(recorder_->Of("Focused")[0].Get("ByKey").GetBool());

    // A click on empty space clears the focus.
    MoveTo(200, 200);
    Button(true);
    Button(false);
    EXPECT_FALSE(a->HasFocus());
    EXPECT_EQ(1u, recorder_->Of("Defocused").size());
    // The last click's Element is null because nothing was under the pointer.
    EXPECT_TRUE(recorder_->Of("UIMouseClick").back().Get("Element").GetPtr() == nullptr);
}

TEST_F(UIRoutingTest, DragsBeginByDistanceReportThePressPositionAndDropOnTargets)
{
    // The source is pressed at (20, 20), and the target lies 40 pixels to its right, at (100..150,
    // 10..60).
    BorderImage* source = AddTarget(IntRect(10, 10, 60, 60), "source");
    source->SetDragDropMode(DD_SOURCE);
    BorderImage* target = AddTarget(IntRect(100, 10, 150, 60), "target");
    target->SetDragDropMode(DD_TARGET);

    MoveTo(20, 20);
    Button(true);
    MoveTo(24, 20);
    EXPECT_TRUE(recorder_->Of("DragBegin").empty()) << "4 pixels is not a drag";
    EXPECT_FALSE(ui_->IsDragging());
    // A move of 5 pixels from the press crosses the threshold that a move of 4 did not.
    MoveTo(25, 20);
    ASSERT_EQ(1u, recorder_->Of("DragBegin").size());
    // X is the press position, 20, not the current one, 25.
    EXPECT_EQ(20, recorder_->Of("DragBegin")[0].Get("X").GetInt());
    EXPECT_EQ(1, recorder_->Of("DragBegin")[0].Get("NumButtons").GetInt());
    EXPECT_TRUE(ui_->IsDragging());
    ASSERT_EQ(1u, ui_->GetDragElements().Size());
    EXPECT_EQ(source, ui_->GetDragElements()[0]);

    // (120, 30) is over the target, so moving there both moves the drag and tests the drop.
    MoveTo(120, 30);
    EXPECT_FALSE(recorder_->Of("DragMove").empty());
    EXPECT_FALSE(recorder_->Of("DragDropTest").empty()) << "hovering a target while dragging tests the drop";
    Button(false);
    ASSERT_EQ(1u, recorder_->Of("DragEnd").size());
    ASSERT_EQ(1u, recorder_->Of("DragDropFinish").size());
    EXPECT_EQ(Variant(source), recorder_->Of("DragDropFinish")[0].Get("Source"));
    EXPECT_EQ(Variant(target), recorder_->Of("DragDropFinish")[0].Get("Target"));
    const std::vector<std::string> names = recorder_->Names();
    // std::find returns each name's first index. Both names are sure to be present, because their
    // counts were asserted just above, so the subtraction compares real positions.
    EXPECT_LT(std::find(names.begin(), names.end(), "DragEnd") - names.begin(),
        std::find(names.begin(), names.end(), "DragDropFinish") - names.begin());
    EXPECT_FALSE(ui_->IsDragging());
    EXPECT_TRUE(ui_->GetDragElements().Empty());
}

TEST_F(UIRoutingTest, EscapeAndANewPressCancelDragsAndEscapeGoesNoFurther)
{
    BorderImage* source = AddTarget(IntRect(10, 10, 60, 60), "source");
    // The source is focusable and defocusable, so an escape that reached it could take its focus.
    // Keeping the focus shows that the drag took the key.
    source->SetFocusMode(FM_FOCUSABLE_DEFOCUSABLE);
    MoveTo(20, 20);
    Button(true);
    // A 20-pixel move crosses the drag threshold with room to spare.
    MoveTo(40, 40);
    ASSERT_TRUE(ui_->IsDragging());
    ASSERT_TRUE(PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true));
    engine_->RunFrame();
    EXPECT_EQ(1u, recorder_->Of("DragCancel").size());
    EXPECT_TRUE(source->HasFocus()) << "the escape went to the drag, not to the focused element";
    // Releasing the left button ends the press before the second half starts from a clean state.
    Button(false);

    // A second button while dragging cancels the drag and starts a press with that button alone.
    MoveTo(20, 20);
    Button(true);
    MoveTo(40, 40);
    ASSERT_TRUE(ui_->IsDragging());
    // A second button during the drag cancels it. That is the second DragCancel overall.
    Button(true, SDL_BUTTON_RIGHT);
    EXPECT_EQ(2u, recorder_->Of("DragCancel").size());
    EXPECT_FALSE(ui_->IsDragging());
    // Both buttons are released, so no press is left over for teardown.
    Button(false, SDL_BUTTON_RIGHT);
    Button(false);
}

TEST_F(UIRoutingTest, TabCyclesTheFocusInsideItsWindowAndKeysAndTextReachTheFocus)
{
    // The "window" here is an enabled BorderImage, not a Window. The three focusable images inside
    // it are what Tab cycles through.
    UIElement* window = AddTarget(IntRect(0, 0, 200, 200), "window");
    BorderImage* first = AddImage(window, IntRect(10, 10, 30, 30), Color::RED);
    BorderImage* second = AddImage(window, IntRect(40, 10, 60, 30), Color::RED);
    BorderImage* third = AddImage(window, IntRect(70, 10, 90, 30), Color::RED);
    for (BorderImage* image : {first, second, third})
    {
        image->SetEnabled(true);
        image->SetFocusMode(FM_FOCUSABLE);
    }
    ui_->SetFocusElement(first);
    ASSERT_TRUE(PushKey(SDLK_TAB, SDL_SCANCODE_TAB, true));
    engine_->RunFrame();
    EXPECT_TRUE(second->HasFocus());
    // ByKey turns true because Tab moved the focus.
    EXPECT_TRUE(recorder_->Of("Focused").back().Get("ByKey").GetBool());

    ui_->SetFocusElement(first);
    // Shift is pressed first and still held when Tab arrives, so the same frame sees shift-tab.
    ASSERT_TRUE(PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true));
    ASSERT_TRUE(PushKey(SDLK_TAB, SDL_SCANCODE_TAB, true));
    engine_->RunFrame();
    // Shift is released and a frame run, so no qualifier is left held afterwards.
    ASSERT_TRUE(PushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false));
    engine_->RunFrame();
    EXPECT_TRUE(third->HasFocus()) << "shift-tab on the first wraps to the last";
}

TEST_F(UIRoutingTest, HoverBeginsAndEndsWithThePointer)
{
    BorderImage* a = AddTarget(IntRect(10, 10, 60, 60), "a");
    MoveTo(20, 20);
    // The frame after the move is where hover begins.
    engine_->RunFrame();
    ASSERT_EQ(1u, recorder_->Of("HoverBegin").size());
    EXPECT_EQ(Variant(a), recorder_->Of("HoverBegin")[0].Get("Element"));
    // ElementX is the pointer relative to the element: 20 - 10 = 10.
    EXPECT_EQ(10, recorder_->Of("HoverBegin")[0].Get("ElementX").GetInt());
    engine_->RunFrame();
    EXPECT_EQ(1u, recorder_->Of("HoverBegin").size()) << "hover continues without a new begin";
    MoveTo(200, 200);
    // Leaving the element ends the hover once, and it names the element that had it.
    ASSERT_EQ(1u, recorder_->Of("HoverEnd").size());
    EXPECT_EQ(Variant(a), recorder_->Of("HoverEnd")[0].Get("Element"));
}

// Script code may send touch events with any ID; the button bit stays within the 32 bits.
TEST_F(UIRoutingTest, TouchesOfAnyIDPressElementsAndAverageTheirPositions)
{
    BorderImage* a = AddTarget(IntRect(10, 10, 110, 110), "a");
    // A distance of 1 makes the 10-pixel touch move below start a drag.
    ui_->SetDragBeginDistance(1);
    // The lambda writes the touch parameters into Input's event data map and sends them with Input
    // as the sender. It uses the TouchMove keys for begin, move and end alike.
    const auto touch = [&](StringHash type, int id, int x, int y, int dx = 0, int dy = 0) {
        VariantMap& eventData = input_->GetEventDataMap();
        eventData[TouchMove::P_TOUCHID] = id;
        eventData[TouchMove::P_X] = x;
        eventData[TouchMove::P_Y] = y;
        eventData[TouchMove::P_DX] = dx;
        eventData[TouchMove::P_DY] = dy;
        input_->SendEvent(type, eventData);
    };
    touch(E_TOUCHBEGIN, 40, 20, 20);
    touch(E_TOUCHBEGIN, 41, 40, 40);
    touch(E_TOUCHMOVE, 40, 30, 20, 10, 0);
    ASSERT_EQ(1u, recorder_->Of("DragBegin").size());
    EXPECT_EQ(Variant(a), recorder_->Of("DragBegin")[0].Get("Element"));
    // The touches began at x 20 and x 40, and (20 + 40) / 2 = 30.
    EXPECT_EQ(30, recorder_->Of("DragBegin")[0].Get("X").GetInt()) << "the average of the two presses";
    EXPECT_EQ(2, recorder_->Of("DragBegin")[0].Get("NumButtons").GetInt());
    // Touch IDs 40 and 41 show up as bits 8 and 9 of the button mask.
    EXPECT_EQ((1 << 8) | (1 << 9), recorder_->Of("DragBegin")[0].Get("Buttons").GetInt());
    // Ending touch 40 ends the drag.
    touch(E_TOUCHEND, 40, 30, 20);
    EXPECT_EQ(1u, recorder_->Of("DragEnd").size());
}

TEST_F(UIRoutingTest, DroppedFilesGoToTheElementUnderThePointer)
{
    BorderImage* a = AddTarget(IntRect(10, 10, 60, 60), "a");
    // (20, 25) is over a, at element coordinates 20 - 10 = 10 and 25 - 10 = 15.
    MoveTo(20, 25);
    VariantMap& eventData = input_->GetEventDataMap();
    // The name, space included, must arrive unchanged.
    eventData[DropFile::P_FILENAME] = "/tmp/some file.txt";
    input_->SendEvent(E_DROPFILE, eventData);
    ASSERT_EQ(1u, recorder_->Of("UIDropFile").size());
    const EventRecorder::Record record = recorder_->Of("UIDropFile")[0];
    EXPECT_EQ(Variant(a), record.Get("Element"));
    EXPECT_EQ("/tmp/some file.txt", record.Get("FileName").GetString());
    EXPECT_EQ(10, record.Get("ElementX").GetInt());
    EXPECT_EQ(15, record.Get("ElementY").GetInt());
}

TEST_F(UIRoutingTest, WheelKeysAndTextGoToTheFocusOrWithoutItToTheViewUnderThePointer)
{
    SharedPtr<InputSink> edit(new InputSink(context_));
    // The edit is an InputSink at (200..250, 10..30), away from the pointer, so anything it
    // receives came through the focus.
    ui_->GetRoot()->AddChild(edit);
    edit->SetPosition(200, 10);
    edit->SetSize(50, 20);
    edit->SetEnabled(true);
    edit->SetFocusMode(FM_FOCUSABLE);
    SharedPtr<ScrollView> view(new ScrollView(context_));
    ui_->GetRoot()->AddChild(view);
    view->SetPosition(10, 10);
    view->SetSize(100, 100);
    view->SetEnabled(true);
    // The item lies inside the view, at screen (20..60, 20..60). The pointer at (30, 30) is over
    // the item, yet the wheel below lands on its ScrollView parent.
    UIElement* item = AddImage(view, IntRect(10, 10, 50, 50), Color::WHITE);
    item->SetEnabled(true);

    ui_->SetFocusElement(edit);
    MoveTo(30, 30);
    ASSERT_TRUE(PushMouseWheel(2));
    ASSERT_TRUE(PushTextInput("hi"));
    ASSERT_TRUE(PushKey(SDLK_a, SDL_SCANCODE_A, true));
    engine_->RunFrame();
    EXPECT_EQ(2, edit->wheel_);
    EXPECT_EQ(String("hi"), edit->text_);
    // SDLK_a was pushed, and the hook receives 'A'.
    EXPECT_EQ(std::vector<int>({'A'}), edit->keys_);
    EXPECT_EQ(0, view->wheel_);

    // Without focus-bound wheeling, the view under the pointer scrolls even with the focus elsewhere.
    ui_->SetNonFocusedMouseWheel(true);
    ASSERT_TRUE(PushMouseWheel(-1));
    engine_->RunFrame();
    EXPECT_EQ(-1, view->wheel_);
    // The edit keeps its earlier 2, so the -1 went only to the view.
    EXPECT_EQ(2, edit->wheel_);
    EXPECT_TRUE(edit->HasFocus());
}

// Cursor, windows, tool tips and 3D views, styled with the default style.
class UIWidgetWindowTest : public UIRoutingTest
{
protected:
    void SetUp() override
    {
        UIRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        // The default style comes from the resource cache. Set on the root, it lets children's
        // SetStyleAuto find their styles.
        style_ = context_->GetSubsystem<ResourceCache>()->GetResource<XMLFile>("UI/DefaultStyle.xml");
        ASSERT_TRUE(style_);
        ui_->GetRoot()->SetDefaultStyle(style_);
        cursor_ = new Cursor(context_);
        ASSERT_TRUE(cursor_->SetStyleAuto(style_));
        // The cursor is styled before the UI takes it, so its shapes and texture exist from the
        // first frame.
        ui_->SetCursor(cursor_);
    }

    void TearDown() override
    {
        // The cursor and style are released before the base teardown, while the context still
        // exists.
        cursor_.Reset();
        style_.Reset();
        UIRoutingTest::TearDown();
    }

    // Spelt out: the fixture's Window() is the engine's system window.
    Morvek::Window* AddWindow(const IntRect& rect)
    {
        Morvek::Window* window = ui_->GetRoot()->CreateChild<Morvek::Window>();
        // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in functions
        // returning void.
        EXPECT_TRUE(window->SetStyleAuto());
        window->SetPosition(rect.left, rect.top);
        window->SetSize(rect.Width(), rect.Height());
        return window;
    }

    SharedPtr<XMLFile> style_;
    SharedPtr<Cursor> cursor_;
};

TEST_F(UIWidgetWindowTest, TheCursorDrawsItsShapeOnTheHotSpotOnlyWhileTheSystemPointerIsHidden)
{
    const HashMap<String, CursorShapeInfo>& shapes = cursor_->GetShapes();
    const CursorShapeInfo& normal = shapes.Find("Normal")->second_;
    ASSERT_TRUE(normal.texture_ && normal.image_);
    EXPECT_EQ(String("Textures/Cursor.png"), normal.texture_->GetName());
    EXPECT_EQ(normal.texture_, shapes.Find("IBeam")->second_.texture_) << "shapes of one image share its texture";
    EXPECT_EQ(cursor_->GetTexture(), normal.texture_.Get());

    AddBackdrop();
    // Hiding the system pointer is what makes the UI draw the cursor itself.
    input_->SetMouseVisible(false);
    cursor_->SetPosition(100, 100);
    Frame();
    // Every pixel of the shape's cell lands at the position less the hot spot, over the backdrop.
    const IntVector2 origin = IntVector2(100, 100) - normal.hotSpot_;
    const IntRect& rect = normal.imageRect_;
    unsigned drawn = 0;
    for (int y = 0; y < rect.Height(); ++y)
    {
        for (int x = 0; x < rect.Width(); ++x)
        {
            const Color texel = normal.image_->GetPixel(rect.left + x, rect.top + y);
            // Texels with alpha above 0.5 should appear as they are. The rest are expected to
            // leave the black backdrop showing.
            const Color expected = texel.a > 0.5f ? texel : Color::BLACK;
            drawn += texel.a > 0.5f;
            ASSERT_TRUE(Near(Pixel(origin.x + x, origin.y + y), expected)) << x << " " << y;
        }
    }
    // More than 20 opaque texels keeps the loop from passing on an empty or invisible shape.
    EXPECT_GT(drawn, 20u);

    // With the system pointer shown, the drawn cursor goes and the system pointer takes the shape.
    input_->SetMouseVisible(true);
    Frame();
    EXPECT_TRUE(Near(Pixel(origin.x + 3, origin.y + 8), Color::BLACK));
    // shown is a reference into the shape map, so the later checks read values that the following
    // frames change.
    const CursorShapeInfo& shown = cursor_->GetShapes().Find("Normal")->second_;
    ASSERT_NE(nullptr, shown.osCursor_);
    EXPECT_FALSE(shown.systemDefined_);
    // SDL_GetCursor returns the active system cursor, so this shows that the shape's cursor is the
    // one in use.
    EXPECT_EQ(shown.osCursor_, SDL_GetCursor());
    cursor_->SetUseSystemShapes(true);
    Frame();
    EXPECT_TRUE(shown.systemDefined_) << "the system's own arrow replaces the colour cursor";
    EXPECT_EQ(shown.osCursor_, SDL_GetCursor());
    cursor_->SetUseSystemShapes(false);
    Frame();
    EXPECT_FALSE(shown.systemDefined_);
}

TEST_F(UIWidgetWindowTest, WindowsMoveAndResizeUnderThePointerWhichShowsTheResizeShape)
{
    Morvek::Window* window = AddWindow(IntRect(50, 50, 150, 130));
    window->SetMovable(true);
    window->SetResizable(true);
    EXPECT_NE(nullptr, window->GetTexture()) << "styled";

    MoveTo(100, 90);
    EXPECT_EQ(IntVector2(100, 90), cursor_->GetPosition()) << "the cursor follows the system pointer";
    EXPECT_EQ(String("Normal"), cursor_->GetShape());
    Button(true);
    MoveTo(120, 100);
    // The press at (100, 90) moved to (131, 111), a shift of (31, 21), so the window goes from
    // (50, 50) to (81, 71).
    MoveTo(131, 111);
    Button(false);
    EXPECT_EQ(IntVector2(81, 71), window->GetPosition());

    // The bottom-right corner: the shape shows on hover, and dragging it resizes.
    MoveTo(179, 149);
    EXPECT_EQ(String("ResizeDiagonalTopLeft"), cursor_->GetShape());
    Button(true);
    MoveTo(190, 160);
    // (179, 149) to (209, 169) is (30, 20), so 100 x 80 grows to 130 x 100 while the position
    // stays put.
    MoveTo(209, 169);
    EXPECT_EQ(String("ResizeDiagonalTopLeft"), cursor_->GetShape()) << "kept while pressed";
    Button(false);
    EXPECT_EQ(IntVector2(130, 100), window->GetSize());
    EXPECT_EQ(IntVector2(81, 71), window->GetPosition());

    // Away from the window the next frame resets the shape.
    MoveTo(300, 10);
    EXPECT_EQ(String("Normal"), cursor_->GetShape());
}

TEST_F(UIWidgetWindowTest, TheCursorShowsWhetherADraggedElementWouldBeAccepted)
{
    UIElement* source = AddTarget(IntRect(10, 10, 60, 60), "source");
    source->SetDragDropMode(DD_SOURCE);
    UIElement* target = AddTarget(IntRect(100, 10, 160, 60), "target");
    target->SetDragDropMode(DD_TARGET);
    AddTarget(IntRect(200, 10, 260, 60), "other");

    MoveTo(30, 30);
    Button(true);
    MoveTo(40, 40);
    // The first move starts the drag. The second lets the shape update while dragging.
    MoveTo(42, 42);
    EXPECT_EQ(String("AcceptDrop"), cursor_->GetShape()) << "over itself";
    MoveTo(130, 30);
    EXPECT_EQ(String("AcceptDrop"), cursor_->GetShape()) << "over a target";
    MoveTo(230, 30);
    EXPECT_EQ(String("RejectDrop"), cursor_->GetShape()) << "over an element that takes nothing";
    MoveTo(130, 30);
    Button(false);
    EXPECT_EQ(1u, recorder_->Of("DragDropFinish").size());
    // The shape goes back to Normal only on the frame after the drop.
    engine_->RunFrame();
    EXPECT_EQ(String("Normal"), cursor_->GetShape());
}

TEST_F(UIWidgetWindowTest, AModalWindowShadesTheScreenFramesItselfAndEscapeEndsIt)
{
    // A white background, rather than the black backdrop, lets a half-black shade show as 0.5
    // grey.
    AddImage(ui_->GetRoot(), IntRect(0, 0, 320, 240), Color::WHITE)->SetPriority(-100);
    Morvek::Window* window = AddWindow(IntRect(100, 80, 200, 160));
    window->SetModalShadeColor(Color(0.0f, 0.0f, 0.0f, 0.5f));
    window->SetModalFrameColor(Color::RED);
    // A 2-pixel frame around a window whose left edge is 100 covers x 98 and 99, while 97 is
    // shaded. Below the bottom edge at 160, y 161 is in the frame.
    window->SetModalFrameSize(IntVector2(2, 2));
    Frame();
    EXPECT_TRUE(Near(Pixel(10, 10), Color::WHITE));
    EXPECT_TRUE(Near(Pixel(99, 120), Color::WHITE));

    window->SetModal(true);
    Frame();
    const Color half(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(Near(Pixel(10, 10), half)) << "shaded";
    EXPECT_TRUE(Near(Pixel(98, 120), Color::RED)) << "the frame, two pixels wide";
    EXPECT_TRUE(Near(Pixel(99, 120), Color::RED));
    EXPECT_TRUE(Near(Pixel(97, 120), half));
    EXPECT_TRUE(Near(Pixel(150, 161), Color::RED));
    EXPECT_FALSE(Near(Pixel(150, 120), half)) << "the window itself is not shaded";

    // Escape ends the modal state, and the next frame shows the plain white again.
    ASSERT_TRUE(PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true));
    Frame();
    EXPECT_FALSE(window->GetModal());
    EXPECT_TRUE(Near(Pixel(10, 10), Color::WHITE));
    EXPECT_TRUE(Near(Pixel(99, 120), Color::WHITE));
}

TEST_F(UIWidgetWindowTest, AToolTipShowsOverItsTargetAfterTheDelayAndHidesWhenThePointerLeaves)
{
    // A zero delay lets the tip show on the first frame of hovering.
    ui_->SetDefaultToolTipDelay(0.0f);
    UIElement* target = AddTarget(IntRect(20, 20, 120, 60), "target");
    ToolTip* tip = target->CreateChild<ToolTip>();
    ASSERT_TRUE(tip->SetStyleAuto());
    // The position is relative to the target at (20, 20). Once the tip moves to the root, its
    // screen position becomes (20 + 10, 20 + 45) = (30, 65).
    tip->SetPosition(10, 45);
    BorderImage* frame = tip->CreateChild<BorderImage>();
    ASSERT_TRUE(frame->SetStyle("ToolTipBorderImage"));
    Text* text = frame->CreateChild<Text>();
    ASSERT_TRUE(text->SetStyle("ToolTipText"));
    text->SetText("Hint");
    EXPECT_GT(tip->GetWidth(), 12) << "the styled parts lay the tool tip out around its text";

    MoveTo(50, 40);
    engine_->RunFrame();
    EXPECT_EQ(ui_->GetRoot(), tip->GetParent());
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(IntVector2(30, 65), tip->GetScreenPosition());
    // Drawn in front of the target's siblings added later.
    AddTarget(IntRect(0, 60, 320, 240), "later");
    Frame();
    EXPECT_FALSE(Near(Pixel(tip->GetScreenPosition().x + tip->GetWidth() / 2, 67), Color::WHITE));

    MoveTo(300, 10);
    // Leaving the target hands the tip back to it, hidden.
    EXPECT_EQ(target, tip->GetParent());
    EXPECT_FALSE(tip->IsVisible());
}

TEST_F(UIWidgetWindowTest, AViewShowsItsSceneInsideTheInterfaceAndRendersOnDemandWithoutAutoUpdate)
{
    AddBackdrop();
    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    Camera* camera = scene->CreateChild("Camera")->CreateComponent<Camera>();
    View3D* view = ui_->GetRoot()->CreateChild<View3D>();
    // With no size there are no textures yet. Setting a size makes render and depth textures of
    // that size.
    EXPECT_EQ(nullptr, view->GetTexture()) << "no size, no textures";
    view->SetPosition(40, 40);
    view->SetSize(120, 90);
    EXPECT_EQ(120, view->GetRenderTexture()->GetWidth());
    EXPECT_EQ(90, view->GetDepthTexture()->GetHeight());
    EXPECT_EQ(IntRect(0, 0, 120, 90), view->GetImageRect());
    view->SetView(scene, camera, false);
    SharedPtr<XMLFile> path(new XMLFile(context_));
    ASSERT_TRUE(path->FromString(R"(<renderpath>
        <command type="clear" color="0 1 0 1" depth="1.0" />
        <command type="scenepass" pass="base" />
    </renderpath>)"));
    // The path clears to green and draws the scene's base pass. The scene has only a camera, so
    // the view shows flat green.
    ASSERT_TRUE(view->GetViewport()->SetRenderPath(path));

    Renderer* renderer = context_->GetSubsystem<Renderer>();
    Frame();
    EXPECT_EQ(1u, renderer->GetNumViews());
    // (100, 80) lies inside the view at (40..160, 40..130), while (20, 20) lies outside it, on the
    // backdrop.
    EXPECT_TRUE(Near(Pixel(100, 80), Color::GREEN));
    EXPECT_TRUE(Near(Pixel(20, 20), Color::BLACK));
    Frame();
    EXPECT_EQ(1u, renderer->GetNumViews()) << "rendered every frame";

    view->SetAutoUpdate(false);
    Frame();
    // With auto update off, no view renders, yet the texture still shows the last picture.
    EXPECT_EQ(0u, renderer->GetNumViews());
    EXPECT_TRUE(Near(Pixel(100, 80), Color::GREEN)) << "the texture keeps its picture";
    // A queued update renders once. The frame after it renders nothing.
    view->QueueUpdate();
    Frame();
    EXPECT_EQ(1u, renderer->GetNumViews());
    Frame();
    EXPECT_EQ(0u, renderer->GetNumViews());
    // A resize renders once by itself, with no QueueUpdate.
    view->SetSize(100, 70);
    Frame();
    EXPECT_EQ(1u, renderer->GetNumViews()) << "once after a resize";
    EXPECT_TRUE(Near(Pixel(100, 80), Color::GREEN));
    // Setting the view again also triggers a single render.
    view->SetView(scene, camera, false);
    Frame();
    EXPECT_EQ(1u, renderer->GetNumViews()) << "once after a new view";
}

}
