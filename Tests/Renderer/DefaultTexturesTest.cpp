// The renderer's default textures, made by the generator here: the light attenuation ramp and the spot shape.
// MORVEK_WRITE_DEFAULT_TEXTURES=1 writes them into bin/CoreData/Textures; the test checks that the committed
// files hold what the generator makes.
#include "RendererTestSupport.h"

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace MorvekTest;

namespace
{

constexpr int RAMP_WIDTH = 256;
constexpr int SPOT_SIZE = 128;

/// Brightness of a light at a fraction of its range: full at the light, none at the end of the range, the fall
/// steepest near the light as with real lights.
unsigned char RampValue(int x)
{
    const float t = (float)x / (float)(RAMP_WIDTH - 1);
    const float falloff = 1.0f - t;
    return (unsigned char)std::lround(255.0f * falloff * falloff);
}

/// Brightness across a spot light's cone: white in the inner half, easing to black at the rim and outside it.
unsigned char SpotValue(int x, int y)
{
    const float half = SPOT_SIZE * 0.5f;
    const float dx = ((float)x + 0.5f - half) / half;
    const float dy = ((float)y + 0.5f - half) / half;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float edge = Clamp((1.0f - r) / 0.5f, 0.0f, 1.0f);
    // Smooth at both ends of the fall so the cone shows no ring.
    return (unsigned char)std::lround(255.0f * edge * edge * (3.0f - 2.0f * edge));
}

SharedPtr<Image> Generate(Context* context, int width, int height, const std::function<unsigned char(int, int)>& value)
{
    SharedPtr<Image> image(new Image(context));
    image->SetSize(width, height, 3);
    unsigned char* data = image->GetData();
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            unsigned char* pixel = data + (y * width + x) * 3;
            pixel[0] = pixel[1] = pixel[2] = value(x, y);
        }
    }
    return image;
}

struct DefaultTexture
{
    const char* name;
    SharedPtr<Image> image;
};

std::vector<DefaultTexture> DefaultTextures(Context* context)
{
    return {{"Ramp.png", Generate(context, RAMP_WIDTH, 1, [](int x, int) { return RampValue(x); })},
        {"Spot.png", Generate(context, SPOT_SIZE, SPOT_SIZE, SpotValue)}};
}

class DefaultTexturesTest : public HeadlessFixture
{
};

String CoreDataTexture(const char* name) { return String(MORVEK_SOURCE_DIR "/bin/CoreData/Textures/") + name; }

}

TEST_F(DefaultTexturesTest, DefaultTexturesAreCurrent)
{
    const bool write = std::getenv("MORVEK_WRITE_DEFAULT_TEXTURES") != nullptr;
    for (const DefaultTexture& texture : DefaultTextures(context_))
    {
        SCOPED_TRACE(texture.name);
        if (write)
        {
            ASSERT_TRUE(texture.image->SavePNG(CoreDataTexture(texture.name)));
        }

        // Compared by pixels: another PNG encoder may compress the same pixels differently.
        File file(context_, CoreDataTexture(texture.name));
        ASSERT_TRUE(file.IsOpen());
        Image committed(context_);
        ASSERT_TRUE(committed.Load(file));
        ASSERT_EQ(committed.GetWidth(), texture.image->GetWidth());
        ASSERT_EQ(committed.GetHeight(), texture.image->GetHeight());
        ASSERT_EQ(committed.GetComponents(), 3u);
        const unsigned size = (unsigned)(committed.GetWidth() * committed.GetHeight() * 3);
        EXPECT_TRUE(std::equal(committed.GetData(), committed.GetData() + size, texture.image->GetData()))
            << texture.name << " differs from its generator";
    }
}

TEST_F(DefaultTexturesTest, DefaultTexturesHaveTheirShapes)
{
    // The ramp: bright at the left, black at the right, never rising.
    EXPECT_EQ(RampValue(0), 255);
    EXPECT_EQ(RampValue(RAMP_WIDTH - 1), 0);
    for (int x = 1; x < RAMP_WIDTH; ++x)
        EXPECT_LE(RampValue(x), RampValue(x - 1)) << x;
    // The spot: white in the centre, black at the rim and in the corners, symmetric.
    const int c = SPOT_SIZE / 2;
    EXPECT_EQ(SpotValue(c, c), 255);
    EXPECT_EQ(SpotValue(c - 1, c - 1), 255);
    EXPECT_EQ(SpotValue(0, c), 0);
    EXPECT_EQ(SpotValue(c, SPOT_SIZE - 1), 0);
    EXPECT_EQ(SpotValue(0, 0), 0);
    for (int i = 0; i < SPOT_SIZE; ++i)
    {
        EXPECT_EQ(SpotValue(i, c), SpotValue(SPOT_SIZE - 1 - i, c)) << i;
        EXPECT_EQ(SpotValue(i, c), SpotValue(c, i)) << i;
    }
    for (int x = c + 1; x < SPOT_SIZE; ++x)
        EXPECT_LE(SpotValue(x, c), SpotValue(x - 1, c)) << x;
}
