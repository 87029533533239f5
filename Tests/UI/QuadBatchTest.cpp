/*
 * Checks how QuadBatch turns element rectangles into vertices in a shared float array and groups
 * them into batches. Each vertex takes six floats, and each quad is two triangles written as six
 * vertices, so one quad adds 36 floats. A batch is built from an element, a blend mode, a scissor,
 * a texture and a vertex array. AddQuad appends vertices, offset by the element's screen position
 * unless a transform is given, and colours them from the element. AddOrMerge then either stretches
 * the last batch over the new vertices or appends the batch, so the tests must call them in that
 * order.
 */
#include "UITestSupport.h"

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/UI/QuadBatch.h>

#include <cstring>
#include <map>
#include <vector>

using namespace MorvekTest;

namespace
{

class QuadBatchTest : public UIFixture
{
protected:
    QuadBatchTest()
    {
        element_ = Create();
        element_->SetPosition(10, 20);
        element_->SetSize(30, 40);
    }

    SharedPtr<UIElement> element_;
    PODVector<float> vertexData_;
    PODVector<QuadBatch> batches_;
};

// Headless textures: no GPU object exists, but the size is recorded and gives the texel scale. Textures of
// the same index are distinct objects only across indices, as the merge rules compare them.
Texture* FakeTexture(int which, const IntVector2& size = IntVector2(1, 1))
{
    // The context and the texture list are static, so every texture made here lives for the whole
    // test run and the raw pointers handed out never dangle.
    static SharedPtr<Context> context(new Context());
    static std::vector<SharedPtr<Texture2D>> textures;
    SharedPtr<Texture2D> texture(new Texture2D(context));
    texture->SetSize(size.x, size.y, Graphics::GetRGBAFormat());
    // The list holds the owning reference. It is kept even when the cached pointer is returned
    // below.
    textures.push_back(texture);
    static std::map<int, Texture*> byIndex;
    // Only 1 by 1 textures are cached by index. A call with any other size returns a new texture
    // every time.
    if (size == IntVector2(1, 1))
    {
        auto it = byIndex.find(which);
        if (it != byIndex.end())
            return it->second;
        byIndex[which] = texture;
    }
    return texture;
}

unsigned FloatBits(float value)
{
    unsigned bits;
    // Copying the bytes reads the colour word stored in a float slot without a numeric conversion,
    // so every bit pattern comes back exactly.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One vertex as written: x, y, z, colour bits, u, v.
struct Vertex
{
    float x;
    float y;
    float z;
    unsigned color;
    float u;
    float v;

    bool operator==(const Vertex& rhs) const
    {
        return x == rhs.x && y == rhs.y && z == rhs.z && color == rhs.color && u == rhs.u && v == rhs.v;
    }
};

std::ostream& operator<<(std::ostream& out, const Vertex& v)
{
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ", " << std::hex << v.color << std::dec << ", " << v.u
               << ", " << v.v << ")";
}

std::vector<Vertex> Dump(const PODVector<float>& data, unsigned start = 0, unsigned end = M_MAX_UNSIGNED)
{
    std::vector<Vertex> result;
    end = Min(end, data.Size());
    // Steps six floats at a time. The clamp on the end and the i + 6 test drop a trailing partial
    // vertex instead of reading past the data.
    for (unsigned i = start; i + 6 <= end; i += 6)
        result.push_back({data[i], data[i + 1], data[i + 2], FloatBits(data[i + 3]), data[i + 4], data[i + 5]});
    return result;
}

// The six vertices of an axis-aligned quad in the order written.
std::vector<Vertex> Quad(float left, float top, float right, float bottom, unsigned color, float u0, float v0, float u1,
    float v1)
{
    // The first triangle is top-left, top-right, bottom-left and the second is top-right,
    // bottom-right, bottom-left. The tests compare whole vectors against this exact order.
    return {{left, top, 0, color, u0, v0}, {right, top, 0, color, u1, v0}, {left, bottom, 0, color, u0, v1},
        {right, top, 0, color, u1, v0}, {right, bottom, 0, color, u1, v1}, {left, bottom, 0, color, u0, v1}};
}

// Draws its whole rectangle as one untextured quad.
class Panel : public UIElement
{
    MORVEK_OBJECT(Panel, UIElement);

public:
    using UIElement::UIElement;

    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor) override
    {
        // Uses no texture and the caller's scissor, so panels drawn under the same scissor can
        // merge into one batch.
        QuadBatch batch(this, BLEND_ALPHA, currentScissor, nullptr, &vertexData);
        // Coordinates are element-local; AddQuad adds the screen position.
        batch.AddQuad(0, 0, GetWidth(), GetHeight(), 0, 0);
        QuadBatch::AddOrMerge(batch, batches);
        // The base call runs after this panel's own quad is added.
        UIElement::GetBatches(batches, vertexData, currentScissor);
    }
};

}

TEST_F(QuadBatchTest, QuadVerticesInOrderWithColorBitsUnchanged)
{
    element_->SetColor(Color(1.0f, 0.5f, 0.0f, 1.0f));
    // With no texture the inverse texture size is one, so texture coordinates come out in texels.
    QuadBatch batch(element_, BLEND_ALPHA, IntRect(0, 0, 100, 100), nullptr, &vertexData_);
    EXPECT_EQ(Vector2::ONE, batch.invTextureSize_);
    // The packed word reads as alpha, blue, green, red from the high byte down: ff, 00, 7f for
    // 0.5, ff.
    EXPECT_EQ(0xff007fffu, batch.color_);
    EXPECT_FALSE(batch.useGradient_);
    // With the element at (10, 20): x runs 11 to 14 and y 22 to 26. u runs 5 to 8 and v 6 to 10,
    // because the four-argument form uses the quad's own size as the texture size.
    batch.AddQuad(1, 2, 3, 4, 5, 6);

    ASSERT_EQ(36u, vertexData_.Size());
    EXPECT_EQ(0u, batch.vertexStart_);
    EXPECT_EQ(36u, batch.vertexEnd_);
    EXPECT_EQ(6u, batch.GetNumVertices());
    EXPECT_EQ(Quad(11, 22, 14, 26, 0xff007fff, 5, 6, 8, 10), Dump(vertexData_));

    // A colour whose bits form a NaN pattern survives as it is.
    batch.SetColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    // The colour word is written directly after SetColor, so the next quad carries these bits
    // unchanged.
    batch.color_ = 0xffc00001;
    batch.AddQuad(0, 0, 1, 1, 0, 0);
    // Index 6 is the first vertex of the second quad.
    EXPECT_EQ(0xffc00001u, Dump(vertexData_)[6].color);
    // Two quads of 36 floats each give 72.
    EXPECT_EQ(72u, batch.vertexEnd_);
}

TEST_F(QuadBatchTest, TextureRectanglesScaleByTheTextureSize)
{
    QuadBatch batch(element_, BLEND_REPLACE, IntRect::ZERO, FakeTexture(0, IntVector2(100, 50)), &vertexData_);
    EXPECT_EQ(Vector2(1.0f / 100.0f, 1.0f / 50.0f), batch.invTextureSize_);
    // The texture rectangle is 20 by 10 at (10, 5). That gives u from 10/100 to 30/100 and v from
    // 5/50 to 15/50, whatever the quad's size.
    batch.AddQuad(0, 0, 8, 8, 10, 5, 20, 10);
    // Without a texture size, the 8 by 4 quad size is used: u1 = 18/100, v1 = 9/50.
    batch.AddQuad(0, 0, 8, 4, 10, 5);
    const float iu = 1.0f / 100.0f;
    const float iv = 1.0f / 50.0f;
    const std::vector<Vertex> vertices = Dump(vertexData_);
    EXPECT_EQ(Quad(10, 20, 18, 28, 0xffffffff, 10 * iu, 5 * iv, 30 * iu, 15 * iv),
        std::vector<Vertex>(vertices.begin(), vertices.begin() + 6));
    // A texture width or height of 0 maps one texel per pixel.
    EXPECT_EQ(Quad(10, 20, 18, 24, 0xffffffff, 10 * iu, 5 * iv, 18 * iu, 9 * iv),
        std::vector<Vertex>(vertices.begin() + 6, vertices.end()));
}

TEST_F(QuadBatchTest, ColorsFollowElementOpacityAndOverrides)
{
    SharedPtr<UIElement> parent = Create();
    parent->AddChild(element_);
    parent->SetOpacity(0.5f);
    element_->SetColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    // The parent's opacity of 0.5 scales the element's alpha to 0x7f.
    QuadBatch batch(element_, BLEND_ALPHA, IntRect::ZERO, nullptr, &vertexData_);
    EXPECT_EQ(0x7fff0000u, batch.color_);
    // SetColor still applies the element's derived opacity. Passing true on the next call
    // overrides it and keeps alpha at ff.
    batch.SetColor(Color::RED);
    EXPECT_EQ(0x7f0000ffu, batch.color_);
    batch.SetColor(Color::RED, true);
    EXPECT_EQ(0xff0000ffu, batch.color_);

    // With no element the colour starts white and no screen offset is added, so the quad is
    // written at (3, 4) as given.
    QuadBatch loose(nullptr, BLEND_ALPHA, IntRect::ZERO, nullptr, &vertexData_);
    EXPECT_EQ(0xffffffffu, loose.color_);
    loose.SetColor(Color(0.0f, 1.0f, 0.0f, 0.5f));
    EXPECT_EQ(0x7f00ff00u, loose.color_);
    loose.AddQuad(3, 4, 1, 1, 0, 0);
    EXPECT_EQ(3.0f, vertexData_[0]);
    EXPECT_EQ(4.0f, vertexData_[1]);
}

TEST_F(QuadBatchTest, TransparentQuadsAreSkippedAndEmptyBatchesDropped)
{
    element_->SetColor(Color(1.0f, 1.0f, 1.0f, 0.0f));
    QuadBatch batch(element_, BLEND_ALPHA, IntRect::ZERO, nullptr, &vertexData_);
    batch.AddQuad(0, 0, 10, 10, 0, 0);
    // The tiled form skips a transparent quad as well.
    batch.AddQuad(0, 0, 10, 10, 0, 0, 10, 10, true);
    EXPECT_TRUE(vertexData_.Empty());
    // A batch with no vertices is dropped rather than appended.
    QuadBatch::AddOrMerge(batch, batches_);
    EXPECT_TRUE(batches_.Empty());

    // An opacity of zero hides an opaque colour just the same.
    element_->SetColor(Color::WHITE);
    element_->SetOpacity(0.0f);
    QuadBatch faded(element_, BLEND_ALPHA, IntRect::ZERO, nullptr, &vertexData_);
    faded.AddQuad(0, 0, 10, 10, 0, 0);
    EXPECT_TRUE(vertexData_.Empty());
}

TEST_F(QuadBatchTest, GradientCornersInterpolate)
{
    element_->SetSize(10, 10);
    element_->SetPosition(0, 0);
    element_->SetColor(C_TOPLEFT, Color(0.0f, 0.0f, 0.0f, 1.0f));
    element_->SetColor(C_TOPRIGHT, Color(1.0f, 0.0f, 0.0f, 1.0f));
    element_->SetColor(C_BOTTOMLEFT, Color(0.0f, 1.0f, 0.0f, 1.0f));
    element_->SetColor(C_BOTTOMRIGHT, Color(0.0f, 0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(element_->GetColorGradient());

    // Four different corner colours switch the batch to gradient mode, where each vertex gets its
    // own colour.
    QuadBatch batch(element_, BLEND_ALPHA, IntRect::ZERO, nullptr, &vertexData_);
    EXPECT_TRUE(batch.useGradient_);
    batch.AddQuad(0, 0, 10, 10, 0, 0);
    // This quad spans x 5 to 10 and y 0 to 20, twice the element's height of 10.
    batch.AddQuad(5, 0, 5, 20, 0, 0);
    const std::vector<Vertex> v = Dump(vertexData_);
    ASSERT_EQ(12u, v.size());
    EXPECT_EQ(0xff000000u, v[0].color);
    EXPECT_EQ(0xff0000ffu, v[1].color);
    EXPECT_EQ(0xff00ff00u, v[2].color);
    // v[4] is the bottom-right vertex, whose corner alpha is zero.
    EXPECT_EQ(0x00ff0000u, v[4].color) << "a gradient quad is drawn even with a transparent corner";
    // v[6] is the first vertex of the second quad, at (5, 0). That is halfway along the top edge
    // between black and red.
    EXPECT_EQ(Color(0.5f, 0.0f, 0.0f, 1.0f).ToUInt(), v[6].color);
    // Points beyond the element clamp to its edge.
    EXPECT_EQ(Color(0.0f, 0.0f, 1.0f, 0.0f).ToUInt(), v[10].color);

    // Without area the top-left colour holds everywhere.
    element_->SetSize(0, 10);
    // The batch reads the element's current size when asked, so the resize takes effect without
    // rebuilding the batch.
    EXPECT_EQ(0xff000000u, batch.GetInterpolatedColor(7, 7));
}

TEST_F(QuadBatchTest, MergeTable)
{
    // Each case changes one property of the second batch against the first, which uses
    // BLEND_ALPHA, the 50 by 50 scissor, texture 0 and data.
    struct Case
    {
        const char* name;
        BlendMode blend;
        IntRect scissor;
        int texture;
        bool otherArray;
        bool gap;
        bool merges;
    };
    const IntRect scissor(0, 0, 50, 50);
    const Case cases[] = {
        {"same state", BLEND_ALPHA, scissor, 0, false, false, true},
        {"blend mode", BLEND_ADD, scissor, 0, false, false, false},
        {"scissor", BLEND_ALPHA, IntRect(0, 0, 50, 49), 0, false, false, false},
        {"texture", BLEND_ALPHA, scissor, 1, false, false, false},
        {"vertex array", BLEND_ALPHA, scissor, 0, true, false, false},
        {"vertices between", BLEND_ALPHA, scissor, 0, false, true, false},
    };
    for (const Case& c : cases)
    {
        PODVector<float> data;
        PODVector<float> otherData;
        PODVector<QuadBatch> batches;
        // FakeTexture(0) at size 1 by 1 returns the same pointer each call, so the texture
        // comparison sees the same object.
        QuadBatch first(element_, BLEND_ALPHA, scissor, FakeTexture(0), &data);
        first.AddQuad(0, 0, 5, 5, 0, 0);
        QuadBatch::AddOrMerge(first, batches);
        if (c.gap)
        {
            // This batch writes 36 floats into the same array but is never added. The second batch
            // then does not start where the first one ends.
            QuadBatch between(nullptr, BLEND_ALPHA, scissor, FakeTexture(0), &data);
            between.AddQuad(0, 0, 1, 1, 0, 0);
        }
        SharedPtr<UIElement> other = Create();
        // The second element has another colour, yet the batches still merge. Colours are stored
        // in the vertices, not in the batch.
        other->SetColor(Color::RED);
        QuadBatch second(other, c.blend, c.scissor, FakeTexture(c.texture), c.otherArray ? &otherData : &data);
        second.AddQuad(0, 0, 5, 5, 0, 0);
        QuadBatch::AddOrMerge(second, batches);
        ASSERT_EQ(c.merges ? 1u : 2u, batches.Size()) << c.name;
        if (c.merges)
        {
            EXPECT_EQ(0u, batches[0].vertexStart_);
            // Two quads from one array, back to back: floats 0 to 72.
            EXPECT_EQ(72u, batches[0].vertexEnd_);
            EXPECT_EQ(element_.Get(), batches[0].element_) << "colours are baked, the first element stays";
        }
    }
}

TEST_F(QuadBatchTest, TilingTable)
{
    struct Case
    {
        const char* name;
        // The element-side size of the area that is filled.
        IntVector2 size;
        // Size of one tile in texels. With tiling it also sets how far apart the quads lie.
        IntVector2 texSize;
        bool tiled;
        // Left, top, width and height of each quad in element coordinates, in order.
        std::vector<IntRect> quads;
    };
    // In the grid case, 50 by 25 cut into 20 by 10 tiles gives columns of 20, 20 and 10 and rows
    // of 10, 10 and 5. The quads are written row by row.
    const Case cases[] = {
        {"row cut at the end", {100, 10}, {30, 10}, true,
            {{0, 0, 30, 10}, {30, 0, 30, 10}, {60, 0, 30, 10}, {90, 0, 10, 10}}},
        {"grid cut both ways", {50, 25}, {20, 10}, true,
            {{0, 0, 20, 10}, {20, 0, 20, 10}, {40, 0, 10, 10}, {0, 10, 20, 10}, {20, 10, 20, 10}, {40, 10, 10, 10},
                {0, 20, 20, 5}, {20, 20, 20, 5}, {40, 20, 10, 5}}},
        {"exact fit", {20, 10}, {20, 10}, true, {{0, 0, 20, 10}}},
        {"stretched", {100, 10}, {30, 10}, false, {{0, 0, 100, 10}}},
        {"zero texture width", {100, 10}, {0, 10}, true, {}},
        {"zero texture height", {100, 10}, {30, 0}, true, {}},
        {"negative texture width", {100, 10}, {-30, 10}, true, {}},
        {"no area", {0, 10}, {30, 10}, true, {}},
    };
    const IntVector2 texOffset(7, 3);
    for (const Case& c : cases)
    {
        PODVector<float> data;
        // A 128 by 64 texture gives an inverse size of 1/128 by 1/64.
        QuadBatch batch(element_, BLEND_ALPHA, IntRect::ZERO, FakeTexture(0, IntVector2(128, 64)), &data);
        batch.AddQuad(2, 1, c.size.x, c.size.y, texOffset.x, texOffset.y, c.texSize.x, c.texSize.y, c.tiled);

        std::vector<Vertex> expected;
        const float iu = 1.0f / 128.0f;
        const float iv = 1.0f / 64.0f;
        for (const IntRect& q : c.quads)
        {
            // The element's screen x of 10, plus the quad's x of 2, plus the tile's left.
            const float left = static_cast<float>(10 + 2 + q.left);
            const float top = static_cast<float>(20 + 1 + q.top);
            // Each tile starts at the texture rectangle's corner; a stretched quad maps the whole rectangle.
            const int texW = c.tiled ? q.right : c.texSize.x;
            // A tile cut short at the edge maps only as many texels as its own height.
            const int texH = c.tiled ? q.bottom : c.texSize.y;
            const std::vector<Vertex> quad = Quad(left, top, left + q.right, top + q.bottom, 0xffffffff,
                texOffset.x * iu, texOffset.y * iv, (texOffset.x + texW) * iu, (texOffset.y + texH) * iv);
            expected.insert(expected.end(), quad.begin(), quad.end());
        }
        EXPECT_EQ(expected, Dump(data)) << c.name;
    }
}

TEST_F(QuadBatchTest, TransformedQuadIgnoresScreenPosition)
{
    // The transform is a translation by (100, 50), a 90-degree rotation and a scale of 2 on x.
    const Matrix3x4 transform(Vector3(100.0f, 50.0f, 0.0f), Quaternion(90.0f), Vector3(2.0f, 1.0f, 1.0f));
    QuadBatch batch(element_, BLEND_ALPHA, IntRect::ZERO, nullptr, &vertexData_);
    // This overload uses only the transform. The element's screen position of (10, 20) is not
    // added, as the expected corners show.
    batch.AddQuad(transform, 1, 2, 3, 4, 0, 0);
    const std::vector<Vertex> v = Dump(vertexData_);
    ASSERT_EQ(6u, v.size());
    // The corners of the local rectangle (1, 2) to (4, 6) in quad order.
    const Vector3 corners[] = {transform * Vector3(1, 2, 0), transform * Vector3(4, 2, 0), transform * Vector3(1, 6, 0),
        transform * Vector3(4, 2, 0), transform * Vector3(4, 6, 0), transform * Vector3(1, 6, 0)};
    for (unsigned i = 0; i < 6; ++i)
    {
        EXPECT_EQ(corners[i].x, v[i].x) << i;
        EXPECT_EQ(corners[i].y, v[i].y) << i;
        EXPECT_EQ(0.0f, v[i].z);
    }
    // Texture coordinates stay untransformed: u1 = 0 + 3 and v1 = 0 + 4.
    EXPECT_EQ(3.0f, v[1].u);
    EXPECT_EQ(4.0f, v[2].v);
}

TEST_F(QuadBatchTest, BatchesOfDifferentElementsMergeUnderOneScissor)
{
    SharedPtr<Panel> a(new Panel(context_));
    SharedPtr<Panel> b(new Panel(context_));
    a->SetSize(5, 5);
    b->SetSize(5, 5);
    // A different colour does not stop the merge, because the colour is stored per vertex.
    b->SetColor(Color::RED);
    const IntRect scissor(0, 0, 100, 100);
    a->GetBatches(batches_, vertexData_, scissor);
    b->GetBatches(batches_, vertexData_, scissor);
    ASSERT_EQ(1u, batches_.Size());
    // One batch covers both panels: two quads of six vertices each.
    EXPECT_EQ(12u, batches_[0].GetNumVertices());
    // A different scissor cannot merge, so a second batch is appended.
    b->GetBatches(batches_, vertexData_, IntRect(0, 0, 10, 10));
    EXPECT_EQ(2u, batches_.Size());
}

TEST_F(QuadBatchTest, BatchesWithOffsetMoveVerticesNotScissors)
{
    SharedPtr<Panel> parent(new Panel(context_));
    parent->SetPosition(10, 10);
    parent->SetSize(20, 20);
    parent->SetClipChildren(true);
    SharedPtr<Panel> child(new Panel(context_));
    parent->AddChild(child);
    child->SetPosition(15, 15);
    child->SetSize(10, 10);
    SharedPtr<Panel> hidden(new Panel(context_));
    parent->AddChild(hidden);
    hidden->SetSize(3, 3);
    hidden->SetVisible(false);

    // Something already in the array stays where it was.
    QuadBatch earlier(nullptr, BLEND_ADD, IntRect::ZERO, nullptr, &vertexData_);
    earlier.AddQuad(1, 1, 1, 1, 0, 0);

    // Visible elements are drawn, so the hidden child adds nothing. That gives three quads in all:
    // earlier, parent and child.
    parent->GetBatchesWithOffset(IntVector2(100, -5), batches_, vertexData_, IntRect(0, 0, 200, 200));
    ASSERT_EQ(2u, batches_.Size());
    // The parent's quad keeps the scissor it was given.
    EXPECT_EQ(IntRect(0, 0, 200, 200), batches_[0].scissor_);
    // The child's scissor is the parent's screen rectangle, (10, 10) to (30, 30). The offset moves
    // only the vertices, not this scissor.
    EXPECT_EQ(IntRect(10, 10, 30, 30), batches_[1].scissor_);
    const std::vector<Vertex> v = Dump(vertexData_);
    ASSERT_EQ(18u, v.size());
    EXPECT_EQ(1.0f, v[0].x);
    // The parent at (10, 10) plus the offset (100, -5) gives (110, 5).
    EXPECT_EQ(110.0f, v[6].x);
    EXPECT_EQ(5.0f, v[6].y);
    // The child's screen position is (25, 25); with the offset it becomes (125, 20).
    EXPECT_EQ(125.0f, v[12].x);
    EXPECT_EQ(20.0f, v[12].y);
    // v[16] is the child's bottom-right corner: 25 + 10 + 100 = 135 and 25 + 10 - 5 = 30.
    EXPECT_EQ(135.0f, v[16].x);
    EXPECT_EQ(30.0f, v[16].y);
}

TEST_F(QuadBatchTest, DebugOutlineThickensAlongTheParentLayout)
{
    struct Case
    {
        LayoutMode parentLayout;
        int h;
        int v;
    };
    // h is the width of the left and right edges and v the height of the top and bottom edges.
    // Under a vertical layout the side edges thicken to 3; under a horizontal layout the top and
    // bottom edges do.
    for (const Case& c : {Case{LM_FREE, 1, 1}, Case{LM_VERTICAL, 3, 1}, Case{LM_HORIZONTAL, 1, 3}})
    {
        SharedPtr<UIElement> parent = Create();
        parent->SetSize(100, 100);
        UIElement* element = parent->CreateChild<UIElement>();
        parent->SetLayoutMode(c.parentLayout);
        element->SetPosition(5, 6);
        element->SetSize(20, 10);
        element->SetOpacity(0.5f);
        // The screen position is read back rather than assumed, since a layout parent may place
        // the child itself.
        const IntVector2 sp = element->GetScreenPosition();
        const IntVector2 sz = element->GetSize();

        PODVector<float> data;
        PODVector<QuadBatch> batches;
        element->GetDebugDrawBatches(batches, data, IntRect(0, 0, 64, 64));
        ASSERT_EQ(1u, batches.Size());
        EXPECT_EQ(BLEND_ALPHA, batches[0].blendMode_);
        EXPECT_EQ(nullptr, batches[0].texture_);
        EXPECT_EQ(IntRect(0, 0, 64, 64), batches[0].scissor_);
        // Four edge quads of six vertices each.
        EXPECT_EQ(24u, batches[0].GetNumVertices());

        // The edges in the order written: left, top, right, bottom.
        const IntRect edges[] = {{0, 0, c.h, sz.y}, {0, 0, sz.x, c.v}, {sz.x - c.h, 0, c.h, sz.y},
            {0, sz.y - c.v, sz.x, c.v}};
        std::vector<Vertex> expected;
        for (const IntRect& e : edges)
        {
            const float left = static_cast<float>(sp.x + e.left);
            const float top = static_cast<float>(sp.y + e.top);
            // Blue, opaque whatever the element's opacity.
            const std::vector<Vertex> quad = Quad(left, top, left + e.right, top + e.bottom, 0xffff0000, 0, 0,
                static_cast<float>(e.right), static_cast<float>(e.bottom));
            expected.insert(expected.end(), quad.begin(), quad.end());
        }
        EXPECT_EQ(expected, Dump(data)) << c.parentLayout;
    }
}

TEST_F(QuadBatchTest, GrownVertexArrayIsReused)
{
    SharedPtr<UIElement> root = Create();
    for (int i = 0; i < 50; ++i)
    {
        SharedPtr<Panel> panel(new Panel(context_));
        panel->SetSize(4, 4);
        panel->SetPosition(i, i);
        root->AddChild(panel);
    }
    // Clear empties both arrays but keeps their storage, so the second pass can fill the same
    // buffers.
    auto collect = [&]() {
        batches_.Clear();
        vertexData_.Clear();
        for (unsigned i = 0; i < root->GetNumChildren(); ++i)
            root->GetChild(i)->GetBatches(batches_, vertexData_, IntRect(0, 0, 1000, 1000));
    };
    collect();
    // The buffer pointers are taken after the first pass, once both arrays have grown to full
    // size.
    const float* buffer = vertexData_.Buffer();
    const QuadBatch* batchBuffer = batches_.Buffer();
    collect();
    EXPECT_EQ(buffer, vertexData_.Buffer());
    EXPECT_EQ(batchBuffer, batches_.Buffer());
    EXPECT_EQ(50u * 36u, vertexData_.Size());
    // The 50 panels share blend mode, scissor and the lack of a texture, and their vertices are
    // contiguous, so all of them merge into one batch.
    EXPECT_EQ(1u, batches_.Size());
}
