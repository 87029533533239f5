// UIElement: size and its limits, position and alignment, screen coordinates and clipping.
#include <Morvek/UI/UIElement.h>

#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

// Returns the cached screen position and recomputes it only while positionDirty_ is set. position_
// is an offset from the anchor that the alignment picks inside the parent's rect. A parentless
// element's screen position is just position_.
const IntVector2& UIElement::GetScreenPosition() const
{
    if (positionDirty_)
    {
        IntVector2 pos = position_;
        if (parent_)
        {
            // This recursive call resolves the whole ancestor chain first, each level using its
            // own cache, so a parent's position is ready before this one is derived.
            const IntVector2& parentScreenPos = parent_->GetScreenPosition();
            const IntVector2& parentSize = parent_->size_;
            switch (horizontalAlignment_)
            {
            case HA_LEFT:
                pos.x += parentScreenPos.x;
                break;
            case HA_CENTER:
                // Integer division truncates. For example, with a parent at screen x 100 and 200
                // wide, a child 51 wide and position_.x 10, x becomes 10 + 100 + 100 - 25 = 185.
                pos.x += parentScreenPos.x + parentSize.x / 2 - size_.x / 2;
                break;
            case HA_RIGHT:
                pos.x += parentScreenPos.x + parentSize.x - size_.x;
                break;
            }
            switch (verticalAlignment_)
            {
            case VA_TOP:
                pos.y += parentScreenPos.y;
                break;
            case VA_CENTER:
                pos.y += parentScreenPos.y + parentSize.y / 2 - size_.y / 2;
                break;
            case VA_BOTTOM:
                pos.y += parentScreenPos.y + parentSize.y - size_.y;
                break;
            }
            // The parent's childOffset_ is added after alignment, so it shifts every child by the
            // same amount whatever its alignment.
            pos += parent_->childOffset_;
        }
        screenPosition_ = pos;
        // Cleared here, so later calls return screenPosition_ unchanged until something marks the
        // element dirty again.
        positionDirty_ = false;
    }
    return screenPosition_;
}

// Size and limits

void UIElement::SetSize(const IntVector2& size)
{
    // Counts SetSize calls that are active on this element at once. Only the outermost call, at
    // level 1, runs the layout updates, OnResize and the event.
    ++resizeNestingLevel_;

    IntVector2 validatedSize;
    // A size below the minimum becomes the minimum; anything else is capped at the maximum. If the
    // limits conflict, the minimum wins: with min 10 and max 5, a request for 7 or for 3 both give
    // 10.
    validatedSize.x = size.x < minSize_.x ? minSize_.x : Min(size.x, maxSize_.x);
    validatedSize.y = size.y < minSize_.y ? minSize_.y : Min(size.y, maxSize_.y);

    if (validatedSize != size_)
    {
        size_ = validatedSize;
        // Inner calls made by the steps below only store the size.
        if (resizeNestingLevel_ == 1)
        {
            // The parent's layout, OnResize, this element's layout or an event receiver may
            // destroy the element. Each Expired check then returns before any member is touched
            // again.
            WeakPtr<UIElement> self(this);
            // The parent's layout may resize this element through a nested SetSize, which only
            // stores size_. The notifications below therefore report the final size.
            if (parent_)
                parent_->UpdateLayout();
            if (self.Expired())
                return;
            MarkDirty();
            OnResize();
            UpdateLayout();
            if (self.Expired())
                return;

            // Event data is filled and sent only when a receiver exists.
            if (HasReceiversOf(E_RESIZED))
            {
                using namespace Resized;
                VariantMap& eventData = GetEventDataMap();
                eventData[P_ELEMENT] = this;
                eventData[P_WIDTH] = size_.x;
                eventData[P_HEIGHT] = size_.y;
                SendEvent(E_RESIZED, eventData);
                if (self.Expired())
                    return;
            }
        }
    }

    --resizeNestingLevel_;
}

void UIElement::SetSize(int width, int height) { SetSize(IntVector2(width, height)); }

void UIElement::SetWidth(int width) { SetSize(IntVector2(width, size_.y)); }

void UIElement::SetHeight(int height) { SetSize(IntVector2(size_.x, height)); }

void UIElement::SetMinSize(const IntVector2& minSize)
{
    // Negative limits clamp to 0. Re-setting the current size applies the new limits, and the
    // notifications run only if that changes size_.
    minSize_.x = Max(minSize.x, 0);
    minSize_.y = Max(minSize.y, 0);
    SetSize(size_);
}

void UIElement::SetMinSize(int width, int height) { SetMinSize(IntVector2(width, height)); }

void UIElement::SetMinWidth(int width) { SetMinSize(IntVector2(width, minSize_.y)); }

void UIElement::SetMinHeight(int height) { SetMinSize(IntVector2(minSize_.x, height)); }

void UIElement::SetMaxSize(const IntVector2& maxSize)
{
    maxSize_.x = Max(maxSize.x, 0);
    maxSize_.y = Max(maxSize.y, 0);
    SetSize(size_);
}

void UIElement::SetMaxSize(int width, int height) { SetMaxSize(IntVector2(width, height)); }

void UIElement::SetMaxWidth(int width) { SetMaxSize(IntVector2(width, maxSize_.y)); }

void UIElement::SetMaxHeight(int height) { SetMaxSize(IntVector2(maxSize_.x, height)); }

void UIElement::SetFixedSize(const IntVector2& size)
{
    // Equal limits force the size. A negative request clamps both limits to 0, so SetSize then
    // yields 0 on that axis.
    minSize_ = maxSize_ = IntVector2(Max(size.x, 0), Max(size.y, 0));
    SetSize(size);
}

void UIElement::SetFixedSize(int width, int height) { SetFixedSize(IntVector2(width, height)); }

void UIElement::SetFixedWidth(int width)
{
    minSize_.x = maxSize_.x = Max(width, 0);
    // SetWidth keeps the current height, so only the fixed axis is re-clamped.
    SetWidth(width);
}

void UIElement::SetFixedHeight(int height)
{
    minSize_.y = maxSize_.y = Max(height, 0);
    SetHeight(height);
}

// Position and alignment

void UIElement::SetPosition(const IntVector2& position)
{
    // An unchanged position marks nothing dirty and sends no event.
    if (position == position_)
        return;
    position_ = position;
    OnPositionSet();
    MarkDirty();

    if (!HasReceiversOf(E_POSITIONED))
        return;
    using namespace Positioned;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_X] = position_.x;
    eventData[P_Y] = position_.y;
    SendEvent(E_POSITIONED, eventData);
}

void UIElement::SetPosition(int x, int y) { SetPosition(IntVector2(x, y)); }

void UIElement::SetHorizontalAlignment(HorizontalAlignment align)
{
    // Under a parent with LM_HORIZONTAL layout, any alignment other than HA_LEFT is replaced by
    // HA_LEFT before it is compared and stored.
    if (align != HA_LEFT && parent_ && parent_->layoutMode_ == LM_HORIZONTAL)
        align = HA_LEFT;
    if (align != horizontalAlignment_)
    {
        horizontalAlignment_ = align;
        MarkDirty();
    }
}

void UIElement::SetVerticalAlignment(VerticalAlignment align)
{
    // The same rule holds vertically: under an LM_VERTICAL parent, only VA_TOP is stored.
    if (align != VA_TOP && parent_ && parent_->layoutMode_ == LM_VERTICAL)
        align = VA_TOP;
    if (align != verticalAlignment_)
    {
        verticalAlignment_ = align;
        MarkDirty();
    }
}

void UIElement::SetAlignment(HorizontalAlignment hAlign, VerticalAlignment vAlign)
{
    SetHorizontalAlignment(hAlign);
    SetVerticalAlignment(vAlign);
}

void UIElement::VerifyChildAlignment()
{
    // Re-running each setter with the child's current value applies the forcing rule above. This
    // matters once this element's layout mode has become horizontal or vertical.
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        UIElement* child = children_[i];
        child->SetHorizontalAlignment(child->horizontalAlignment_);
        child->SetVerticalAlignment(child->verticalAlignment_);
    }
}

void UIElement::SetChildOffset(const IntVector2& offset)
{
    if (offset == childOffset_)
        return;
    childOffset_ = offset;
    // Only the children are marked dirty, because their screen positions include childOffset_ and
    // this element's own position does not.
    for (unsigned i = 0; i < children_.Size(); ++i)
        children_[i]->MarkDirty();
}

IntVector2 UIElement::ScreenToElement(const IntVector2& screenPosition) { return screenPosition - GetScreenPosition(); }

IntVector2 UIElement::ElementToScreen(const IntVector2& position) { return position + GetScreenPosition(); }

// Inside tests and clipping

bool UIElement::IsInside(IntVector2 position, bool isScreen)
{
    if (isScreen)
        position = ScreenToElement(position);
    // The test is half-open: with size_.x 100, x 99 is inside and x 100 is not.
    return position.x >= 0 && position.y >= 0 && position.x < size_.x && position.y < size_.y;
}

bool UIElement::IsInsideCombined(IntVector2 position, bool isScreen)
{
    // With clipChildren_ set, children cannot widen the hit area, so only the element's own rect
    // counts.
    if (clipChildren_)
        return IsInside(position, isScreen);
    if (!isScreen)
        position = ElementToScreen(position);
    const IntRect combined = GetCombinedScreenRect();
    return position.x >= combined.left && position.y >= combined.top && position.x < combined.right &&
        position.y < combined.bottom;
}

IntRect UIElement::GetCombinedScreenRect()
{
    const IntVector2& screenPos = GetScreenPosition();
    IntRect combined(screenPos.x, screenPos.y, screenPos.x + size_.x, screenPos.y + size_.y);
    if (!clipChildren_)
    {
        // Only direct children are merged. Grandchildren outside their parent do not widen the
        // rect.
        for (unsigned i = 0; i < children_.Size(); ++i)
        {
            UIElement* child = children_[i];
            const IntVector2& childPos = child->GetScreenPosition();
            combined.left = Min(combined.left, childPos.x);
            combined.top = Min(combined.top, childPos.y);
            combined.right = Max(combined.right, childPos.x + child->size_.x);
            combined.bottom = Max(combined.bottom, childPos.y + child->size_.y);
        }
    }
    return combined;
}

void UIElement::SetClipBorder(const IntRect& rect)
{
    // Negative border widths clamp to 0, so a border never enlarges the clip area beyond the
    // element.
    clipBorder_ = IntRect(Max(rect.left, 0), Max(rect.top, 0), Max(rect.right, 0), Max(rect.bottom, 0));
}

void UIElement::AdjustScissor(IntRect& currentScissor)
{
    if (!clipChildren_)
        return;
    const IntVector2& screenPos = GetScreenPosition();
    // The scissor shrinks to its intersection with the element's rect, inset by the clip border.
    // For example, at screen x 50 with border left 5, the left edge becomes at least 55.
    currentScissor.left = Max(currentScissor.left, screenPos.x + clipBorder_.left);
    currentScissor.top = Max(currentScissor.top, screenPos.y + clipBorder_.top);
    currentScissor.right = Min(currentScissor.right, screenPos.x + size_.x - clipBorder_.right);
    currentScissor.bottom = Min(currentScissor.bottom, screenPos.y + size_.y - clipBorder_.bottom);
    // When the intersection is empty, the rect collapses to zero width or height instead of being
    // left inverted.
    if (currentScissor.right < currentScissor.left)
        currentScissor.right = currentScissor.left;
    if (currentScissor.bottom < currentScissor.top)
        currentScissor.bottom = currentScissor.top;
}

}
