// Linking variation pairs: fixed attribute locations, uniforms found by name, samplers bound to their units,
// failed links, and activating pairs that are already linked.
#include "ShaderTestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Reads every vertex element, an array of vectors, several kinds of uniforms and samplers.
const char* const RICH_SHADER =
    "#version 120\n"
    "uniform mat4 cViewProj;\n"
    "uniform vec4 cLightPos;\n"
    "uniform vec4 cSkinMatrices[6];\n"
    "uniform float cOther;\n"
    "uniform vec4 uIgnored;\n"
    "uniform sampler2D sDiffMap;\n"
    "uniform sampler2D sNormalMap;\n"
    "uniform sampler2D sCustom3;\n"
    "uniform sampler2D sNoDigit;\n"
    "uniform samplerCube sZoneCubeMap;\n"
    "varying vec4 vColor;\n"
    "#ifdef COMPILEVS\n"
    "attribute vec4 iPos;\n"
    "attribute vec3 iNormal;\n"
    "attribute vec4 iColor;\n"
    "attribute vec2 iTexCoord;\n"
    "attribute vec2 iTexCoord2;\n"
    "attribute vec4 iTangent;\n"
    "attribute vec4 iBlendWeights;\n"
    "attribute vec4 iBlendIndices;\n"
    "attribute vec3 iCubeTexCoord;\n"
    "attribute vec3 iCubeTexCoord2;\n"
    "attribute vec4 iInstanceMatrix1;\n"
    "attribute vec4 iInstanceMatrix2;\n"
    "attribute vec4 iInstanceMatrix3;\n"
    "#endif\n"
    "void VS()\n"
    "{\n"
    "    vec4 sum = iColor + iTangent + iBlendWeights + cSkinMatrices[int(iBlendIndices.x)];\n"
    "    sum += vec4(iNormal + iCubeTexCoord + iCubeTexCoord2, 0.0) + vec4(iTexCoord, iTexCoord2);\n"
    "    sum += iInstanceMatrix1 + iInstanceMatrix2 + iInstanceMatrix3;\n"
    "    vColor = sum * cOther;\n"
    "    gl_Position = cViewProj * iPos;\n"
    "}\n"
    "void PS()\n"
    "{\n"
    "    vec4 sum = vColor + cLightPos + uIgnored + texture2D(sDiffMap, vColor.xy);\n"
    "    sum += texture2D(sNormalMap, vColor.xy) + texture2D(sCustom3, vColor.xy);\n"
    "    sum += texture2D(sNoDigit, vColor.xy) + textureCube(sZoneCubeMap, vColor.xyz);\n"
    "    gl_FragColor = sum;\n"
    "}\n";

// Fixture whose only addition is reading which texture unit a sampler uniform was set to.
class ShaderProgramTest : public ShaderWindowTest
{
protected:
    GLint SamplerUnit(GLuint program, const char* name)
    {
        // Starts at -1 so that a name which is no active uniform, for which OpenGL writes nothing,
        // gives -1 instead of a real unit such as 0.
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
        return unit;
    }
};

}

// Linking binds the 13 vertex inputs to their element locations, lists the "c" uniforms as parameters by
// the hash of the name without the "c" (an array once, by its name without "[0]"), binds the "s" samplers
// to their units and leaves the program in use.
TEST_F(ShaderProgramTest, LinkBindsAttributesAndFindsUniforms)
{
    Shader* shader = Load("Shaders/GLSL/Rich.glsl", RICH_SHADER);
    ASSERT_NE(shader, nullptr);
    ShaderVariation* vs = shader->GetVariation(VS, "");
    ShaderVariation* ps = shader->GetVariation(PS, "");
    // The compiler log goes into the failure message when a variation does not build.
    ASSERT_TRUE(vs->Create()) << Str(vs->GetCompilerOutput());
    ASSERT_TRUE(ps->Create()) << Str(ps->GetCompilerOutput());

    // Built directly, outside the device's program cache, so Link runs here and its results can be
    // checked on this one object.
    SharedPtr<ShaderProgram> program(new ShaderProgram(graphics_, vs, ps));
    ASSERT_TRUE(program->Link()) << Str(program->GetLinkerOutput());
    const GLuint name = program->GetGPUObjectName();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(program->GetLinkerOutput().Empty());
    EXPECT_EQ(CurrentProgram(), (GLint)name);
    EXPECT_EQ(program->GetVertexShader(), vs);
    EXPECT_EQ(program->GetPixelShader(), ps);

    // RICH_SHADER reads every vertex input because OpenGL gives inactive attributes location -1,
    // which would fail this check.
    for (const VertexElementInfo& element : VERTEX_ELEMENTS)
        EXPECT_EQ(glGetAttribLocation(name, element.name_), (GLint)element.location_) << element.name_;

    std::set<unsigned> found;
    for (const auto& parameter : program->GetParameters())
        found.insert(parameter.first_.Value());
    // Four parameters: the hashes of "ViewProj", "LightPos", "SkinMatrices" and "Other".
    // "uIgnored" lacks the "c", and samplers are not parameters.
    EXPECT_EQ(found,
        (std::set<unsigned>{StringHash("ViewProj").Value(), StringHash("LightPos").Value(),
            StringHash("SkinMatrices").Value(), StringHash("Other").Value()}));

    // Found with a lower-case name, and with an upper-case one further down, so the lookup does
    // not depend on case.
    const ShaderParameter* lightPos = program->GetParameter("lightpos");
    ASSERT_NE(lightPos, nullptr);
    EXPECT_EQ(lightPos->location_, glGetUniformLocation(name, "cLightPos"));
    EXPECT_EQ(lightPos->type_, (unsigned)GL_FLOAT_VEC4);
    const ShaderParameter* skin = program->GetParameter("SkinMatrices");
    ASSERT_NE(skin, nullptr);
    // An array parameter has the location of element 0 and the type of one element, vec4, not an
    // array type.
    EXPECT_EQ(skin->location_, glGetUniformLocation(name, "cSkinMatrices[0]"));
    EXPECT_EQ(skin->type_, (unsigned)GL_FLOAT_VEC4);
    EXPECT_EQ(program->GetParameter("ViewProj")->type_, (unsigned)GL_FLOAT_MAT4);
    EXPECT_EQ(program->GetParameter("Other")->type_, (unsigned)GL_FLOAT);
    EXPECT_TRUE(program->HasParameter("LIGHTPOS"));
    EXPECT_FALSE(program->HasParameter("Ignored"));
    EXPECT_FALSE(program->HasParameter("DiffMap"));

    // "sDiffMap" and "sNormalMap" get units 0 and 1, "sCustom3" gets the unit its trailing digit
    // names, and "sZoneCubeMap" gets 13. The loop below shows that "sNoDigit" claims no unit.
    EXPECT_EQ(SamplerUnit(name, "sDiffMap"), 0);
    EXPECT_EQ(SamplerUnit(name, "sNormalMap"), 1);
    EXPECT_EQ(SamplerUnit(name, "sCustom3"), 3);
    EXPECT_EQ(SamplerUnit(name, "sZoneCubeMap"), 13);
    // Exactly the four units above are marked as used, and one past the last unit answers false.
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        const bool used = unit == 0 || unit == 1 || unit == 3 || unit == 13;
        EXPECT_EQ(program->HasTextureUnit((TextureUnit)unit), used) << unit;
    }
    EXPECT_FALSE(program->HasTextureUnit(MAX_TEXTURE_UNITS));

    // Released, it forgets everything it found.
    program->Release();
    EXPECT_EQ(program->GetGPUObjectName(), 0u);
    EXPECT_TRUE(program->GetParameters().Empty());
    EXPECT_FALSE(program->HasTextureUnit(TU_DIFFUSE));
}

// A pair that fails to link keeps the log, stays cached and is not linked again; it leaves no program in use.
TEST_F(ShaderProgramTest, FailedLinkIsCachedAndNotRepeated)
{
    // The pixel stage reads "vMissing", which the vertex stage never declares. Both stages
    // compile, but the link fails and its log names that varying.
    Shader* shader = Load("Shaders/GLSL/Mismatch.glsl",
        "#version 120\n"
        "#ifdef COMPILEVS\n"
        "varying vec4 vWritten;\n"
        "#else\n"
        "varying vec4 vMissing;\n"
        "#endif\n"
        "void VS()\n"
        "{\n"
        "    vWritten = vec4(1.0);\n"
        "    gl_Position = vec4(0.0);\n"
        "}\n"
        "void PS()\n"
        "{\n"
        "    gl_FragColor = vMissing;\n"
        "}\n");
    // A shader that links, used to change the active pair before the failed pair is tried again.
    Shader* flat = Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(flat, nullptr);
    ShaderVariation* vs = shader->GetVariation(VS, "");
    ShaderVariation* ps = shader->GetVariation(PS, "");

    // The variations are still taken as current, but no program is in use, either for the device
    // or for OpenGL.
    graphics_->SetShaders(vs, ps);
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    EXPECT_EQ(graphics_->GetVertexShader(), vs);
    EXPECT_EQ(graphics_->GetPixelShader(), ps);
    EXPECT_EQ(CurrentProgram(), 0);
    // The failed pair is cached as a program with no GPU object, together with its linker log.
    ShaderProgram* failed = graphics_->GetShaderProgram(vs, ps);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->GetGPUObjectName(), 0u);
    EXPECT_NE(Str(failed->GetLinkerOutput()).find("vMissing"), std::string::npos) << Str(failed->GetLinkerOutput());

    // Switching away first makes the next call a real change of pair rather than the active pair
    // again.
    graphics_->SetShaders(flat->GetVariation(VS, ""), flat->GetVariation(PS, ""));
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    GLCallRecording recording;
    graphics_->SetShaders(vs, ps);
    // The cached failure is reused: no new program object is created and no second link is made.
    EXPECT_EQ(GLCallCounter::Count("glLinkProgram"), 0u);
    EXPECT_EQ(GLCallCounter::Count("glCreateProgram"), 0u);
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    EXPECT_EQ(CurrentProgram(), 0);
}

// A program whose pixel variation failed to compile is never linked.
TEST_F(ShaderProgramTest, UncompiledVariationIsNotLinked)
{
    // "broken" is compiled only into the pixel stage, so the vertex variation still builds.
    Shader* shader = Load("Shaders/GLSL/Flat.glsl", std::string(FLAT_SHADER) + "#ifdef COMPILEPS\nbroken\n#endif\n");
    ASSERT_NE(shader, nullptr);
    ShaderVariation* vs = shader->GetVariation(VS, "");
    ShaderVariation* ps = shader->GetVariation(PS, "");
    ASSERT_TRUE(vs->Create());
    ASSERT_FALSE(ps->Create());

    GLCallRecording recording;
    SharedPtr<ShaderProgram> program(new ShaderProgram(graphics_, vs, ps));
    // Link gives up before creating any GL program, and the empty log shows that no link was
    // attempted.
    EXPECT_FALSE(program->Link());
    EXPECT_TRUE(program->GetLinkerOutput().Empty());
    EXPECT_EQ(GLCallCounter::Count("glCreateProgram"), 0u);
}

// Activating pairs that are already linked compiles and links nothing: a switch costs one glUseProgram, the
// active pair again costs nothing.
TEST_F(ShaderProgramTest, KnownPairsActivateWithoutBuilding)
{
    Shader* shader = Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    ShaderVariation* vs = shader->GetVariation(VS, "");
    ShaderVariation* ps = shader->GetVariation(PS, "");
    // The "SECOND" define gives a second pair of variations from the same file, so two programs
    // are built.
    ShaderVariation* vs2 = shader->GetVariation(VS, "SECOND");
    ShaderVariation* ps2 = shader->GetVariation(PS, "SECOND");
    {
        GLCallRecording recording;
        graphics_->SetShaders(vs, ps);
        graphics_->SetShaders(vs2, ps2);
        // Two variations are compiled for each pair, with one link per pair.
        EXPECT_EQ(GLCallCounter::Count("glCompileShader"), 4u);
        EXPECT_EQ(GLCallCounter::Count("glLinkProgram"), 2u);
    }
    const ShaderProgram* first = graphics_->GetShaderProgram(vs, ps);
    const ShaderProgram* second = graphics_->GetShaderProgram(vs2, ps2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    GLCallRecording recording;
    // Before the loop the second pair is active, so each pass makes two switches and one repeat:
    // 10 passes × 2 gives 20 glUseProgram calls.
    for (int i = 0; i < 10; ++i)
    {
        graphics_->SetShaders(vs, ps);
        EXPECT_EQ(CurrentProgram(), (GLint)first->GetGPUObjectName());
        graphics_->SetShaders(vs, ps);
        graphics_->SetShaders(vs2, ps2);
        EXPECT_EQ(CurrentProgram(), (GLint)second->GetGPUObjectName());
    }
    EXPECT_EQ(GLCallCounter::Count("glCreateShader"), 0u);
    EXPECT_EQ(GLCallCounter::Count("glCompileShader"), 0u);
    EXPECT_EQ(GLCallCounter::Count("glCreateProgram"), 0u);
    EXPECT_EQ(GLCallCounter::Count("glLinkProgram"), 0u);
    EXPECT_EQ(GLCallCounter::Count("glUseProgram"), 20u);
    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 2u);
}

// Releasing the program in use clears the active pair.
TEST_F(ShaderProgramTest, ReleasingActiveProgramClearsActivePair)
{
    Shader* shader = Load("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
    ASSERT_NE(shader, nullptr);
    graphics_->SetShaders(shader->GetVariation(VS, ""), shader->GetVariation(PS, ""));
    ShaderProgram* program = graphics_->GetShaderProgram();
    ASSERT_NE(program, nullptr);
    // Released directly on the object that the device holds as current.
    program->Release();
    EXPECT_EQ(graphics_->GetShaderProgram(), nullptr);
    // The vertex variation is cleared along with the program, not only the program pointer.
    EXPECT_EQ(graphics_->GetVertexShader(), nullptr);
    EXPECT_EQ(CurrentProgram(), 0);
}
