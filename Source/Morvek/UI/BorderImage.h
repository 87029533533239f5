// An element drawn as a nine-piece image: fixed corners, stretched or tiled edges and centre.
#pragma once

#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/UI/UIElement.h>

namespace Morvek
{

struct ResourceRef;
class Texture;

/// Draws one rectangle of a texture over the element as four corners of fixed size, four edges and a centre,
/// the edges and centre stretched or tiled. Untextured it draws the same pieces in the element's colours. The
/// drawing base of the framed widgets, which reuse the builder with texel offsets of their own.
class BorderImage : public UIElement
{
    MORVEK_UI_ELEMENT(BorderImage, UIElement);

public:
    explicit BorderImage(Context* context);
    ~BorderImage() override;
    /// Registers the factory in the "UI" category, the element's attributes and its own.
    static void RegisterObject(Context* context);

    /// Draws with the hover offset while hovered, selected or focused.
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;

    /// Stores the texture; with no image rectangle yet, the whole texture becomes the image.
    void SetTexture(Texture* texture);
    /// An all-zero rectangle is ignored.
    void SetImageRect(const IntRect& rect);
    /// The whole texture; nothing without one.
    void SetFullImageRect();
    /// Sides are stored no smaller than 0.
    void SetBorder(const IntRect& rect);
    /// Sides are stored no smaller than 0; all zero uses the border as texel widths.
    void SetImageBorder(const IntRect& rect);
    void SetHoverOffset(const IntVector2& offset) { hoverOffset_ = offset; }
    void SetHoverOffset(int x, int y) { hoverOffset_ = IntVector2(x, y); }
    void SetBlendMode(BlendMode mode) { blendMode_ = mode; }
    void SetTiled(bool enable) { tiled_ = enable; }

    Texture* GetTexture() const { return texture_; }
    const IntRect& GetImageRect() const { return imageRect_; }
    const IntRect& GetBorder() const { return border_; }
    const IntRect& GetImageBorder() const { return imageBorder_; }
    const IntVector2& GetHoverOffset() const { return hoverOffset_; }
    BlendMode GetBlendMode() const { return blendMode_; }
    bool IsTiled() const { return tiled_; }
    bool GetTiled() const { return tiled_; }

    /// The "Texture" attribute: fetched from the resource cache as a 2D texture, none when that fails.
    void SetTextureAttr(const ResourceRef& value);
    ResourceRef GetTextureAttr() const;

protected:
    /// The nine pieces with the texture coordinates moved by an offset (the pieces themselves stay).
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor,
        const IntVector2& offset);

    SharedPtr<Texture> texture_;
    IntRect imageRect_;
    IntRect border_;
    IntRect imageBorder_;
    IntVector2 hoverOffset_;
    BlendMode blendMode_ = BLEND_REPLACE;
    bool tiled_ = false;
};

}
