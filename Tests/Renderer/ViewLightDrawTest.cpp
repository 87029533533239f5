// The renderer's light restrictions and the shaders of the light pre-pass and deferred paths on a real device:
// light scissor rectangles and stencil marking (with the 8-bit reference wrapping); every variation of the
// shipped G-buffer, material and deferred passes compiles and links, and so does the light volume shader for
// every vertex and pixel define string the renderer can ask for, with and without PREPASS; the shipped render
// paths load.
#include "RendererFixtureTestSupport.h"

#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <set>
#include <string>
#include <utility>

using namespace Morvek;

namespace
{

constexpr int SIZE = 32;

std::string Str(const String& text) { return std::string(text.CString(), text.Length()); }

class ViewLightDrawTest : public MorvekTest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        if (HasFatalFailure())
            return;
        OpenWindow(SIZE, SIZE);
        ASSERT_TRUE(renderer_->IsInitialized());
    }

    /// A camera at the origin looking along +Z and a light at a position, in a scene of their own.
    void MakeScene()
    {
        scene_ = new Scene(context_);
        camera_ = scene_->CreateChild("Camera")->CreateComponent<Camera>();
    }

    Light* AddLight(LightType type, const Vector3& position, float range)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* light = node->CreateComponent<Light>();
        light->SetLightType(type);
        light->SetRange(range);
        return light;
    }

    /// Stencil value of the window pixel at (x, y) from the top left.
    int Stencil(int x, int y)
    {
        unsigned char value = 0;
        glReadPixels(x, SIZE - 1 - y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
        return value;
    }

    /// Compile each variation once and link each pair.
    void ExpectAllLink(const std::set<std::pair<ShaderVariation*, ShaderVariation*>>& pairs)
    {
        std::set<ShaderVariation*> compiled;
        for (const auto& pair : pairs)
        {
            for (ShaderVariation* variation : {pair.first, pair.second})
            {
                ASSERT_NE(variation, nullptr);
                if (compiled.insert(variation).second)
                {
                    EXPECT_TRUE(variation->Create())
                        << Str(variation->GetName()) << " " << Str(variation->GetDefines()) << ":\n"
                        << Str(variation->GetCompilerOutput());
                }
            }
        }
        for (const auto& pair : pairs)
        {
            graphics_->SetShaders(pair.first, pair.second);
            ShaderProgram* program = graphics_->GetShaderProgram(pair.first, pair.second);
            ASSERT_NE(program, nullptr);
            EXPECT_NE(program->GetGPUObjectName(), 0u)
                << Str(pair.first->GetDefines()) << " / " << Str(pair.second->GetDefines()) << ":\n"
                << Str(program->GetLinkerOutput());
        }
    }

    SharedPtr<Scene> scene_;
    Camera* camera_ = nullptr;
};

}

TEST_F(ViewLightDrawTest, EveryVariationOfTheGBufferPassesCompilesAndLinks)
{
    std::set<std::pair<ShaderVariation*, ShaderVariation*>> pairs;
    unsigned numPasses = 0;
    for (const char* name : {"Techniques/NoTexture.xml", "Techniques/Textured.xml"})
    {
        Technique* technique = cache_->GetResource<Technique>(name);
        ASSERT_NE(technique, nullptr) << name;
        for (const char* passName : {"prepass", "material", "deferred"})
        {
            Pass* pass = technique->GetPass(passName);
            ASSERT_NE(pass, nullptr) << name << " " << passName;
            ++numPasses;
            renderer_->LoadPassVariations(technique, passName);
            ASSERT_FALSE(pass->GetVertexShaders().Empty());
            for (ShaderVariation* vs : pass->GetVertexShaders())
            {
                for (ShaderVariation* ps : pass->GetPixelShaders())
                    pairs.insert(std::make_pair(vs, ps));
            }
        }
    }
    EXPECT_EQ(numPasses, 6u);
    // Per technique: prepass 4 x 2, material and deferred 20 x 2 each.
    EXPECT_EQ(pairs.size(), 2u * (4u * 2u + 2u * 20u * 2u));
    ExpectAllLink(pairs);
}

TEST_F(ViewLightDrawTest, LightVolumesCompileForEveryDefineString)
{
    // The define strings are built when shaders are refreshed, as at the first update.
    renderer_->RefreshShaders();
    const char* vertexDefines[] = {"", "DIRLIGHT", "ORTHO", "DIRLIGHT ORTHO"};
    std::set<std::pair<ShaderVariation*, ShaderVariation*>> pairs;
    for (const char* extra : {"", "PREPASS"})
    {
        for (unsigned i = 0; i < NUM_LIGHT_VOLUME_PS_VARIATIONS; ++i)
        {
            const String psDefines = renderer_->GetLightVolumePSDefines(i) + extra;
            ASSERT_TRUE(psDefines.StartsWith("PERPIXEL")) << i;
            ShaderVariation* ps = graphics_->GetShader(PS, "LightVolume", psDefines);
            ASSERT_NE(ps, nullptr) << Str(psDefines);
            // The vertex stage follows the light kind and the projection.
            const bool directional = psDefines.Contains("DIRLIGHT");
            const bool ortho = psDefines.Contains("ORTHO");
            ShaderVariation* vs =
                graphics_->GetShader(VS, "LightVolume", vertexDefines[(directional ? 1 : 0) + (ortho ? 2 : 0)]);
            pairs.insert(std::make_pair(vs, ps));
        }
    }
    EXPECT_EQ(pairs.size(), 2u * NUM_LIGHT_VOLUME_PS_VARIATIONS);
    ExpectAllLink(pairs);
}

TEST_F(ViewLightDrawTest, ShippedRenderPathsLoad)
{
    struct Case
    {
        const char* file;
        RenderCommandType lightCommand;
        unsigned numTargets;
    };
    for (const Case& test :
        {Case{"RenderPaths/Forward.xml", CMD_FORWARDLIGHTS, 0}, Case{"RenderPaths/Prepass.xml", CMD_LIGHTVOLUMES, 3},
            Case{"RenderPaths/Deferred.xml", CMD_LIGHTVOLUMES, 3}})
    {
        SCOPED_TRACE(test.file);
        SharedPtr<RenderPath> path(new RenderPath());
        ASSERT_TRUE(path->Load(cache_->GetResource<XMLFile>(test.file)));
        EXPECT_EQ(path->GetNumRenderTargets(), test.numTargets);
        unsigned lightCommands = 0;
        unsigned gBufferPasses = 0;
        for (unsigned i = 0; i < path->GetNumCommands(); ++i)
        {
            const RenderPathCommand* command = path->GetCommand(i);
            lightCommands += command->type_ == test.lightCommand;
            gBufferPasses += command->metadata_ == "gbuffer";
            if (command->type_ == CMD_LIGHTVOLUMES)
            {
                EXPECT_EQ(command->vertexShaderName_, "LightVolume");
                EXPECT_EQ(command->pixelShaderName_, "LightVolume");
            }
        }
        EXPECT_EQ(lightCommands, 1u);
        EXPECT_EQ(gBufferPasses, test.lightCommand == CMD_LIGHTVOLUMES ? 1u : 0u);
    }
}

TEST_F(ViewLightDrawTest, ScissorRectanglesAreKeptPerLightAndCameraWhileAViewRenders)
{
    MakeScene();
    Light* point = AddLight(LIGHT_POINT, Vector3(0.0f, 0.0f, 10.0f), 2.0f);
    Light* directional = AddLight(LIGHT_DIRECTIONAL, Vector3::ZERO, 2.0f);
    renderer_->BeginViewRendering();
    const Rect first = renderer_->GetLightScissorRect(point, camera_);
    // A point light in the middle of the view covers a small centred rectangle.
    EXPECT_LT(first.min.x, 0.0f);
    EXPECT_GT(first.max.x, 0.0f);
    EXPECT_GT(first.min.x, -0.8f);
    EXPECT_NEAR(first.min.x, -first.max.x, 1e-4f);

    renderer_->ScissorToLight(point, camera_);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    renderer_->ScissorToLight(directional, camera_);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // Within a view the rectangle is computed once; the next view computes it again.
    point->GetNode()->SetPosition(Vector3(3.0f, 0.0f, 10.0f));
    EXPECT_EQ(renderer_->GetLightScissorRect(point, camera_), first);
    renderer_->BeginViewRendering();
    const Rect moved = renderer_->GetLightScissorRect(point, camera_);
    EXPECT_GT(moved.min.x, first.min.x);
}

TEST_F(ViewLightDrawTest, StencilMarksTheLightVolumeAndWrapsAfter255Lights)
{
    MakeScene();
    // The left light covers the left half's middle, the right one the right half's.
    Light* left = AddLight(LIGHT_POINT, Vector3(-1.5f, 0.0f, 10.0f), 1.0f);
    Light* right = AddLight(LIGHT_POINT, Vector3(1.5f, 0.0f, 10.0f), 1.0f);
    const int leftX = SIZE / 2 - 6;
    const int rightX = SIZE / 2 + 6;
    const int middle = SIZE / 2;
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->SetDepthWrite(true);
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color::BLACK, 1.0f, 0);
    renderer_->BeginViewRendering();
    EXPECT_EQ(renderer_->GetStencilLightValue(), 1u);

    renderer_->StencilMarkLight(left, camera_);
    EXPECT_EQ(Stencil(leftX, middle), 1);
    EXPECT_EQ(Stencil(rightX, middle), 0);
    EXPECT_EQ(Stencil(0, 0), 0);
    EXPECT_EQ(renderer_->GetStencilLightValue(), 2u);
    // What follows passes only where the light was marked.
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GLInteger(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GLInteger(GL_STENCIL_REF), 1);
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_TRUE(colorMask[0]);

    for (unsigned i = 2; i < 255; ++i)
        renderer_->StencilMarkLight(left, camera_);
    renderer_->StencilMarkLight(right, camera_);
    EXPECT_EQ(Stencil(leftX, middle), 254);
    EXPECT_EQ(Stencil(rightX, middle), 255);
    EXPECT_EQ(renderer_->GetStencilLightValue(), 0u) << "the 8-bit reference wrapped";

    // The 256th light starts over from a cleared stencil buffer.
    renderer_->StencilMarkLight(left, camera_);
    EXPECT_EQ(Stencil(leftX, middle), 1);
    EXPECT_EQ(Stencil(rightX, middle), 0);
    EXPECT_EQ(renderer_->GetStencilLightValue(), 2u);

    // From inside the volume, and for a directional light, nothing is marked and the test is off.
    camera_->GetNode()->SetPosition(Vector3(1.5f, 0.0f, 10.0f));
    renderer_->StencilMarkLight(right, camera_);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(renderer_->GetStencilLightValue(), 2u);
    renderer_->StencilMarkLight(AddLight(LIGHT_DIRECTIONAL, Vector3::ZERO, 1.0f), camera_);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(renderer_->GetStencilLightValue(), 2u);
    graphics_->EndFrame();
}
