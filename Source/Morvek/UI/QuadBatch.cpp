/*
 * Collects the quads of UI elements into batches over one shared float buffer. A batch is created
 * at the buffer's current end with its element, blend mode, scissor and texture, and its range
 * [vertexStart_, vertexEnd_) starts empty. The AddQuad overloads work out the four corners, from
 * the element's screen position or from a transform, and pass them to AddVertices. AddVertices
 * appends two triangles with one flat colour or per-corner gradient colours and moves vertexEnd_
 * to the buffer's end. AddOrMerge then stores the batch, or extends the previous one when the
 * state matches and the ranges meet.
 */
#include <Morvek/UI/QuadBatch.h>

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/UI/UIElement.h>

#include <cstring>

namespace Morvek
{

namespace
{

// Copies the packed colour's bits into a float without any numeric conversion, so the colour
// travels unchanged through a buffer that holds only floats.
float ColorBitsAsFloat(unsigned color)
{
    float value;
    std::memcpy(&value, &color, sizeof value);
    return value;
}

// Six floats per vertex: x, y, z fixed at 0, colour bits, u, v. AddVertices writes its vertices at
// a stride of 6 to match.
void WriteVertex(float* dest, const Vector2& position, float color, float u, float v)
{
    dest[0] = position.x;
    dest[1] = position.y;
    dest[2] = 0.0f;
    dest[3] = color;
    dest[4] = u;
    dest[5] = v;
}

}

QuadBatch::QuadBatch(UIElement* element, BlendMode blendMode, const IntRect& scissor, Texture* texture,
    PODVector<float>* vertexData) :
    element_(element),
    blendMode_(blendMode),
    scissor_(scissor),
    texture_(texture),
    vertexData_(vertexData),
    vertexStart_(vertexData->Size()),
    vertexEnd_(vertexData->Size())
{
    // Without a texture, or with one of zero size, invTextureSize_ keeps its initial value.
    if (texture && texture->GetWidth() > 0 && texture->GetHeight() > 0)
    {
        invTextureSize_ =
            Vector2(1.0f / static_cast<float>(texture->GetWidth()), 1.0f / static_cast<float>(texture->GetHeight()));
    }
    SetDefaultColor();
}

void QuadBatch::SetDefaultColor()
{
    if (element_)
    {
        color_ = element_->GetDerivedColor().ToUInt();
        useGradient_ = element_->GetColorGradient();
    }
    else
    {
        color_ = 0xffffffff;
        useGradient_ = false;
    }
}

void QuadBatch::SetColor(const Color& color, bool overrideAlpha)
{
    useGradient_ = false;
    if (overrideAlpha || !element_)
        color_ = color.ToUInt();
    else
        color_ = Color(color.r, color.g, color.b, color.a * element_->GetDerivedOpacity()).ToUInt();
}

unsigned QuadBatch::GetInterpolatedColor(int x, int y) const
{
    if (!element_)
        return color_;
    const IntVector2& size = element_->GetSize();
    Color color;
    // Bilinear blend of the four corner colours at an element-local point, clamped to the element.
    // For a 100×50 element, the point (50, 25) gives fx = fy = 0.5, the mean of all four. A zero
    // size falls back to the top-left colour.
    if (size.x && size.y)
    {
        const float fx = Clamp(static_cast<float>(x) / static_cast<float>(size.x), 0.0f, 1.0f);
        const float fy = Clamp(static_cast<float>(y) / static_cast<float>(size.y), 0.0f, 1.0f);
        const Color top = element_->GetColor(C_TOPLEFT).Lerp(element_->GetColor(C_TOPRIGHT), fx);
        const Color bottom = element_->GetColor(C_BOTTOMLEFT).Lerp(element_->GetColor(C_BOTTOMRIGHT), fx);
        color = top.Lerp(bottom, fy);
    }
    else
        color = element_->GetColor(C_TOPLEFT);
    color.a *= element_->GetDerivedOpacity();
    return color.ToUInt();
}

void QuadBatch::AddQuad(int x, int y, int width, int height, int texOffsetX, int texOffsetY, int texWidth,
    int texHeight)
{
    // x and y are local to the element. They are offset by its screen position for the corners,
    // but passed on unshifted for the gradient lookup.
    const IntVector2 screenPos = element_ ? element_->GetScreenPosition() : IntVector2::ZERO;
    const float left = static_cast<float>(x + screenPos.x);
    const float top = static_cast<float>(y + screenPos.y);
    const float right = left + static_cast<float>(width);
    const float bottom = top + static_cast<float>(height);
    AddVertices(Vector2(left, top), Vector2(right, top), Vector2(left, bottom), Vector2(right, bottom), x, y, width,
        height, texOffsetX, texOffsetY, texWidth, texHeight);
}

void QuadBatch::AddQuad(const Matrix3x4& transform, int x, int y, int width, int height, int texOffsetX, int texOffsetY,
    int texWidth, int texHeight)
{
    const float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const float right = static_cast<float>(x + width);
    const float bottom = static_cast<float>(y + height);
    // The corners go through the transform and lose their z. The gradient still uses the
    // untransformed x and y.
    const Vector3 v1 = transform * Vector3(left, top, 0.0f);
    const Vector3 v2 = transform * Vector3(right, top, 0.0f);
    const Vector3 v3 = transform * Vector3(left, bottom, 0.0f);
    const Vector3 v4 = transform * Vector3(right, bottom, 0.0f);
    AddVertices(Vector2(v1.x, v1.y), Vector2(v2.x, v2.y), Vector2(v3.x, v3.y), Vector2(v4.x, v4.y), x, y, width, height,
        texOffsetX, texOffsetY, texWidth, texHeight);
}

void QuadBatch::AddQuad(int x, int y, int width, int height, int texOffsetX, int texOffsetY, int texWidth,
    int texHeight, bool tiled)
{
    // The mask tests the alpha byte: an element with flat colour and zero alpha adds nothing.
    if (element_ && !element_->GetColorGradient() && !(element_->GetDerivedColor().ToUInt() & 0xff000000))
        return;

    if (!tiled)
    {
        AddQuad(x, y, width, height, texOffsetX, texOffsetY, texWidth, texHeight);
        return;
    }

    // A texture rectangle without area (or a negative one, whose tiles would run backwards for
    // ever) has nothing to repeat.
    if (texWidth <= 0 || texHeight <= 0)
        return;

    for (int tileY = 0; tileY < height;)
    {
        const int tileH = Min(height - tileY, texHeight);
        // Each tile maps to a texture span equal to its own size, so the last tile is cut rather
        // than squeezed. A width of 100 with texWidth 40 gives tiles of 40, 40 and 20.
        for (int tileX = 0; tileX < width;)
        {
            const int tileW = Min(width - tileX, texWidth);
            AddQuad(x + tileX, y + tileY, tileW, tileH, texOffsetX, texOffsetY, tileW, tileH);
            tileX += tileW;
        }
        tileY += tileH;
    }
}

void QuadBatch::AddVertices(const Vector2& topLeft, const Vector2& topRight, const Vector2& bottomLeft,
    const Vector2& bottomRight, int x, int y, int width, int height, int texOffsetX, int texOffsetY, int texWidth,
    int texHeight)
{
    unsigned topLeftColor;
    unsigned topRightColor;
    unsigned bottomLeftColor;
    unsigned bottomRightColor;
    if (!useGradient_)
    {
        // Nothing of a fully transparent quad would show.
        if (!(color_ & 0xff000000))
            return;
        topLeftColor = topRightColor = bottomLeftColor = bottomRightColor = color_;
    }
    else
    {
        topLeftColor = GetInterpolatedColor(x, y);
        topRightColor = GetInterpolatedColor(x + width, y);
        bottomLeftColor = GetInterpolatedColor(x, y + height);
        bottomRightColor = GetInterpolatedColor(x + width, y + height);
    }

    const float leftUV = static_cast<float>(texOffsetX) * invTextureSize_.x;
    const float topUV = static_cast<float>(texOffsetY) * invTextureSize_.y;
    // A texture size of 0 means the quad's own size. With offset 10, width 30 and a 64-pixel
    // texture, u runs from 10/64 to 40/64.
    const float rightUV = static_cast<float>(texOffsetX + (texWidth ? texWidth : width)) * invTextureSize_.x;
    const float bottomUV = static_cast<float>(texOffsetY + (texHeight ? texHeight : height)) * invTextureSize_.y;

    const float tl = ColorBitsAsFloat(topLeftColor);
    const float tr = ColorBitsAsFloat(topRightColor);
    const float bl = ColorBitsAsFloat(bottomLeftColor);
    const float br = ColorBitsAsFloat(bottomRightColor);

    const unsigned begin = vertexData_->Size();
    vertexData_->Resize(begin + FLOATS_PER_QUAD);
    float* dest = vertexData_->Buffer() + begin;
    WriteVertex(dest, topLeft, tl, leftUV, topUV);
    WriteVertex(dest + 6, topRight, tr, rightUV, topUV);
    // Two triangles, top-left/top-right/bottom-left and top-right/bottom-right/bottom-left,
    // sharing the diagonal.
    WriteVertex(dest + 12, bottomLeft, bl, leftUV, bottomUV);
    WriteVertex(dest + 18, topRight, tr, rightUV, topUV);
    WriteVertex(dest + 24, bottomRight, br, rightUV, bottomUV);
    WriteVertex(dest + 30, bottomLeft, bl, leftUV, bottomUV);
    // The range follows the buffer's end, so a batch's quads must be appended without another
    // batch's quads in between.
    vertexEnd_ = vertexData_->Size();
}

bool QuadBatch::Merge(const QuadBatch& batch)
{
    // Merging needs equal state and a range that continues exactly where this one ends. For
    // example, [0, 72) followed by [72, 108) becomes [0, 108).
    if (batch.blendMode_ != blendMode_ || batch.scissor_ != scissor_ || batch.texture_ != texture_ ||
        batch.vertexData_ != vertexData_ || batch.vertexStart_ != vertexEnd_)
        return false;
    vertexEnd_ = batch.vertexEnd_;
    return true;
}

void QuadBatch::AddOrMerge(const QuadBatch& batch, PODVector<QuadBatch>& batches)
{
    // An empty batch is dropped, and only the last stored batch is tried for a merge.
    if (batch.vertexStart_ == batch.vertexEnd_)
        return;
    if (!batches.Empty() && batches.Back().Merge(batch))
        return;
    batches.Push(batch);
}

}
