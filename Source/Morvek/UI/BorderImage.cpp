/*
 * Builds the draw data for a nine-piece framed image and keeps its settings. The setters store the
 * texture, the source rectangle in texels, the on-screen border widths and the texel border
 * widths, with negative sides clamped to 0. The registered attributes go through the same setters,
 * so values loaded from a layout follow the same rules. At draw time the public GetBatches picks
 * the hover offset when the element is hovered, selected or focused and passes it to the protected
 * overload. Button and CheckBox call that overload with offsets of their own. It chooses the blend
 * mode, cuts the element into up to nine quads, adds them to one batch and clears the hover flag.
 */
#include <Morvek/UI/BorderImage.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/QuadBatch.h>

namespace Morvek
{

namespace
{

// Negative sides become 0, so (-2, 3, 0, 5) is stored as (0, 3, 0, 5); the piece positions in
// GetBatches are sums of these sides.
IntRect ClampSides(const IntRect& rect)
{
    return IntRect(Max(rect.left, 0), Max(rect.top, 0), Max(rect.right, 0), Max(rect.bottom, 0));
}

}

BorderImage::BorderImage(Context* context) : UIElement(context) {}

BorderImage::~BorderImage() = default;

// The texture attribute goes through SetTextureAttr, so a layout names the texture and the
// resource cache loads it. The blend mode is stored as its index into blendModeNames, with
// BLEND_REPLACE as the default.
void BorderImage::RegisterObject(Context* context)
{
    context->RegisterFactory<BorderImage>("UI");
    context->CopyBaseAttributes<UIElement, BorderImage>();

    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Texture", GetTextureAttr, SetTextureAttr, ResourceRef,
        ResourceRef(Texture2D::GetTypeStatic()), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Image Rect", GetImageRect, SetImageRect, IntRect, IntRect::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Border", GetBorder, SetBorder, IntRect, IntRect::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Image Border", GetImageBorder, SetImageBorder, IntRect, IntRect::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Hover Image Offset", GetHoverOffset, SetHoverOffset, IntVector2, IntVector2::ZERO,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Tiled", IsTiled, SetTiled, bool, false, AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Blend Mode", GetBlendMode, SetBlendMode, BlendMode, blendModeNames,
        static_cast<int>(BLEND_REPLACE), AM_FILE);
}

void BorderImage::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor)
{
    const bool highlighted = IsHovering() || IsSelected() || HasFocus();
    GetBatches(batches, vertexData, currentScissor, highlighted ? hoverOffset_ : IntVector2::ZERO);
}

// Replacing the texture keeps an image rectangle that is already set; only a still all-zero
// rectangle is widened to the new texture. A null texture leaves the rectangle as it is.
void BorderImage::SetTexture(Texture* texture)
{
    texture_ = texture;
    if (imageRect_ == IntRect::ZERO)
        SetFullImageRect();
}

void BorderImage::SetImageRect(const IntRect& rect)
{
    // Because of this test, an all-zero rectangle can never be stored again once another one was
    // set.
    if (rect != IntRect::ZERO)
        imageRect_ = rect;
}

void BorderImage::SetFullImageRect()
{
    if (texture_)
        SetImageRect(IntRect(0, 0, texture_->GetWidth(), texture_->GetHeight()));
}

void BorderImage::SetBorder(const IntRect& rect) { border_ = ClampSides(rect); }

void BorderImage::SetImageBorder(const IntRect& rect) { imageBorder_ = ClampSides(rect); }

// An empty name or a missing resource cache clears the texture rather than keeping the old one.
void BorderImage::SetTextureAttr(const ResourceRef& value)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    SetTexture(cache && !value.name.Empty() ? cache->GetResource<Texture2D>(value.name) : nullptr);
}

ResourceRef BorderImage::GetTextureAttr() const
{
    return ResourceRef(Texture2D::GetTypeStatic(), texture_ ? texture_->GetName() : String::EMPTY);
}

void BorderImage::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor,
    const IntVector2& offset)
{
    // Replace is kept only when the derived opacity and each corner colour's alpha are at least 1.
    // The loop stops at the first translucent corner.
    bool allOpaque = GetDerivedOpacity() >= 1.0f;
    for (int corner = 0; corner < MAX_UIELEMENT_CORNERS && allOpaque; ++corner)
    {
        if (GetColor(static_cast<Corner>(corner)).a < 1.0f)
            allOpaque = false;
    }
    // A translucent element must blend even when it asks to replace.
    const BlendMode blendMode = blendMode_ == BLEND_REPLACE && !allOpaque ? BLEND_ALPHA : blendMode_;

    QuadBatch batch(this, blendMode, currentScissor, texture_, &vertexData);

    // The indent is cut from the left: pieces start at x = indent, and the width left for them is
    // the element width minus the indent.
    const int indent = GetIndentWidth();
    const int width = GetWidth() - indent;
    const int height = GetHeight();
    const IntRect& b = border_;
    // An all-zero image border makes the texel borders equal the screen borders, so the corners
    // are drawn one texel per pixel.
    const IntRect& u = imageBorder_ == IntRect::ZERO ? border_ : imageBorder_;
    // Inner sizes never go below 0. With width 6 and borders 4 and 4, innerWidth is 0, the middle
    // column is skipped and the right column starts at indent + 4.
    const int innerWidth = Max(width - b.left - b.right, 0);
    const int innerHeight = Max(height - b.top - b.bottom, 0);
    const int innerU = Max(imageRect_.Width() - u.left - u.right, 0);
    const int innerV = Max(imageRect_.Height() - u.top - u.bottom, 0);
    // The offset moves only the texture coordinates, and the quads stay where they are. An
    // imageRect left of 32 with an offset x of 16 reads the image from texel 48.
    const int tx = imageRect_.left + offset.x;
    const int ty = imageRect_.top + offset.y;

    // Row by row from the top, left to right: the order fixes the vertices' order.
    const int x0 = indent;
    // Take width 100, indent 0, borders 4 and 4, and a 16-texel image at x 32 with no image
    // border. This gives x1 4, x2 96, u1 36 and u2 44, so the centre column stretches 8 texels
    // over 92 pixels.
    const int x1 = indent + b.left;
    const int x2 = indent + b.left + innerWidth;
    const int y1 = b.top;
    const int y2 = b.top + innerHeight;
    const int u1 = tx + u.left;
    const int u2 = tx + u.left + innerU;
    const int v1 = ty + u.top;
    const int v2 = ty + u.top + innerV;

    // A piece is added only when both of its screen sizes are non-zero. Corners are passed without
    // the tiled flag, so only the edges and the centre can tile.
    if (b.top)
    {
        if (b.left)
            batch.AddQuad(x0, 0, b.left, b.top, tx, ty, u.left, u.top);
        if (innerWidth)
            batch.AddQuad(x1, 0, innerWidth, b.top, u1, ty, innerU, u.top, tiled_);
        if (b.right)
            batch.AddQuad(x2, 0, b.right, b.top, u2, ty, u.right, u.top);
    }
    if (innerHeight)
    {
        if (b.left)
            batch.AddQuad(x0, y1, b.left, innerHeight, tx, v1, u.left, innerV, tiled_);
        if (innerWidth)
            batch.AddQuad(x1, y1, innerWidth, innerHeight, u1, v1, innerU, innerV, tiled_);
        if (b.right)
            batch.AddQuad(x2, y1, b.right, innerHeight, u2, v1, u.right, innerV, tiled_);
    }
    if (b.bottom)
    {
        if (b.left)
            batch.AddQuad(x0, y2, b.left, b.bottom, tx, v2, u.left, u.bottom);
        if (innerWidth)
            batch.AddQuad(x1, y2, innerWidth, b.bottom, u1, v2, innerU, u.bottom, tiled_);
        if (b.right)
            batch.AddQuad(x2, y2, b.right, b.bottom, u2, v2, u.right, u.bottom);
    }

    // All nine pieces go into one batch, which is handed to the list in a single call.
    QuadBatch::AddOrMerge(batch, batches);
    // Hovering is renewed by the user interface every frame before drawing.
    SetHovering(false);
}

}
