// Billboards and particles on a real device: quads of the right size at their places for every mode that faces
// the camera, in the forward base, per-pixel lit and alpha passes; disabled billboards draw nothing; a set of the
// largest size is one batch; an emitter's particles appear around it and vanish when removed; every billboard
// variation of the shipped per-pixel lit passes compiles and links.
#include <Renderer/ViewTestSupport.h>

#include <Morvek/Drawables/BillboardSet.h>
#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Image.h>

#include <cstdlib>
#include <set>
#include <utility>

using namespace MorvekTest;

namespace
{

constexpr unsigned BLUE = 0xff0000u;

unsigned Red(unsigned pixel) { return pixel & 0xff; }
unsigned Green(unsigned pixel) { return (pixel >> 8) & 0xff; }
unsigned Blue(unsigned pixel) { return (pixel >> 16) & 0xff; }

class BillboardDrawTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        zone_ = AddZone(Vector3::ZERO, 500.0f, 0);
        zone_->SetFogColor(Color(0.0f, 0.0f, 1.0f));
        zone_->SetFogStart(100.0f);
        zone_->SetFogEnd(140.0f);
        zone_->SetAmbientColor(Color::WHITE);
        ShowScene();
    }

    SharedPtr<Material> MakeMaterial(const char* technique, const Color& color)
    {
        SharedPtr<Material> material(new Material(context_));
        material->SetTechnique(0, cache_->GetResource<Technique>(technique));
        material->SetShaderParameter("MatDiffColor", color);
        return material;
    }

    /// Three enabled billboards of half-size 0.5 in a row 10 units ahead and a disabled one above them.
    BillboardSet* MakeSet(Material* material, FaceCameraMode mode)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
        auto* set = node->CreateComponent<BillboardSet>();
        set->SetMaterial(material);
        set->SetFaceCameraMode(mode);
        set->SetNumBillboards(4);
        for (unsigned i = 0; i < 4; ++i)
        {
            Billboard& billboard = *set->GetBillboard(i);
            billboard.position = i < 3 ? Vector3(-2.0f + 2.0f * (float)i, 0.0f, 0.0f) : Vector3(0.0f, 2.0f, 0.0f);
            billboard.size = Vector2(0.5f, 0.5f);
            billboard.enabled = i < 3;
        }
        set->Commit();
        return set;
    }

    /// The window's picture.
    void Shoot()
    {
        screen_ = new Image(context_);
        ASSERT_TRUE(graphics_->TakeScreenShot(*screen_));
    }

    /// The pixel where a world point lands, as 0xBBGGRR.
    unsigned PixelAt(const Vector3& world) const
    {
        const Vector2 screen = camera_->WorldToScreenPoint(world);
        const int x = Clamp((int)(screen.x * (float)WIDTH), 0, WIDTH - 1);
        const int y = Clamp((int)(screen.y * (float)HEIGHT), 0, HEIGHT - 1);
        return screen_->GetPixelInt(x, y) & 0xffffff;
    }

    /// Each of the three quads covers its centre and the points 0.3 units in from its edges, and nothing 0.3
    /// units out; the disabled billboard leaves the background.
    void ExpectThreeQuads(unsigned background)
    {
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const Vector3 center(-2.0f + 2.0f * (float)i, 0.0f, 10.0f);
            EXPECT_NE(PixelAt(center), background);
            for (const Vector3& direction : {Vector3::RIGHT, Vector3::LEFT, Vector3::UP, Vector3::DOWN})
            {
                EXPECT_NE(PixelAt(center + direction * 0.2f), background);
                EXPECT_EQ(PixelAt(center + direction * 0.8f), background);
            }
        }
        EXPECT_EQ(PixelAt(Vector3(0.0f, 2.0f, 10.0f)), background);
    }

    Zone* zone_ = nullptr;
    SharedPtr<Image> screen_;
};

}

TEST_F(BillboardDrawTest, QuadsFaceTheCameraInEveryFacingMode)
{
    SharedPtr<Material> red = MakeMaterial("Techniques/NoTexture.xml", Color::RED);
    for (FaceCameraMode mode : {FC_ROTATE_XYZ, FC_ROTATE_Y, FC_LOOKAT_XYZ, FC_LOOKAT_Y})
    {
        SCOPED_TRACE(mode);
        BillboardSet* set = MakeSet(red, mode);
        DrawFrame();
        Shoot();
        ExpectThreeQuads(BLUE);
        EXPECT_EQ(PixelAt(Vector3(0.0f, 0.0f, 10.0f)), 0x0000ffu);
        EXPECT_EQ(renderer_->GetNumBatches(), 1u);
        set->GetNode()->Remove();
    }

    // Turning the camera turns the quads with it: seen from the side, they still face it.
    BillboardSet* set = MakeSet(red, FC_ROTATE_XYZ);
    cameraNode_->SetPosition(Vector3(-10.0f, 0.0f, 10.0f));
    cameraNode_->SetDirection(Vector3::RIGHT);
    DrawFrame();
    Shoot();
    EXPECT_EQ(PixelAt(Vector3(0.0f, 0.0f, 10.0f)), 0x0000ffu);
    EXPECT_EQ(PixelAt(Vector3(0.0f, 0.4f, 10.0f)), 0x0000ffu);
    EXPECT_EQ(PixelAt(Vector3(0.0f, 0.8f, 10.0f)), BLUE);
    set->SetFaceCameraMode(FC_NONE);
    DrawFrame();
    Shoot();
    // Without facing, the quads lie in the node's XY plane: edge-on from the side.
    EXPECT_EQ(PixelAt(Vector3(0.0f, 0.4f, 10.0f)), BLUE);
}

TEST_F(BillboardDrawTest, PerPixelLightsLightTheQuads)
{
    zone_->SetAmbientColor(Color(0.2f, 0.2f, 0.2f));
    SharedPtr<Material> white = MakeMaterial("Techniques/NoTexture.xml", Color::WHITE);
    MakeSet(white, FC_ROTATE_XYZ);
    DrawFrame();
    Shoot();
    ExpectThreeQuads(BLUE);
    const unsigned unlit = Red(PixelAt(Vector3(0.0f, 0.0f, 10.0f)));
    EXPECT_NEAR((int)unlit, 51, 3);

    // A point light between the camera and the quads: they face it.
    for (LightType type : {LIGHT_POINT, LIGHT_SPOT, LIGHT_DIRECTIONAL})
    {
        SCOPED_TRACE(type);
        Light* light = AddLight(Vector3(0.0f, 0.0f, 7.0f), type, Color(1.0f, 0.5f, 0.0f), 10.0f);
        light->GetNode()->SetDirection(Vector3::FORWARD);
        DrawFrame();
        Shoot();
        ExpectThreeQuads(BLUE);
        const unsigned lit = PixelAt(Vector3(0.0f, 0.0f, 10.0f));
        EXPECT_GT(Red(lit), unlit + 100) << std::hex << lit;
        EXPECT_GT(Green(lit), unlit + 40) << std::hex << lit;
        EXPECT_LT(Blue(lit), Red(lit)) << std::hex << lit;
        light->GetNode()->Remove();
    }
}

TEST_F(BillboardDrawTest, AlphaQuadsBlendOverTheBackground)
{
    SharedPtr<Material> red = MakeMaterial("Techniques/NoTextureAlpha.xml", Color(1.0f, 0.0f, 0.0f, 0.5f));
    BillboardSet* set = MakeSet(red, FC_ROTATE_XYZ);
    set->SetSorted(true);
    DrawFrame();
    Shoot();
    ExpectThreeQuads(BLUE);
    const unsigned blended = PixelAt(Vector3(0.0f, 0.0f, 10.0f));
    EXPECT_NEAR((int)Red(blended), 128, 3) << std::hex << blended;
    EXPECT_NEAR((int)Blue(blended), 128, 3) << std::hex << blended;

    // Lit alpha: a light adds to the blended colour.
    Light* light = AddLight(Vector3(0.0f, 0.0f, 7.0f), LIGHT_POINT, Color::WHITE, 10.0f);
    (void)light;
    zone_->SetAmbientColor(Color::BLACK);
    DrawFrame();
    Shoot();
    ExpectThreeQuads(BLUE);
    EXPECT_GT(Red(PixelAt(Vector3(0.0f, 0.0f, 10.0f))), 60u);
}

TEST_F(BillboardDrawTest, TheLargestSetIsOneBatch)
{
    SharedPtr<Material> red = MakeMaterial("Techniques/NoTexture.xml", Color::RED);
    Node* node = scene_->CreateChild();
    node->SetPosition(Vector3(0.0f, 0.0f, 20.0f));
    auto* set = node->CreateComponent<BillboardSet>();
    set->SetMaterial(red);
    set->SetNumBillboards(20000);
    ASSERT_EQ(set->GetNumBillboards(), MAX_BILLBOARDS);
    for (unsigned i = 0; i < MAX_BILLBOARDS; ++i)
    {
        Billboard& billboard = *set->GetBillboard(i);
        billboard.position = Vector3((float)(i % 128) * 0.1f - 6.4f, (float)(i / 128) * 0.1f - 6.4f, 0.0f);
        billboard.size = Vector2(0.05f, 0.05f);
        billboard.enabled = true;
    }
    set->Commit();
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 1u);
    Shoot();
    EXPECT_EQ(PixelAt(Vector3(0.0f, 0.0f, 20.0f)), 0x0000ffu);
    EXPECT_EQ(set->GetGeometry()->GetIndexCount(), MAX_BILLBOARDS * 6);
}

TEST_F(BillboardDrawTest, ParticlesAppearAroundTheEmitterAndVanishWhenRemoved)
{
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    effect->SetMaterial(MakeMaterial("Techniques/NoTexture.xml", Color::RED));
    effect->SetNumParticles(200);
    effect->SetMinEmissionRate(100.0f);
    effect->SetMaxEmissionRate(100.0f);
    effect->SetMinTimeToLive(5.0f);
    effect->SetMaxTimeToLive(5.0f);
    effect->SetMinParticleSize(Vector2(0.2f, 0.2f));
    effect->SetMaxParticleSize(Vector2(0.2f, 0.2f));
    Node* node = scene_->CreateChild();
    node->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
    auto* emitter = node->CreateComponent<ParticleEmitter>();
    emitter->SetEffect(effect);

    DrawFrame();
    Shoot();
    const SharedPtr<Image> before = screen_;
    for (int i = 0; i < 60; ++i)
    {
        scene_->Update(1.0f / 60.0f);
        DrawFrame();
    }
    Shoot();
    unsigned changed = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            changed += (screen_->GetPixelInt(x, y) & 0xffffff) != (before->GetPixelInt(x, y) & 0xffffff);
    EXPECT_GT(changed, 50u);
    // Particles fly at one unit a second for a second: all within the 1.5-unit sphere.
    EXPECT_EQ(PixelAt(Vector3(-3.0f, 3.0f, 10.0f)), BLUE);

    emitter->RemoveAllParticles();
    DrawFrame();
    Shoot();
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            ASSERT_EQ(screen_->GetPixelInt(x, y) & 0xffffff, BLUE) << x << " " << y;
}

TEST_F(BillboardDrawTest, EveryBillboardVariationOfTheShippedLitPassesCompilesAndLinks)
{
    // Per-pixel vertex variations come in groups of six per geometry type (three light kinds, without and with a
    // shadow); billboards are the fourth group. Pixel index: kind (point with a cube mask 3) + 4 specular + 8
    // shadow + 16 height fog.
    constexpr unsigned LIGHT_VARIATIONS = NUM_PERPIXEL_VS_VARIATIONS / 4;
    std::set<ShaderVariation*> variations;
    std::set<std::pair<ShaderVariation*, ShaderVariation*>> pairs;
    for (const char* name : {"Techniques/NoTexture.xml", "Techniques/Textured.xml", "Techniques/NoTextureAlpha.xml"})
    {
        Technique* technique = cache_->GetResource<Technique>(name);
        ASSERT_NE(technique, nullptr) << name;
        for (const char* passName : {"litbase", "light", "litalpha"})
        {
            Pass* pass = technique->GetPass(passName);
            if (!pass)
                continue;
            renderer_->LoadPassVariations(technique, passName);
            const Vector<SharedPtr<ShaderVariation>>& vertexShaders = pass->GetVertexShaders();
            const Vector<SharedPtr<ShaderVariation>>& pixelShaders = pass->GetPixelShaders();
            ASSERT_EQ(vertexShaders.Size(), NUM_PERPIXEL_VS_VARIATIONS);
            for (unsigned vsIndex = 0; vsIndex < LIGHT_VARIATIONS; ++vsIndex)
            {
                ShaderVariation* vs = vertexShaders[GEOMETRY_BILLBOARD * LIGHT_VARIATIONS + vsIndex];
                ASSERT_NE(vs, nullptr);
                EXPECT_TRUE(vs->GetDefines().Contains("BILLBOARD")) << vs->GetDefines().CString();
                variations.insert(vs);
                const unsigned kind = vsIndex % 3;
                const unsigned shadow = vsIndex / 3;
                for (unsigned psIndex = 0; psIndex < NUM_PERPIXEL_PS_VARIATIONS; ++psIndex)
                {
                    const unsigned psKind = psIndex % 4 == 3 ? 2 : psIndex % 4;
                    if (psKind != kind || ((psIndex >> 3) & 1) != shadow)
                        continue;
                    variations.insert(pixelShaders[psIndex]);
                    pairs.insert(std::make_pair(vs, pixelShaders[psIndex].Get()));
                }
            }
        }
    }
    EXPECT_EQ(variations.count(nullptr), 0u);
    for (ShaderVariation* variation : variations)
    {
        EXPECT_TRUE(variation->Create()) << variation->GetDefines().CString() << ":\n"
                                         << variation->GetCompilerOutput().CString();
    }
    // Four distinct sets of defines (the alpha technique's lit pass shares those of the plain light pass), each
    // with 6 vertex variations and 4 or 8 matching pixel variations.
    EXPECT_EQ(pairs.size(), 4u * (4u + 4u + 8u) * 2u);
    for (const auto& pair : pairs)
    {
        graphics_->SetShaders(pair.first, pair.second);
        ShaderProgram* program = graphics_->GetShaderProgram(pair.first, pair.second);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->GetGPUObjectName(), 0u)
            << pair.first->GetDefines().CString() << " / " << pair.second->GetDefines().CString() << ":\n"
            << program->GetLinkerOutput().CString();
    }
}
