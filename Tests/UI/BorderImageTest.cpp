// The nine-piece image: its setters, attributes and the quads it builds.
#include "UITestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/BorderImage.h>

#include <string>

#include <vector>

using namespace MorvekTest;

namespace
{

// One quad as its top-left and bottom-right vertices give it: screen rectangle and texel rectangle.
struct Piece
{
    // Screen rectangle in pixels, from the positions of the quad's first and fifth vertices.
    IntRect screen;
    // Texel rectangle: the texture coordinates scaled back by the fixture's 64 by 32 texture and
    // rounded.
    IntRect texels;

    bool operator==(const Piece& rhs) const { return screen == rhs.screen && texels == rhs.texels; }
};

// Lets gtest print pieces when a comparison fails, screen rectangle first and texel rectangle
// second.
std::ostream& operator<<(std::ostream& out, const Piece& p)
{
    return out << "[" << p.screen.ToString().CString() << " | " << p.texels.ToString().CString() << "]";
}

class BorderImageTest : public UIFixture
{
protected:
    BorderImageTest() : image_(new BorderImage(context_)), texture_(new Texture2D(context_))
    {
        // Registration gives the type the attributes that the attribute and XML tests read.
        BorderImage::RegisterObject(context_);
        // Without a device the texture keeps its size only, which is all the quads need.
        texture_->SetSize(64, 32, Graphics::GetRGBAFormat());
        image_->SetSize(40, 30);
    }

    // Rebuilds the batches from scratch and reads back each quad. Floats 0 and 1 of a vertex are
    // its position, and floats 4 and 5 are its texture coordinates, scaled by 64 and 32 with +0.5
    // rounding. The loop bound skips any trailing floats shorter than a whole quad.
    std::vector<Piece> Pieces()
    {
        batches_.Clear();
        vertexData_.Clear();
        // The 1000 by 1000 rectangle is far larger than the 40 by 30 element.
        image_->GetBatches(batches_, vertexData_, IntRect(0, 0, 1000, 1000));
        std::vector<Piece> pieces;
        for (unsigned i = 0; i + QuadBatch::FLOATS_PER_QUAD <= vertexData_.Size(); i += QuadBatch::FLOATS_PER_QUAD)
        {
            const float* tl = &vertexData_[i];
            const float* br = &vertexData_[i + 4 * QuadBatch::FLOATS_PER_VERTEX];
            pieces.push_back({IntRect((int)tl[0], (int)tl[1], (int)br[0], (int)br[1]),
                IntRect((int)(tl[4] * 64.0f + 0.5f), (int)(tl[5] * 32.0f + 0.5f), (int)(br[4] * 64.0f + 0.5f),
                    (int)(br[5] * 32.0f + 0.5f))});
        }
        return pieces;
    }

    SharedPtr<BorderImage> image_;
    SharedPtr<Texture2D> texture_;
    PODVector<QuadBatch> batches_;
    PODVector<float> vertexData_;
};

}

// Rules checked: attaching a texture with no image rect shows the whole 64 by 32 texture, and a
// zero rect is ignored. Detaching and reattaching the texture keeps the rect. Negative border
// sides become 0, and the blend mode is stored without a range check.
TEST_F(BorderImageTest, SettersKeepTheirRules)
{
    image_->SetTexture(texture_);
    EXPECT_EQ(IntRect(0, 0, 64, 32), image_->GetImageRect()) << "a texture without an image rect shows whole";
    image_->SetImageRect(IntRect(8, 8, 24, 24));
    image_->SetImageRect(IntRect::ZERO);
    EXPECT_EQ(IntRect(8, 8, 24, 24), image_->GetImageRect());
    image_->SetTexture(nullptr);
    image_->SetTexture(texture_);
    EXPECT_EQ(IntRect(8, 8, 24, 24), image_->GetImageRect()) << "an image rect already set stays";
    image_->SetBorder(IntRect(-1, 2, -3, 4));
    image_->SetImageBorder(IntRect(5, -6, 7, -8));
    EXPECT_EQ(IntRect(0, 2, 0, 4), image_->GetBorder());
    EXPECT_EQ(IntRect(5, 0, 7, 0), image_->GetImageBorder());
    image_->SetBlendMode(static_cast<BlendMode>(42));
    EXPECT_EQ(42, static_cast<int>(image_->GetBlendMode())) << "stored unchecked";
}

TEST_F(BorderImageTest, AttributesFollowTheElementsAndReadTheirNames)
{
    // The seven BorderImage attributes come after all the UIElement ones, in the order listed, so
    // the base's Name stays first.
    const Vector<AttributeInfo>* attributes = context_->GetAttributes(BorderImage::GetTypeStatic());
    const Vector<AttributeInfo>* base = context_->GetAttributes(UIElement::GetTypeStatic());
    ASSERT_TRUE(attributes && base);
    ASSERT_EQ(base->Size() + 7, attributes->Size());
    const char* names[] = {"Texture", "Image Rect", "Border", "Image Border", "Hover Image Offset", "Tiled",
        "Blend Mode"};
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(String(names[i]), (*attributes)[base->Size() + i].name_);
    EXPECT_EQ(String("Name"), (*attributes)[0].name_);
    EXPECT_EQ(Variant(false), image_->GetAttributeDefault("Tiled"));

    // Files name the blend modes.
    SharedPtr<XMLFile> file(new XMLFile(context_));
    // Blend modes are read and written as names, and Tiled as a boolean.
    ASSERT_TRUE(file->FromString(R"(<element type="BorderImage">
        <attribute name="Blend Mode" value="subtractalpha" /><attribute name="Tiled" value="true" />
    </element>)"));
    ASSERT_TRUE(image_->LoadXML(file->GetRoot()));
    EXPECT_EQ(BLEND_SUBTRACTALPHA, image_->GetBlendMode());
    EXPECT_TRUE(image_->IsTiled());
    image_->SetBlendMode(BLEND_PREMULALPHA);
    VectorBuffer saved;
    ASSERT_TRUE(image_->SaveXML(saved));
    const std::string text(reinterpret_cast<const char*>(saved.GetData()), saved.GetSize());
    EXPECT_NE(std::string::npos, text.find("value=\"premulalpha\"")) << text;
    // This test sets no texture, so the texture attribute holds a Texture2D reference with an
    // empty name.
    const ResourceRef textureRef = image_->GetAttribute("Texture").GetResourceRef();
    EXPECT_EQ(Texture2D::GetTypeStatic(), textureRef.type);
    EXPECT_TRUE(textureRef.name.Empty());
    auto category = context_->GetObjectCategories().Find("UI");
    ASSERT_NE(context_->GetObjectCategories().End(), category);
    EXPECT_TRUE(category->second_.Contains(BorderImage::GetTypeStatic()));
    EXPECT_EQ(UIElement::GetTypeStatic(), image_->GetBaseType());
}

// Worked through: with no image border set, the 4-pixel border is also 4 texels. The middle column
// spans 4 to 36 on screen (40 minus 4) and 12 to 28 in texels (8+4 to 32-4). The middle row spans
// 4 to 26 on screen and 8 to 24 in texels. All nine pieces share one BLEND_REPLACE batch on the
// texture.
TEST_F(BorderImageTest, NinePiecesRowByRowWithTheBorderAsTexelWidths)
{
    image_->SetTexture(texture_);
    image_->SetImageRect(IntRect(8, 4, 32, 28));
    image_->SetBorder(IntRect(4, 4, 4, 4));
    const std::vector<Piece> expected = {
        {{0, 0, 4, 4}, {8, 4, 12, 8}},
        {{4, 0, 36, 4}, {12, 4, 28, 8}},
        {{36, 0, 40, 4}, {28, 4, 32, 8}},
        {{0, 4, 4, 26}, {8, 8, 12, 24}},
        {{4, 4, 36, 26}, {12, 8, 28, 24}},
        {{36, 4, 40, 26}, {28, 8, 32, 24}},
        {{0, 26, 4, 30}, {8, 24, 12, 28}},
        {{4, 26, 36, 30}, {12, 24, 28, 28}},
        {{36, 26, 40, 30}, {28, 24, 32, 28}},
    };
    EXPECT_EQ(expected, Pieces());
    ASSERT_EQ(1u, batches_.Size());
    EXPECT_EQ(BLEND_REPLACE, batches_[0].blendMode_);
    EXPECT_EQ(texture_.Get(), batches_[0].texture_);
}

TEST_F(BorderImageTest, PiecesForEdgeCases)
{
    image_->SetTexture(texture_);
    image_->SetImageRect(IntRect(0, 0, 16, 16));

    // Without a border the element is one centre piece showing the whole image rect.
    EXPECT_EQ(std::vector<Piece>({{{0, 0, 40, 30}, {0, 0, 16, 16}}}), Pieces());

    // Indent 2 at 16 pixels each: the pieces start 32 pixels in and cover the rest.
    image_->SetIndent(2);
    EXPECT_EQ(std::vector<Piece>({{{32, 0, 40, 30}, {0, 0, 16, 16}}}), Pieces());
    image_->SetIndent(0);

    // Narrower than its side borders: both columns at full width, no centre column.
    image_->SetSize(6, 30);
    image_->SetBorder(IntRect(4, 0, 4, 0));
    // The right column runs to 8 even though the element is 6 wide, and its texels are the image
    // rect's last 4, from 12 to 16.
    EXPECT_EQ(std::vector<Piece>({{{0, 0, 4, 30}, {0, 0, 4, 16}}, {{4, 0, 8, 30}, {12, 0, 16, 16}}}), Pieces());
}

// The image border uses up all 8 texels across (4 + 4), so no centre texels remain, while the side
// pieces keep all 8 texels down. The 24-pixel height minus two 4-pixel borders leaves 16 pixels
// for the sides to cover.
TEST_F(BorderImageTest, ATiledImageWithoutCentreTexelsDrawsCornersAndSidesOnly)
{
    image_->SetTexture(texture_);
    image_->SetImageRect(IntRect(0, 0, 8, 8));
    image_->SetBorder(IntRect(4, 4, 4, 4));
    image_->SetImageBorder(IntRect(4, 0, 4, 0));
    image_->SetTiled(true);
    image_->SetSize(40, 24);
    const std::vector<Piece> pieces = Pieces();
    // Four corners, and the left and right edges tiled twice down their 16 pixels.
    ASSERT_EQ(8u, pieces.size());
    // Every piece must lie in the left or right 4-pixel column, because the top, bottom and centre
    // pieces are not drawn.
    for (const Piece& piece : pieces)
        EXPECT_TRUE(piece.screen.right <= 4 || piece.screen.left >= 36) << piece;
}

// An opacity below 1, or an alpha below 1 in a single corner colour, turns the default replace
// mode into alpha blending. An explicit BLEND_ADD is kept.
TEST_F(BorderImageTest, TranslucencyBlendsAndHighlightingMovesTheTexelsOnly)
{
    image_->SetTexture(texture_);
    image_->SetImageRect(IntRect(0, 0, 16, 16));
    image_->SetHoverOffset(16, 0);
    image_->SetOpacity(0.5f);
    Pieces();
    EXPECT_EQ(BLEND_ALPHA, batches_[0].blendMode_);
    image_->SetOpacity(1.0f);
    image_->SetColor(C_BOTTOMRIGHT, Color(1.0f, 1.0f, 1.0f, 0.9f));
    Pieces();
    EXPECT_EQ(BLEND_ALPHA, batches_[0].blendMode_);
    image_->SetColor(Color::WHITE);
    image_->SetBlendMode(BLEND_ADD);
    Pieces();
    EXPECT_EQ(BLEND_ADD, batches_[0].blendMode_);

    // Hovering shifts the texels by the hover offset of 16, while the screen rectangle stays the
    // same.
    image_->SetHovering(true);
    EXPECT_EQ(std::vector<Piece>({{{0, 0, 40, 30}, {16, 0, 32, 16}}}), Pieces());
    EXPECT_FALSE(image_->IsHovering()) << "drawing clears the hover flag";
    EXPECT_EQ(std::vector<Piece>({{{0, 0, 40, 30}, {0, 0, 16, 16}}}), Pieces());
    // Selection shifts the texels the same way hovering does.
    image_->SetSelected(true);
    EXPECT_EQ(std::vector<Piece>({{{0, 0, 40, 30}, {16, 0, 32, 16}}}), Pieces());
}

TEST_F(BorderImageTest, AnUntexturedImageDrawsItsPiecesInItsColours)
{
    // With no texture, the 2-pixel border still gives nine pieces, and the batch has no texture.
    image_->SetBorder(IntRect(2, 2, 2, 2));
    image_->SetColor(Color::RED);
    EXPECT_EQ(9u, Pieces().size());
    EXPECT_EQ(nullptr, batches_[0].texture_);
}
