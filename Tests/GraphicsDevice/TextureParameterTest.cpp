// Texture parameter files, the bounds of mip skips and address coordinates, and the texture memory budget.
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/GraphicsHarness.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Headless fixture. Its context has no graphics subsystem, so a texture only stores the size,
// format and parameters it is given.
class TextureParameterTest : public ::testing::Test
{
protected:
    /// Apply a parameter document to a fresh texture (no graphics device: nothing is created).
    SharedPtr<Texture2D> Apply(const char* xml)
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        SharedPtr<XMLFile> file(new XMLFile(context_));
        // A document that fails to parse is reported together with its text, but SetParameters
        // still runs and the test goes on.
        EXPECT_TRUE(file->FromString(xml)) << xml;
        // The texture never gets a device object here, so this only sets the values that the
        // getters read back.
        texture->SetParameters(file);
        return texture;
    }

    // gtest builds a new fixture for each test, so a subsystem registered in one test (the budget
    // test adds a ResourceCache) is gone in the next.
    SharedPtr<Context> context_{new Context()};
};

}

TEST_F(TextureParameterTest, EveryElementInDocumentOrder)
{
    // Coordinate and mode names match without regard to case, and "Vertical" is accepted for V;
    // the unknown element changes nothing.
    SharedPtr<Texture2D> texture = Apply("<texture>"
                                         "<address coord=\"u\" mode=\"mirror\" />"
                                         "<address coord=\"Vertical\" mode=\"CLAMP\" />"
                                         "<address coord=\"W\" mode=\"border\" />"
                                         "<border color=\"0 0.5 1 0.25\" />"
                                         "<filter mode=\"Anisotropic\" />"
                                         "<mipmap enable=\"false\" />"
                                         "<quality low=\"3\" med=\"2\" medium=\"1\" high=\"0\" />"
                                         "<srgb enable=\"true\" />"
                                         "<unknown mode=\"nearest\" />"
                                         "</texture>");
    EXPECT_EQ(texture->GetAddressMode(COORD_U), ADDRESS_MIRROR);
    EXPECT_EQ(texture->GetAddressMode(COORD_V), ADDRESS_CLAMP);
    EXPECT_EQ(texture->GetAddressMode(COORD_W), ADDRESS_BORDER);
    EXPECT_EQ(texture->GetBorderColor(), Color(0.0f, 0.5f, 1.0f, 0.25f));
    EXPECT_EQ(texture->GetFilterMode(), FILTER_ANISOTROPIC);
    // A disabled mipmap element requests exactly one level.
    EXPECT_EQ(texture->GetRequestedLevels(), 1u);
    // "medium" comes after "med".
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_LOW), 3);
    // med=2 is applied first and medium=1 then overwrites the same medium slot, so it reads 1.
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_MEDIUM), 1);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_HIGH), 0);
    // Without a device nothing limits sRGB.
    EXPECT_TRUE(texture->GetSRGB());
    // Reading parameters from a file marks them dirty, so they are sent to OpenGL at the next
    // bind.
    EXPECT_TRUE(texture->GetParametersDirty());

    // The root element's name does not matter. An enabled mipmap element requests 0 levels, the
    // whole chain.
    texture = Apply("<x><mipmap enable=\"true\" /><quality high=\"1\" /></x>");
    EXPECT_EQ(texture->GetRequestedLevels(), 0u);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_HIGH), 1);
    // Only high is given, so low keeps its default of 2.
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_LOW), 2);

    // A null document is ignored, and the values from the last file stay.
    texture->SetParameters(static_cast<XMLFile*>(nullptr));
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_HIGH), 1);
}

TEST_F(TextureParameterTest, UnknownNamesFallBack)
{
    SharedPtr<Texture2D> texture = Apply("<texture>"
                                         "<filter mode=\"nearest\" />"
                                         "<address coord=\"u\" mode=\"mirror\" />"
                                         "<address coord=\"v\" mode=\"mirror\" />"
                                         "<address coord=\"u\" mode=\"repeat\" />"
                                         "<address coord=\"\" mode=\"clamp\" />"
                                         "<address coord=\"x\" mode=\"clamp\" />"
                                         "<address mode=\"clamp\" />"
                                         "<filter mode=\"blurry\" />"
                                         "</texture>");
    // A later element for the same coordinate wins: u goes mirror, then repeat. The empty, unknown
    // and missing coordinates are skipped rather than applied.
    EXPECT_EQ(texture->GetAddressMode(COORD_U), ADDRESS_WRAP);
    EXPECT_EQ(texture->GetAddressMode(COORD_V), ADDRESS_MIRROR);
    // No element named W, so it keeps the default wrap mode.
    EXPECT_EQ(texture->GetAddressMode(COORD_W), ADDRESS_WRAP);
    // An unrecognised filter name does not leave the earlier "nearest" in place; it replaces it
    // with FILTER_DEFAULT.
    EXPECT_EQ(texture->GetFilterMode(), FILTER_DEFAULT);
}

// Qualities outside 0..2 (scripts pass any int) neither write nor read outside the table, counts are clamped to
// 0..15 (a negative one would skip about four billion levels), and coordinates other than U, V, W are ignored.
TEST_F(TextureParameterTest, OutOfRangeQualitiesCountsAndCoordinates)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    for (int quality : {-1, -1000, 3, 1000})
    {
        // Setting an out-of-range quality is ignored, and reading one returns 0.
        texture->SetMipsToSkip(quality, 5);
        EXPECT_EQ(texture->GetMipsToSkip(quality), 0) << quality;
    }
    // The defaults low 2, medium 1, high 0 show that no out-of-range set landed in the table.
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_LOW), 2);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_MEDIUM), 1);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_HIGH), 0);

    // Skips stay ordered low >= medium >= high. Clamping low from -4 to 0 also pulls medium down
    // from 1 to 0.
    texture->SetMipsToSkip(QUALITY_LOW, -4);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_LOW), 0);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_MEDIUM), 0);
    texture->SetMipsToSkip(QUALITY_LOW, 1000);
    // 1000 is clamped to the upper bound MAX_MIPS_TO_SKIP.
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_LOW), (int)MAX_MIPS_TO_SKIP);

    // low -3 clamps to 0. med 99 clamps to 15 and is then held at or below low, giving 0. high -1
    // clamps to 0.
    texture = Apply("<t><quality low=\"-3\" med=\"99\" high=\"-1\" /></t>");
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_LOW), 0);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_MEDIUM), 0);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_HIGH), 0);

    for (int coord : {-1, 3, 7, 1 << 20})
        texture->SetAddressMode((TextureCoordinate)coord, ADDRESS_BORDER);
    for (int coord = COORD_U; coord <= COORD_W; ++coord)
        EXPECT_EQ(texture->GetAddressMode((TextureCoordinate)coord), ADDRESS_WRAP);
}

// A buffer sized by GetDataSize holds what a read-back of the format writes: two floats per texel for the
// two-channel float formats, one byte per texel for depth (its data type).
TEST_F(TextureParameterTest, TwoChannelFloatAndDepthRowSizes)
{
    // row10 is the byte count of a row 10 texels wide.
    struct Case
    {
        GLenum format;
        unsigned row10;
    };
    // For RG16F and RG32F, 10 texels times 2 floats times 4 bytes gives 80, whatever the stored
    // precision. Depth formats count 1 byte per texel, giving 10.
    for (const Case& c : {Case{GL_RG16F, 80}, Case{GL_RG32F, 80}, Case{GL_DEPTH_COMPONENT16, 10},
             Case{GL_DEPTH_COMPONENT24, 10}, Case{GL_DEPTH_COMPONENT32, 10}})
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        // With no device SetSize returns false but still records width, height and format, which
        // the size getters use.
        EXPECT_FALSE(texture->SetSize(10, 4, c.format));
        EXPECT_EQ(texture->GetRowDataSize(10), c.row10) << std::hex << c.format;
        // The data size is 4 rows of the row size, for example 4 x 80 = 320.
        EXPECT_EQ(texture->GetDataSize(10, 4), 4 * c.row10) << std::hex << c.format;
    }
}

// A 1000-byte texture and two materials share the cache. The test keeps one material referenced;
// the other is referenced only by the cache.
TEST_F(TextureParameterTest, BudgetReleasesUnusedMaterials)
{
    context_->RegisterSubsystem(new ResourceCache(context_));
    auto* cache = context_->GetSubsystem<ResourceCache>();
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    texture->SetName("Textures/Big.png");
    texture->SetMemoryUse(1000);
    ASSERT_TRUE(cache->AddManualResource(texture));
    auto addMaterial = [&](const char* name) {
        SharedPtr<Material> material(new Material(context_));
        material->SetName(name);
        EXPECT_TRUE(cache->AddManualResource(material));
        return material;
    };
    SharedPtr<Material> held = addMaterial("Materials/Held.xml");
    addMaterial("Materials/Unused.xml");
    // The budget is set and checked per resource type, keyed by the texture type's hash.
    const StringHash textureType = Texture2D::GetTypeStatic();
    // This searches the cache's current materials by name, so a released material reads as false.
    auto cached = [&](const char* name) {
        PODVector<Material*> materials;
        cache->GetResources(materials);
        for (Material* material : materials)
        {
            if (material->GetName() == name)
                return true;
        }
        return false;
    };

    // No budget, or within it: nothing goes.
    texture->CheckTextureBudget(textureType);
    // A budget equal to the memory use (1000) is not exceeded.
    cache->SetMemoryBudget(textureType, 1000);
    texture->CheckTextureBudget(textureType);
    EXPECT_TRUE(cached("Materials/Unused.xml"));

    // At 999 the 1000 bytes are over budget. The material held only by the cache is released, and
    // the one held by `held` stays.
    cache->SetMemoryBudget(textureType, 999);
    texture->CheckTextureBudget(textureType);
    EXPECT_FALSE(cached("Materials/Unused.xml"));
    EXPECT_TRUE(cached("Materials/Held.xml"));
}

namespace
{

// Fixture with a real device and a 32 x 32 window, so set-up creates OpenGL objects and parameters
// reach the driver.
class TextureParameterGLTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // If the base set-up already failed fatally, the window is not opened and the test body is
        // skipped.
        if (!HasFatalFailure())
            OpenWindow(32, 32);
    }

    // This binds the texture for update and reads the state of the GL_TEXTURE_2D binding. Unlike
    // the helper in the texture tests, it leaves the texture bound.
    GLint Parameter(Texture& texture, GLenum parameter)
    {
        graphics_->SetTextureForUpdate(&texture);
        // A starting value of -1 makes a query that writes nothing visible as a mismatch.
        GLint value = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        return value;
    }
};

}

// Parameters read from a file reach OpenGL at the next bind; bilinear filtering of a single level needs no mips.
TEST_F(TextureParameterGLTest, FileParametersApplyAtBind)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    SharedPtr<XMLFile> file(new XMLFile(context_));
    ASSERT_TRUE(file->FromString("<texture><mipmap enable=\"false\" /><filter mode=\"bilinear\" />"
                                 "<address coord=\"u\" mode=\"clamp\" /><address coord=\"w\" mode=\"mirror\" />"
                                 "</texture>"));
    // The parameters are read before the texture has a size, so disabling mipmaps decides the
    // level count SetSize creates.
    texture->SetParameters(file);
    ASSERT_TRUE(texture->SetSize(4, 4, Graphics::GetRGBAFormat()));
    EXPECT_EQ(texture->GetLevels(), 1u);
    // Marking the parameters dirty again makes the next bind send all of them.
    texture->SetParametersDirty();
    // Binding on unit 1 applies the pending parameters and clears the dirty flag.
    graphics_->SetTexture(1, texture);
    EXPECT_FALSE(texture->GetParametersDirty());
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // V is absent from the file, so it keeps the default wrap, GL_REPEAT.
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_WRAP_R), GL_MIRRORED_REPEAT);
    // Shadow compare was never requested, so the compare mode stays GL_NONE.
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_COMPARE_MODE), GL_NONE);
}
