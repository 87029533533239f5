// Shader parameters uploaded by their uniform's type, parameter sources, shader lookup by name, and the cost
// of binding what is already bound.
#include "ShaderTestSupport.h"

#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// One uniform of every type the engine uploads, arrays included; every one is used so that none is dropped.
const char* const TYPED_SHADER =
    "#version 120\n"
    "uniform float cF;\n"
    "uniform vec2 cV2;\n"
    "uniform vec3 cV3;\n"
    "uniform vec4 cV4;\n"
    "uniform mat3 cM3;\n"
    "uniform mat4 cM4;\n"
    "uniform vec4 cV4Array[6];\n"
    "uniform mat3 cM3Array[8];\n"
    "uniform mat4 cM4Array[8];\n"
    "uniform sampler2D sNormalMap;\n"
    "#ifdef COMPILEVS\n"
    "attribute vec4 iPos;\n"
    "#endif\n"
    "void VS()\n"
    "{\n"
    "    int i = int(iPos.w);\n"
    "    vec4 v = cM4 * iPos + cM4Array[i] * iPos + vec4(cM3 * iPos.xyz + cM3Array[i] * iPos.xyz, cF);\n"
    "    gl_Position = v + cV4 + cV4Array[i] + vec4(cV3, 0.0) + vec4(cV2, 0.0, 0.0);\n"
    "}\n"
    "void PS()\n"
    "{\n"
    "    gl_FragColor = texture2D(sNormalMap, vec2(0.5));\n"
    "}\n";

// Fixture that loads TYPED_SHADER, binds its two stages with no defines, keeps the linked
// program's OpenGL name and zeroes every uniform. The tests then send values through Graphics and
// read them back with raw OpenGL calls.
class ShaderParameterTest : public ShaderWindowTest
{
protected:
    void SetUp() override
    {
        ShaderWindowTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this check stops
        // the fixture from using a window or graphics that failed to come up.
        if (HasFatalFailure())
            return;
        // The tests further down look this shader up as "Typed" through Graphics::GetShader, so
        // the name must stay in this form.
        shader_ = Load("Shaders/GLSL/Typed.glsl", TYPED_SHADER);
        ASSERT_NE(shader_, nullptr);
        graphics_->SetShaders(shader_->GetVariation(VS, ""), shader_->GetVariation(PS, ""));
        // A null program means the pair did not link. The message asks for the program of that
        // same pair so the linker output appears in the failure.
        ASSERT_NE(graphics_->GetShaderProgram(), nullptr)
            << Str(graphics_->GetShaderProgram(shader_->GetVariation(VS, ""), shader_->GetVariation(PS, ""))
                       ->GetLinkerOutput());
        // Location and Read query this program directly, going around the engine's own
        // bookkeeping.
        program_ = graphics_->GetShaderProgram()->GetGPUObjectName();
        // The raw glUniform calls act on whichever program OpenGL has in use, so they run after
        // SetShaders.
        ResetUniforms();
    }

    /// Every uniform to zero (raw OpenGL), so that a skipped upload shows as zeros.
    void ResetUniforms()
    {
        // 128 floats cover the largest upload, cM4Array: 8 mat4s of 16 floats each. The other
        // arrays need 24 (cV4Array) and 72 (cM3Array).
        const std::vector<float> zeros(16 * 8, 0.0f);
        glUniform1fv(Location("cF"), 1, zeros.data());
        glUniform2fv(Location("cV2"), 1, zeros.data());
        glUniform3fv(Location("cV3"), 1, zeros.data());
        glUniform4fv(Location("cV4"), 1, zeros.data());
        glUniformMatrix3fv(Location("cM3"), 1, GL_FALSE, zeros.data());
        glUniformMatrix4fv(Location("cM4"), 1, GL_FALSE, zeros.data());
        // The location of element 0 with a count of 6 writes the whole array in one call.
        glUniform4fv(Location("cV4Array[0]"), 6, zeros.data());
        glUniformMatrix3fv(Location("cM3Array[0]"), 8, GL_FALSE, zeros.data());
        glUniformMatrix4fv(Location("cM4Array[0]"), 8, GL_FALSE, zeros.data());
        // A glUniform call whose type or size does not match the declared uniform would raise an
        // OpenGL error, and this check would catch it.
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }

    // Gives -1 for a name the program does not have or that the linker dropped.
    GLint Location(const char* name) const { return glGetUniformLocation(program_, name); }

    /// A uniform's value as OpenGL holds it (matrices column by column).
    std::vector<float> Read(const char* name, unsigned count) const
    {
        // The buffer holds 16 floats, one mat4, the most that one uniform or one array element
        // returns. It is filled with -1, then cut down to the count the caller compares. Passing
        // an element name such as "cM4Array[5]" reads only that element.
        std::vector<float> values(16, -1.0f);
        glGetUniformfv(program_, Location(name), values.data());
        values.resize(count);
        return values;
    }

    // Owned by the resource cache; the fixture only keeps the pointer.
    Shader* shader_ = nullptr;
    GLuint program_ = 0;
};

using Floats = std::vector<float>;

}

// Vectors fill uniforms with as many components or fewer and skip wider ones; a float goes to any uniform.
TEST_F(ShaderParameterTest, VectorsNarrowAndSkipWider)
{
    // Parameter "X" reaches uniform "cX". Before this, every uniform holds zeros, so a skipped
    // upload reads back as zeros.
    const Vector4 v4(1.0f, 2.0f, 3.0f, 4.0f);
    graphics_->SetShaderParameter("V2", v4);
    graphics_->SetShaderParameter("V3", v4);
    graphics_->SetShaderParameter("F", v4);
    EXPECT_EQ(Read("cV2", 2), (Floats{1, 2}));
    EXPECT_EQ(Read("cV3", 3), (Floats{1, 2, 3}));
    EXPECT_EQ(Read("cF", 1), (Floats{1}));
    graphics_->SetShaderParameter("M4", v4);
    // A Vector4 is narrower than a mat4, so cM4 is skipped and keeps its zeros.
    EXPECT_EQ(Read("cM4", 4), (Floats{0, 0, 0, 0}));

    graphics_->SetShaderParameter("V4", Vector3(5.0f, 6.0f, 7.0f));
    graphics_->SetShaderParameter("V4", Vector2(5.0f, 6.0f));
    graphics_->SetShaderParameter("V3", Vector2(5.0f, 6.0f));
    // Vector3 and Vector2 into a vec4 are both skipped, so cV4 stays zero.
    EXPECT_EQ(Read("cV4", 4), (Floats{0, 0, 0, 0}));
    // The Vector2 sent to V3 was skipped too, so cV3 still holds 1 2 3 from the Vector4 above.
    EXPECT_EQ(Read("cV3", 3), (Floats{1, 2, 3}));
    graphics_->SetShaderParameter("V2", Vector3(5.0f, 6.0f, 7.0f));
    graphics_->SetShaderParameter("F", Vector2(8.0f, 9.0f));
    // The wider Vector3 fills cV2 with its first two components.
    EXPECT_EQ(Read("cV2", 2), (Floats{5, 6}));
    EXPECT_EQ(Read("cF", 1), (Floats{8}));

    graphics_->SetShaderParameter("V4", Color(0.25f, 0.5f, 0.75f, 1.0f));
    // A Color goes up as its four components in r g b a order.
    EXPECT_EQ(Read("cV4", 4), (Floats{0.25f, 0.5f, 0.75f, 1.0f}));
    graphics_->SetShaderParameter("V3", Color(0.5f, 0.25f, 0.125f, 1.0f));
    EXPECT_EQ(Read("cV3", 3), (Floats{0.5f, 0.25f, 0.125f}));
    graphics_->SetShaderParameter("F", 2.5f);
    EXPECT_EQ(Read("cF", 1), (Floats{2.5f}));
    // The parameter name is matched by hash, without regard to case.
    graphics_->SetShaderParameter("f", 3.5f);
    EXPECT_EQ(Read("cF", 1), (Floats{3.5f}));
}

// OpenGL sees the engine's matrices (it reads them column by column); a 3 x 4 matrix is padded with 0 0 0 1.
TEST_F(ShaderParameterTest, MatricesAreTransposed)
{
    const Matrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    graphics_->SetShaderParameter("M3", m3);
    // The engine's Matrix3 is given row by row, 1 to 9. OpenGL returns it column by column, so the
    // first column reads 1 4 7: the rows survive as rows.
    EXPECT_EQ(Read("cM3", 9), (Floats{1, 4, 7, 2, 5, 8, 3, 6, 9}));

    const Matrix3x4 m34(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    graphics_->SetShaderParameter("M4", m34);
    // The added fourth row 0 0 0 1 shows at the end of each column: 0, 0, 0, then 1.
    EXPECT_EQ(Read("cM4", 16), (Floats{1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1}));

    const Matrix4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    graphics_->SetShaderParameter("M4", m4);
    EXPECT_EQ(Read("cM4", 16), (Floats{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
}

// Float arrays: count / components vectors; for matrices min(count, 72) / 9 mat3s, and count / 16 mat4s below
// 128 floats, else 8.
TEST_F(ShaderParameterTest, FloatArraysByType)
{
    // Each value is its index plus one, so a value read back shows which float was sent.
    std::vector<float> data(300);
    for (unsigned i = 0; i < data.size(); ++i)
        data[i] = (float)(i + 1);

    graphics_->SetShaderParameter("M4Array", data.data(), 100);
    // 100 floats make 100 / 16 = 6 mat4s, 96 floats. Element 5 starts at index 80, so its first
    // column begins 81, 85. The last 4 floats are not sent.
    EXPECT_EQ(Read("cM4Array[5]", 2), (Floats{81, 85}));
    // Only elements 0 to 5 were written; element 6 keeps its zero.
    EXPECT_EQ(Read("cM4Array[6]", 1), (Floats{0}));
    graphics_->SetShaderParameter("M4Array", data.data(), 200);
    // 200 floats is not below 128, so 8 mat4s are sent. Element 7 starts at index 112 and reads
    // 113, 117.
    EXPECT_EQ(Read("cM4Array[7]", 2), (Floats{113, 117}));

    graphics_->SetShaderParameter("M3Array", data.data(), 30);
    // 30 floats make min(30, 72) / 9 = 3 mat3s. Element 2 starts at index 18 and reads 19, 22.
    EXPECT_EQ(Read("cM3Array[2]", 2), (Floats{19, 22}));
    EXPECT_EQ(Read("cM3Array[3]", 1), (Floats{0}));
    graphics_->SetShaderParameter("M3Array", data.data(), 300);
    // 300 floats are capped at 72, which makes 8 mat3s. Element 7 starts at index 63 and reads 64,
    // 67.
    EXPECT_EQ(Read("cM3Array[7]", 2), (Floats{64, 67}));

    graphics_->SetShaderParameter("V4Array", data.data(), 11);
    // 11 floats make 11 / 4 = 2 vec4s; element 1 holds floats 5 to 8.
    EXPECT_EQ(Read("cV4Array[1]", 4), (Floats{5, 6, 7, 8}));
    // The 3 leftover floats are dropped, not sent as part of a third vector.
    EXPECT_EQ(Read("cV4Array[2]", 4), (Floats{0, 0, 0, 0}));
    graphics_->SetShaderParameter("V3", data.data(), 3);
    EXPECT_EQ(Read("cV3", 3), (Floats{1, 2, 3}));
    // No count sent above ever went past an array's declared size, so OpenGL reports nothing.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShaderParameterTest, VariantsByTheirType)
{
    graphics_->SetShaderParameter("F", Variant(7));
    // An int Variant is not uploaded at all, so cF keeps its zero.
    EXPECT_EQ(Read("cF", 1), (Floats{0}));
    graphics_->SetShaderParameter("F", Variant(true));
    // A bool Variant uploads as 1.0.
    EXPECT_EQ(Read("cF", 1), (Floats{1}));
    graphics_->SetShaderParameter("F", Variant(0.5f));
    EXPECT_EQ(Read("cF", 1), (Floats{0.5f}));
    graphics_->SetShaderParameter("V2", Variant(Vector2(1.0f, 2.0f)));
    EXPECT_EQ(Read("cV2", 2), (Floats{1, 2}));
    graphics_->SetShaderParameter("V3", Variant(Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(Read("cV3", 3), (Floats{1, 2, 3}));
    graphics_->SetShaderParameter("V4", Variant(Vector4(1.0f, 2.0f, 3.0f, 4.0f)));
    EXPECT_EQ(Read("cV4", 4), (Floats{1, 2, 3, 4}));
    graphics_->SetShaderParameter("V4", Variant(Color(0.5f, 0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(Read("cV4", 4), (Floats{0.5f, 0.5f, 0.5f, 0.5f}));
    graphics_->SetShaderParameter("M3", Variant(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)));
    // Uploaded the same way as a bare Matrix3, so it reads back transposed.
    EXPECT_EQ(Read("cM3", 2), (Floats{1, 4}));
    graphics_->SetShaderParameter("M4", Variant(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)));
    // The padded 0 0 0 1 row gives a final float of 1.
    EXPECT_EQ(Read("cM4", 16)[15], 1.0f);
    graphics_->SetShaderParameter("M4", Variant(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)));
    EXPECT_EQ(Read("cM4", 2), (Floats{1, 5}));
    graphics_->SetShaderParameter("V4", Variant(String("1 2 3 4")));
    // A string Variant is not uploaded; cV4 keeps the Color sent above.
    EXPECT_EQ(Read("cV4", 4), (Floats{0.5f, 0.5f, 0.5f, 0.5f}));
}

// Without an active program, or for a parameter the program lacks, nothing reaches OpenGL.
TEST_F(ShaderParameterTest, NothingWithoutProgramOrUniform)
{
    EXPECT_TRUE(graphics_->HasShaderParameter("M4Array"));
    EXPECT_FALSE(graphics_->HasShaderParameter("Missing"));
    // The program samples only sNormalMap, so only the normal unit is in use.
    EXPECT_TRUE(graphics_->HasTextureUnit(TU_NORMAL));
    EXPECT_FALSE(graphics_->HasTextureUnit(TU_DIFFUSE));
    {
        // The recording counts OpenGL calls only while it is in scope. It is closed before
        // SetShaders(nullptr) so that the unbinding's own calls are not counted.
        GLCallRecording recording;
        graphics_->SetShaderParameter("Missing", Matrix4::IDENTITY);
        graphics_->SetShaderParameter("Missing", 1.0f);
        EXPECT_EQ(GLCallCounter::Total(), 0u);
    }
    graphics_->SetShaders(nullptr, nullptr);
    // With no program in use, neither parameters nor texture units are reported.
    EXPECT_FALSE(graphics_->HasShaderParameter("M4Array"));
    EXPECT_FALSE(graphics_->HasTextureUnit(TU_NORMAL));
    GLCallRecording recording;
    graphics_->SetShaderParameter("M4", Matrix4::IDENTITY);
    graphics_->SetShaderParameter("V4", Vector4::ONE);
    graphics_->SetShaderParameter("F", Variant(1.0f));
    EXPECT_EQ(GLCallCounter::Total(), 0u);
}

// A float sent to a vector uniform leaves an OpenGL error behind; a texture created next still succeeds,
// as the creation's own check drains the old errors first.
TEST_F(ShaderParameterTest, StaleErrorsDoNotFailTextureCreation)
{
    // glUniform1f into a vec4 is an OpenGL error that stays queued, since nothing here reads it.
    graphics_->SetShaderParameter("V4", 1.0f);
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    EXPECT_TRUE(texture->SetSize(4, 4, Graphics::GetRGBAFormat()));
    // A nonzero name shows the texture object was really created.
    EXPECT_NE(texture->GetGPUObjectName(), 0u);
}

// A change of pair forgets every parameter source; the transform sources are the camera and object groups;
// a depth bias change forgets the camera group.
TEST_F(ShaderParameterTest, ParameterSources)
{
    // a and b are only distinct addresses, used as source identities; their values never matter.
    int a = 0, b = 0;
    for (int group = 0; group < MAX_SHADER_PARAMETER_GROUPS; ++group)
    {
        EXPECT_TRUE(graphics_->NeedParameterUpdate((ShaderParameterGroup)group, &a));
        // The first call records the source and reports true; the same source again reports false.
        EXPECT_FALSE(graphics_->NeedParameterUpdate((ShaderParameterGroup)group, &a));
    }
    // A different source for the same group reports true and becomes the recorded one.
    EXPECT_TRUE(graphics_->NeedParameterUpdate(SP_MATERIAL, &b));
    graphics_->ClearTransformSources();
    for (int group = 0; group < MAX_SHADER_PARAMETER_GROUPS; ++group)
    {
        const bool transform = group == SP_CAMERA || group == SP_OBJECTTRANSFORM;
        // Material is checked against b, its recorded source, and stays false. Every other group
        // except the two transform groups keeps a and is false too.
        EXPECT_EQ(graphics_->NeedParameterUpdate((ShaderParameterGroup)group, group == SP_MATERIAL ? &b : &a),
            transform)
            << group;
    }
    // Null is a source like any other.
    EXPECT_TRUE(graphics_->NeedParameterUpdate(SP_FRAME, nullptr));
    EXPECT_FALSE(graphics_->NeedParameterUpdate(SP_FRAME, nullptr));

    graphics_->SetDepthBias(0.0f, 1.0f);
    EXPECT_TRUE(graphics_->NeedParameterUpdate(SP_CAMERA, &a));
    // The depth bias change cleared the camera group only; the object transform group still holds
    // a.
    EXPECT_FALSE(graphics_->NeedParameterUpdate(SP_OBJECTTRANSFORM, &a));

    // A new defines string gives a new pair and program, which forgets every group, including the
    // null source recorded for the frame group.
    graphics_->SetShaders(shader_->GetVariation(VS, "OTHER"), shader_->GetVariation(PS, "OTHER"));
    EXPECT_TRUE(graphics_->NeedParameterUpdate(SP_OBJECTTRANSFORM, &a));
    EXPECT_TRUE(graphics_->NeedParameterUpdate(SP_FRAME, nullptr));
}

// Binding what is bound costs nothing; a texture whose parameters changed is bound again with them.
TEST_F(ShaderParameterTest, BindingTheBoundCostsNothing)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    ASSERT_TRUE(texture->SetSize(4, 4, Graphics::GetRGBAFormat()));
    // Texture unit 3 is the slot used throughout this test.
    graphics_->SetTexture(3, texture);
    ShaderVariation* vs = graphics_->GetVertexShader();
    ShaderVariation* ps = graphics_->GetPixelShader();
    {
        GLCallRecording recording;
        graphics_->SetTexture(3, texture);
        graphics_->SetShaders(vs, ps);
        // Neither the unchanged texture nor the unchanged shader pair makes a single OpenGL call.
        EXPECT_EQ(GLCallCounter::Total(), 0u);
    }
    // Changing the filter marks the texture's parameters dirty.
    texture->SetFilterMode(FILTER_NEAREST);
    GLCallRecording recording;
    graphics_->SetTexture(3, texture);
    EXPECT_EQ(GLCallCounter::Count("glBindTexture"), 1u);
    // Binding the texture again applied the new parameters and cleared the dirty flag.
    EXPECT_FALSE(texture->GetParametersDirty());
}

namespace
{

// Counts every resource-not-found event, whatever the resource's name.
class FailureCounter : public Object
{
    MORVEK_OBJECT(FailureCounter, Object);

public:
    explicit FailureCounter(Context* context) : Object(context)
    {
        SubscribeToEvent(E_RESOURCENOTFOUND, MORVEK_HANDLER(FailureCounter, HandleFailure));
    }
    void HandleFailure(StringHash, VariantMap&) { ++failures_; }

    unsigned failures_ = 0;
};

}

// GetShader remembers the last shader; a missing one is asked of the cache once, and asked again only once
// its file exists.
TEST_F(ShaderParameterTest, GetShaderRemembersTheLastShader)
{
    // "Typed" finds the shader the fixture loaded, and "B a" normalises to "A B", so the existing
    // variation comes back.
    ShaderVariation* variation = graphics_->GetShader(VS, "Typed", "B a");
    ASSERT_NE(variation, nullptr);
    EXPECT_EQ(variation, shader_->GetVariation(VS, "A B"));
    // Null defines act as an empty string.
    EXPECT_EQ(graphics_->GetShader(PS, "Typed", nullptr), shader_->GetVariation(PS, ""));

    // Created after the lookups above, so it counts only failures from here on.
    SharedPtr<FailureCounter> counter(new FailureCounter(context_));
    EXPECT_EQ(graphics_->GetShader(VS, "Later", ""), nullptr);
    EXPECT_EQ(counter->failures_, 1u);
    EXPECT_EQ(graphics_->GetShader(PS, "Later", ""), nullptr);
    // The other stage asks for the same missing name, and the cache is not asked again.
    EXPECT_EQ(counter->failures_, 1u);

    Write("Shaders/GLSL/Later.glsl", FLAT_SHADER);
    variation = graphics_->GetShader(PS, "Later", "X");
    ASSERT_NE(variation, nullptr);
    // A variation is named by the shader's short name, without folder or extension.
    EXPECT_EQ(variation->GetName(), "Later");
    EXPECT_EQ(counter->failures_, 1u);
    // Switching back to "Typed" after "Later" still finds the fixture's shader.
    EXPECT_EQ(graphics_->GetShader(VS, "Typed", ""), shader_->GetVariation(VS, ""));
}
