// The engine's own shaders: every file under CoreData compiles in both stages for every define string its
// callers use and links in the pairs they use; Basic draws what its callers rely on.
#include "ShaderTestSupport.h"

#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

struct ShaderUse
{
    const char* name;
    /// Vertex and pixel define strings of each pair the callers activate.
    std::vector<std::pair<const char*, const char*>> pairs;
};

// Every shader file in CoreData with the pairs its callers use; a new shader adds its line here.
const std::vector<ShaderUse> CORE_SHADERS = {
    // User interface batches and debug drawing.
    {"Basic",
        {{"VERTEXCOLOR", "VERTEXCOLOR"}, {"DIFFMAP VERTEXCOLOR", "DIFFMAP VERTEXCOLOR"},
            {"DIFFMAP VERTEXCOLOR", "DIFFMAP ALPHAMASK VERTEXCOLOR"}, {"DIFFMAP VERTEXCOLOR", "ALPHAMAP VERTEXCOLOR"}}},
    // Scene passes; every variation the renderer loads for the shipped techniques is checked by the renderer's
    // ShaderVariationTest, these are a few of them.
    {"Lit", {{"", ""}, {"NUMVERTEXLIGHTS=4 SKINNED", "DIFFMAP HEIGHTFOG"}, {"INSTANCED NUMVERTEXLIGHTS=1", "DIFFMAP"}}},
    {"Unlit", {{"", ""}, {"BILLBOARD", "DIFFMAP HEIGHTFOG"}, {"INSTANCED", "DIFFMAP"}}},
    // Shadow casters, and lit surfaces sampling shadow maps.
    {"Depth", {{"", ""}, {"SKINNED", "ALPHAMASK DIFFMAP"}, {"INSTANCED", ""}}},
    {"Lit",
        {{"PERPIXEL DIRLIGHT SHADOW", "PERPIXEL DIRLIGHT SHADOW"},
            {"PERPIXEL SPOTLIGHT SHADOW", "PERPIXEL SPOTLIGHT SHADOW LQSHADOW"},
            {"PERPIXEL POINTLIGHT SHADOW", "PERPIXEL POINTLIGHT SHADOW"}}},
    // Text in the scene: its unlit "alpha" pass loads the four geometry kinds in the vertex stage and the pixel
    // stage with and without height fog, each after the distance-field defines of the text's effect.
    {"Text",
        {{"", ""}, {"SKINNED", "HEIGHTFOG"}, {"INSTANCED", "SIGNED_DISTANCE_FIELD"},
            {"BILLBOARD", "SIGNED_DISTANCE_FIELD HEIGHTFOG"}, {"", "SIGNED_DISTANCE_FIELD TEXT_EFFECT_SHADOW"},
            {"", "SIGNED_DISTANCE_FIELD TEXT_EFFECT_SHADOW HEIGHTFOG"},
            {"", "SIGNED_DISTANCE_FIELD TEXT_EFFECT_STROKE"},
            {"", "SIGNED_DISTANCE_FIELD TEXT_EFFECT_STROKE HEIGHTFOG"}}},
    // The renderer's light stencil marking and framebuffer copies.
    {"Stencil", {{"", ""}}},
    {"CopyFramebuffer", {{"", ""}}},
    // Light volumes of the deferred paths; every define string is checked by the renderer's ViewLightDrawTest.
    {"LightVolume", {{"DIRLIGHT", "PERPIXEL DIRLIGHT"}, {"", "PERPIXEL POINTLIGHT SPECULAR PREPASS"}}},
};

// Files that are only included by others.
const std::vector<std::string> CORE_INCLUDES = {"Fog.glsl", "GBuffer.glsl", "Lighting.glsl", "Shadow.glsl",
    "Transform.glsl"};

const std::string CORE_DATA = MORVEK_SOURCE_DIR "/bin/CoreData/";

class CoreDataShaderTest : public ShaderWindowTest
{
protected:
    void SetUp() override
    {
        ShaderWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(cache_->AddResourceDir(CORE_DATA.c_str()));
    }

    Shader* CoreShader(const char* name) { return Load(std::string("Shaders/GLSL/") + name + ".glsl"); }
};

// Bytes of a vertex with position, colour and texture coordinate.
struct Vertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "position, colour and texture coordinate");

// Two triangles covering x0..x1 over the whole height, in one colour.
void AddQuad(std::vector<Vertex>& vertices, float x0, float x1, const uint8_t (&color)[4])
{
    const float corners[6][2] = {{x0, -1.0f}, {x1, -1.0f}, {x1, 1.0f}, {x0, -1.0f}, {x1, 1.0f}, {x0, 1.0f}};
    for (const auto& corner : corners)
        vertices.push_back({corner[0], corner[1], 0.0f, color[0], color[1], color[2], color[3], 0.5f, 0.5f});
}

// Draws a triangle list with whatever program is active, through an engine vertex buffer and draw call.
void DrawVertices(Graphics* graphics, const std::vector<Vertex>& vertices)
{
    SharedPtr<VertexBuffer> buffer(new VertexBuffer(graphics->GetContext()));
    ASSERT_TRUE(buffer->SetSize((unsigned)vertices.size(), MASK_POSITION | MASK_COLOR | MASK_TEXCOORD));
    ASSERT_EQ(buffer->GetVertexSize(), sizeof(Vertex));
    ASSERT_TRUE(buffer->SetData(vertices.data()));
    graphics->SetVertexBuffer(buffer);
    graphics->Draw(TRIANGLE_LIST, 0, (unsigned)vertices.size());
    graphics->SetVertexBuffer(nullptr);
}

/// Draw state for flat quads: no depth test, no culling, the given blending; the window cleared to black.
void PrepareFlatDrawing(Graphics* graphics, BlendMode blendMode)
{
    graphics->SetDepthTest(CMP_ALWAYS);
    graphics->SetDepthWrite(false);
    graphics->SetCullMode(CULL_NONE);
    graphics->SetBlendMode(blendMode);
    graphics->Clear(CLEAR_COLOR, Color::BLACK);
}

void SetMatrix(const ShaderProgram* program, const char* name, const Matrix4& matrix)
{
    const ShaderParameter* parameter = program->GetParameter(name);
    ASSERT_NE(parameter, nullptr) << name;
    ASSERT_EQ(parameter->type_, (unsigned)GL_FLOAT_MAT4) << name;
    // The engine's matrices are row-major.
    glUniformMatrix4fv(parameter->location_, 1, GL_TRUE, matrix.Data());
}

void SetColor(const ShaderProgram* program, const float (&color)[4])
{
    const ShaderParameter* parameter = program->GetParameter("MatDiffColor");
    ASSERT_NE(parameter, nullptr);
    ASSERT_EQ(parameter->type_, (unsigned)GL_FLOAT_VEC4);
    glUniform4fv(parameter->location_, 1, color);
}

std::vector<int> Pixel(int x, int y)
{
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected, const std::string& what)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 2) << what << ", channel " << i;
}

}

// Every shader file is known to this test, compiles in both stages for each define string its callers use,
// and links in each pair they use.
TEST_F(CoreDataShaderTest, EveryShaderCompilesAndLinks)
{
    std::set<std::string> known(CORE_INCLUDES.begin(), CORE_INCLUDES.end());
    for (const ShaderUse& use : CORE_SHADERS)
        known.insert(std::string(use.name) + ".glsl");
    for (const auto& entry : std::filesystem::directory_iterator(CORE_DATA + "Shaders/GLSL"))
        EXPECT_EQ(known.count(entry.path().filename().string()), 1u) << entry.path() << " has no line in CORE_SHADERS";

    for (const ShaderUse& use : CORE_SHADERS)
    {
        Shader* shader = CoreShader(use.name);
        ASSERT_NE(shader, nullptr) << use.name;
        std::set<std::string> defines;
        for (const auto& pair : use.pairs)
        {
            defines.insert(pair.first);
            defines.insert(pair.second);
        }
        for (const std::string& define : defines)
        {
            for (ShaderType type : {VS, PS})
            {
                ShaderVariation* variation = shader->GetVariation(type, define.c_str());
                EXPECT_TRUE(variation->Create()) << use.name << " " << (type == VS ? "VS " : "PS ") << define << ":\n"
                                                 << Str(variation->GetCompilerOutput());
            }
        }
        for (const auto& pair : use.pairs)
        {
            ShaderVariation* vs = shader->GetVariation(VS, pair.first);
            ShaderVariation* ps = shader->GetVariation(PS, pair.second);
            graphics_->SetShaders(vs, ps);
            ShaderProgram* program = graphics_->GetShaderProgram(vs, ps);
            ASSERT_NE(program, nullptr) << use.name << " " << pair.first << " / " << pair.second;
            EXPECT_NE(program->GetGPUObjectName(), 0u) << use.name << " " << pair.first << " / " << pair.second << ":\n"
                                                       << Str(program->GetLinkerOutput());
            EXPECT_EQ(graphics_->GetShaderProgram(), program);
        }
    }
}

// Basic with VERTEXCOLOR draws the vertex colours times the material colour, at cViewProj * (cModel * iPos).
TEST_F(CoreDataShaderTest, BasicDrawsVertexColors)
{
    Shader* basic = CoreShader("Basic");
    ASSERT_NE(basic, nullptr);
    graphics_->SetShaders(basic->GetVariation(VS, "VERTEXCOLOR"), basic->GetVariation(PS, "VERTEXCOLOR"));
    const ShaderProgram* program = graphics_->GetShaderProgram();
    ASSERT_NE(program, nullptr);

    // Model moves right by a quarter of the screen, view-projection halves the width: the left half lands on
    // x -0.25..0.25, the right half on 0.25..0.75. The other order would put them elsewhere.
    Matrix4 model = Matrix4::IDENTITY;
    model.SetTranslation(Vector3(0.5f, 0.0f, 0.0f));
    Matrix4 viewProj = Matrix4::IDENTITY;
    viewProj.SetScale(Vector3(0.5f, 1.0f, 1.0f));
    SetMatrix(program, "Model", model);
    SetMatrix(program, "ViewProj", viewProj);
    SetColor(program, {1.0f, 0.5f, 1.0f, 1.0f});

    std::vector<Vertex> vertices;
    AddQuad(vertices, -1.0f, 0.0f, {200, 100, 50, 255});
    AddQuad(vertices, 0.0f, 1.0f, {20, 240, 120, 255});
    PrepareFlatDrawing(graphics_, BLEND_REPLACE);
    DrawVertices(graphics_, vertices);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // 64 pixels wide: x -0.25..0.25 covers pixels 24..39, 0.25..0.75 pixels 40..55.
    ExpectNear(Pixel(10, 32), {0, 0, 0}, "left of both");
    ExpectNear(Pixel(30, 32), {200, 50, 50}, "first quad");
    ExpectNear(Pixel(50, 32), {20, 120, 120}, "second quad");
    ExpectNear(Pixel(60, 32), {0, 0, 0}, "right of both");
}

// The textured variations as the user interface uses them, blended over black: DIFFMAP multiplies by the
// texel, ALPHAMAP takes only the texel's alpha (alpha-only font textures), ALPHAMASK discards texels whose
// alpha is below one half.
TEST_F(CoreDataShaderTest, BasicTexturedVariations)
{
    struct Case
    {
        const char* ps;
        GLenum format;
        uint8_t texel[4];
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"DIFFMAP VERTEXCOLOR", GL_RGBA, {255, 128, 0, 255}, {200, 25, 0}},
        {"DIFFMAP VERTEXCOLOR", GL_RGBA, {255, 255, 255, 64}, {50, 13, 13}},
        {"DIFFMAP ALPHAMASK VERTEXCOLOR", GL_RGBA, {255, 255, 255, 64}, {0, 0, 0}},
        {"DIFFMAP ALPHAMASK VERTEXCOLOR", GL_RGBA, {255, 255, 255, 192}, {151, 38, 38}},
        {"ALPHAMAP VERTEXCOLOR", GL_ALPHA, {128}, {100, 25, 25}},
    };

    Shader* basic = CoreShader("Basic");
    ASSERT_NE(basic, nullptr);
    std::vector<Vertex> vertices;
    AddQuad(vertices, -1.0f, 1.0f, {200, 100, 50, 255});
    // The texture is bound by hand: the engine's texture classes load from images, not from raw texels.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    for (const Case& c : cases)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, (GLint)c.format, 1, 1, 0, c.format, GL_UNSIGNED_BYTE, c.texel);
        graphics_->SetShaders(basic->GetVariation(VS, "DIFFMAP VERTEXCOLOR"), basic->GetVariation(PS, c.ps));
        const ShaderProgram* program = graphics_->GetShaderProgram();
        ASSERT_NE(program, nullptr) << c.ps;
        EXPECT_TRUE(program->HasTextureUnit(TU_DIFFUSE));
        SetMatrix(program, "Model", Matrix4::IDENTITY);
        SetMatrix(program, "ViewProj", Matrix4::IDENTITY);
        SetColor(program, {1.0f, 0.5f, 1.0f, 1.0f});

        PrepareFlatDrawing(graphics_, BLEND_ALPHA);
        DrawVertices(graphics_, vertices);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.ps;
        ExpectNear(Pixel(32, 32), c.expected, std::string(c.ps) + " texel alpha " + std::to_string(c.texel[3]));
    }
    glDeleteTextures(1, &texture);
}

// The skinned vertex stage holds as many bones as the engine sends at most: three rows of each.
TEST_F(CoreDataShaderTest, SkinnedStagesHoldTheEnginesBones)
{
    Shader* depth = CoreShader("Depth");
    ASSERT_NE(depth, nullptr);
    graphics_->SetShaders(depth->GetVariation(VS, "SKINNED"), depth->GetVariation(PS, ""));
    const ShaderProgram* program = graphics_->GetShaderProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GetParameter("SkinMatrices"), nullptr);

    GLint uniforms = 0;
    glGetProgramiv(program->GetGPUObjectName(), GL_ACTIVE_UNIFORMS, &uniforms);
    GLint size = 0;
    for (GLint i = 0; i < uniforms; ++i)
    {
        char name[64] = {};
        GLint elements = 0;
        GLenum type = 0;
        glGetActiveUniform(program->GetGPUObjectName(), (GLuint)i, sizeof name, nullptr, &elements, &type, name);
        if (std::string(name) == "cSkinMatrices[0]")
            size = elements;
    }
    EXPECT_EQ(size, (GLint)(MAX_SKIN_MATRICES * 3));
}
