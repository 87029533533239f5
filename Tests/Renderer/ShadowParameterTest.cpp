// The shadow parameters a lit batch hands its shaders: cube adjustment, depth and fade, intensity, map size,
// cascade splits and the shadow matrices, read back from the program in use.
#include "ViewTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Technique.h>

#include <GL/glew.h>

#include <cmath>

using namespace MorvekTest;

namespace
{

/// Floats of a uniform (or of one array element) of the program in use.
Matrix4 UniformFloats(const char* name)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    float values[16] = {};
    const GLint location = glGetUniformLocation((GLuint)program, name);
    if (program && location >= 0)
        glGetUniformfv((GLuint)program, location, values);
    // GL hands matrices over column after column.
    return Matrix4(values).Transpose();
}

Vector4 Uniform4(const char* name)
{
    const Matrix4 m = UniformFloats(name).Transpose();
    return Vector4(m.m00, m.m01, m.m02, m.m03);
}

/// A probe whose pixel stage reads every shadow parameter, so that none is optimised away.
class ShadowParameterTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        directory_.WriteFile("Shaders/GLSL/ShadowProbe.glsl",
            "#version 120\n"
            "uniform mat4 cModel;\nuniform mat4 cViewProj;\n"
            "uniform vec4 cShadowCubeAdjust;\nuniform vec4 cShadowDepthFade;\nuniform vec2 cShadowIntensity;\n"
            "uniform vec2 cShadowMapInvSize;\nuniform vec4 cShadowSplits;\nuniform mat4 cLightMatricesPS[4];\n"
            "#ifdef COMPILEVS\nattribute vec4 iPos;\n#endif\n"
            "void VS() { gl_Position = cViewProj * (cModel * iPos); }\n"
            "void PS() { gl_FragColor = cShadowCubeAdjust + cShadowDepthFade + cShadowSplits +"
            " vec4(cShadowIntensity, cShadowMapInvSize) + cLightMatricesPS[0][0] + cLightMatricesPS[1][0] +"
            " cLightMatricesPS[2][0] + cLightMatricesPS[3][0]; }\n");
        ASSERT_TRUE(cache_->AddResourceDir(directory_.Path().c_str()));
        vs_ = graphics_->GetShader(VS, "ShadowProbe");
        ps_ = graphics_->GetShader(PS, "ShadowProbe");
        ASSERT_TRUE(vs_);
        ASSERT_TRUE(ps_);

        // A directional light with three cascades in a 1024 x 1536 map.
        light_ = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
        light_->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 100.0f, 0.0f, 0.8f));
        light_->SetShadowIntensity(0.5f);
        shadowMap_ = new Texture2D(context_);
        ASSERT_TRUE(shadowMap_->SetSize(1024, 1536, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
        queue_.light = light_;
        queue_.shadowMap = shadowMap_;
        const float splits[] = {10.0f, 50.0f, 100.0f};
        for (unsigned i = 0; i < 3; ++i)
        {
            Camera* splitCamera = scene_->CreateChild()->CreateComponent<Camera>();
            splitCamera->SetOrthographic(true);
            splitCamera->SetOrthoSize(20.0f * (float)(i + 1));
            splitCamera->SetNearClip(1.0f);
            splitCamera->SetFarClip(101.0f);
            ShadowBatchQueue split;
            split.shadowCamera = splitCamera;
            split.shadowViewport =
                IntRect((int)(i % 2) * 512, (int)(i / 2) * 768, (int)(i % 2 + 1) * 512, (int)(i / 2 + 1) * 768);
            split.nearSplit = i ? splits[i - 1] : camera_->GetNearClip();
            split.farSplit = splits[i];
            queue_.shadowSplits.Push(split);
        }

        Model* model = cache_->GetResource<Model>("Models/Box.mdl");
        ASSERT_TRUE(model);
        pass_ = new Pass(StringHash("light"));
        batch_.geometry = model->GetGeometry(0, 0);
        batch_.material = renderer_->GetDefaultMaterial();
        batch_.pass = pass_;
        batch_.camera = camera_;
        batch_.worldTransform = &Matrix3x4::IDENTITY;
        batch_.numWorldTransforms = 1;
        batch_.lightQueue = &queue_;
        batch_.vertexShader = vs_;
        batch_.pixelShader = ps_;
    }

    void Prepare()
    {
        graphics_->ClearParameterSources();
        batch_.Prepare(view_, true, true);
    }

    MorvekTest::TempDirectory directory_;
    ShaderVariation* vs_ = nullptr;
    ShaderVariation* ps_ = nullptr;
    Light* light_ = nullptr;
    SharedPtr<Texture2D> shadowMap_;
    SharedPtr<Pass> pass_;
    SharedPtr<View> view_{nullptr};
    LightBatchQueue queue_;
    Batch batch_;
};

}

TEST_F(ShadowParameterTest, ABatchWithAShadowMapSetsEveryShadowParameter)
{
    view_ = new View(context_);
    ASSERT_TRUE(graphics_->BeginFrame());
    renderer_->SetShadowQuality(SHADOWQUALITY_HIGH_16BIT);
    Prepare();

    // Half a texel less at high quality, whose four samples straddle the point.
    const Vector4 cubeAdjust = Uniform4("cShadowCubeAdjust");
    EXPECT_FLOAT_EQ(cubeAdjust.x, (512.0f - 3.0f) / 1024.0f);
    EXPECT_FLOAT_EQ(cubeAdjust.y, (512.0f - 3.0f) / 1536.0f);
    EXPECT_FLOAT_EQ(cubeAdjust.z, 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(cubeAdjust.w, 1.0f / 1536.0f);

    // Depth from the first split's camera; shadows fade from 80% of the farthest split, over the view's depth.
    const float viewFar = camera_->GetFarClip();
    const Vector4 depthFade = Uniform4("cShadowDepthFade");
    // Orthographic cameras have their near clip at 0.
    const Camera* first = queue_.shadowSplits[0].shadowCamera;
    const float n = first->GetNearClip();
    const float f = first->GetFarClip();
    EXPECT_EQ(n, 0.0f);
    EXPECT_FLOAT_EQ(depthFade.x, f / (f - n));
    EXPECT_FLOAT_EQ(depthFade.y, -f / (f - n) * n);
    EXPECT_FLOAT_EQ(depthFade.z, 0.8f * 100.0f / viewFar);
    EXPECT_NEAR(depthFade.w, 1.0f / (0.2f * 100.0f / viewFar), 1e-3f);

    // Four samples share the unshadowed part; the splits end where each cascade ends, the last one unbounded.
    EXPECT_EQ(Uniform4("cShadowIntensity"), Vector4(0.125f, 0.5f, 0.0f, 0.0f));
    EXPECT_EQ(Uniform4("cShadowMapInvSize"), Vector4(1.0f / 1024.0f, 1.0f / 1536.0f, 0.0f, 0.0f));
    const Vector4 splits = Uniform4("cShadowSplits");
    EXPECT_FLOAT_EQ(splits.x, 10.0f / viewFar);
    EXPECT_FLOAT_EQ(splits.y, 50.0f / viewFar);
    EXPECT_FLOAT_EQ(splits.z, 100000000.0f);
    EXPECT_FLOAT_EQ(splits.w, 100000000.0f);

    // One shadow matrix per split, as ShadowTextureMatrix builds them.
    for (unsigned i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Matrix4 expected;
        ShadowTextureMatrix(expected, &queue_, i, renderer_, Vector3::ZERO);
        const String name = "cLightMatricesPS[" + String(i) + "]";
        const Matrix4 uploaded = UniformFloats(name.CString());
        for (unsigned j = 0; j < 16; ++j)
            EXPECT_NEAR(uploaded.Data()[j], expected.Data()[j], 1e-5f);
    }

    // One sample at low quality carries all of it.
    renderer_->SetShadowQuality(SHADOWQUALITY_LOW_16BIT);
    Prepare();
    EXPECT_EQ(Uniform4("cShadowIntensity"), Vector4(0.5f, 0.5f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(Uniform4("cShadowCubeAdjust").z, 1.5f / 1024.0f);
    graphics_->EndFrame();
}

TEST_F(ShadowParameterTest, AFadeStartingAtTheEndGivesAFiniteFade)
{
    view_ = new View(context_);
    ASSERT_TRUE(graphics_->BeginFrame());
    // Fade start 1: the fade's length is 0, which would make its inverse infinite; it is floored instead.
    light_->SetShadowCascade(CascadeParameters(10.0f, 50.0f, 100.0f, 0.0f, 1.0f));
    Prepare();
    const Vector4 depthFade = Uniform4("cShadowDepthFade");
    EXPECT_FLOAT_EQ(depthFade.z, 100.0f / camera_->GetFarClip());
    EXPECT_TRUE(std::isfinite(depthFade.w));
    EXPECT_FLOAT_EQ(depthFade.w, 1.0f / 0.000001f);

    // A shadow fading out with distance: halfway between fade and shadow distance lets half the rest through.
    light_->SetShadowFadeDistance(10.0f);
    light_->SetShadowDistance(30.0f);
    light_->GetNode()->SetPosition(Vector3(0.0f, 0.0f, 20.0f));
    light_->SetLightType(LIGHT_SPOT);
    FrameInfo frame;
    frame.camera = camera_;
    light_->UpdateBatches(frame);
    Prepare();
    const Vector4 intensity = Uniform4("cShadowIntensity");
    EXPECT_NEAR(intensity.y, 0.5f + 0.5f * 0.5f, 1e-5f);
    graphics_->EndFrame();
}
