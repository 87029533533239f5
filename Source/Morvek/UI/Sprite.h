// An element drawn as one textured quad under a free 2D transform.
#pragma once

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/UI/UIElement.h>

namespace Morvek
{

struct ResourceRef;
class Texture;

/// A textured quad with a fractional position, a rotation, a scale and a hot spot about which it turns and
/// scales. A sprite inside a sprite inherits its transform; inside any other element it is placed from that
/// element's screen position. It is never culled by the scissor rectangle (its quad need not be axis-aligned)
/// and has no input behaviour of its own.
class Sprite : public UIElement
{
    MORVEK_UI_ELEMENT(Sprite, UIElement);

public:
    explicit Sprite(Context* context);
    ~Sprite() override;
    /// Registers the factory in the "UI" category with the sprite's own, shorter attribute list.
    static void RegisterObject(Context* context);

    /// True exactly when visible.
    bool IsWithinScissor(const IntRect& currentScissor) override;
    /// The truncated screen point of the sprite's origin, after bringing the transform up to date.
    const IntVector2& GetScreenPosition() const override;
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;
    /// The float position follows an integer position set by other means (layout, the element's setter).
    void OnPositionSet() override;

    /// The integer position follows, truncated toward zero.
    void SetPosition(const Vector2& position);
    void SetPosition(float x, float y) { SetPosition(Vector2(x, y)); }
    void SetHotSpot(const IntVector2& hotSpot);
    void SetHotSpot(int x, int y) { SetHotSpot(IntVector2(x, y)); }
    void SetScale(const Vector2& scale);
    void SetScale(float x, float y) { SetScale(Vector2(x, y)); }
    void SetScale(float scale) { SetScale(Vector2(scale, scale)); }
    /// Degrees about the screen's z axis.
    void SetRotation(float angle);
    /// With no image rectangle yet, the whole texture becomes the image.
    void SetTexture(Texture* texture);
    /// An all-zero rectangle is ignored.
    void SetImageRect(const IntRect& rect);
    /// The whole texture; nothing without one.
    void SetFullImageRect();
    void SetBlendMode(BlendMode mode) { blendMode_ = mode; }

    const Vector2& GetPosition() const { return floatPosition_; }
    const IntVector2& GetHotSpot() const { return hotSpot_; }
    const Vector2& GetScale() const { return scale_; }
    float GetRotation() const { return rotation_; }
    Texture* GetTexture() const { return texture_; }
    const IntRect& GetImageRect() const { return imageRect_; }
    BlendMode GetBlendMode() const { return blendMode_; }
    /// The screen transform: parent transform × translation × rotation × scale × hot-spot shift.
    const Matrix3x4& GetTransform() const;

    /// The "Texture" attribute: fetched from the resource cache as a 2D texture, none when that fails.
    void SetTextureAttr(const ResourceRef& value);
    ResourceRef GetTextureAttr() const;

    // The element's integer position stays reachable under the sprite's float setters.
    using UIElement::SetPosition;

private:
    Vector2 floatPosition_;
    IntVector2 hotSpot_;
    Vector2 scale_ = Vector2::ONE;
    float rotation_ = 0.0f;
    SharedPtr<Texture> texture_;
    IntRect imageRect_;
    BlendMode blendMode_ = BLEND_REPLACE;
    mutable Matrix3x4 transform_;
};

}
