/*
 * Draws an element as one textured quad, placed by a cached 2D transform. The transform is built
 * from a fractional position, alignment inside the parent, rotation, scale and hot spot. Setters
 * store the new value and mark the element dirty. GetTransform rebuilds the matrix only when it is
 * dirty, either chaining through a parent sprite's transform or starting from another parent's
 * screen position plus child offset, and refreshes the integer screen position as it does so.
 * GetBatches then pushes a single quad in the sprite's own pixel space through that transform,
 * taking texture coordinates from the image rectangle.
 */
#include <Morvek/UI/Sprite.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/QuadBatch.h>

namespace Morvek
{

Sprite::Sprite(Context* context) : UIElement(context) {}

Sprite::~Sprite() = default;

void Sprite::RegisterObject(Context* context)
{
    context->RegisterFactory<Sprite>("UI");

    // Not the element's list: a sprite has no layout, focus or drag settings of its own to save.
    MORVEK_ACCESSOR_ATTRIBUTE("Name", GetName, SetName, String, String::EMPTY, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Position", GetPosition, SetPosition, Vector2, Vector2::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Size", GetSize, SetSize, IntVector2, IntVector2::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Hotspot", GetHotSpot, SetHotSpot, IntVector2, IntVector2::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Scale", GetScale, SetScale, Vector2, Vector2::ONE, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Rotation", GetRotation, SetRotation, float, 0.0f, AM_FILE);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Texture", GetTextureAttr, SetTextureAttr, ResourceRef,
        ResourceRef(Texture2D::GetTypeStatic()), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Image Rect", GetImageRect, SetImageRect, IntRect, IntRect::ZERO, AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Blend Mode", GetBlendMode, SetBlendMode, BlendMode, blendModeNames,
        static_cast<int>(BLEND_REPLACE), AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Horiz Alignment", GetHorizontalAlignment, SetHorizontalAlignment,
        HorizontalAlignment, horizontalAlignmentNames, static_cast<int>(HA_LEFT), AM_FILE);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Vert Alignment", GetVerticalAlignment, SetVerticalAlignment, VerticalAlignment,
        verticalAlignmentNames, static_cast<int>(VA_TOP), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Priority", GetPriority, SetPriority, int, 0, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Opacity", GetOpacity, SetOpacity, float, 1.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Color", GetColorAttr, SetColor, Color, Color::WHITE, AM_FILE);
    // The four corner colours are bound straight to the colour array, so loading them goes through
    // no setter.
    MORVEK_ATTRIBUTE("Top Left Color", Color, colors_[C_TOPLEFT], Color::WHITE, AM_FILE);
    MORVEK_ATTRIBUTE("Top Right Color", Color, colors_[C_TOPRIGHT], Color::WHITE, AM_FILE);
    MORVEK_ATTRIBUTE("Bottom Left Color", Color, colors_[C_BOTTOMLEFT], Color::WHITE, AM_FILE);
    MORVEK_ATTRIBUTE("Bottom Right Color", Color, colors_[C_BOTTOMRIGHT], Color::WHITE, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Visible", IsVisible, SetVisible, bool, true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Use Derived Opacity", GetUseDerivedOpacity, SetUseDerivedOpacity, bool, true, AM_FILE);
    MORVEK_ATTRIBUTE("Variables", VariantMap, vars_, Variant::emptyVariantMap, AM_FILE);
}

bool Sprite::IsWithinScissor(const IntRect& /*currentScissor*/) { return IsVisible(); }

const IntVector2& Sprite::GetScreenPosition() const
{
    // Called only for its side effect: rebuilding a dirty transform also refreshes
    // screenPosition_.
    GetTransform();
    return screenPosition_;
}

void Sprite::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor)
{
    // The sprite counts as opaque only when its derived opacity and all four corner alphas reach
    // 1; the loop stops at the first translucent corner.
    bool opaque = GetDerivedOpacity() >= 1.0f;
    for (int corner = 0; corner < MAX_UIELEMENT_CORNERS && opaque; ++corner)
        opaque = GetColor(static_cast<Corner>(corner)).a >= 1.0f;
    // A translucent sprite must blend even when it asks to replace.
    const BlendMode blendMode = blendMode_ == BLEND_REPLACE && !opaque ? BLEND_ALPHA : blendMode_;

    QuadBatch batch(this, blendMode, currentScissor, texture_, &vertexData);
    // The quad spans 0..width by 0..height in the sprite's own pixels, and the transform moves,
    // turns and scales it; the image rectangle picks the texels, e.g. a 64×32 sprite with rect
    // (32, 0, 64, 32) stretches the 32×32 area at (32, 0) across 64×32.
    batch.AddQuad(GetTransform(), 0, 0, GetWidth(), GetHeight(), imageRect_.left, imageRect_.top, imageRect_.Width(),
        imageRect_.Height());
    QuadBatch::AddOrMerge(batch, batches);
    // The hover flag is cleared after each draw, so it holds only until the next one.
    SetHovering(false);
}

void Sprite::OnPositionSet()
{
    // Keeps the float position in step when layout or the integer setter moves the element, so the
    // next transform does not use a stale value.
    floatPosition_ = Vector2(static_cast<float>(position_.x), static_cast<float>(position_.y));
}

void Sprite::SetPosition(const Vector2& position)
{
    if (position == floatPosition_)
        return;
    floatPosition_ = position;
    // Set directly: the element's setter would send its event and take the float position back to integers.
    position_ = IntVector2(static_cast<int>(position.x), static_cast<int>(position.y));
    // Needed because position_ changed without going through the element's setter, which would
    // otherwise flag the transform.
    MarkDirty();
}

void Sprite::SetHotSpot(const IntVector2& hotSpot)
{
    if (hotSpot != hotSpot_)
    {
        hotSpot_ = hotSpot;
        MarkDirty();
    }
}

void Sprite::SetScale(const Vector2& scale)
{
    if (scale != scale_)
    {
        scale_ = scale;
        MarkDirty();
    }
}

void Sprite::SetRotation(float angle)
{
    if (angle != rotation_)
    {
        rotation_ = angle;
        MarkDirty();
    }
}

void Sprite::SetTexture(Texture* texture)
{
    // There is no equality check, and an existing image rectangle is kept when textures are
    // swapped, so a texture of another size keeps the old texel area until SetFullImageRect is
    // called.
    texture_ = texture;
    if (imageRect_ == IntRect::ZERO)
        SetFullImageRect();
}

void Sprite::SetImageRect(const IntRect& rect)
{
    // Because zero is ignored, a rectangle once set cannot be cleared here, and SetTexture will no
    // longer replace it.
    if (rect != IntRect::ZERO)
        imageRect_ = rect;
}

void Sprite::SetFullImageRect()
{
    if (texture_)
        SetImageRect(IntRect(0, 0, texture_->GetWidth(), texture_->GetHeight()));
}

const Matrix3x4& Sprite::GetTransform() const
{
    // The mutable transform lets this const getter refresh the cache, which is rebuilt only after
    // MarkDirty has set positionDirty_.
    if (!positionDirty_)
        return transform_;

    Vector2 pos = floatPosition_;
    Matrix3x4 parentTransform;
    if (parent_)
    {
        if (parent_->IsInstanceOf<Sprite>())
            parentTransform = static_cast<const Sprite*>(parent_)->GetTransform();
        else
        {
            // Any other parent contributes only a translation to the point where its children
            // start.
            const IntVector2 origin = parent_->GetScreenPosition() + parent_->GetChildOffset();
            parentTransform = Matrix3x4(Vector3(static_cast<float>(origin.x), static_cast<float>(origin.y), 0.0f),
                Quaternion::IDENTITY, Vector3::ONE);
        }
        const IntVector2& parentSize = parent_->GetSize();
        // Alignment moves the anchor inside the parent before rotation and scale apply; centring
        // halves with integers, so a parent 101 wide adds 50.
        if (horizontalAlignment_ == HA_CENTER)
            pos.x += static_cast<float>(parentSize.x / 2);
        else if (horizontalAlignment_ == HA_RIGHT)
            pos.x += static_cast<float>(parentSize.x);
        if (verticalAlignment_ == VA_CENTER)
            pos.y += static_cast<float>(parentSize.y / 2);
        else if (verticalAlignment_ == VA_BOTTOM)
            pos.y += static_cast<float>(parentSize.y);
    }

    const Matrix3x4 mainTransform(Vector3(pos.x, pos.y, 0.0f), Quaternion(rotation_, Vector3::FORWARD),
        Vector3(scale_.x, scale_.y, 1.0f));
    const Matrix3x4 hotSpotShift(Vector3(static_cast<float>(-hotSpot_.x), static_cast<float>(-hotSpot_.y), 0.0f),
        Quaternion::IDENTITY, Vector3::ONE);
    // Points pass through the hot-spot shift first, so the hot spot lands on pos and rotation and
    // scale turn about it; e.g. with hot spot (16, 16), pos (100, 50) and no rotation or scale,
    // local (16, 16) maps to (100, 50).
    transform_ = parentTransform * mainTransform * hotSpotShift;
    positionDirty_ = false;

    const Vector3 origin = transform_ * Vector3::ZERO;
    // This is the transformed local origin, truncated; in that example it is (84, 34).
    screenPosition_ = IntVector2(static_cast<int>(origin.x), static_cast<int>(origin.y));
    return transform_;
}

void Sprite::SetTextureAttr(const ResourceRef& value)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    // An empty name or a missing cache leaves the sprite without a texture, and the image
    // rectangle stays as it was.
    SetTexture(cache && !value.name.Empty() ? cache->GetResource<Texture2D>(value.name) : nullptr);
}

ResourceRef Sprite::GetTextureAttr() const
{
    // The type stays 2D texture even with no texture set, so the attribute keeps its resource
    // type.
    return ResourceRef(Texture2D::GetTypeStatic(), texture_ ? texture_->GetName() : String::EMPTY);
}

}
