// Sprites: the float position, the transform chain through sprite and other parents, the image rectangle, the
// blend mode chosen for translucency, scissor handling and the shorter attribute list.
#include "UITestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/UI/Sprite.h>

#include <cmath>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

class SpriteTest : public UIFixture
{
protected:
    SpriteTest() { Sprite::RegisterObject(context_); }

    SharedPtr<Sprite> MakeSprite(int width, int height)
    {
        SharedPtr<Sprite> sprite(new Sprite(context_));
        sprite->SetSize(width, height);
        return sprite;
    }

    /// The screen corners of the sprite's one quad: top-left, top-right, bottom-left, bottom-right.
    std::vector<Vector2> Corners(Sprite& sprite, const IntRect& scissor = IntRect(0, 0, 1000, 1000))
    {
        batches_.Clear();
        vertexData_.Clear();
        sprite.GetBatches(batches_, vertexData_, scissor);
        std::vector<Vector2> corners;
        // The quad's vertices: top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
        for (unsigned vertex : {0u, 1u, 2u, 4u})
        {
            const float* v = &vertexData_[vertex * QuadBatch::FLOATS_PER_VERTEX];
            corners.push_back(Vector2(std::round(v[0] * 1000.0f) / 1000.0f, std::round(v[1] * 1000.0f) / 1000.0f));
        }
        return corners;
    }

    PODVector<QuadBatch> batches_;
    PODVector<float> vertexData_;
};

}

TEST_F(SpriteTest, FloatPositionDrivesTheIntegerPosition)
{
    SharedPtr<Sprite> sprite = MakeSprite(10, 10);
    sprite->SetPosition(1.7f, -1.2f);
    EXPECT_EQ(sprite->GetPosition(), Vector2(1.7f, -1.2f));
    EXPECT_EQ(static_cast<UIElement*>(sprite.Get())->GetPosition(), IntVector2(1, -1));
    EXPECT_EQ(sprite->GetScreenPosition(), IntVector2(1, -1));

    // An integer position set through the element becomes the float position.
    sprite->SetPosition(IntVector2(5, 6));
    EXPECT_EQ(sprite->GetPosition(), Vector2(5.0f, 6.0f));
    EXPECT_EQ(sprite->GetScreenPosition(), IntVector2(5, 6));
}

TEST_F(SpriteTest, TransformsTurnAboutTheHotSpotAndNest)
{
    // A 64 x 64 sprite turned by 90 degrees about its centre keeps the centre at its position.
    SharedPtr<Sprite> sprite = MakeSprite(64, 64);
    sprite->SetHotSpot(32, 32);
    sprite->SetPosition(Vector2(100.0f, 100.0f));
    sprite->SetRotation(90.0f);
    const Vector3 centre = sprite->GetTransform() * Vector3(32.0f, 32.0f, 0.0f);
    EXPECT_NEAR(centre.x, 100.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 100.0f, 1e-4f);
    // Turning clockwise on screen (y down): the top-left corner goes to the top right.
    EXPECT_EQ(Corners(*sprite),
        (std::vector<Vector2>{Vector2(132.0f, 68.0f), Vector2(132.0f, 132.0f), Vector2(68.0f, 68.0f),
            Vector2(68.0f, 132.0f)}));

    // A child of a sprite scaled by 2 is twice as large and twice as far from the parent's origin.
    SharedPtr<Sprite> parent = MakeSprite(10, 10);
    parent->SetPosition(Vector2(50.0f, 40.0f));
    parent->SetScale(2.0f);
    SharedPtr<Sprite> child = MakeSprite(8, 4);
    child->SetPosition(Vector2(10.0f, 5.0f));
    parent->AddChild(child);
    EXPECT_EQ(Corners(*child),
        (std::vector<Vector2>{Vector2(70.0f, 50.0f), Vector2(86.0f, 50.0f), Vector2(70.0f, 58.0f),
            Vector2(86.0f, 58.0f)}));
    EXPECT_EQ(child->GetScreenPosition(), IntVector2(70, 50));
    // Moving the parent moves the child.
    parent->SetPosition(Vector2(0.0f, 0.0f));
    EXPECT_EQ(child->GetScreenPosition(), IntVector2(20, 10));
}

TEST_F(SpriteTest, NonSpriteParentsPlaceAndAlign)
{
    SharedPtr<UIElement> panel = Create("Panel");
    panel->SetPosition(20, 30);
    panel->SetSize(101, 60);
    SharedPtr<Sprite> sprite = MakeSprite(10, 10);
    sprite->SetPosition(Vector2(1.5f, 2.0f));
    panel->AddChild(sprite);
    EXPECT_EQ(sprite->GetScreenPosition(), IntVector2(21, 32));
    // Centred across a parent 101 pixels wide: 50 to the right; at the bottom of a parent 60 high: 60 down.
    sprite->SetHorizontalAlignment(HA_CENTER);
    sprite->SetVerticalAlignment(VA_BOTTOM);
    EXPECT_EQ(sprite->GetScreenPosition(), IntVector2(71, 92));
    EXPECT_EQ(Corners(*sprite)[0], Vector2(71.5f, 92.0f));
}

TEST_F(SpriteTest, ImageRectBlendModeAndScissor)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    texture->SetSize(64, 32, Graphics::GetRGBAFormat());
    SharedPtr<Sprite> sprite = MakeSprite(16, 16);
    sprite->SetImageRect(IntRect::ZERO);
    EXPECT_EQ(sprite->GetImageRect(), IntRect::ZERO);
    sprite->SetTexture(texture);
    EXPECT_EQ(sprite->GetImageRect(), IntRect(0, 0, 64, 32));
    sprite->SetImageRect(IntRect(8, 8, 24, 24));
    sprite->SetImageRect(IntRect::ZERO);
    sprite->SetTexture(texture);
    EXPECT_EQ(sprite->GetImageRect(), IntRect(8, 8, 24, 24));

    // Far outside the scissor, still produced; the batch carries the scissor that clips it when drawn.
    sprite->SetPosition(Vector2(2000.0f, 2000.0f));
    EXPECT_TRUE(sprite->IsWithinScissor(IntRect(0, 0, 10, 10)));
    Corners(*sprite, IntRect(0, 0, 10, 10));
    ASSERT_EQ(batches_.Size(), 1u);
    EXPECT_EQ(batches_[0].scissor_, IntRect(0, 0, 10, 10));
    EXPECT_EQ(batches_[0].texture_, texture.Get());
    EXPECT_EQ(batches_[0].blendMode_, BLEND_REPLACE);
    EXPECT_NEAR(vertexData_[4], 8.0f / 64.0f, 1e-6f);
    EXPECT_NEAR(vertexData_[4 * QuadBatch::FLOATS_PER_VERTEX + 5], 24.0f / 32.0f, 1e-6f);
    sprite->SetVisible(false);
    EXPECT_FALSE(sprite->IsWithinScissor(IntRect(0, 0, 3000, 3000)));
    sprite->SetVisible(true);

    // Replacing blends once the sprite is translucent; other modes stay.
    sprite->SetOpacity(0.5f);
    Corners(*sprite);
    EXPECT_EQ(batches_[0].blendMode_, BLEND_ALPHA);
    sprite->SetBlendMode(BLEND_ADD);
    Corners(*sprite);
    EXPECT_EQ(batches_[0].blendMode_, BLEND_ADD);
    sprite->SetOpacity(1.0f);
    sprite->SetBlendMode(BLEND_REPLACE);
    sprite->SetColor(C_BOTTOMRIGHT, Color(1.0f, 1.0f, 1.0f, 0.9f));
    Corners(*sprite);
    EXPECT_EQ(batches_[0].blendMode_, BLEND_ALPHA);
}

TEST_F(SpriteTest, AttributesAreTheShorterList)
{
    const Vector<AttributeInfo>* attributes = context_->GetAttributes(Sprite::GetTypeStatic());
    ASSERT_NE(attributes, nullptr);
    std::vector<std::string> names;
    for (const AttributeInfo& info : *attributes)
        names.push_back(info.name_.CString());
    EXPECT_EQ(names,
        (std::vector<std::string>{"Name", "Position", "Size", "Hotspot", "Scale", "Rotation", "Texture", "Image Rect",
            "Blend Mode", "Horiz Alignment", "Vert Alignment", "Priority", "Opacity", "Color", "Top Left Color",
            "Top Right Color", "Bottom Left Color", "Bottom Right Color", "Is Visible", "Use Derived Opacity",
            "Variables"}));

    SharedPtr<Sprite> sprite = MakeSprite(4, 4);
    EXPECT_TRUE(sprite->SetAttribute("Position", Vector2(3.5f, 4.25f)));
    EXPECT_TRUE(sprite->SetAttribute("Blend Mode", static_cast<int>(BLEND_ALPHA)));
    EXPECT_TRUE(sprite->SetAttribute("Rotation", 30.0f));
    EXPECT_EQ(sprite->GetPosition(), Vector2(3.5f, 4.25f));
    EXPECT_EQ(sprite->GetBlendMode(), BLEND_ALPHA);
    EXPECT_EQ(sprite->GetAttribute("Rotation").GetFloat(), 30.0f);
}

TEST_F(SpriteTest, ThousandSpritesSharingATextureMergeIntoOneBatch)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    texture->SetSize(32, 32, Graphics::GetRGBAFormat());
    std::vector<SharedPtr<Sprite>> sprites;
    for (int i = 0; i < 1000; ++i)
    {
        SharedPtr<Sprite> sprite = MakeSprite(16, 16);
        sprite->SetTexture(texture);
        sprite->SetPosition(Vector2(static_cast<float>(i % 40) * 20.0f, static_cast<float>(i / 40) * 20.0f));
        sprite->SetRotation(static_cast<float>(i));
        sprite->GetBatches(batches_, vertexData_, IntRect(0, 0, 800, 600));
        sprites.push_back(sprite);
    }
    EXPECT_EQ(batches_.Size(), 1u);
    EXPECT_EQ(batches_[0].GetNumVertices(), 1000u * QuadBatch::VERTICES_PER_QUAD);
}
