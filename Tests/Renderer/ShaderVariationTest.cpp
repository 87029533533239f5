// Shader variations of technique passes: the define strings the renderer loads for each lighting mode,
// every variation of the shipped scene passes compiling and linking on the real device, and what the scene
// shaders draw (material colour, zone ambient, vertex lights, emissive, fog).
#include <Common/GraphicsHarness.h>
#include <Common/ScopedEnvironment.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Batch.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Morvek;

namespace
{

constexpr int SIZE = 64;

std::string Str(const String& text) { return std::string(text.CString(), text.Length()); }

/// A 64 x 64 window, a resource cache over the engine's data and an initialised renderer. Mesa keeps its
/// shader cache in a folder of the test's own, so every compile is a real one.
class ShaderVariationTest : public MorvekTest::GraphicsTest
{
protected:
    void SetUp() override
    {
        mesaCacheVariable_ =
            std::make_unique<MorvekTest::ScopedEnvironment>("MESA_SHADER_CACHE_DIR", mesaCache_.Path().c_str());
        GraphicsTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterSceneLibrary(context_);
        context_->RegisterSubsystem(new Time(context_));
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
        renderer_ = new Renderer(context_);
        context_->RegisterSubsystem(renderer_);
        OpenWindow(SIZE, SIZE);
        ASSERT_TRUE(renderer_->IsInitialized());
    }

    void TearDown() override
    {
        if (context_)
        {
            context_->RemoveSubsystem<Renderer>();
            renderer_.Reset();
            if (cache_)
                cache_->ReleaseAllResources(true);
            context_->RemoveSubsystem<ResourceCache>();
            cache_.Reset();
        }
        GraphicsTest::TearDown();
        mesaCacheVariable_.reset();
    }

    Technique* LoadTechnique(const char* name) { return cache_->GetResource<Technique>(name); }

    /// Activate a pair; fails the test when it does not link.
    void Use(ShaderVariation* vs, ShaderVariation* ps)
    {
        graphics_->SetShaders(vs, ps);
        ASSERT_NE(graphics_->GetShaderProgram(), nullptr)
            << Str(vs->GetDefines()) << " / " << Str(ps->GetDefines()) << "\n"
            << Str(vs->GetCompilerOutput()) << Str(ps->GetCompilerOutput());
    }

    /// Draw a quad covering the window at clip depth 0, facing -Z, with the active program. Model and
    /// view-projection are the identity, so world positions are clip positions.
    void DrawQuad()
    {
        struct Vertex
        {
            float position[3];
            float normal[3];
            float texCoord[2];
        };
        const Vertex vertices[6] = {
            {{-1, -1, 0}, {0, 0, -1}, {0, 0}},
            {{1, -1, 0}, {0, 0, -1}, {1, 0}},
            {{1, 1, 0}, {0, 0, -1}, {1, 1}},
            {{-1, -1, 0}, {0, 0, -1}, {0, 0}},
            {{1, 1, 0}, {0, 0, -1}, {1, 1}},
            {{-1, 1, 0}, {0, 0, -1}, {0, 1}},
        };
        SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
        ASSERT_TRUE(buffer->SetSize(6, MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD));
        ASSERT_EQ(buffer->GetVertexSize(), sizeof(Vertex));
        ASSERT_TRUE(buffer->SetData(vertices));
        graphics_->SetShaderParameter(VSP_MODEL, Matrix3x4::IDENTITY);
        graphics_->SetShaderParameter(VSP_VIEWPROJ, Matrix4::IDENTITY);
        graphics_->SetShaderParameter(VSP_UOFFSET, Vector4(1.0f, 0.0f, 0.0f, 0.0f));
        graphics_->SetShaderParameter(VSP_VOFFSET, Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        graphics_->SetDepthTest(CMP_ALWAYS);
        graphics_->SetDepthWrite(false);
        graphics_->SetCullMode(CULL_NONE);
        graphics_->SetBlendMode(BLEND_REPLACE);
        graphics_->SetVertexBuffer(buffer);
        graphics_->Draw(TRIANGLE_LIST, 0, 6);
        graphics_->SetVertexBuffer(nullptr);
    }

    /// Fog from 10 to 50 units with the far clip at 100, the pixel at depth (units) through the depth mode:
    /// clip w is 1, so the normalised view depth is the depth mode's w.
    void SetFog(float depth, const Color& fogColor)
    {
        const float farClip = 100.0f;
        graphics_->SetShaderParameter(VSP_DEPTHMODE, Vector4(0.0f, 0.0f, 0.0f, depth / farClip));
        graphics_->SetShaderParameter(PSP_FOGPARAMS, Vector4(50.0f / farClip, farClip / 40.0f, 0.0f, 0.0f));
        graphics_->SetShaderParameter(PSP_FOGCOLOR, fogColor);
    }

    /// The centre pixel of row y (from the top) as red, green, blue.
    std::vector<int> Pixel(int y = SIZE / 2)
    {
        const unsigned pixel = ScreenPixel(SIZE / 2, y);
        return {(int)(pixel & 0xff), (int)((pixel >> 8) & 0xff), (int)((pixel >> 16) & 0xff)};
    }

    static void ExpectColor(const std::vector<int>& actual, const std::vector<int>& expected, const std::string& what)
    {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], 2) << what << ", channel " << i;
    }

    MorvekTest::TempDirectory mesaCache_;
    std::unique_ptr<MorvekTest::ScopedEnvironment> mesaCacheVariable_;
    SharedPtr<ResourceCache> cache_;
    SharedPtr<Renderer> renderer_;
};

String Defines(ShaderVariation* variation) { return variation ? variation->GetDefines() : String("<null>"); }

String Normalized(const char* defines) { return Shader::NormalizeDefines(defines); }

/// Element count OpenGL reports for an active uniform of a linked program; 0 when it has none of the name.
int ActiveUniformSize(unsigned program, const char* name)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char uniformName[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, (GLuint)i, sizeof(uniformName), nullptr, &size, &type, uniformName);
        if (!std::strcmp(uniformName, name))
            return size;
    }
    return 0;
}

}

// Each lighting mode loads its table of combinations: per-vertex lights by geometry type, per-pixel lights by
// kind, shadow and geometry type, height fog on the pixel stage; the pass's own defines come first.
TEST_F(ShaderVariationTest, PassesLoadTheDefineCombinationsOfTheirLighting)
{
    Technique* technique = LoadTechnique("Techniques/Textured.xml");
    ASSERT_NE(technique, nullptr);

    Pass* base = technique->GetPass("base");
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->GetLightingMode(), LIGHTING_PERVERTEX);
    renderer_->LoadPassVariations(technique, "base");
    ASSERT_EQ(base->GetVertexShaders().Size(), NUM_PERVERTEX_VS_VARIATIONS);
    ASSERT_EQ(base->GetPixelShaders().Size(), NUM_VERTEXLIT_PS_VARIATIONS);
    EXPECT_EQ(base->GetShadersLoadedFrameNumber(), renderer_->GetShaderResetFrame());
    // Index = geometry type x 5 + vertex light count.
    const std::pair<unsigned, const char*> baseVS[] = {{0, ""}, {4, "NUMVERTEXLIGHTS=4"}, {5, "SKINNED"},
        {13, "INSTANCED NUMVERTEXLIGHTS=3"}, {16, "BILLBOARD NUMVERTEXLIGHTS=1"}};
    for (const auto& entry : baseVS)
        EXPECT_EQ(Defines(base->GetVertexShaders()[entry.first]), Normalized(entry.second)) << entry.first;
    EXPECT_EQ(Defines(base->GetPixelShaders()[0]), Normalized("DIFFMAP"));
    EXPECT_EQ(Defines(base->GetPixelShaders()[1]), Normalized("DIFFMAP HEIGHTFOG"));
    EXPECT_EQ(base->GetVertexShaders()[0]->GetOwner()->GetName(), "Shaders/GLSL/Lit.glsl");

    // Per-pixel: vertex index = geometry type x 6 + light (3 more with a shadow); pixel index = light kind +
    // 4 with specular + 8 with a shadow + 16 with height fog.
    Pass* light = technique->GetPass("light");
    ASSERT_NE(light, nullptr);
    renderer_->LoadPassVariations(technique, "light");
    ASSERT_EQ(light->GetVertexShaders().Size(), NUM_PERPIXEL_VS_VARIATIONS);
    ASSERT_EQ(light->GetPixelShaders().Size(), NUM_PERPIXEL_PS_VARIATIONS);
    const std::pair<unsigned, const char*> lightVS[] = {{0, "PERPIXEL DIRLIGHT"}, {5, "PERPIXEL POINTLIGHT SHADOW"},
        {7, "PERPIXEL SPOTLIGHT SKINNED"}, {15, "PERPIXEL DIRLIGHT SHADOW INSTANCED"},
        {23, "PERPIXEL POINTLIGHT SHADOW BILLBOARD"}};
    for (const auto& entry : lightVS)
        EXPECT_EQ(Defines(light->GetVertexShaders()[entry.first]), Normalized(entry.second)) << entry.first;
    const std::pair<unsigned, const char*> lightPS[] = {{0, "DIFFMAP PERPIXEL DIRLIGHT"},
        {3, "DIFFMAP PERPIXEL POINTLIGHT CUBEMASK"}, {6, "DIFFMAP PERPIXEL POINTLIGHT SPECULAR"},
        {9, "DIFFMAP PERPIXEL SPOTLIGHT SHADOW"}, {16, "DIFFMAP PERPIXEL DIRLIGHT HEIGHTFOG"},
        {31, "DIFFMAP PERPIXEL POINTLIGHT CUBEMASK SPECULAR SHADOW HEIGHTFOG"}};
    for (const auto& entry : lightPS)
        EXPECT_EQ(Defines(light->GetPixelShaders()[entry.first]), Normalized(entry.second)) << entry.first;

    // Unlit passes: one vertex variation per geometry type. The shadow pass draws casters with a shader of
    // its own, every variation of which compiles.
    Pass* shadow = technique->GetPass("shadow");
    ASSERT_NE(shadow, nullptr);
    renderer_->LoadPassVariations(technique, "shadow");
    ASSERT_EQ(shadow->GetVertexShaders().Size(), NUM_UNLIT_VS_VARIATIONS);
    ASSERT_EQ(shadow->GetPixelShaders().Size(), NUM_VERTEXLIT_PS_VARIATIONS);
    for (const Vector<SharedPtr<ShaderVariation>>* list : {&shadow->GetVertexShaders(), &shadow->GetPixelShaders()})
    {
        for (ShaderVariation* variation : *list)
        {
            ASSERT_NE(variation, nullptr);
            EXPECT_EQ(variation->GetName(), "Depth");
            EXPECT_TRUE(variation->Create()) << Str(variation->GetDefines()) << ":\n"
                                             << Str(variation->GetCompilerOutput());
        }
    }
    Technique* unlit = LoadTechnique("Techniques/Unlit.xml");
    ASSERT_NE(unlit, nullptr);
    renderer_->LoadPassVariations(unlit, "base");
    Pass* unlitBase = unlit->GetPass("base");
    const char* geometries[] = {"", "SKINNED", "INSTANCED", "BILLBOARD"};
    for (unsigned i = 0; i < NUM_UNLIT_VS_VARIATIONS; ++i)
        EXPECT_EQ(Defines(unlitBase->GetVertexShaders()[i]), Normalized(geometries[i])) << i;

    // A technique without the pass, or no technique, changes nothing.
    renderer_->LoadPassVariations(unlit, "litbase");
    renderer_->LoadPassVariations(nullptr, "base");
    EXPECT_FALSE(unlit->HasPass("litbase"));
}

// The low shadow qualities add LQSHADOW to every shadowed pixel variation, in passes and light volumes alike.
TEST_F(ShaderVariationTest, LowShadowQualityAddsItsDefineToShadowedVariations)
{
    Technique* technique = LoadTechnique("Techniques/NoTexture.xml");
    ASSERT_NE(technique, nullptr);
    Pass* light = technique->GetPass("light");
    ASSERT_NE(light, nullptr);

    renderer_->RefreshShaders();
    EXPECT_EQ(Str(renderer_->GetLightVolumePSDefines(0)), "PERPIXEL DIRLIGHT ");
    EXPECT_EQ(Str(renderer_->GetLightVolumePSDefines(9)), "PERPIXEL SPOTLIGHT SHADOW ");
    EXPECT_EQ(Str(renderer_->GetLightVolumePSDefines(18)), "PERPIXEL POINTLIGHT ORTHO ");
    EXPECT_EQ(Str(renderer_->GetLightVolumePSDefines(31)), "PERPIXEL POINTLIGHT CUBEMASK SPECULAR SHADOW ORTHO ");
    renderer_->LoadPassVariations(technique, "light");
    EXPECT_EQ(Defines(light->GetPixelShaders()[8]), Normalized("PERPIXEL DIRLIGHT SHADOW"));

    renderer_->SetShadowQuality(SHADOWQUALITY_LOW_16BIT);
    renderer_->RefreshShaders();
    EXPECT_EQ(Str(renderer_->GetLightVolumePSDefines(9)), "PERPIXEL SPOTLIGHT SHADOW LQSHADOW ");
    EXPECT_EQ(Str(renderer_->GetLightVolumePSDefines(25)), "PERPIXEL SPOTLIGHT SHADOW LQSHADOW ORTHO ");
    EXPECT_EQ(Str(renderer_->GetLightVolumePSDefines(1)), "PERPIXEL SPOTLIGHT ");
    renderer_->LoadPassVariations(technique, "light");
    EXPECT_EQ(Defines(light->GetPixelShaders()[8]), Normalized("PERPIXEL DIRLIGHT SHADOW LQSHADOW"));
    EXPECT_EQ(Defines(light->GetPixelShaders()[24]), Normalized("PERPIXEL DIRLIGHT SHADOW LQSHADOW HEIGHTFOG"));
    EXPECT_EQ(Defines(light->GetPixelShaders()[7]), Normalized("PERPIXEL POINTLIGHT CUBEMASK SPECULAR"));
}

// Every variation the renderer loads for the scene passes of the shipped techniques (base and alpha, lit per
// vertex or unlit) compiles in its stage, and every vertex variation links with every pixel variation of its
// pass. Skinned variations hold at least 64 bones.
TEST_F(ShaderVariationTest, EveryVariationOfTheShippedScenePassesCompilesAndLinks)
{
    std::set<std::pair<ShaderVariation*, ShaderVariation*>> pairs;
    unsigned numPasses = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MORVEK_SOURCE_DIR "/bin/CoreData/Techniques"))
    {
        const std::string name = "Techniques/" + entry.path().filename().string();
        Technique* technique = LoadTechnique(name.c_str());
        ASSERT_NE(technique, nullptr) << name;
        for (const char* passName : {"base", "alpha"})
        {
            Pass* pass = technique->GetPass(passName);
            if (!pass)
                continue;
            ++numPasses;
            renderer_->LoadPassVariations(technique, passName);
            ASSERT_FALSE(pass->GetVertexShaders().Empty()) << name << " " << passName;
            for (ShaderVariation* vs : pass->GetVertexShaders())
            {
                ASSERT_NE(vs, nullptr) << name << " " << passName;
                for (ShaderVariation* ps : pass->GetPixelShaders())
                {
                    ASSERT_NE(ps, nullptr) << name << " " << passName;
                    pairs.insert(std::make_pair(vs, ps));
                }
            }
        }
    }
    // NoTexture, NoTextureAlpha, Textured, TexturedUnlit, Unlit, UnlitAlpha.
    EXPECT_EQ(numPasses, 6u);

    std::set<ShaderVariation*> compiled;
    for (const auto& pair : pairs)
    {
        for (ShaderVariation* variation : {pair.first, pair.second})
        {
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
        EXPECT_NE(program->GetGPUObjectName(), 0u) << Str(pair.first->GetName()) << " " << Str(pair.first->GetDefines())
                                                   << " / " << Str(pair.second->GetDefines()) << ":\n"
                                                   << Str(program->GetLinkerOutput());
        if (pair.first->GetDefines().Contains("SKINNED") && program->GetGPUObjectName())
        {
            const ShaderParameter* skin = program->GetParameter(VSP_SKINMATRICES);
            ASSERT_NE(skin, nullptr);
            EXPECT_GE(ActiveUniformSize(program->GetGPUObjectName(), "cSkinMatrices[0]"), 64 * 3);
        }
    }
    // 20 Lit vertex variations with 4 pixel ones (with and without DIFFMAP), 4 Unlit with 4.
    EXPECT_EQ(pairs.size(), 20u * 4u + 4u * 4u);
    EXPECT_EQ(compiled.size(), 20u + 4u + 4u + 4u);
}

// Unlit: the material colour, faded into the fog colour between fog start and fog end (the fog colour alone
// beyond), with the diffuse map multiplied in under DIFFMAP.
TEST_F(ShaderVariationTest, UnlitDrawsTheMaterialColourThroughTheFog)
{
    struct Case
    {
        float depth;
        std::vector<int> expected;
    };
    // Fog from 10 to 50: at 30 half way, at 60 only fog.
    const Case cases[] = {{5.0f, {255, 0, 0}}, {30.0f, {128, 0, 128}}, {49.0f, {6, 0, 249}}, {60.0f, {0, 0, 255}}};
    ShaderVariation* vs = graphics_->GetShader(VS, "Unlit", "");
    ShaderVariation* ps = graphics_->GetShader(PS, "Unlit", "");
    for (const Case& c : cases)
    {
        Use(vs, ps);
        graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
        SetFog(c.depth, Color(0.0f, 0.0f, 1.0f));
        graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f));
        DrawQuad();
        ExpectColor(Pixel(), c.expected, "depth " + std::to_string(c.depth));
    }
}

// Lit per vertex: diffuse colour x (ambient + vertex lights) + emissive, clamped. The ambient runs from the
// start colour at the bottom of the zone to start + end at its top; a directional light adds its colour times
// N.L; a point light also falls off with the square of the distance's share of its range.
TEST_F(ShaderVariationTest, LitAddsAmbientVertexLightsAndEmissive)
{
    struct Case
    {
        const char* vsDefines;
        /// Per light: colour and inverse range, direction towards the light and cutoff, position and 1 / (1 - cutoff).
        std::vector<Vector4> lights;
        std::vector<int> expected;
    };
    const Vector4 noSpot(0.0f, 0.0f, 0.0f, 1.0f);
    const Case cases[] = {
        // Ambient alone at the middle row, zone height 0.492: (0.2, 0.2, 0.2) + (0.4, 0, 0) x 0.492; x diffuse
        // (0.5, 1, 1); + (0.1, 0, 0).
        {"", {}, {76, 51, 51}},
        // A white directional light at 60 degrees to the normal adds 0.6 x 0.5.
        {"NUMVERTEXLIGHTS=1", {Vector4(0.6f, 0.6f, 0.6f, 0.0f), Vector4(0.0f, 0.8660254f, -0.5f, -1.0f), noSpot},
            {114, 128, 128}},
        // A point light 2 in front of the quad's centre with range 4, lit at the corners (per vertex): distance
        // 2.449, N.L 0.816, attenuation (1 - 2.449 / 4)^2 = 0.150.
        {"NUMVERTEXLIGHTS=1",
            {Vector4(0.8f, 0.8f, 0.8f, 0.25f), Vector4(0.0f, 0.0f, 1.0f, -1.0f), Vector4(0.0f, 0.0f, -2.0f, 1.0f)},
            {89, 76, 76}},
        // A light facing away adds nothing; two lights add up; so much light clamps.
        {"NUMVERTEXLIGHTS=2",
            {Vector4(5.0f, 5.0f, 5.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, -1.0f), noSpot, Vector4(0.6f, 0.6f, 0.6f, 0.0f),
                Vector4(0.0f, 0.0f, -1.0f, -1.0f), noSpot},
            {153, 204, 204}},
        {"NUMVERTEXLIGHTS=2",
            {Vector4(0.6f, 0.6f, 0.6f, 0.0f), Vector4(0.0f, 0.8660254f, -0.5f, -1.0f), noSpot,
                Vector4(5.0f, 5.0f, 5.0f, 0.0f), Vector4(0.0f, 0.0f, -1.0f, -1.0f), noSpot},
            {255, 255, 255}},
    };
    // The zone spans y -1..1 of the world: 0..1 in zone space.
    Matrix3x4 zone = Matrix3x4::IDENTITY;
    zone.SetScale(Vector3(0.5f, 0.5f, 0.5f));
    zone.SetTranslation(Vector3(0.5f, 0.5f, 0.5f));
    for (const Case& c : cases)
    {
        Use(graphics_->GetShader(VS, "Lit", c.vsDefines), graphics_->GetShader(PS, "Lit", ""));
        graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color(0.5f, 1.0f, 1.0f, 1.0f));
        graphics_->SetShaderParameter(PSP_MATEMISSIVECOLOR, Vector3(0.1f, 0.0f, 0.0f));
        graphics_->SetShaderParameter(VSP_AMBIENTSTARTCOLOR, Color(0.2f, 0.2f, 0.2f, 1.0f));
        graphics_->SetShaderParameter(VSP_AMBIENTENDCOLOR, Color(0.4f, 0.0f, 0.0f, 0.0f));
        graphics_->SetShaderParameter(VSP_ZONE, zone);
        if (!c.lights.empty())
            graphics_->SetShaderParameter(VSP_VERTEXLIGHTS, c.lights[0].Data(), (unsigned)c.lights.size() * 4);
        SetFog(1.0f, Color(0.0f, 0.0f, 1.0f));
        graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f));
        DrawQuad();
        ExpectColor(Pixel(), c.expected, std::string(c.vsDefines) + " with " + std::to_string(c.lights.size() / 3));
    }

    // The gradient: brighter red towards the top of the zone.
    Use(graphics_->GetShader(VS, "Lit", ""), graphics_->GetShader(PS, "Lit", ""));
    graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color(1.0f, 1.0f, 1.0f, 1.0f));
    graphics_->SetShaderParameter(PSP_MATEMISSIVECOLOR, Vector3::ZERO);
    graphics_->SetShaderParameter(VSP_AMBIENTSTARTCOLOR, Color(0.0f, 0.0f, 0.0f, 1.0f));
    graphics_->SetShaderParameter(VSP_AMBIENTENDCOLOR, Color(1.0f, 0.0f, 0.0f, 0.0f));
    graphics_->SetShaderParameter(VSP_ZONE, zone);
    SetFog(1.0f, Color(0.0f, 0.0f, 1.0f));
    DrawQuad();
    // Row 16 is at world y 0.484, zone height 0.742; row 48 at -0.516, 0.242.
    ExpectColor(Pixel(16), {189, 0, 0}, "upper quarter");
    ExpectColor(Pixel(48), {62, 0, 0}, "lower quarter");
}

// Height fog thins the fog above the fog height: one height scale above it, no fog is left.
TEST_F(ShaderVariationTest, HeightFogThinsAboveTheFogHeight)
{
    for (const char* shader : {"Unlit", "Lit"})
    {
        Use(graphics_->GetShader(VS, shader, ""), graphics_->GetShader(PS, shader, "HEIGHTFOG"));
        graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
        graphics_->SetShaderParameter(PSP_MATEMISSIVECOLOR, Vector3::ZERO);
        graphics_->SetShaderParameter(VSP_AMBIENTSTARTCOLOR, Color(1.0f, 1.0f, 1.0f, 1.0f));
        graphics_->SetShaderParameter(VSP_AMBIENTENDCOLOR, Color(0.0f, 0.0f, 0.0f, 0.0f));
        graphics_->SetShaderParameter(VSP_ZONE, Matrix3x4::IDENTITY);
        // Beyond fog end, fog height 0 and height scale 1.
        SetFog(60.0f, Color(0.0f, 0.0f, 1.0f));
        graphics_->SetShaderParameter(PSP_FOGPARAMS, Vector4(0.5f, 2.5f, 0.0f, 1.0f));
        graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f));
        DrawQuad();
        // Row 16 lies 0.484 above the fog height, rows below the middle under it.
        ExpectColor(Pixel(16), {124, 0, 131}, std::string(shader) + " above");
        ExpectColor(Pixel(48), {0, 0, 255}, std::string(shader) + " below");
    }
}

// The per-pixel lit passes of the shipped techniques: every variation compiles, and each vertex variation of
// static geometry links with the pixel variations of its light kind and shadow (for point lights with and
// without a cube mask), as batches pair them. Specular and height fog change nothing between the stages, so
// linking is checked without them: linking is most of the time these tests take on a software renderer.
TEST_F(ShaderVariationTest, EveryVariationOfTheShippedLitPassesCompiles)
{
    std::set<ShaderVariation*> variations;
    std::set<std::pair<ShaderVariation*, ShaderVariation*>> pairs;
    for (const char* name : {"Techniques/NoTexture.xml", "Techniques/Textured.xml", "Techniques/NoTextureAlpha.xml"})
    {
        Technique* technique = LoadTechnique(name);
        ASSERT_NE(technique, nullptr) << name;
        for (const char* passName : {"litbase", "light", "litalpha"})
        {
            Pass* pass = technique->GetPass(passName);
            if (!pass)
                continue;
            ASSERT_EQ(pass->GetLightingMode(), LIGHTING_PERPIXEL);
            renderer_->LoadPassVariations(technique, passName);
            const Vector<SharedPtr<ShaderVariation>>& vertexShaders = pass->GetVertexShaders();
            const Vector<SharedPtr<ShaderVariation>>& pixelShaders = pass->GetPixelShaders();
            for (ShaderVariation* variation : vertexShaders)
                variations.insert(variation);
            for (ShaderVariation* variation : pixelShaders)
                variations.insert(variation);
            // Vertex index: light kind (directional, spot, point) + 3 with a shadow, static then skinned
            // geometry (6 each); pixel index: kind (point with a cube mask 3) + 4 specular + 8 shadow + 16
            // height fog.
            for (unsigned vsIndex = 0; vsIndex < 12; ++vsIndex)
            {
                const unsigned kind = vsIndex % 3;
                const unsigned shadow = (vsIndex / 3) % 2;
                for (unsigned psIndex = 0; psIndex < NUM_PERPIXEL_PS_VARIATIONS; ++psIndex)
                {
                    const unsigned psKind = psIndex % 4 == 3 ? 2 : psIndex % 4;
                    if (psKind == kind && ((psIndex >> 3) & 1) == shadow && !(psIndex & 4) && psIndex < 16)
                        pairs.insert(std::make_pair(vertexShaders[vsIndex], pixelShaders[psIndex]));
                }
            }
        }
    }
    EXPECT_EQ(variations.count(nullptr), 0u);
    for (ShaderVariation* variation : variations)
    {
        EXPECT_TRUE(variation->Create()) << Str(variation->GetDefines()) << ":\n"
                                         << Str(variation->GetCompilerOutput());
    }
    // Lit with AMBIENT or not, with DIFFMAP or not; static and skinned.
    EXPECT_EQ(pairs.size(), 4u * 8u * 2u);
    for (const auto& pair : pairs)
    {
        graphics_->SetShaders(pair.first, pair.second);
        ShaderProgram* program = graphics_->GetShaderProgram(pair.first, pair.second);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->GetGPUObjectName(), 0u)
            << Str(pair.first->GetDefines()) << " / " << Str(pair.second->GetDefines()) << ":\n"
            << Str(program->GetLinkerOutput());
        if (pair.first->GetDefines().Contains("SKINNED") && program->GetGPUObjectName())
        {
            ASSERT_NE(program->GetParameter(VSP_SKINMATRICES), nullptr);
            EXPECT_GE(ActiveUniformSize(program->GetGPUObjectName(), "cSkinMatrices[0]"), 64 * 3);
        }
    }
}

// On a flat face a directional light gives the same colour lit per vertex and lit per pixel (as the first
// light, with the ambient); a point light per pixel falls off by the default ramp.
TEST_F(ShaderVariationTest, PerPixelLightsMatchVertexLightsOnFlatFaces)
{
    const Vector3 towardsLight(0.0f, 0.8660254f, -0.5f);
    const Color lightColor(0.6f, 0.5f, 0.4f);
    const auto setCommon = [&]() {
        graphics_->SetShaderParameter(PSP_MATDIFFCOLOR, Color(0.5f, 1.0f, 1.0f, 1.0f));
        graphics_->SetShaderParameter(PSP_MATEMISSIVECOLOR, Vector3(0.1f, 0.0f, 0.0f));
        graphics_->SetShaderParameter(PSP_MATSPECCOLOR, Color(0.0f, 0.0f, 0.0f, 1.0f));
        graphics_->SetShaderParameter(VSP_AMBIENTSTARTCOLOR, Color(0.2f, 0.2f, 0.2f, 1.0f));
        graphics_->SetShaderParameter(VSP_AMBIENTENDCOLOR, Color(0.0f, 0.0f, 0.0f, 0.0f));
        graphics_->SetShaderParameter(VSP_ZONE, Matrix3x4::IDENTITY);
        SetFog(1.0f, Color(0.0f, 0.0f, 1.0f));
    };

    Use(graphics_->GetShader(VS, "Lit", "NUMVERTEXLIGHTS=1"), graphics_->GetShader(PS, "Lit", ""));
    setCommon();
    const Vector4 vertexLight[3] = {Vector4(lightColor.r, lightColor.g, lightColor.b, 0.0f),
        Vector4(towardsLight, -1.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f)};
    graphics_->SetShaderParameter(VSP_VERTEXLIGHTS, vertexLight[0].Data(), 12);
    DrawQuad();
    const std::vector<int> perVertex = Pixel();
    ExpectColor(perVertex, {89, 115, 102}, "per vertex");

    Use(graphics_->GetShader(VS, "Lit", "PERPIXEL DIRLIGHT"),
        graphics_->GetShader(PS, "Lit", "AMBIENT PERPIXEL DIRLIGHT SPECULAR"));
    setCommon();
    graphics_->SetShaderParameter(PSP_LIGHTCOLOR, Color(lightColor.r, lightColor.g, lightColor.b, 0.0f));
    graphics_->SetShaderParameter(PSP_LIGHTDIR, towardsLight);
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f));
    DrawQuad();
    ExpectColor(Pixel(), perVertex, "per pixel");
    // Every pixel of the face alike.
    ExpectColor(Pixel(3), perVertex, "per pixel, top row");
    ExpectColor(Pixel(SIZE - 3), perVertex, "per pixel, bottom row");

    // A point light 2 in front of the centre with range 4: the ramp gives (1 - 0.5)^2, N.L is 1 there. An
    // additive light pass adds no ambient and no emissive colour.
    Use(graphics_->GetShader(VS, "Lit", "PERPIXEL POINTLIGHT"), graphics_->GetShader(PS, "Lit", "PERPIXEL POINTLIGHT"));
    setCommon();
    ASSERT_NE(renderer_->GetDefaultLightRamp(), nullptr);
    graphics_->SetTexture(TU_LIGHTRAMP, renderer_->GetDefaultLightRamp());
    graphics_->SetShaderParameter(PSP_LIGHTCOLOR, Color(0.8f, 0.8f, 0.8f, 0.0f));
    graphics_->SetShaderParameter(PSP_LIGHTPOS, Vector4(0.0f, 0.0f, -2.0f, 0.25f));
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 0.0f, 0.0f));
    DrawQuad();
    ExpectColor(Pixel(), {26, 51, 51}, "point light");
    graphics_->SetTexture(TU_LIGHTRAMP, nullptr);
}

// CopyFramebuffer copies the source rectangle given by GBufferOffsets onto the screen quad (the renderer's
// directional light volume), pixel for pixel for a whole texture of the target's size.
TEST_F(ShaderVariationTest, CopyFramebufferCopiesTheSourceRectangle)
{
    // Texel (column c, row r from the bottom) holds (4c, 4r, 100).
    std::vector<unsigned char> texels(SIZE * SIZE * 4);
    for (int r = 0; r < SIZE; ++r)
    {
        for (int c = 0; c < SIZE; ++c)
        {
            unsigned char* texel = &texels[(r * SIZE + c) * 4];
            texel[0] = (unsigned char)(4 * c);
            texel[1] = (unsigned char)(4 * r);
            texel[2] = 100;
            texel[3] = 255;
        }
    }
    SharedPtr<Texture2D> source(new Texture2D(context_));
    ASSERT_TRUE(source->SetSize(SIZE, SIZE, Graphics::GetRGBAFormat()));
    source->SetNumLevels(1);
    source->SetFilterMode(FILTER_NEAREST);
    ASSERT_TRUE(source->SetData(0, 0, 0, SIZE, SIZE, texels.data()));

    struct Case
    {
        /// Source rectangle: left, top (from the top of the image), width, height.
        int left, top, width, height;
        int x, y;
        std::vector<int> expected;
    };
    // Screen row y from the top is framebuffer row 63 - y. The whole texture: column x, row 63 - y. The
    // rectangle (16, 8)-(48, 40): columns 16 + x / 2, rows 24 + (63 - y) / 2 from the bottom.
    const Case cases[] = {
        {0, 0, SIZE, SIZE, 10, 20, {40, 172, 100}},
        {0, 0, SIZE, SIZE, 63, 0, {252, 252, 100}},
        {0, 0, SIZE, SIZE, 0, 63, {0, 0, 100}},
        {16, 8, 32, 32, 10, 20, {84, 180, 100}},
        {16, 8, 32, 32, 63, 63, {188, 96, 100}},
    };
    Matrix3x4 model = Matrix3x4::IDENTITY;
    model.m23 = 1.0f;
    for (const Case& c : cases)
    {
        Use(graphics_->GetShader(VS, "CopyFramebuffer", ""), graphics_->GetShader(PS, "CopyFramebuffer", ""));
        const float halfWidth = 0.5f * c.width / SIZE;
        const float halfHeight = 0.5f * c.height / SIZE;
        graphics_->SetShaderParameter(VSP_GBUFFEROFFSETS,
            Vector4((float)c.left / SIZE + halfWidth, 1.0f - ((float)c.top / SIZE + halfHeight), halfWidth,
                halfHeight));
        graphics_->SetShaderParameter(VSP_MODEL, model);
        graphics_->SetShaderParameter(VSP_VIEWPROJ, Matrix4::IDENTITY);
        graphics_->SetTexture(TU_DIFFUSE, source);
        graphics_->SetDepthTest(CMP_ALWAYS);
        graphics_->SetCullMode(CULL_NONE);
        graphics_->SetBlendMode(BLEND_REPLACE);
        graphics_->Clear(CLEAR_COLOR, Color::BLACK);
        renderer_->GetQuadGeometry()->Draw(graphics_);
        const unsigned pixel = ScreenPixel(c.x, c.y);
        ExpectColor({(int)(pixel & 0xff), (int)((pixel >> 8) & 0xff), (int)((pixel >> 16) & 0xff)}, c.expected,
            "pixel " + std::to_string(c.x) + ", " + std::to_string(c.y) + " of rectangle at " + std::to_string(c.left));
    }
    graphics_->SetTexture(TU_DIFFUSE, nullptr);
}

// Stencil draws a light volume where it covers the screen and nothing elsewhere.
TEST_F(ShaderVariationTest, StencilDrawsTheLightVolume)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Light* light = scene->CreateChild()->CreateComponent<Light>();
    light->SetLightType(LIGHT_POINT);
    Use(graphics_->GetShader(VS, "Stencil", ""), graphics_->GetShader(PS, "Stencil", ""));
    Matrix3x4 model = Matrix3x4::IDENTITY;
    model.SetScale(0.5f);
    graphics_->SetShaderParameter(VSP_MODEL, model);
    graphics_->SetShaderParameter(VSP_VIEWPROJ, Matrix4::IDENTITY);
    graphics_->SetDepthTest(CMP_ALWAYS);
    graphics_->SetCullMode(CULL_NONE);
    graphics_->SetBlendMode(BLEND_REPLACE);
    graphics_->Clear(CLEAR_COLOR, Color::BLACK);
    renderer_->GetLightGeometry(light)->Draw(graphics_);
    EXPECT_EQ(ScreenPixel(SIZE / 2, SIZE / 2), 0xffffffu);
    EXPECT_EQ(ScreenPixel(2, 2), 0u);
}

namespace
{

/// A geometry of numIndices 16-bit indices over three vertices.
SharedPtr<Geometry> IndexedGeometry(Context* context, unsigned numIndices)
{
    SharedPtr<VertexBuffer> vertices(new VertexBuffer(context));
    vertices->SetShadowed(true);
    vertices->SetSize(3, MASK_POSITION);
    SharedPtr<IndexBuffer> indices(new IndexBuffer(context));
    indices->SetShadowed(true);
    indices->SetSize(numIndices, false);
    std::vector<unsigned short> data(numIndices);
    for (unsigned i = 0; i < numIndices; ++i)
        data[i] = (unsigned short)(i % 3);
    indices->SetData(data.data());
    SharedPtr<Geometry> geometry(new Geometry(context));
    geometry->SetVertexBuffer(0, vertices);
    geometry->SetIndexBuffer(indices);
    geometry->SetDrawRange(TRIANGLE_LIST, 0, numIndices);
    return geometry;
}

}

// A batch takes the variation of its pass for its geometry type and lights: per vertex the number of vertex
// lights (at most 4), per pixel the light's kind, its shadow when shadows are allowed, specular unless the
// renderer or the material turns it off, a point light's shape; height fog from its zone. Instanced batches
// turn static without dynamic instancing or for geometries over 3 x maxInstanceTriangles indices.
TEST_F(ShaderVariationTest, BatchesChooseTheVariationOfTheirState)
{
    Technique* technique = LoadTechnique("Techniques/NoTexture.xml");
    ASSERT_NE(technique, nullptr);
    Pass* base = technique->GetPass("base");
    Pass* light = technique->GetPass("light");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(light, nullptr);

    SharedPtr<Scene> scene(new Scene(context_));
    const auto makeLight = [&](LightType type) {
        Light* created = scene->CreateChild()->CreateComponent<Light>();
        created->SetLightType(type);
        return created;
    };
    Light* directional = makeLight(LIGHT_DIRECTIONAL);
    Light* spot = makeLight(LIGHT_SPOT);
    Light* point = makeLight(LIGHT_POINT);
    Light* shapedPoint = makeLight(LIGHT_POINT);
    SharedPtr<Texture2D> shape(new Texture2D(context_));
    shapedPoint->SetShapeTexture(shape);
    Light* dull = makeLight(LIGHT_DIRECTIONAL);
    dull->SetSpecularIntensity(0.0f);
    Zone* foggy = scene->CreateChild()->CreateComponent<Zone>();
    foggy->SetHeightFog(true);
    Zone* clear = scene->CreateChild()->CreateComponent<Zone>();
    SharedPtr<Texture2D> shadowMap(new Texture2D(context_));
    SharedPtr<Material> plain(new Material(context_));
    plain->SetShaderParameter("MatSpecColor", Vector4::ZERO);
    ASSERT_FALSE(plain->GetSpecular());

    const auto lightQueue = [&](Light* queued, bool shadowed) {
        auto queue = std::make_unique<LightBatchQueue>();
        queue->light = queued;
        queue->shadowMap = shadowed ? shadowMap.Get() : nullptr;
        return queue;
    };
    const auto vertexLightQueue = [&](unsigned count) {
        auto queue = std::make_unique<LightBatchQueue>();
        for (unsigned i = 0; i < count; ++i)
            queue->vertexLights.Push(i % 2 ? spot : point);
        return queue;
    };
    auto threeLights = vertexLightQueue(3);
    auto sixLights = vertexLightQueue(6);
    auto dirQueue = lightQueue(directional, false);
    auto shadowedSpot = lightQueue(spot, true);
    auto pointQueue = lightQueue(point, false);
    auto shapedQueue = lightQueue(shapedPoint, true);
    auto dullQueue = lightQueue(dull, false);
    auto noLight = lightQueue(nullptr, false);

    SharedPtr<Geometry> small = IndexedGeometry(context_, 36);
    SharedPtr<Geometry> large = IndexedGeometry(context_, 1503);

    struct Case
    {
        const char* name;
        Pass* pass;
        GeometryType type;
        Geometry* geometry;
        LightBatchQueue* queue;
        Zone* zone;
        Material* material;
        bool allowShadows;
        const char* vs;
        const char* ps;
        GeometryType chosenType;
    };
    const Case cases[] = {
        {"plain", base, GEOMETRY_STATIC, small, nullptr, clear, nullptr, true, "", "", GEOMETRY_STATIC},
        {"skinned, 3 vertex lights, height fog", base, GEOMETRY_SKINNED, small, threeLights.get(), foggy, nullptr, true,
            "NUMVERTEXLIGHTS=3 SKINNED", "HEIGHTFOG", GEOMETRY_SKINNED},
        {"billboard, 6 vertex lights", base, GEOMETRY_BILLBOARD, small, sixLights.get(), nullptr, nullptr, true,
            "NUMVERTEXLIGHTS=4 BILLBOARD", "", GEOMETRY_BILLBOARD},
        {"instanced", base, GEOMETRY_INSTANCED, small, nullptr, clear, nullptr, true, "INSTANCED", "",
            GEOMETRY_INSTANCED},
        {"instanced, large", base, GEOMETRY_INSTANCED, large, nullptr, clear, nullptr, true, "", "", GEOMETRY_STATIC},
        {"static single", base, GEOMETRY_STATIC_SINGLE, small, nullptr, clear, nullptr, true, "", "", GEOMETRY_STATIC},
        {"directional", light, GEOMETRY_STATIC, small, dirQueue.get(), clear, nullptr, true, "PERPIXEL DIRLIGHT",
            "PERPIXEL DIRLIGHT SPECULAR", GEOMETRY_STATIC},
        {"directional, material without specular", light, GEOMETRY_STATIC, small, dirQueue.get(), clear, plain, true,
            "PERPIXEL DIRLIGHT", "PERPIXEL DIRLIGHT", GEOMETRY_STATIC},
        {"directional without specular intensity", light, GEOMETRY_STATIC, small, dullQueue.get(), clear, nullptr, true,
            "PERPIXEL DIRLIGHT", "PERPIXEL DIRLIGHT", GEOMETRY_STATIC},
        {"shadowed spot", light, GEOMETRY_SKINNED, small, shadowedSpot.get(), clear, nullptr, true,
            "PERPIXEL SPOTLIGHT SHADOW SKINNED", "PERPIXEL SPOTLIGHT SPECULAR SHADOW", GEOMETRY_SKINNED},
        {"shadowed spot, shadows not allowed", light, GEOMETRY_STATIC, small, shadowedSpot.get(), clear, nullptr, false,
            "PERPIXEL SPOTLIGHT", "PERPIXEL SPOTLIGHT SPECULAR", GEOMETRY_STATIC},
        {"point, instanced", light, GEOMETRY_INSTANCED, small, pointQueue.get(), clear, nullptr, true,
            "PERPIXEL POINTLIGHT INSTANCED", "PERPIXEL POINTLIGHT SPECULAR", GEOMETRY_INSTANCED},
        {"shaped point in height fog", light, GEOMETRY_STATIC, small, shapedQueue.get(), foggy, nullptr, true,
            "PERPIXEL POINTLIGHT SHADOW", "PERPIXEL POINTLIGHT CUBEMASK SPECULAR SHADOW HEIGHTFOG", GEOMETRY_STATIC},
    };
    for (const Case& c : cases)
    {
        Batch batch;
        batch.pass = c.pass;
        batch.geometryType = c.type;
        batch.geometry = c.geometry;
        batch.lightQueue = c.queue;
        batch.zone = c.zone;
        batch.material = c.material;
        renderer_->ChooseBatchShaders(batch, technique, c.allowShadows);
        EXPECT_EQ(Defines(batch.vertexShader), Normalized(c.vs)) << c.name;
        EXPECT_EQ(Defines(batch.pixelShader), Normalized(c.ps)) << c.name;
        EXPECT_EQ(batch.geometryType, c.chosenType) << c.name;
    }

    // A per-pixel pass without a light draws nothing.
    for (LightBatchQueue* queue : {(LightBatchQueue*)nullptr, noLight.get()})
    {
        Batch batch;
        batch.pass = light;
        batch.lightQueue = queue;
        batch.vertexShader = light->GetVertexShaders()[0];
        batch.pixelShader = light->GetPixelShaders()[0];
        renderer_->ChooseBatchShaders(batch, technique, true);
        EXPECT_EQ(batch.vertexShader, nullptr);
        EXPECT_EQ(batch.pixelShader, nullptr);
    }

    // Without dynamic instancing, or with the renderer's specular lighting off.
    renderer_->SetDynamicInstancing(false);
    renderer_->SetSpecularLighting(false);
    Batch batch;
    batch.pass = light;
    batch.geometryType = GEOMETRY_INSTANCED;
    batch.geometry = small;
    batch.lightQueue = dirQueue.get();
    renderer_->ChooseBatchShaders(batch, technique, true);
    EXPECT_EQ(batch.geometryType, GEOMETRY_STATIC);
    EXPECT_EQ(Defines(batch.vertexShader), Normalized("PERPIXEL DIRLIGHT"));
    EXPECT_EQ(Defines(batch.pixelShader), Normalized("PERPIXEL DIRLIGHT"));
}

// Pass variations load with the first batch that uses the pass and again after a shader reset, whose frame
// the pass then carries; a pass whose shader file is missing leaves batches without shaders.
TEST_F(ShaderVariationTest, PassesLoadLazilyAndAgainAfterAShaderReset)
{
    Technique* technique = LoadTechnique("Techniques/Unlit.xml");
    ASSERT_NE(technique, nullptr);
    Pass* base = technique->GetPass("base");
    ASSERT_NE(base, nullptr);
    base->ReleaseShaders();
    EXPECT_TRUE(base->GetVertexShaders().Empty());

    Batch batch;
    batch.pass = base;
    renderer_->ChooseBatchShaders(batch, technique, true);
    EXPECT_EQ(base->GetVertexShaders().Size(), NUM_UNLIT_VS_VARIATIONS);
    EXPECT_EQ(base->GetShadersLoadedFrameNumber(), renderer_->GetShaderResetFrame());
    ASSERT_NE(batch.vertexShader, nullptr);
    EXPECT_EQ(batch.vertexShader->GetOwner()->GetName(), "Shaders/GLSL/Unlit.glsl");

    // The next frame reloads shaders: the pass is stale and loads again for the next batch.
    Time* time = context_->GetSubsystem<Time>();
    time->BeginFrame(0.016f);
    time->BeginFrame(0.016f);
    renderer_->ReloadShaders();
    renderer_->Update(0.016f);
    ASSERT_EQ(renderer_->GetShaderResetFrame(), time->GetFrameNumber());
    EXPECT_NE(base->GetShadersLoadedFrameNumber(), renderer_->GetShaderResetFrame());
    Batch next;
    next.pass = base;
    renderer_->ChooseBatchShaders(next, technique, true);
    EXPECT_EQ(base->GetShadersLoadedFrameNumber(), renderer_->GetShaderResetFrame());
    EXPECT_NE(next.vertexShader, nullptr);

    // A pass naming a shader that does not exist: no shaders, so nothing is drawn.
    Pass* missing = technique->CreatePass("custom");
    missing->SetVertexShader("NoSuchShader");
    missing->SetPixelShader("NoSuchShader");
    Batch orphan;
    orphan.pass = missing;
    renderer_->ChooseBatchShaders(orphan, technique, true);
    EXPECT_EQ(orphan.vertexShader, nullptr);
    EXPECT_EQ(orphan.pixelShader, nullptr);
}

// Light volumes take the light's kind, shadow, specular and the camera's projection, followed by the
// caller's own defines.
TEST_F(ShaderVariationTest, LightVolumesChooseByLightAndProjection)
{
    // The light volume define table is rebuilt with every shader reload.
    renderer_->RefreshShaders();
    SharedPtr<Scene> scene(new Scene(context_));
    Camera* camera = scene->CreateChild()->CreateComponent<Camera>();
    Light* light = scene->CreateChild()->CreateComponent<Light>();
    SharedPtr<Texture2D> shadowMap(new Texture2D(context_));
    LightBatchQueue queue;
    queue.light = light;

    struct Case
    {
        LightType type;
        bool shadowed, ortho;
        const char* vs;
        const char* ps;
    };
    const Case cases[] = {
        {LIGHT_DIRECTIONAL, false, false, "DIRLIGHT", "PERPIXEL DIRLIGHT SPECULAR"},
        {LIGHT_SPOT, true, false, "", "PERPIXEL SPOTLIGHT SPECULAR SHADOW"},
        {LIGHT_POINT, false, true, "ORTHO", "PERPIXEL POINTLIGHT SPECULAR ORTHO"},
        {LIGHT_DIRECTIONAL, true, true, "DIRLIGHT ORTHO", "PERPIXEL DIRLIGHT SPECULAR SHADOW ORTHO"},
    };
    for (const Case& c : cases)
    {
        light->SetLightType(c.type);
        queue.shadowMap = c.shadowed ? shadowMap.Get() : nullptr;
        camera->SetOrthographic(c.ortho);
        Batch batch;
        batch.lightQueue = &queue;
        batch.camera = camera;
        renderer_->ChooseLightVolumeShaders(batch, "Lit", "Lit", "", "");
        EXPECT_EQ(Defines(batch.vertexShader), Normalized(c.vs)) << c.vs;
        EXPECT_EQ(Defines(batch.pixelShader), Normalized(c.ps)) << c.ps;
        renderer_->ChooseLightVolumeShaders(batch, "Lit", "Lit", "VERTEXCOLOR", "DIFFMAP");
        EXPECT_EQ(Defines(batch.vertexShader), Normalized((std::string(c.vs) + " VERTEXCOLOR").c_str()));
        EXPECT_EQ(Defines(batch.pixelShader), Normalized((std::string(c.ps) + " DIFFMAP").c_str()));
    }

    Batch unlit;
    renderer_->ChooseLightVolumeShaders(unlit, "Lit", "Lit", "", "");
    EXPECT_EQ(unlit.vertexShader, nullptr);
}
