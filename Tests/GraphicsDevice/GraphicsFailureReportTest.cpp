// What the user is told when a shader, a shader program or a texture fails: one report per failure, naming the
// file and the reason, collected here through a DiagnosticCapture as the player would print it.
#include "ShaderTestSupport.h"

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Both stages compile unless BROKEN is defined, which breaks the vertex stage.
const char* const BREAKABLE_SHADER = "#version 120\n"
                                     "#ifdef COMPILEVS\n"
                                     "attribute vec4 iPos;\n"
                                     "#endif\n"
                                     "void VS()\n"
                                     "{\n"
                                     "#ifdef BROKEN\n"
                                     "    gl_Position = undeclaredThing;\n"
                                     "#else\n"
                                     "    gl_Position = iPos;\n"
                                     "#endif\n"
                                     "}\n"
                                     "void PS() { gl_FragColor = vec4(1.0); }\n";

// Each compiles on its own; the vertex stage of the first and the pixel stage of the second disagree on the type of
// vLink, which only the link finds.
const char* const LINK_VERTEX_SHADER = "#version 120\n"
                                       "#ifdef COMPILEVS\n"
                                       "attribute vec4 iPos;\n"
                                       "#endif\n"
                                       "varying vec4 vLink;\n"
                                       "void VS() { vLink = iPos; gl_Position = iPos; }\n"
                                       "void PS() { gl_FragColor = vLink; }\n";
const char* const LINK_PIXEL_SHADER = "#version 120\n"
                                      "varying vec3 vLink;\n"
                                      "void VS() { vLink = vec3(0.0); gl_Position = vec4(0.0); }\n"
                                      "void PS() { gl_FragColor = vec4(vLink, 1.0); }\n";

class GraphicsFailureReportTest : public ShaderWindowTest
{
public:
    // The cases of the table reach these through a reference.
    using GraphicsTest::graphics_;
    using ShaderTest::cache_;
    using ShaderTest::Load;
    using ShaderTest::Write;
    /// Activate a vertex and a pixel variation, as a batch would.
    void Activate(const char* vsFile, const char* vsDefines, const char* psFile, const char* psDefines)
    {
        Shader* vs = Load(vsFile);
        Shader* ps = Load(psFile);
        ASSERT_NE(vs, nullptr);
        ASSERT_NE(ps, nullptr);
        graphics_->SetShaders(vs->GetVariation(VS, vsDefines), ps->GetVariation(PS, psDefines));
    }

    /// A PNG file of a plain 4 x 4 image.
    void WritePng(const std::string& name)
    {
        SharedPtr<Image> image(new Image(context_));
        ASSERT_TRUE(image->SetSize(4, 4, 4));
        ASSERT_TRUE(image->SavePNG(String((data_.Path() + "/" + name).c_str())));
    }
};

struct FailureCase
{
    const char* what_;
    /// Writes the files and does what fails.
    std::function<void(GraphicsFailureReportTest&)> run_;
    /// Texts the report must hold: the file and the reason.
    std::vector<std::string> expected_;
};

TEST_F(GraphicsFailureReportTest, EachFailureIsReportedOnceWithItsFileAndReason)
{
    const std::vector<FailureCase> cases = {
        {"a vertex stage that does not compile",
            [](GraphicsFailureReportTest& t) {
                t.Write("Shaders/Breakable.glsl", BREAKABLE_SHADER);
                t.Activate("Shaders/Breakable.glsl", "BROKEN SKINNED", "Shaders/Breakable.glsl", "");
            },
            {"Shader 'Shaders/Breakable.glsl'", "vertex stage with defines 'BROKEN SKINNED'", "does not compile",
                "undeclaredThing"}},
        {"stages that do not link",
            [](GraphicsFailureReportTest& t) {
                t.Write("Shaders/LinkA.glsl", LINK_VERTEX_SHADER);
                t.Write("Shaders/LinkB.glsl", LINK_PIXEL_SHADER);
                t.Activate("Shaders/LinkA.glsl", "", "Shaders/LinkB.glsl", "");
            },
            {"Shader program 'Shaders/LinkA.glsl' + 'Shaders/LinkB.glsl'", "vertex stage without defines",
                "pixel stage without defines", "do not link", "vLink"}},
        {"a missing include",
            [](GraphicsFailureReportTest& t) { t.Load("Shaders/Includer.glsl", "#include \"Nowhere.glsl\"\n"); },
            {"Shader 'Shaders/Includer.glsl'", "include file 'Shaders/Nowhere.glsl'", "was not found"}},
        {"a file that includes itself",
            [](GraphicsFailureReportTest& t) {
                t.Write("Shaders/Loop.glsl", "#include \"LoopBack.glsl\"\n");
                t.Load("Shaders/LoopBack.glsl", "#include \"Loop.glsl\"\n");
            },
            {"Shader 'Shaders/LoopBack.glsl'", "includes itself"}},
        {"a missing shader asked for by name",
            [](GraphicsFailureReportTest& t) { t.graphics_->GetShader(VS, "Absent", ""); },
            {"Shader 'Shaders/GLSL/Absent.glsl'", "was not found in the resource folder"}},
        {"an image that does not decode",
            [](GraphicsFailureReportTest& t) {
                t.Write("Textures/Garbage.png", "this is not an image");
                t.cache_->GetResource<Texture2D>("Textures/Garbage.png");
            },
            {"Texture 'Textures/Garbage.png'", "could not be decoded"}},
        {"an image cut within its pixels",
            [](GraphicsFailureReportTest& t) {
                // An uncompressed 64 x 64 RGB TGA holding one row of its pixels.
                std::string tga(18, '\0');
                tga[2] = 2;
                tga[12] = 64;
                tga[14] = 64;
                tga[16] = 24;
                t.Write("Textures/Cut.tga", tga + std::string(64 * 3, 'x'));
                t.cache_->GetResource<Texture2D>("Textures/Cut.tga");
            },
            {"Texture 'Textures/Cut.tga'", "could not be decoded: the file ends within its pixel data"}},
        {"a texture parameter file that is not XML",
            [](GraphicsFailureReportTest& t) {
                t.WritePng("Textures/Plain.png");
                t.Write("Textures/Plain.xml", "<texture><filter mode=");
                t.cache_->GetResource<Texture2D>("Textures/Plain.png");
            },
            {"Texture 'Textures/Plain.png'", "parameter file 'Textures/Plain.xml'", "not valid XML"}},
        {"a cube description that is not XML",
            [](GraphicsFailureReportTest& t) {
                t.Write("Textures/Cube.xml", "<cubemap><face name=");
                t.cache_->GetResource<TextureCube>("Textures/Cube.xml");
            },
            {"Texture 'Textures/Cube.xml'", "not valid XML"}},
        {"a missing cube face",
            [](GraphicsFailureReportTest& t) {
                t.WritePng("Textures/Face.png");
                t.Write("Textures/Holed.xml", "<cubemap><face name=\"Face.png\"/><face name=\"Hole.png\"/></cubemap>");
                t.cache_->GetResource<TextureCube>("Textures/Holed.xml");
            },
            {"Texture 'Textures/Holed.xml'", "negative X face 'Textures/Hole.png' was not found"}},
        {"a cube face that does not decode",
            [](GraphicsFailureReportTest& t) {
                t.Write("Textures/Bad.png", "not a picture");
                t.Write("Textures/BadFace.xml", "<cubemap><face name=\"Bad.png\"/></cubemap>");
                t.cache_->GetResource<TextureCube>("Textures/BadFace.xml");
            },
            {"Texture 'Textures/BadFace.xml'", "positive X face 'Textures/Bad.png' could not be decoded"}},
        {"a cube image too small for its layout",
            [](GraphicsFailureReportTest& t) {
                t.WritePng("Textures/Tiny.png");
                t.Write("Textures/Tiny.xml", "<cubemap><image name=\"Tiny.png\" layout=\"horizontal\"/></cubemap>");
                t.cache_->GetResource<TextureCube>("Textures/Tiny.xml");
            },
            {"Texture 'Textures/Tiny.xml'", "'Textures/Tiny.png' cannot be cut"}},
        {"a volume description without an image",
            [](GraphicsFailureReportTest& t) {
                t.Write("Textures/Empty3D.xml", "<texture3d/>");
                t.cache_->GetResource<Texture3D>("Textures/Empty3D.xml");
            },
            {"Texture 'Textures/Empty3D.xml'", "names neither"}},
    };

    for (const FailureCase& failure : cases)
    {
        SCOPED_TRACE(failure.what_);
        DiagnosticCapture capture;
        failure.run_(*this);
        if (HasFatalFailure())
            return;
        const std::string text = Str(capture.TakeText());
        for (const std::string& expected : failure.expected_)
            EXPECT_NE(text.find(expected), std::string::npos) << "missing \"" << expected << "\" in:\n" << text;
        // One report, and none when the same thing fails again.
        const std::string& first = failure.expected_.front();
        EXPECT_EQ(text.find(first, text.find(first) + 1), std::string::npos) << text;
        failure.run_(*this);
        EXPECT_EQ(Str(capture.TakeText()), "");
    }
}

// The expansion of includes is bounded in count and in size, so that a few small files that include each other
// many times over fail at once instead of growing gigabytes of source.
TEST_F(GraphicsFailureReportTest, IncludesThatMultiplyFailWithTheirReason)
{
    // Seven levels, each including the next ten times: ten million includes if nothing stopped it.
    for (int level = 0; level < 7; ++level)
    {
        std::string text = "float level" + std::to_string(level) + ";\n";
        for (int i = 0; i < 10 && level < 6; ++i)
            text += "#include \"Level" + std::to_string(level + 1) + ".glsl\"\n";
        Write("Shaders/Level" + std::to_string(level) + ".glsl", text);
    }
    DiagnosticCapture capture;
    EXPECT_EQ(Load("Shaders/Level0.glsl"), nullptr);
    EXPECT_NE(Str(capture.TakeText()).find("Shader 'Shaders/Level0.glsl': more than 1024 includes"), std::string::npos);

    // Two includes of a 9 MB file pass the bound on the expanded source.
    Write("Shaders/Big.glsl", std::string(9 * 1024 * 1024, ' ') + "\n");
    EXPECT_EQ(Load("Shaders/Twice.glsl", "#include \"Big.glsl\"\n#include \"Big.glsl\"\n"), nullptr);
    EXPECT_NE(Str(capture.TakeText()).find("Shader 'Shaders/Twice.glsl': the source with its includes is larger than"),
        std::string::npos);

    // Once is within the bound, and a shader that failed to reload keeps the sources it had.
    Shader* once = Load("Shaders/Once.glsl", "#include \"Big.glsl\"\nvoid VS() {}\n");
    ASSERT_NE(once, nullptr);
    const unsigned length = once->GetSourceCode(VS).Length();
    Write("Shaders/Once.glsl", "#include \"Big.glsl\"\n#include \"Big.glsl\"\n");
    EXPECT_FALSE(cache_->ReloadResource(once));
    EXPECT_EQ(once->GetSourceCode(VS).Length(), length);
    EXPECT_NE(Str(capture.TakeText()).find("Shader 'Shaders/Once.glsl'"), std::string::npos);
}

// Asking for a missing shader every frame reports it once, and so does a new device that asks for it again:
// what the user has been told in this run is not told again.
TEST_F(GraphicsFailureReportTest, AMissingShaderIsReportedOncePerRun)
{
    DiagnosticCapture capture;
    graphics_->GetShader(PS, "Gone", "");
    EXPECT_NE(Str(capture.TakeText()).find("Shaders/GLSL/Gone.glsl"), std::string::npos);
    graphics_->GetShader(VS, "Other", "");
    graphics_->GetShader(PS, "Gone", "");
    EXPECT_EQ(Str(capture.TakeText()).find("Gone"), std::string::npos);

    DestroyGraphics();
    graphics_ = new Graphics(context_);
    context_->RegisterSubsystem(graphics_);
    graphics_->GetShader(VS, "Other", "");
    graphics_->GetShader(VS, "Gone", "");
    EXPECT_EQ(Str(capture.TakeText()), "");
}

}
