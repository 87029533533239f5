// What the user is told when a material, technique, model, render path or view target fails: one report per
// failure naming the file and the reason; and a scene with a broken shader still draws everything else.
#include "ViewTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/XMLFile.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

// Pixels read back from the screen are compared with these, red in the low byte; BLUE is also the
// fog colour set in SetUp, which the tests read where nothing was drawn.
constexpr unsigned RED = 0x0000ffu;
constexpr unsigned BLUE = 0xff0000u;

// Copies the engine string by its length into a std::string, so that find() can search it and
// gtest can compare and print it.
std::string Str(const String& text) { return std::string(text.CString(), text.Length()); }

class RendererFailureReportTest : public ViewFixture
{
public:
    void SetUp() override
    {
        SetUpViews(0);
        // When the views could not be set up, the folder and the zone are not added on top of a
        // failed setup.
        if (HasFatalFailure())
            return;
        // Found before the engine's data, so that the broken files can stand in for its own.
        ASSERT_TRUE(cache_->AddResourceDir(dir_.Path().c_str(), 0));
        // The shader test reads BLUE where the broken box would stand, so the empty screen shows
        // this fog colour. Fog begins at 100, far past the boxes at depth 5, so the red box keeps
        // its own colour.
        Zone* zone = AddZone(Vector3::ZERO, 500.0f, 0);
        zone->SetFogColor(Color::BLUE);
        zone->SetFogStart(100.0f);
        zone->SetFogEnd(140.0f);
    }

    // Writes into the temporary folder that SetUp puts ahead of the engine data, so a later
    // request for the same name gets this text.
    void Write(const std::string& name, const std::string& text) { dir_.WriteFile(name, text); }

    /// A render path read from a file of the test's folder.
    bool LoadRenderPath(RenderPath& path, const std::string& name, const std::string& text)
    {
        Write(name, text);
        // The file goes through the cache like any resource, so the render path's reports name it
        // by this relative path, as the expected texts "Render path 'RenderPaths/...'" require.
        return path.Load(cache_->GetResource<XMLFile>(name.c_str()));
    }

    // The folder behind Write; SetUp adds it to the cache before the engine's own data.
    MorvekTest::TempDirectory dir_;
    using ViewFixture::cache_;
};

// One failure to provoke: a label for the trace, the action that causes it, and the texts its
// report must hold.
struct FailureCase
{
    const char* what_;
    // Takes the fixture so that it can write files and ask the cache. It runs twice, and the
    // second run must report nothing.
    std::function<void(RendererFailureReportTest&)> run_;
    /// Texts the report must hold: the file and the reason.
    std::vector<std::string> expected_;
};

TEST_F(RendererFailureReportTest, EachFailureIsReportedOnceWithItsFileAndReason)
{
    // The cases run in order on one fixture, so they share the folder, the cache and whatever the
    // cache already holds.
    const std::vector<FailureCase> cases = {
        {"a material that is not XML",
            [](RendererFailureReportTest& t) {
                t.Write("Materials/Broken.xml", "<material>\n  <technique name=");
                t.cache_->GetResource<Material>("Materials/Broken.xml");
            },
            {"Material 'Materials/Broken.xml'", "is not valid XML at line 2, column"}},
        {"a material naming a missing technique",
            [](RendererFailureReportTest& t) {
                // The XML is well formed. Only the technique it names is missing, both from the
                // folder and from the engine data.
                t.Write("Materials/NoTechnique.xml",
                    "<material><technique name=\"Techniques/Nowhere.xml\"/></material>");
                t.cache_->GetResource<Material>("Materials/NoTechnique.xml");
            },
            {"Material 'Materials/NoTechnique.xml'", "technique 'Techniques/Nowhere.xml' was not found"}},
        {"a material naming a broken texture",
            [](RendererFailureReportTest& t) {
                // The texture file exists but its bytes are not an image, so the material fails at
                // loading the texture, not at finding it.
                t.Write("Textures/Scribble.png", "not an image");
                t.Write("Materials/NoTexture.xml",
                    "<material><texture unit=\"diffuse\" name=\"Textures/Scribble.png\"/>"
                    "</material>");
                t.cache_->GetResource<Material>("Materials/NoTexture.xml");
            },
            {"Material 'Materials/NoTexture.xml'", "texture 'Textures/Scribble.png' could not be loaded"}},
        {"a technique that is not XML",
            [](RendererFailureReportTest& t) {
                t.Write("Techniques/Broken.xml", "<technique vs=");
                t.cache_->GetResource<Technique>("Techniques/Broken.xml");
            },
            {"Technique 'Techniques/Broken.xml'", "is not valid XML at line 1, column"}},
        {"a technique of absurdly many passes",
            [](RendererFailureReportTest& t) {
                std::string text = "<technique>";
                // The bound is inclusive, so MAX_TECHNIQUE_PASSES + 1 passes are written, one over
                // the limit. The numbered names p0, p1, ... keep every pass name distinct.
                for (unsigned i = 0; i <= MAX_TECHNIQUE_PASSES; ++i)
                    text += "<pass name=\"p" + std::to_string(i) + "\"/>";
                t.Write("Techniques/Many.xml", text + "</technique>");
                t.cache_->GetResource<Technique>("Techniques/Many.xml");
            },
            {"Technique 'Techniques/Many.xml'", "has more than 256 passes"}},
        {"a model that is not a model",
            [](RendererFailureReportTest& t) {
                // A file under a model's name that holds plain text instead of model data.
                t.Write("Models/Text.mdl", "plain text");
                t.cache_->GetResource<Model>("Models/Text.mdl");
            },
            {"Model 'Models/Text.mdl'", "is not a model file"}},
        {"a render target of divisor zero",
            [](RendererFailureReportTest& t) {
                // The load is expected to succeed: the zero divisor is reported and corrected
                // rather than rejecting the file, as the expected "taken as 1 pixel" says.
                RenderPath path;
                EXPECT_TRUE(t.LoadRenderPath(path, "RenderPaths/Zero.xml",
                    "<renderpath><rendertarget name=\"half\" sizedivisor=\"0 2\"/></renderpath>"));
            },
            {"Render path 'RenderPaths/Zero.xml'", "render target 'half' has the size divisor 0 2",
                "taken as 1 pixel"}},
    };

    for (const FailureCase& failure : cases)
    {
        SCOPED_TRACE(failure.what_);
        // A capture per case, so one case's report cannot satisfy another case's expectations.
        DiagnosticCapture capture;
        failure.run_(*this);
        // TakeText hands over the captured text and leaves the capture empty, which is why the
        // second run below can expect an empty string.
        const std::string text = Str(capture.TakeText());
        for (const std::string& expected : failure.expected_)
            EXPECT_NE(text.find(expected), std::string::npos) << "missing \"" << expected << "\" in:\n" << text;
        // The first expected text names the file. Searching again from one past its first match
        // finds nothing only if the report was given once.
        const std::string& first = failure.expected_.front();
        EXPECT_EQ(text.find(first, text.find(first) + 1), std::string::npos) << text;
        // Failing again the same way says nothing new.
        failure.run_(*this);
        EXPECT_EQ(Str(capture.TakeText()), "");
    }
}

// A box whose shader does not compile is left out; the frame goes on and draws the other box, frame after frame,
// and the compiler's complaint is reported once.
TEST_F(RendererFailureReportTest, ABrokenShaderLeavesOutItsBatchesAndTheRestIsDrawn)
{
    // Only the vertex stage uses a name declared nowhere, so the report must name that stage and
    // quote the compiler's complaint about the name.
    Write("Shaders/GLSL/Broken.glsl",
        "#version 120\n"
        "void VS() { gl_Position = notDeclaredAnywhere; }\n"
        "void PS() { gl_FragColor = vec4(1.0); }\n");
    // The technique names the broken shader for both stages and has one base pass, so every batch
    // of the material uses it.
    Write("Techniques/Broken.xml", "<technique vs=\"Broken\" ps=\"Broken\"><pass name=\"base\"/></technique>");
    // The materials are made in code, so only the technique and the shader come from the folder.
    SharedPtr<Material> broken(new Material(context_));
    broken->SetTechnique(0, cache_->GetResource<Technique>("Techniques/Broken.xml"));
    SharedPtr<Material> red(new Material(context_));
    // The unlit technique comes from the engine data, and the red diffuse colour makes the left
    // box draw as RED.
    red->SetTechnique(0, cache_->GetResource<Technique>("Techniques/Unlit.xml"));
    red->SetShaderParameter("MatDiffColor", Color::RED);

    ShowScene();
    // The box at x -1.5 appears in the left half of the screen, where a quarter of the width is
    // read; the broken box at x 1.5 is read at three quarters.
    AddModel(Vector3(-1.5f, 0.0f, 5.0f), red);
    AddModel(Vector3(1.5f, 0.0f, 5.0f), broken);

    DiagnosticCapture capture;
    // Three frames: the broken batch must be left out every frame, not only on the frame the
    // compile fails, and the report must not repeat.
    for (int frame = 0; frame < 3; ++frame)
    {
        DrawFrame();
        EXPECT_EQ(ScreenPixel(WIDTH / 4, HEIGHT / 2), RED) << "frame " << frame;
        // Where the broken box stands, the screen keeps the fog colour, so its batch drew nothing
        // at all.
        EXPECT_EQ(ScreenPixel(WIDTH * 3 / 4, HEIGHT / 2), BLUE) << "frame " << frame;
    }
    const std::string text = Str(capture.TakeText());
    const std::string expected = "Shader 'Shaders/GLSL/Broken.glsl': vertex stage";
    ASSERT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("notDeclaredAnywhere"), std::string::npos) << text;
    // Searching past the first match finds no second report across all three frames.
    EXPECT_EQ(text.find(expected, text.find(expected) + 1), std::string::npos) << text;
}

// Render targets whose size is not a finite positive number are made 1 x 1 rather than cast from a NaN or grown to
// the largest texture; a target the device cannot make is reported once and the frame goes on without it.
TEST_F(RendererFailureReportTest, RenderTargetsOfInvalidSizeOrFormat)
{
    // Held by a SharedPtr because the viewport takes it through SetRenderPath later.
    SharedPtr<RenderPath> path(new RenderPath());
    // Made before loading, because the size reports come when the file is read and the format
    // report comes while drawing.
    DiagnosticCapture capture;
    ASSERT_TRUE(LoadRenderPath(*path, "RenderPaths/Odd.xml",
        "<renderpath>"
        "<rendertarget name=\"nan\" sizemultiplier=\"nan 1\"/>"
        "<rendertarget name=\"zero\" sizedivisor=\"0 0\"/>"
        "<rendertarget name=\"inf\" size=\"inf -3\"/>"
        "<rendertarget name=\"half\" sizedivisor=\"2 2\"/>"
        "<command type=\"clear\" color=\"0 0 1 1\" output=\"viewport\"/>"
        "<command type=\"quad\" vs=\"CopyFramebuffer\" ps=\"CopyFramebuffer\" output=\"half\">"
        "<texture unit=\"diffuse\" name=\"Textures/NotThere.png\"/></command>"
        "</renderpath>"));
    // All four targets are kept: the ones with bad sizes are corrected, not dropped.
    EXPECT_EQ(path->GetNumRenderTargets(), 4u);
    const std::string loadText = Str(capture.TakeText());
    // Each target with a bad size is named in the load reports.
    for (const char* target : {"'nan'", "'zero'", "'inf'"})
        EXPECT_NE(loadText.find(target), std::string::npos) << target << " in:\n" << loadText;
    // 'half' has a valid divisor, so nothing is reported about it.
    EXPECT_EQ(loadText.find("'half'"), std::string::npos) << loadText;

    // A format the device does not have: the target cannot be made.
    RenderTargetInfo bad = *path->GetRenderTarget(3);
    // The copy keeps half's divisor of 2 2, so it asks for half the viewport, which the expected
    // message gives as 32 x 24. Only its name and format differ.
    bad.name_ = "unmakeable";
    bad.format_ = 0x1234;
    // Added after loading, so its failure can only show when a view makes the targets during a
    // frame.
    path->AddRenderTarget(bad);

    Viewport* viewport = ShowScene();
    viewport->SetRenderPath(path);
    // Two frames: the unmakeable target and the missing texture are reported on the first frame
    // and must not be reported again on the second.
    for (int frame = 0; frame < 2; ++frame)
        DrawFrame();
    View* view = viewport->GetView();
    ASSERT_NE(view, nullptr);
    for (const char* name : {"nan", "zero", "inf"})
    {
        Texture2D* buffer = view->GetRenderTargetBuffer(StringHash(name));
        ASSERT_NE(buffer, nullptr) << name;
        EXPECT_EQ(buffer->GetWidth(), 1) << name;
        // "nan 1" breaks only the width. The height multiplier of 1 keeps the full viewport
        // height, so 'nan' is 1 x HEIGHT while 'zero' and 'inf' are 1 x 1.
        EXPECT_EQ(buffer->GetHeight(), std::string(name) == "nan" ? HEIGHT : 1) << name;
    }
    // A divisor of 2 halves the viewport width.
    EXPECT_EQ(view->GetRenderTargetBuffer(StringHash("half"))->GetWidth(), WIDTH / 2);
    // The target the device cannot make gets no buffer, yet the frame runs on.
    EXPECT_EQ(view->GetRenderTargetBuffer(StringHash("unmakeable")), nullptr);
    // The clear command to blue still drew, despite the missing target and the missing quad
    // texture.
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), BLUE);

    const std::string frameText = Str(capture.TakeText());
    const std::string target = "Render target 'unmakeable': a 32 x 24 texture";
    EXPECT_NE(frameText.find(target), std::string::npos) << frameText;
    EXPECT_EQ(frameText.find(target, frameText.find(target) + 1), std::string::npos) << frameText;
    // The quad's texture exists neither in the folder nor in the engine data; it is reported once
    // over both frames.
    const std::string texture = "Render path texture 'Textures/NotThere.png': was not found";
    EXPECT_NE(frameText.find(texture), std::string::npos) << frameText;
    EXPECT_EQ(frameText.find(texture, frameText.find(texture) + 1), std::string::npos) << frameText;
}

}

namespace
{

// A renderer whose default render path file is broken says so when a view first draws with it, once; a game that
// never shows a scene is not told about a file it does not need.
class DefaultRenderPathReportTest : public MorvekTest::GraphicsTest
{
};

TEST_F(DefaultRenderPathReportTest, ABrokenDefaultRenderPathIsReportedWhenAViewUsesIt)
{
    MorvekTest::TempDirectory dir;
    // The file stops inside an attribute, so it cannot be read as XML.
    dir.WriteFile("RenderPaths/Forward.xml", "<renderpath><command type=");
    // The subsystems are registered by hand, so that the cache holds only the test's folder.
    RegisterSceneLibrary(context_);
    context_->RegisterSubsystem(new Time(context_));
    context_->RegisterSubsystem(new FileSystem(context_));
    SharedPtr<ResourceCache> cache(new ResourceCache(context_));
    context_->RegisterSubsystem(cache);
    // The only resource directory, so the broken RenderPaths/Forward.xml here is the file the
    // renderer takes as its default path.
    ASSERT_TRUE(cache->AddResourceDir(dir.Path().c_str()));
    SharedPtr<Renderer> renderer(new Renderer(context_));
    context_->RegisterSubsystem(renderer);

    DiagnosticCapture capture;
    // Opening the window initialises the renderer, yet nothing is reported, because the broken
    // file is not needed until a view draws.
    OpenWindow(32, 24);
    ASSERT_TRUE(renderer->IsInitialized());
    EXPECT_EQ(Str(capture.TakeText()), "");

    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    Camera* camera = scene->CreateChild("Camera")->CreateComponent<Camera>();
    // One viewport with a camera in an otherwise empty scene is enough for a view to draw with the
    // default render path.
    renderer->SetViewport(0, new Viewport(context_, scene, camera));
    for (int frame = 0; frame < 2; ++frame)
    {
        // Update, BeginFrame, Render, EndFrame: the order an engine frame takes.
        renderer->Update(0.016f);
        ASSERT_TRUE(graphics_->BeginFrame());
        renderer->Render();
        graphics_->EndFrame();
    }
    // The whole text captured over both frames is exactly one report: the file, the reason and
    // what follows from it.
    EXPECT_EQ(Str(capture.TakeText()),
        "Render path 'RenderPaths/Forward.xml': is not valid XML: views with the default render path draw nothing");

    // The scene goes first, then the renderer before the cache, in the same order as
    // RendererFixture::TearDown.
    scene.Reset();
    context_->RemoveSubsystem<Renderer>();
    renderer.Reset();
    context_->RemoveSubsystem<ResourceCache>();
}

}
