// The render state cache: OpenGL mappings, zero calls for repeated state, clears, viewports and scissors.
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Resources/Image.h>

#include <Common/GLCallCounter.h>
#include <Common/GraphicsHarness.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture for every test below: each one starts with a fresh graphics device drawing into a 100 x
// 80 window, and the viewport and scissor arithmetic in the later tests depends on that size.
class RenderStateTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The window is opened only when the base setup raised no fatal failure, so a broken
        // harness stops here instead of failing again in OpenWindow.
        if (!HasFatalFailure())
            OpenWindow(100, 80);
    }
};

}

// Checks the cached defaults right after the window opens, and that the matching OpenGL state
// agrees: CULL_CCW is applied as GL_FRONT face culling, and CMP_LESSEQUAL as GL_LEQUAL.
TEST_F(RenderStateTest, ResetStateWithAContext)
{
    EXPECT_EQ(graphics_->GetCullMode(), CULL_CCW);
    EXPECT_EQ(graphics_->GetDepthTest(), CMP_LESSEQUAL);
    EXPECT_TRUE(graphics_->GetDepthWrite());
    EXPECT_TRUE(graphics_->GetColorWrite());
    EXPECT_EQ(graphics_->GetBlendMode(), BLEND_REPLACE);
    EXPECT_EQ(graphics_->GetFillMode(), FILL_SOLID);
    EXPECT_FALSE(graphics_->GetStencilTest());
    EXPECT_FALSE(graphics_->GetScissorTest());
    EXPECT_TRUE(graphics_->GetAntiAlias());
    EXPECT_EQ(graphics_->GetTextureAnisotropy(), 1u);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLInteger(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(GLInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(GLInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
}

TEST_F(RenderStateTest, BlendModes)
{
    struct Case
    {
        BlendMode mode;
        GLenum source, destination, equation;
    };
    // Each mode's expected source and destination factors and blend equation; the two subtract
    // modes use reverse subtraction (destination minus source).
    const Case cases[] = {
        {BLEND_ADD, GL_ONE, GL_ONE, GL_FUNC_ADD},
        {BLEND_MULTIPLY, GL_DST_COLOR, GL_ZERO, GL_FUNC_ADD},
        {BLEND_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
        {BLEND_ADDALPHA, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD},
        {BLEND_PREMULALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
        {BLEND_INVDESTALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_FUNC_ADD},
        {BLEND_SUBTRACT, GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
        {BLEND_SUBTRACTALPHA, GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        graphics_->SetBlendMode(c.mode);
        EXPECT_EQ(graphics_->GetBlendMode(), c.mode);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(GLInteger(GL_BLEND_SRC_RGB), (GLint)c.source);
        EXPECT_EQ(GLInteger(GL_BLEND_DST_RGB), (GLint)c.destination);
        EXPECT_EQ(GLInteger(GL_BLEND_EQUATION_RGB), (GLint)c.equation);
        // Going back to BLEND_REPLACE turns GL_BLEND off, so every case starts with blending
        // disabled and has to enable it again.
        graphics_->SetBlendMode(BLEND_REPLACE);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

TEST_F(RenderStateTest, CompareCullFillAndStencilMappings)
{
    // Indexed by the CompareMode value, so this table's order must follow the enum from CMP_ALWAYS
    // up to MAX_COMPAREMODES.
    const GLenum compare[] = {GL_ALWAYS, GL_EQUAL, GL_NOTEQUAL, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL};
    for (int mode = CMP_ALWAYS; mode < MAX_COMPAREMODES; ++mode)
    {
        graphics_->SetDepthTest((CompareMode)mode);
        EXPECT_EQ(GLInteger(GL_DEPTH_FUNC), (GLint)compare[mode]) << mode;
        graphics_->SetStencilTest(true, (CompareMode)mode);
        EXPECT_EQ(GLInteger(GL_STENCIL_FUNC), (GLint)compare[mode]) << mode;
    }

    // CULL_NONE turns face culling off. CULL_CW culls GL_BACK faces and CULL_CCW culls GL_FRONT
    // faces.
    graphics_->SetCullMode(CULL_NONE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    graphics_->SetCullMode(CULL_CW);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLInteger(GL_CULL_FACE_MODE), GL_BACK);
    graphics_->SetCullMode(CULL_CCW);
    EXPECT_EQ(GLInteger(GL_CULL_FACE_MODE), GL_FRONT);

    // Indexed by FillMode value. The loop starts with the two non-default modes so each call
    // changes state, and it ends back on FILL_SOLID.
    const GLenum fill[] = {GL_FILL, GL_LINE, GL_POINT};
    for (int mode : {FILL_WIREFRAME, FILL_POINT, FILL_SOLID})
    {
        graphics_->SetFillMode((FillMode)mode);
        GLint modes[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        // GL_POLYGON_MODE returns front and back modes, and both must match the single fill mode.
        EXPECT_EQ(modes[0], (GLint)fill[mode]);
        EXPECT_EQ(modes[1], (GLint)fill[mode]);
    }

    const GLenum ops[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR_WRAP, GL_DECR_WRAP};
    for (int op = OP_KEEP; op <= OP_DECR; ++op)
    {
        const StencilOp pass = (StencilOp)op;
        // Rotating by 1 and 2 modulo the 5 entries of ops gives the three operations different
        // values on every pass. For example, op 3 gives pass ops[3] (GL_INCR_WRAP), fail ops[4]
        // (GL_DECR_WRAP) and zFail ops[0] (GL_KEEP).
        const StencilOp fail = (StencilOp)((op + 1) % 5);
        const StencilOp zFail = (StencilOp)((op + 2) % 5);
        graphics_->SetStencilTest(true, CMP_LESS, pass, fail, zFail, 7, 0x3f, 0x0f);
        EXPECT_EQ(GLInteger(GL_STENCIL_PASS_DEPTH_PASS), (GLint)ops[pass]);
        EXPECT_EQ(GLInteger(GL_STENCIL_FAIL), (GLint)ops[fail]);
        EXPECT_EQ(GLInteger(GL_STENCIL_PASS_DEPTH_FAIL), (GLint)ops[zFail]);
    }
    // Reference and masks were the same on every pass, so after the loop they still hold 7, 0x3f
    // and 0x0f.
    EXPECT_EQ(GLInteger(GL_STENCIL_REF), 7);
    EXPECT_EQ(GLInteger(GL_STENCIL_VALUE_MASK), 0x3f);
    EXPECT_EQ(GLInteger(GL_STENCIL_WRITEMASK), 0x0f);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));

    graphics_->SetAntiAlias(false);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
    graphics_->SetAntiAlias(true);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
}

// Values passed while the stencil test is off reach neither OpenGL nor the cache.
TEST_F(RenderStateTest, StencilValuesWhileOffAreNotCached)
{
    graphics_->SetStencilTest(true, CMP_EQUAL, OP_REF, OP_ZERO, OP_INCR, 5, 0xff, 0x7f);
    // Every value here differs from the previous call; only the enable flag is applied.
    graphics_->SetStencilTest(false, CMP_GREATER, OP_DECR, OP_DECR, OP_DECR, 9, 0x01, 0x02);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    // The getters still report the values from the enabled call, not CMP_GREATER, 9 or OP_DECR.
    EXPECT_EQ(graphics_->GetStencilTestMode(), CMP_EQUAL);
    EXPECT_EQ(graphics_->GetStencilRef(), 5u);
    EXPECT_EQ(graphics_->GetStencilPass(), OP_REF);
    EXPECT_EQ(graphics_->GetStencilWriteMask(), 0x7fu);
    EXPECT_EQ(GLInteger(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GLInteger(GL_STENCIL_REF), 5);

    // Turning it back on with the cached values only flips the switch.
    {
        GLCallRecording recording;
        graphics_->SetStencilTest(true, CMP_EQUAL, OP_REF, OP_ZERO, OP_INCR, 5, 0xff, 0x7f);
        // The only recorded call is glEnable, so the cached function, operations, reference and
        // masks were compared and not sent again.
        EXPECT_EQ(GLCallCounter::Calls(), std::vector<std::string>{"glEnable"});
    }
}

// Setting every piece of state to the value it already has costs no OpenGL call.
TEST_F(RenderStateTest, RepeatedStateCostsNothing)
{
    SharedPtr<VertexBuffer> vertices(new VertexBuffer(context_));
    ASSERT_TRUE(vertices->SetSize(4, MASK_POSITION | MASK_TEXCOORD));
    SharedPtr<IndexBuffer> indices(new IndexBuffer(context_));
    ASSERT_TRUE(indices->SetSize(6, false));
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    ASSERT_TRUE(texture->SetSize(4, 4, Graphics::GetRGBAFormat()));
    const Plane plane(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f));

    // Sets one value for each piece of state. The first call changes them from their defaults; a
    // second call with identical arguments must find them all cached.
    auto applyAll = [&] {
        graphics_->SetBlendMode(BLEND_ALPHA);
        graphics_->SetColorWrite(false);
        graphics_->SetCullMode(CULL_CW);
        graphics_->SetDepthBias(0.001f, 2.0f);
        graphics_->SetDepthTest(CMP_GREATER);
        graphics_->SetDepthWrite(false);
        graphics_->SetFillMode(FILL_WIREFRAME);
        graphics_->SetAntiAlias(false);
        graphics_->SetStencilTest(true, CMP_NOTEQUAL, OP_REF, OP_KEEP, OP_ZERO, 3, 0x0f, 0xf0);
        // Clip plane off with an identity transform; repeating the call must cost nothing even
        // though a plane is passed.
        graphics_->SetClipPlane(false, plane, Matrix3x4::IDENTITY, Matrix4::IDENTITY);
        // (A viewport switches scissoring off: the scissor forms are repeated on their own below.)
        graphics_->SetViewport(IntRect(10, 10, 60, 50));
        graphics_->SetVertexBuffer(vertices);
        graphics_->SetIndexBuffer(indices);
        graphics_->SetTexture(2, texture);
        // The casts fix the argument type to RenderSurface* for a null render target and
        // depth-stencil surface.
        graphics_->SetRenderTarget(1, (RenderSurface*)nullptr);
        graphics_->SetDepthStencil((RenderSurface*)nullptr);
    };
    applyAll();
    {
        GLCallRecording recording;
        applyAll();
        // On failure, the message prints the recorded call names, which shows which setter did not
        // check its cache.
        EXPECT_EQ(GLCallCounter::Total(), 0u) << ::testing::PrintToString(GLCallCounter::Calls());
    }
    // Both scissor forms; a state change still reaches OpenGL.
    graphics_->SetScissorTest(true, IntRect(5, 5, 20, 20));
    {
        GLCallRecording recording;
        graphics_->SetScissorTest(true, IntRect(5, 5, 20, 20));
        EXPECT_EQ(GLCallCounter::Total(), 0u);
    }
    // Normalised scissor form; its cached result must also compare equal when the same rectangle
    // is repeated.
    graphics_->SetScissorTest(true, Rect(Vector2(-0.5f, -0.5f), Vector2(0.5f, 0.5f)), false);
    {
        GLCallRecording recording;
        graphics_->SetScissorTest(true, Rect(Vector2(-0.5f, -0.5f), Vector2(0.5f, 0.5f)), false);
        EXPECT_EQ(GLCallCounter::Total(), 0u);
        // CMP_LESS differs from the cached CMP_GREATER, which shows recording still counts calls
        // and that a real change produces exactly one glDepthFunc.
        graphics_->SetDepthTest(CMP_LESS);
        EXPECT_EQ(GLCallCounter::Calls(), std::vector<std::string>{"glDepthFunc"});
    }
}

TEST_F(RenderStateTest, ClearInASmallerViewportClearsOnlyIt)
{
    // A full red clear first, so pixels outside the later viewport stay red.
    graphics_->Clear(CLEAR_COLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
    graphics_->SetViewport(IntRect(20, 10, 60, 40));
    // Scissoring on before the clear is off after it.
    graphics_->SetScissorTest(true, IntRect(0, 0, 5, 5));
    // Had the 5 x 5 scissor stayed on, only its corner would turn green. The green pixel at (59,
    // 39) shows the clear covered the whole viewport.
    graphics_->Clear(CLEAR_COLOR, Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(graphics_->GetScissorTest());
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // ScreenPixel packs red in the lowest byte, so green reads 0x00ff00 and red reads 0x0000ff.
    // The first two pixels are the viewport's inner corners; the other four lie one pixel outside
    // it.
    EXPECT_EQ(ScreenPixel(20, 10), 0x00ff00u);
    EXPECT_EQ(ScreenPixel(59, 39), 0x00ff00u);
    EXPECT_EQ(ScreenPixel(19, 10), 0x0000ffu);
    EXPECT_EQ(ScreenPixel(20, 9), 0x0000ffu);
    EXPECT_EQ(ScreenPixel(60, 39), 0x0000ffu);
    EXPECT_EQ(ScreenPixel(59, 40), 0x0000ffu);
}

TEST_F(RenderStateTest, ClearsWithWritesMaskedRestoreTheMasks)
{
    graphics_->SetColorWrite(false);
    graphics_->SetDepthWrite(false);
    graphics_->SetStencilTest(true, CMP_ALWAYS, OP_KEEP, OP_KEEP, OP_KEEP, 0, 0xff, 0x0f);
    // The color, depth and stencil writes are all masked off or partly masked before this clear,
    // which nonetheless writes blue, depth 0.25 and stencil 0xab.
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color(0.0f, 0.0f, 1.0f, 1.0f), 0.25f, 0xab);

    // After the clear, the cache and OpenGL are back to the masks set before it.
    EXPECT_FALSE(graphics_->GetColorWrite());
    EXPECT_FALSE(graphics_->GetDepthWrite());
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_FALSE(colorMask[0]);
    EXPECT_EQ(GLInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(GLInteger(GL_STENCIL_WRITEMASK), 0x0f);

    float depth = 0.0f;
    glReadPixels(50, 40, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-5f);
    unsigned char stencil = 0;
    glReadPixels(50, 40, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    // 0xab arrived in full. Under the 0x0f write mask it would have been 0x0b, so the stencil mask
    // was lifted for the clear.
    EXPECT_EQ(stencil, 0xab);
    EXPECT_EQ(ScreenPixel(50, 40), 0xff0000u);
}

TEST_F(RenderStateTest, ViewportIsNormalisedClampedAndFlipped)
{
    struct Case
    {
        IntRect rect;
        IntRect expected;
        GLint gl[4];
    };
    // The window is 100 x 80; OpenGL rows count from the bottom.
    const Case cases[] = {
        {IntRect(10, 20, 50, 60), IntRect(10, 20, 50, 60), {10, 20, 40, 40}},
        {IntRect(30, 30, 30, 30), IntRect(30, 30, 31, 31), {30, 49, 1, 1}},
        {IntRect(30, 30, 10, 5), IntRect(30, 30, 31, 31), {30, 49, 1, 1}},
        {IntRect(-10, -20, 200, 300), IntRect(0, 0, 100, 80), {0, 0, 100, 80}},
        {IntRect(0, 70, 100, 80), IntRect(0, 70, 100, 80), {0, 0, 100, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rect.ToString().CString());
        graphics_->SetViewport(c.rect);
        EXPECT_EQ(graphics_->GetViewport(), c.expected);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(viewport[i], c.gl[i]) << i;
    }
}

TEST_F(RenderStateTest, ScissorForms)
{
    // The viewport is 80 x 60 with its corner at (10, 20); rectangles in the integer form are
    // offset by that corner.
    graphics_->SetViewport(IntRect(10, 20, 90, 80));
    // Pixels relative to the viewport's corner, clamped to the target.
    graphics_->SetScissorTest(true, IntRect(5, 5, 25, 15));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // (5, 5, 25, 15) plus (10, 20) gives (15, 25, 35, 35). OpenGL gets x 15, y 80 - 35 = 45, and
    // size 20 x 10.
    EXPECT_EQ(graphics_->GetScissorRect(), IntRect(15, 25, 35, 35));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 15);
    EXPECT_EQ(box[1], 80 - 35);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 10);

    graphics_->SetScissorTest(true, IntRect(50, 40, 500, 500));
    // (50, 40, 500, 500) offset to (60, 60, 510, 520), then clamped to the 100 x 80 target.
    EXPECT_EQ(graphics_->GetScissorRect(), IntRect(60, 60, 100, 80));
    // An empty rectangle still covers one pixel.
    graphics_->SetScissorTest(true, IntRect(3, 3, 3, 3));
    // (3, 3, 3, 3) offset to (13, 23, 13, 23), then widened by one pixel on the right and bottom.
    EXPECT_EQ(graphics_->GetScissorRect(), IntRect(13, 23, 14, 24));

    // Normalised: the viewport is 80 x 60 at (10, 20).
    graphics_->SetScissorTest(true, Rect(Vector2(-0.5f, -0.5f), Vector2(0.5f, 0.5f)), false);
    // -0.5 maps to a quarter of the way across: 10 + 0.25 * 80 = 30 and 20 + 0.25 * 60 = 35. 0.5
    // maps to 10 + 0.75 * 80 = 70 and 20 + 0.75 * 60 = 65.
    EXPECT_EQ(graphics_->GetScissorRect(), IntRect(30, 35, 70, 65));
    graphics_->SetScissorTest(true, Rect(Vector2(-0.5f, -0.5f), Vector2(0.5f, 0.5f)), true);
    // With the last argument true, the right and bottom edges grow by one pixel.
    EXPECT_EQ(graphics_->GetScissorRect(), IntRect(30, 35, 71, 66));
    // Covering the whole viewport (or more) turns scissoring off.
    graphics_->SetScissorTest(true, Rect(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f)), true);
    EXPECT_FALSE(graphics_->GetScissorTest());
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(graphics_->GetScissorRect(), IntRect(0, 0, 0, 0));
    // Rectangles reaching past the viewport on every side also leave scissoring off.
    graphics_->SetScissorTest(true, Rect(Vector2(-2.0f, -3.0f), Vector2(4.0f, 5.0f)), false);
    EXPECT_FALSE(graphics_->GetScissorTest());

    graphics_->SetScissorTest(true, IntRect(0, 0, 10, 10));
    // Disabling clears the cached rectangle to zero, whatever rectangle is passed.
    graphics_->SetScissorTest(false, IntRect(0, 0, 10, 10));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(graphics_->GetScissorRect(), IntRect(0, 0, 0, 0));
}

TEST_F(RenderStateTest, ClipPlaneGoesToClipSpace)
{
    const Plane plane(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f));
    // View with translation, a 30 degree turn about the up axis and unit scale. The projection
    // below has m32 = 1 and m33 = 0, so clip w takes view z.
    Matrix3x4 view(Vector3(1.0f, -2.0f, 3.0f), Quaternion(30.0f, Vector3::UP), Vector3::ONE);
    Matrix4 projection(Matrix4::IDENTITY);
    projection.m00 = 1.5f;
    projection.m11 = 2.0f;
    projection.m22 = 1.01f;
    projection.m23 = -0.1f;
    projection.m32 = 1.0f;
    projection.m33 = 0.0f;

    graphics_->SetClipPlane(true, plane, view, projection);
    EXPECT_TRUE(graphics_->GetUseClipPlane());
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    // The plane is given in world space and must reach OpenGL transformed by projection times
    // view, which puts it in clip space.
    const Plane expected = plane.Transformed(projection * view);
    GLdouble equation[4] = {};
    glGetClipPlane(GL_CLIP_PLANE0, equation);
    EXPECT_NEAR(equation[0], expected.normal.x, 1e-5);
    EXPECT_NEAR(equation[1], expected.normal.y, 1e-5);
    EXPECT_NEAR(equation[2], expected.normal.z, 1e-5);
    EXPECT_NEAR(equation[3], expected.d, 1e-5);

    graphics_->SetClipPlane(false, plane, view, projection);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

TEST_F(RenderStateTest, DepthBias)
{
    graphics_->SetDepthBias(0.002f, 2.0f);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLfloat factor = 0.0f;
    GLfloat units = -1.0f;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    // A slope-scaled bias of 2 reaches OpenGL as a factor of 3, and the units stay 0 because the
    // constant bias is not sent as polygon offset units.
    EXPECT_FLOAT_EQ(factor, 3.0f);
    EXPECT_FLOAT_EQ(units, 0.0f);
    EXPECT_FLOAT_EQ(graphics_->GetDepthConstantBias(), 0.002f);
    EXPECT_FLOAT_EQ(graphics_->GetDepthSlopeScaledBias(), 2.0f);

    // The constant bias goes through the camera's projection: the camera group must be uploaded again.
    const int camera = 1;
    // The first query after a bias change reports an update, and the immediate repeat for the same
    // source reports none.
    EXPECT_TRUE(graphics_->NeedParameterUpdate(SP_CAMERA, &camera));
    EXPECT_FALSE(graphics_->NeedParameterUpdate(SP_CAMERA, &camera));
    graphics_->SetDepthBias(0.004f, 0.0f);
    // With the slope bias 0, polygon offset fill is off even though the constant bias is nonzero.
    // The constant bias changed, so the camera group is marked for upload again.
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_TRUE(graphics_->NeedParameterUpdate(SP_CAMERA, &camera));
}
