// What the renderer lends its views on a real device: pooled screen buffers and depth-stencils, the light
// volumes, the instancing buffer and the cull mode of mirrored cameras.
#include "RendererFixtureTestSupport.h"

#include <Common/GraphicsHarness.h>

#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

using namespace Morvek;

namespace
{

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;

/// A 64 x 48 window with an initialised renderer over the engine's data.
class ScreenBufferTest : public MorvekTest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        if (HasFatalFailure())
            return;
        OpenWindow(WIDTH, HEIGHT);
        ASSERT_TRUE(renderer_->IsInitialized());
    }

    Texture2D* Buffer(int width, int height, unsigned format = Graphics::GetRGBAFormat(), bool filtered = false,
        bool sRGB = false, unsigned persistentKey = 0)
    {
        return renderer_->GetScreenBuffer(width, height, format, filtered, sRGB, persistentKey);
    }
};

/// Positions of a light volume's shadow copy.
std::vector<Vector3> Positions(Geometry* geometry)
{
    VertexBuffer* buffer = geometry->GetVertexBuffer(0);
    const Vector3* data = reinterpret_cast<const Vector3*>(buffer->GetShadowData());
    return std::vector<Vector3>(data, data + buffer->GetVertexCount());
}

}

// Within one view each request of a kind gets a buffer of its own; the next view gets the same ones back in
// the same order. Kinds differ by size, format, filtering and sRGB.
TEST_F(ScreenBufferTest, RequestsOfOneViewGetBuffersOfTheirOwn)
{
    renderer_->BeginViewRendering();
    Texture2D* first = Buffer(32, 16);
    Texture2D* second = Buffer(32, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetWidth(), 32);
    EXPECT_EQ(first->GetHeight(), 16);
    EXPECT_EQ(first->GetFormat(), Graphics::GetRGBAFormat());
    EXPECT_EQ(first->GetUsage(), TEXTURE_RENDERTARGET);
    EXPECT_NE(first->GetRenderSurface(), nullptr);
    EXPECT_EQ(first->GetFilterMode(), FILTER_NEAREST);

    std::set<Texture2D*> kinds = {first, Buffer(16, 32), Buffer(32, 16, Graphics::GetRGBFormat()),
        Buffer(32, 16, Graphics::GetRGBAFormat(), true)};
    EXPECT_EQ(kinds.size(), 4u);
    EXPECT_EQ(Buffer(32, 16, Graphics::GetRGBAFormat(), true)->GetFilterMode(), FILTER_BILINEAR);

    renderer_->BeginViewRendering();
    EXPECT_EQ(Buffer(32, 16), first);
    EXPECT_EQ(Buffer(32, 16), second);
    EXPECT_NE(Buffer(32, 16), second);
    EXPECT_EQ(renderer_->GetNumScreenBuffers(), 7u);

    renderer_->DropBuffers();
    EXPECT_EQ(renderer_->GetNumScreenBuffers(), 0u);
}

// A persistent key gives the same buffer however often it is asked for; float ones start cleared.
TEST_F(ScreenBufferTest, PersistentBuffersStayAndFloatOnesStartCleared)
{
    renderer_->BeginViewRendering();
    Texture2D* persistent = Buffer(8, 8, Graphics::GetRGBAFloat16Format(), false, false, 77);
    ASSERT_NE(persistent, nullptr);
    EXPECT_EQ(Buffer(8, 8, Graphics::GetRGBAFloat16Format(), false, false, 77), persistent);
    Texture2D* other = Buffer(8, 8, Graphics::GetRGBAFloat16Format(), false, false, 78);
    EXPECT_NE(other, persistent);
    Texture2D* plain = Buffer(8, 8, Graphics::GetRGBAFloat16Format());
    EXPECT_NE(plain, persistent);
    EXPECT_NE(plain, other);
    renderer_->BeginViewRendering();
    EXPECT_EQ(Buffer(8, 8, Graphics::GetRGBAFloat16Format(), false, false, 77), persistent);

    std::vector<float> texels(8 * 8 * 4, -1.0f);
    ASSERT_TRUE(persistent->GetData(0, texels.data()));
    for (float texel : texels)
        ASSERT_EQ(texel, 0.0f);
}

// Sizes are kept to 1 .. the largest texture: a divisor larger than the viewport gives 1 pixel rather than
// none, and sizes of 32768 or more neither wrap into the format half of the pool key nor fail.
TEST_F(ScreenBufferTest, SizesAreClampedToWhatATextureCanHave)
{
    const int maxSize = graphics_->GetMaxTextureSize();
    ASSERT_GE(maxSize, 2048);
    struct Case
    {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {0, 0, 1, 1},
        {-5, 3, 1, 3},
        {40000, 1, maxSize, 1},
        {1, 32768, 1, maxSize},
        {65536 + 4, 2, maxSize, 2},
        {0x7fffffff, 1, maxSize, 1},
    };
    for (const Case& c : cases)
    {
        renderer_->BeginViewRendering();
        Texture2D* buffer = Buffer(c.width, c.height);
        ASSERT_NE(buffer, nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(buffer->GetWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(buffer->GetHeight(), c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_EQ(buffer->GetFormat(), Graphics::GetRGBAFormat());
    }

    // A width of 65536 + 4 packed unclamped would read as 4 pixels of another format; clamped it stays apart
    // from every small buffer.
    renderer_->BeginViewRendering();
    Texture2D* small = Buffer(4, 2, Graphics::GetRGBFormat());
    Texture2D* wide = Buffer(65536 + 4, 2, Graphics::GetRGBFormat());
    EXPECT_NE(small, wide);
    EXPECT_EQ(small->GetWidth(), 4);
    EXPECT_EQ(wide->GetWidth(), maxSize);
}

// Depth formats are never filtered or sRGB; a depth-stencil of the window's size is the back buffer's own,
// any other size a pooled depth-stencil texture's surface.
TEST_F(ScreenBufferTest, DepthStencilsComeFromThePool)
{
    renderer_->BeginViewRendering();
    Texture2D* depth = Buffer(16, 16, Graphics::GetDepthStencilFormat(), true, true);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetUsage(), TEXTURE_DEPTHSTENCIL);
    EXPECT_EQ(depth->GetFilterMode(), FILTER_NEAREST);
    EXPECT_FALSE(depth->GetSRGB());
    renderer_->BeginViewRendering();
    EXPECT_EQ(Buffer(16, 16, Graphics::GetDepthStencilFormat()), depth);

    EXPECT_EQ(renderer_->GetDepthStencil(WIDTH, HEIGHT), nullptr);
    renderer_->BeginViewRendering();
    RenderSurface* surface = renderer_->GetDepthStencil(16, 16);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetParentTexture(), depth);
    RenderSurface* larger = renderer_->GetDepthStencil(128, 128);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->GetWidth(), 128);
    EXPECT_EQ(larger->GetUsage(), TEXTURE_DEPTHSTENCIL);
}

// Buffers not handed out for a second are released at the end of a frame; those in use stay.
TEST_F(ScreenBufferTest, UnusedBuffersExpire)
{
    renderer_->BeginViewRendering();
    Buffer(8, 8);
    Buffer(8, 8);
    Buffer(4, 4);
    EXPECT_EQ(renderer_->GetNumScreenBuffers(), 3u);
    renderer_->ExpireBuffers();
    EXPECT_EQ(renderer_->GetNumScreenBuffers(), 3u);

    std::this_thread::sleep_for(std::chrono::milliseconds(MAX_BUFFER_AGE + 50));
    renderer_->BeginViewRendering();
    Texture2D* used = Buffer(8, 8);
    renderer_->ExpireBuffers();
    EXPECT_EQ(renderer_->GetNumScreenBuffers(), 1u);
    renderer_->BeginViewRendering();
    EXPECT_EQ(Buffer(8, 8), used);
    // The expired kinds come back as new buffers.
    EXPECT_NE(Buffer(4, 4), nullptr);
    EXPECT_EQ(renderer_->GetNumScreenBuffers(), 2u);
}

// The instancing buffer starts at 1024 transforms and grows by doubling; it refuses while dynamic instancing
// is off.
TEST_F(ScreenBufferTest, InstancingBufferGrowsByDoubling)
{
    ASSERT_TRUE(graphics_->GetInstancingSupport());
    VertexBuffer* buffer = renderer_->GetInstancingBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(renderer_->GetDynamicInstancing());
    EXPECT_EQ(buffer->GetVertexCount(), INSTANCING_BUFFER_DEFAULT_SIZE);
    EXPECT_EQ(buffer->GetElementMask(), MASK_INSTANCEMATRIX1 | MASK_INSTANCEMATRIX2 | MASK_INSTANCEMATRIX3);
    EXPECT_EQ(buffer->GetVertexSize(), sizeof(Matrix3x4));
    EXPECT_TRUE(buffer->IsDynamic());

    EXPECT_TRUE(renderer_->ResizeInstancingBuffer(1000));
    EXPECT_EQ(buffer->GetVertexCount(), 1024u);
    EXPECT_TRUE(renderer_->ResizeInstancingBuffer(3000));
    EXPECT_EQ(buffer->GetVertexCount(), 4096u);
    EXPECT_TRUE(renderer_->ResizeInstancingBuffer(4097));
    EXPECT_EQ(buffer->GetVertexCount(), 8192u);
    // Never shrinks.
    EXPECT_TRUE(renderer_->ResizeInstancingBuffer(10));
    EXPECT_EQ(buffer->GetVertexCount(), 8192u);
    // More instances than a buffer can hold: refused, the old size kept.
    EXPECT_FALSE(renderer_->ResizeInstancingBuffer(0xffffffffu));
    EXPECT_EQ(buffer->GetVertexCount(), 8192u);

    renderer_->SetDynamicInstancing(false);
    EXPECT_EQ(renderer_->GetInstancingBuffer(), nullptr);
    EXPECT_FALSE(renderer_->ResizeInstancingBuffer(100));
    renderer_->SetDynamicInstancing(true);
    EXPECT_TRUE(renderer_->GetDynamicInstancing());
    EXPECT_EQ(renderer_->GetInstancingBuffer(), buffer);
}

// The three light volumes: a screen quad, a unit frustum and a bevelled cube around the unit sphere, with
// shadow copies for the CPU and triangle lists over all their indices.
TEST_F(ScreenBufferTest, LightVolumes)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Light* light = scene->CreateChild()->CreateComponent<Light>();
    EXPECT_EQ(renderer_->GetLightGeometry(nullptr), nullptr);

    struct Case
    {
        LightType type;
        unsigned vertices, indices;
    };
    for (const Case& c : {Case{LIGHT_DIRECTIONAL, 4, 6}, Case{LIGHT_SPOT, 8, 36}, Case{LIGHT_POINT, 24, 132}})
    {
        light->SetLightType(c.type);
        Geometry* geometry = renderer_->GetLightGeometry(light);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->GetVertexBuffer(0)->GetVertexCount(), c.vertices);
        EXPECT_EQ(geometry->GetVertexBuffer(0)->GetElementMask(), MASK_POSITION);
        EXPECT_NE(geometry->GetVertexBuffer(0)->GetShadowData(), nullptr);
        ASSERT_NE(geometry->GetIndexBuffer(), nullptr);
        EXPECT_EQ(geometry->GetIndexBuffer()->GetIndexSize(), 2u);
        EXPECT_NE(geometry->GetIndexBuffer()->GetShadowData(), nullptr);
        EXPECT_EQ(geometry->GetPrimitiveType(), TRIANGLE_LIST);
        EXPECT_EQ(geometry->GetIndexStart(), 0u);
        EXPECT_EQ(geometry->GetIndexCount(), c.indices);
        EXPECT_EQ(geometry->GetVertexCount(), c.vertices);
    }
    light->SetLightType(LIGHT_DIRECTIONAL);
    EXPECT_EQ(renderer_->GetQuadGeometry(), renderer_->GetLightGeometry(light));

    light->SetLightType(LIGHT_POINT);
    for (const Vector3& position : Positions(renderer_->GetLightGeometry(light)))
        EXPECT_NEAR(position.Length(), 1.1654f, 0.0001f);
    light->SetLightType(LIGHT_SPOT);
    const std::vector<Vector3> spot = Positions(renderer_->GetLightGeometry(light));
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_LT(spot[i].Length(), 0.0001f);
        EXPECT_NEAR(std::fabs(spot[i + 4].x), 1.0f, 0.0f);
        EXPECT_NEAR(spot[i + 4].z, 0.99999f, 0.000001f);
    }

    // Every triangle of the closed volumes faces outwards (counter-clockwise seen from outside is culled
    // as the back face by CULL_CCW): its normal by the engine's winding points away from the centre.
    for (LightType type : {LIGHT_SPOT, LIGHT_POINT})
    {
        light->SetLightType(type);
        Geometry* geometry = renderer_->GetLightGeometry(light);
        const std::vector<Vector3> positions = Positions(geometry);
        const unsigned short* indices =
            reinterpret_cast<const unsigned short*>(geometry->GetIndexBuffer()->GetShadowData());
        const Vector3 centre = type == LIGHT_SPOT ? Vector3(0.0f, 0.0f, 0.6f) : Vector3::ZERO;
        std::set<int> signs;
        for (unsigned i = 0; i < geometry->GetIndexCount(); i += 3)
        {
            const Vector3& a = positions[indices[i]];
            const Vector3& b = positions[indices[i + 1]];
            const Vector3& c = positions[indices[i + 2]];
            const float facing = (b - a).CrossProduct(c - a).DotProduct((a + b + c) / 3.0f - centre);
            signs.insert(facing > 0.0f ? 1 : -1);
        }
        EXPECT_EQ(signs.size(), 1u) << "type " << type;
    }
}

// A mirrored camera (vertical flip without reflection, or reflection without flip) swaps clockwise and
// counter-clockwise culling; no culling stays none.
TEST_F(ScreenBufferTest, MirroredCamerasSwapTheCullMode)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Camera* camera = scene->CreateChild()->CreateComponent<Camera>();
    struct Case
    {
        bool flip, reflect;
        CullMode mode, expected;
    };
    const Case cases[] = {
        {false, false, CULL_CCW, CULL_CCW},
        {false, false, CULL_CW, CULL_CW},
        {true, false, CULL_CCW, CULL_CW},
        {true, false, CULL_CW, CULL_CCW},
        {false, true, CULL_CCW, CULL_CW},
        {true, true, CULL_CCW, CULL_CCW},
        {true, false, CULL_NONE, CULL_NONE},
    };
    for (const Case& c : cases)
    {
        camera->SetFlipVertical(c.flip);
        camera->SetUseReflection(c.reflect);
        renderer_->ApplyCullMode(c.mode, camera);
        EXPECT_EQ(graphics_->GetCullMode(), c.expected) << c.flip << c.reflect << c.mode;
    }
    renderer_->ApplyCullMode(CULL_CW, nullptr);
    EXPECT_EQ(graphics_->GetCullMode(), CULL_CW);
}
