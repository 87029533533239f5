// The debug HUD on a real engine window: creation by the engine, modes, the statistics and settings texts line by
// line, application values, the profiler text, styles and the texts' place under the user interface.
#include "UIScreenTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Foundation/Profiler.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/DebugHud.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// The rows of a text, empty ones included.
std::vector<std::string> Lines(const String& text)
{
    // Starting with one empty row makes an empty text one empty row and keeps empty rows, so
    // "a\n\nb" gives "a", "" and "b".
    std::vector<std::string> lines(1);
    for (const char c : std::string(text.CString()))
    {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

class DebugHudTest : public EngineWindowTest
{
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // If the base set-up failed fatally, the rest is skipped so no engine calls run on a
        // broken harness.
        if (HasFatalFailure())
            return;
        // Asked before Initialize, the engine gives no HUD.
        EXPECT_EQ(nullptr, engine_->CreateDebugHud()) << "not before the engine is initialised";
        Initialize();
        if (HasFatalFailure())
            return;
        hud_ = engine_->CreateDebugHud();
        ASSERT_NE(nullptr, hud_);
        renderer_ = context_->GetSubsystem<Renderer>();
        ASSERT_NE(nullptr, renderer_);
    }

    void TearDown() override
    {
        // The raw pointer is cleared before the base tear-down shuts the engine down.
        hud_ = nullptr;
        EngineWindowTest::TearDown();
    }

    DebugHud* hud_ = nullptr;
    Renderer* renderer_ = nullptr;
};

using HeadlessDebugHudTest = EngineWindowTest;

// The HUD in the player's own window size, with the engine's default style.
class DebugHudScreenTest : public EngineWindowTest
{
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // A 640 by 480 window is narrower than the settings line, which the wrapping test relies
        // on.
        VariantMap parameters = WindowParameters();
        parameters["WindowWidth"] = 640;
        parameters["WindowHeight"] = 480;
        Initialize(parameters);
        if (HasFatalFailure())
            return;
        ResourceCache* cache = context_->GetSubsystem<ResourceCache>();
        ASSERT_TRUE(cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
        hud_ = engine_->CreateDebugHud();
        ASSERT_NE(nullptr, hud_);
        hud_->SetDefaultStyle(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));
        // The capture's taken_ flag and image are read after a frame, to check that the frame was
        // captured and to look at its pixels.
        capture_ = new ScreenCapture(context_);
    }

    void TearDown() override
    {
        // The capture is released before the engine whose context it was made with is torn down.
        capture_.Reset();
        EngineWindowTest::TearDown();
    }

    DebugHud* hud_ = nullptr;
    SharedPtr<ScreenCapture> capture_;
};

}

TEST_F(DebugHudTest, TheEngineCreatesOneHudAsASubsystem)
{
    // A second call returns the same HUD instead of making another.
    EXPECT_EQ(hud_, engine_->CreateDebugHud());
    EXPECT_EQ(hud_, context_->GetSubsystem<DebugHud>());
    UIElement* root = context_->GetSubsystem<UI>()->GetRoot();
    // All three texts hang off the UI root at priority 100 and start hidden.
    for (Text* text : {hud_->GetStatsText(), hud_->GetModeText(), hud_->GetProfilerText()})
    {
        EXPECT_EQ(root, text->GetParent());
        EXPECT_EQ(100, text->GetPriority());
        EXPECT_FALSE(text->IsVisible());
    }
    EXPECT_EQ(HA_LEFT, hud_->GetStatsText()->GetHorizontalAlignment());
    EXPECT_EQ(VA_TOP, hud_->GetStatsText()->GetVerticalAlignment());
    EXPECT_EQ(VA_BOTTOM, hud_->GetModeText()->GetVerticalAlignment());
    EXPECT_EQ(HA_RIGHT, hud_->GetProfilerText()->GetHorizontalAlignment());

    // The shared pointer keeps the stats text alive after the HUD goes, so its parent can still be
    // read.
    SharedPtr<Text> stats(hud_->GetStatsText());
    context_->RemoveSubsystem<DebugHud>();
    EXPECT_EQ(nullptr, stats->GetParent()) << "a destroyed HUD takes its texts off the user interface";
}

TEST_F(HeadlessDebugHudTest, HeadlessEnginesHaveNoHudAndNoConsole)
{
    VariantMap parameters = WindowParameters();
    parameters["Headless"] = true;
    Initialize(parameters);
    EXPECT_EQ(nullptr, engine_->CreateDebugHud());
    EXPECT_EQ(nullptr, engine_->CreateConsole());
    EXPECT_EQ(nullptr, context_->GetSubsystem<DebugHud>());
}

TEST_F(DebugHudTest, ModesShowTheTexts)
{
    // Mode 5 shows the statistics and the profiler but not the mode text.
    hud_->SetMode(5);
    EXPECT_EQ(5u, hud_->GetMode());
    EXPECT_TRUE(hud_->GetStatsText()->IsVisible());
    EXPECT_FALSE(hud_->GetModeText()->IsVisible());
    EXPECT_TRUE(hud_->GetProfilerText()->IsVisible());
    // Toggling the same flag twice restores the mode it started from.
    hud_->Toggle(DEBUGHUD_SHOW_STATS);
    hud_->Toggle(DEBUGHUD_SHOW_STATS);
    EXPECT_EQ(5u, hud_->GetMode());
    // From mode 5, ToggleAll gives mode 2, which shows the mode text.
    hud_->ToggleAll();
    EXPECT_EQ(2u, hud_->GetMode());
    EXPECT_TRUE(hud_->GetModeText()->IsVisible());
    hud_->SetMode(0x12);
    EXPECT_EQ(0x12u, hud_->GetMode()) << "the whole mask is kept";

    // Each pair is a value set and the value read back. Negative and NaN read back as 0, 1.0009
    // reads back as 1.0, and 1e12 reads back as 4294967.295, which is 4294967295, the largest
    // 32-bit unsigned value, divided by 1000.
    const struct
    {
        float seconds;
        float readBack;
    } intervals[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {1.0009f, 1.0f}, {NAN, 0.0f}, {1e12f, 4294967.295f}};
    for (const auto& interval : intervals)
    {
        hud_->SetProfilerInterval(interval.seconds);
        EXPECT_FLOAT_EQ(interval.readBack, hud_->GetProfilerInterval()) << interval.seconds;
    }
}

TEST_F(DebugHudTest, TheStatsTextListsTheCountsThenTheApplicationValues)
{
    hud_->SetMode(DEBUGHUD_SHOW_STATS);
    // One frame fills the stats text with six count lines, one for each label.
    engine_->RunFrame();
    const std::vector<std::string> counts = Lines(hud_->GetStatsText()->GetText());
    ASSERT_EQ(6u, counts.size()) << hud_->GetStatsText()->GetText().CString();
    const char* const labels[] = {"Triangles ", "Batches ", "Views ", "Lights ", "Shadowmaps ", "Occluders "};
    // Each line must begin with its label at position 0.
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(0u, counts[i].find(labels[i])) << counts[i];

    // Setting FPS again replaces its value. Zone is removed, so a second reset finds nothing and
    // returns false.
    hud_->SetAppStats("FPS", Variant(60));
    hud_->SetAppStats("Aa", String("first"));
    hud_->SetAppStats("FPS", String("59"));
    hud_->SetAppStats("Zone", String("z"));
    EXPECT_TRUE(hud_->ResetAppStats("Zone"));
    EXPECT_FALSE(hud_->ResetAppStats("Zone"));
    // Update refreshes the texts without running a whole frame.
    hud_->Update();
    std::vector<std::string> lines = Lines(hud_->GetStatsText()->GetText());
    // Six counts, one empty line and two application values make nine lines. Aa comes before FPS
    // even though it was set after it.
    ASSERT_EQ(9u, lines.size());
    EXPECT_EQ("", lines[6]) << "an empty line before the application's values";
    EXPECT_EQ("Aa first", lines[7]);
    EXPECT_EQ("FPS 59", lines[8]);

    // The renderer's own counts of the frame, on request.
    hud_->SetUseRendererStats(true);
    // With the application values cleared, the text is back to the six count lines, now showing
    // the renderer's own counts.
    hud_->ClearAppStats();
    hud_->Update();
    lines = Lines(hud_->GetStatsText()->GetText());
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("Triangles " + std::to_string(renderer_->GetNumPrimitives()), lines[0]);
    EXPECT_EQ("Batches " + std::to_string(renderer_->GetNumBatches()), lines[1]);
    EXPECT_EQ("Views " + std::to_string(renderer_->GetNumViews()), lines[2]);
}

TEST_F(DebugHudTest, TheModeTextNamesTheRendererSettings)
{
    hud_->SetMode(DEBUGHUD_SHOW_MODE);
    // The settings are picked so that every field of the expected line is known. Only the Mode
    // field comes from the graphics back end.
    renderer_->SetTextureQuality(QUALITY_LOW);
    renderer_->SetMaterialQuality(QUALITY_MEDIUM);
    renderer_->SetSpecularLighting(false);
    renderer_->SetDrawShadows(true);
    renderer_->SetShadowMapSize(512);
    renderer_->SetShadowQuality(SHADOWQUALITY_LOW_16BIT);
    renderer_->SetMaxOccluderTriangles(0);
    renderer_->SetDynamicInstancing(true);
    hud_->Update();
    EXPECT_EQ(String("Tex:Low Mat:Med Specular:Off Shadows:On Size:512 Quality:16bit Low Occlusion:Off Instancing:On "
                     "Mode:OGL"),
        hud_->GetModeText()->GetText());

    // Material qualities beyond the named three read as the highest name.
    renderer_->SetMaterialQuality(QUALITY_MAX);
    renderer_->SetMaxOccluderTriangles(1000);
    // The 24-bit label appears only when the graphics device has a high-resolution shadow map
    // format; otherwise the same setting reads as 16-bit.
    renderer_->SetShadowQuality(SHADOWQUALITY_HIGH_24BIT);
    hud_->Update();
    const String text = hud_->GetModeText()->GetText();
    EXPECT_NE(NPOS, text.Find("Mat:High ")) << text.CString();
    EXPECT_NE(NPOS, text.Find("Occlusion:On ")) << text.CString();
    const char* const expectedShadows =
        context_->GetSubsystem<Graphics>()->GetHiresShadowMapFormat() ? "Quality:24bit High " : "Quality:16bit High ";
    EXPECT_NE(NPOS, text.Find(expectedShadows)) << text.CString();
}

TEST_F(DebugHudTest, HiddenTextsAreLeftAloneAndRemovedTextsComeBack)
{
    // In mode 0 every text is hidden, and Update leaves all three empty.
    hud_->Update();
    for (Text* text : {hud_->GetStatsText(), hud_->GetModeText(), hud_->GetProfilerText()})
        EXPECT_TRUE(text->GetText().Empty());

    UIElement* root = context_->GetSubsystem<UI>()->GetRoot();
    // Removing all of the root's children detaches the HUD texts. The next frame puts all three
    // back under the root.
    root->RemoveAllChildren();
    EXPECT_EQ(nullptr, hud_->GetStatsText()->GetParent());
    engine_->RunFrame();
    for (Text* text : {hud_->GetStatsText(), hud_->GetModeText(), hud_->GetProfilerText()})
        EXPECT_EQ(root, text->GetParent());
}

TEST_F(DebugHudTest, AProfilerFillsTheProfilerTextEveryInterval)
{
    hud_->SetMode(DEBUGHUD_SHOW_PROFILER);
    engine_->RunFrame();
    // The engine registers no profiler, so the profiler text stays empty.
    EXPECT_TRUE(hud_->GetProfilerText()->GetText().Empty()) << "the engine runs no profiler";

    // The test registers its own profiler and records one frame with a single block, so the
    // block's name can be found in the text.
    Profiler* profiler = new Profiler(context_);
    context_->RegisterSubsystem(profiler);
    profiler->BeginFrame();
    profiler->BeginBlock("HudBlock");
    profiler->EndBlock();
    profiler->EndFrame();
    // An interval of zero makes the next Update read the profiler at once.
    hud_->SetProfilerInterval(0.0f);
    hud_->Update();
    EXPECT_NE(NPOS, hud_->GetProfilerText()->GetText().Find("HudBlock"))
        << hud_->GetProfilerText()->GetText().CString();
    // After reading, the HUD starts a new interval, so the profiler's interval frame count drops
    // to zero.
    EXPECT_EQ(0u, profiler->GetIntervalFrames()) << "the HUD begins a new interval";

    hud_->SetProfilerMaxDepth(0);
    EXPECT_EQ(0u, hud_->GetProfilerMaxDepth());
    context_->RemoveSubsystem<Profiler>();
}

TEST_F(DebugHudTest, TheDefaultStyleGivesTheTextsAFont)
{
    ResourceCache* cache = context_->GetSubsystem<ResourceCache>();
    ASSERT_TRUE(cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    XMLFile* style = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    ASSERT_NE(nullptr, style);
    // A null style is accepted and clears the stored one.
    hud_->SetDefaultStyle(nullptr);
    EXPECT_EQ(nullptr, hud_->GetDefaultStyle());
    hud_->SetDefaultStyle(style);
    EXPECT_EQ(style, hud_->GetDefaultStyle());
    // Each text takes the DebugHudText style, which loads the monospaced font.
    for (Text* text : {hud_->GetStatsText(), hud_->GetModeText(), hud_->GetProfilerText()})
    {
        EXPECT_EQ(String("DebugHudText"), text->GetAppliedStyle());
        ASSERT_NE(nullptr, text->GetFont());
        EXPECT_EQ(String("Fonts/DejaVuSansMono.ttf"), text->GetFont()->GetName());
    }
    hud_->SetMode(DEBUGHUD_SHOW_ALL);
    engine_->RunFrame();
    // More than six rows of eight pixels each, so each row is taller than eight pixels on average.
    EXPECT_GT(hud_->GetStatsText()->GetHeight(), 6 * 8) << "six rows of text";
    // The UI now has batches, so the texts are drawn.
    EXPECT_FALSE(context_->GetSubsystem<UI>()->GetBatches().Empty());
}

// The settings line is longer than 640 pixels in the default style's font: the text wraps it at the window's width,
// so that every setting shows. In a window wide enough, each text keeps one row per line and its own width, so that
// a game's alignment of it holds.
TEST_F(DebugHudScreenTest, TheTextsFitTheWindowWidth)
{
    // Drawing shadows and instancing are switched off here.
    Renderer* renderer = context_->GetSubsystem<Renderer>();
    // The longest names and numbers the settings have.
    renderer->SetTextureQuality(QUALITY_HIGH);
    renderer->SetMaterialQuality(QUALITY_HIGH);
    renderer->SetSpecularLighting(false);
    renderer->SetDrawShadows(false);
    renderer->SetShadowMapSize(2048);
    renderer->SetShadowQuality(SHADOWQUALITY_HIGH_24BIT);
    renderer->SetMaxOccluderTriangles(0);
    renderer->SetDynamicInstancing(false);
    hud_->SetMode(DEBUGHUD_SHOW_ALL);
    hud_->SetAppStats("A long application value",
        String("that runs on and on past the end of a small window, and on again for a while after that"));
    // The flag is cleared first, so a true value afterwards proves this frame was captured.
    capture_->taken_ = false;
    engine_->RunFrame();
    ASSERT_TRUE(capture_->taken_);
    // The screenshot is saved for viewing only: nothing below reads the file.
    const std::filesystem::path dir = std::filesystem::path(MORVEK_BINARY_DIR) / "Screenshots";
    std::filesystem::create_directories(dir);
    capture_->image_->SavePNG((dir / "DebugHud640.png").c_str());

    Text* mode = hud_->GetModeText();
    const String& line = mode->GetText();
    // The wrapping comes from the Text element's rows; no newline is inserted into the string.
    ASSERT_EQ(NPOS, line.Find('\n')) << "the text itself stays one line";
    EXPECT_NE(NPOS, line.Find("Mode:OGL"));
    EXPECT_GE(mode->GetNumRows(), 2u) << "the line is wrapped";
    for (Text* text : {hud_->GetStatsText(), mode})
    {
        ASSERT_GT(text->GetNumRows(), 0u);
        // Every row must end inside the 640-pixel window.
        for (unsigned row = 0; row < text->GetNumRows(); ++row)
            EXPECT_LE(text->GetScreenPosition().x + text->GetRowWidths(row), 640) << row;
    }
    // The mode text is aligned to the bottom, so its lower edge is at y = 480.
    EXPECT_EQ(480, mode->GetScreenPosition().y + mode->GetHeight()) << "at the bottom of the window";

    // The last character, the L of OGL, is drawn inside the window: text colour in its box, on the black frame.
    const unsigned last = mode->GetNumChars() - 1;
    // The last character's screen box is the text's screen position plus that character's offset.
    const IntVector2 position = mode->GetScreenPosition() + mode->GetCharPositions(last);
    const IntVector2 size = mode->GetCharSizes(last);
    ASSERT_LE(position.x + size.x, 640);
    // The background is black, so pixels with red above 0.5 come from the glyph. More than four of
    // them mean the L is visible.
    int lit = 0;
    for (int y = position.y; y < position.y + size.y; ++y)
    {
        for (int x = position.x; x < position.x + size.x; ++x)
            lit += capture_->image_->GetPixel(x, y).r > 0.5f ? 1 : 0;
    }
    EXPECT_GT(lit, 4) << "the L shows";

    Text* stats = hud_->GetStatsText();
    // Eight lines (six counts, one empty line and one application value) take nine rows, because
    // the long value wraps into two rows at 640 pixels.
    EXPECT_EQ(640, stats->GetWidth()) << "the application's long line wraps too";
    EXPECT_EQ(9u, stats->GetNumRows());
    // In a window 1200 pixels wide, the next frame turns wrapping off and each text shrinks to its
    // content.
    ASSERT_TRUE(context_->GetSubsystem<Graphics>()->SetMode(1200, 480));
    engine_->RunFrame();
    for (Text* text : {stats, mode})
    {
        EXPECT_FALSE(text->GetWordwrap());
        EXPECT_LT(text->GetWidth(), 1200);
    }
    EXPECT_EQ(1u, mode->GetNumRows());
    // Unwrapped, the mode text is one row exactly as wide as the element.
    EXPECT_EQ(mode->GetRowWidths(0), mode->GetWidth());
    EXPECT_EQ(8u, stats->GetNumRows());

    // Right-aligned, as a game may place it, the statistics keep to the right edge.
    stats->SetHorizontalAlignment(HA_RIGHT);
    hud_->SetAppStats("A long application value", String("short"));
    engine_->RunFrame();
    // Right-aligned, the text's right edge sits on the window's edge at 1200, and the short value
    // keeps it under 400 pixels wide.
    EXPECT_EQ(1200, stats->GetScreenPosition().x + stats->GetWidth());
    EXPECT_LT(stats->GetWidth(), 400);
}
