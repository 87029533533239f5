// UIElement: indentation and the horizontal and vertical layouts of children.
#include <Morvek/UI/UIElement.h>

#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Foundation/WeakPtr.h>

#include <cstdint>

namespace Morvek
{

namespace
{

// Sums and products of pixel values from scripts and files stay inside the int range instead of
// overflowing.
int ClampToInt(int64_t value)
{
    if (value > M_MAX_INT)
        return M_MAX_INT;
    // Saturates at the int limits instead of wrapping, so for example 3000000000 becomes M_MAX_INT
    // and -3000000000 becomes -M_MAX_INT - 1.
    if (value < -M_MAX_INT - 1)
        return -M_MAX_INT - 1;
    return static_cast<int>(value);
}

// Truncation toward zero of a float share that may exceed the int range.
int TruncateToInt(float value)
{
    // The negated test also catches NaN, which fails every comparison and so falls to 0, while any
    // value at or above 2^31 becomes M_MAX_INT.
    if (!(value < 2147483648.0f))
        return value > 0.0f ? M_MAX_INT : 0;
    if (value < -2147483648.0f)
        return -M_MAX_INT - 1;
    return static_cast<int>(value);
}

int ClampSize(int value, int minValue, int maxValue)
{
    // The lower limit is tested first, so it decides every value below it.
    if (value < minValue)
        return minValue;
    if (value > maxValue)
        return maxValue;
    return value;
}

int CalculateLayoutParentSize(const PODVector<int>& sizes, int begin, int end, int spacing)
{
    int64_t width = static_cast<int64_t>(begin) + end;
    // Without this test an empty list would reach the spacing term with an unsigned Size() - 1,
    // which wraps around.
    if (sizes.Empty())
        return ClampToInt(width);
    for (unsigned i = 0; i < sizes.Size(); ++i)
    {
        // A child with no upper limit makes the parent's total unbounded as well.
        if (sizes[i] == M_MAX_INT)
            return M_MAX_INT;
        width += sizes[i];
    }
    // Spacing goes only between entries: sizes 10, 20 and 30 with borders 2 and 3 and spacing 4
    // give 2 + 3 + 60 + 2 * 4 = 73.
    width += static_cast<int64_t>(sizes.Size() - 1) * spacing;
    return ClampToInt(width);
}

}

// Indentation

void UIElement::SetIndent(int indent)
{
    indent_ = indent;
    // The indent width enters the parent's layout (the main size in horizontal mode, the cross
    // minimum in vertical mode), so the parent lays out again before this element does.
    if (parent_)
        parent_->UpdateLayout();
    UpdateLayout();
    OnIndentSet();
}

void UIElement::SetIndentSpacing(int indentSpacing)
{
    indentSpacing_ = Max(indentSpacing, 0);
    if (parent_)
        parent_->UpdateLayout();
    UpdateLayout();
    OnIndentSet();
}

// Only indentSpacing_ is kept non-negative, so a negative indent gives a negative width; indent 3
// with spacing 16 gives 48.
int UIElement::GetIndentWidth() const { return ClampToInt(static_cast<int64_t>(indent_) * indentSpacing_); }

// Layout

void UIElement::SetLayout(LayoutMode mode, int spacing, const IntRect& border)
{
    layoutMode_ = mode;
    layoutSpacing_ = Max(spacing, 0);
    layoutBorder_ = IntRect(Max(border.left, 0), Max(border.top, 0), Max(border.right, 0), Max(border.bottom, 0));
    VerifyChildAlignment();
    UpdateLayout();
}

void UIElement::SetLayoutMode(LayoutMode mode)
{
    layoutMode_ = mode;
    VerifyChildAlignment();
    UpdateLayout();
}

void UIElement::SetLayoutSpacing(int spacing)
{
    layoutSpacing_ = Max(spacing, 0);
    UpdateLayout();
}

void UIElement::SetLayoutBorder(const IntRect& border)
{
    layoutBorder_ = IntRect(Max(border.left, 0), Max(border.top, 0), Max(border.right, 0), Max(border.bottom, 0));
    UpdateLayout();
}

void UIElement::SetLayoutFlexScale(const Vector2& scale)
{
    // Zero, negative and NaN scales become 0, which gives the child a first target of 0, so its
    // minimum size decides. No layout is run here.
    layoutFlexScale_ = Vector2(scale.x > 0.0f ? scale.x : 0.0f, scale.y > 0.0f ? scale.y : 0.0f);
}

void UIElement::UpdateLayout()
{
    // Calls made while this element is already laying out, for example from a child's resize,
    // return at once.
    if (layoutMode_ == LM_FREE || layoutNestingLevel_)
        return;

    // The children's resizes must not run this layout again.
    ++layoutNestingLevel_;
    WeakPtr<UIElement> self(this);

    const int baseIndent = GetIndentWidth();
    const bool horizontal = layoutMode_ == LM_HORIZONTAL;
    PODVector<int> positions;
    PODVector<int> sizes;
    PODVector<int> minSizes;
    PODVector<int> maxSizes;
    PODVector<float> flexScales;
    const unsigned numChildren = children_.Size();
    positions.Reserve(numChildren);
    sizes.Reserve(numChildren);
    minSizes.Reserve(numChildren);
    maxSizes.Reserve(numChildren);
    flexScales.Reserve(numChildren);

    // Largest minimum across the layout axis.
    int minChildCross = 0;
    // Hidden children get no entry, so entry j belongs to the j-th visible child; the placement
    // loop below relies on the same order.
    for (unsigned i = 0; i < numChildren; ++i)
    {
        const UIElement* child = children_[i];
        if (!child->visible_)
            continue;
        if (horizontal)
        {
            const int indentWidth = child->GetIndentWidth();
            sizes.Push(ClampToInt(static_cast<int64_t>(child->size_.x) + indentWidth));
            minSizes.Push(ClampToInt(static_cast<int64_t>(child->minSize_.x) + indentWidth));
            // M_MAX_INT stays exact as the mark for no limit, even when a negative indent would
            // otherwise lower it.
            maxSizes.Push(child->maxSize_.x == M_MAX_INT
                    ? M_MAX_INT
                    : ClampToInt(static_cast<int64_t>(child->maxSize_.x) + indentWidth));
            flexScales.Push(child->layoutFlexScale_.x);
            minChildCross = Max(minChildCross, child->minSize_.y);
        }
        else
        {
            sizes.Push(child->size_.y);
            minSizes.Push(child->minSize_.y);
            maxSizes.Push(child->maxSize_.y);
            flexScales.Push(child->layoutFlexScale_.y);
            minChildCross =
                Max(minChildCross, ClampToInt(static_cast<int64_t>(child->minSize_.x) + child->GetIndentWidth()));
        }
    }

    const IntRect border = layoutBorder_;
    if (horizontal)
    {
        CalculateLayout(positions, sizes, minSizes, maxSizes, flexScales, size_.x, border.left, border.right,
            layoutSpacing_);
        const int width = CalculateLayoutParentSize(sizes, border.left, border.right, layoutSpacing_);
        const int minCrossSize = ClampToInt(static_cast<int64_t>(minChildCross) + border.top + border.bottom);
        const int height = Max(size_.y, minCrossSize);
        const int minWidth = CalculateLayoutParentSize(minSizes, border.left, border.right, layoutSpacing_);
        // The minimum is the sum of the children's minimums plus the borders and spacing, capped
        // by the maximum, and it is set before SetSize so the resize sees the new limits.
        if (!IsFixedWidth())
            minSize_.x = Min(minWidth, maxSize_.x);
        if (!IsFixedHeight())
            minSize_.y = Min(minCrossSize, maxSize_.y);
        SetSize(width, height);
    }
    else
    {
        CalculateLayout(positions, sizes, minSizes, maxSizes, flexScales, size_.y, border.top, border.bottom,
            layoutSpacing_);
        const int height = CalculateLayoutParentSize(sizes, border.top, border.bottom, layoutSpacing_);
        const int minCrossSize = ClampToInt(static_cast<int64_t>(minChildCross) + border.left + border.right);
        const int width = Max(size_.x, minCrossSize);
        const int minHeight = CalculateLayoutParentSize(minSizes, border.top, border.bottom, layoutSpacing_);
        if (!IsFixedWidth())
            minSize_.x = Min(minCrossSize, maxSize_.x);
        if (!IsFixedHeight())
            minSize_.y = Min(minHeight, maxSize_.y);
        SetSize(width, height);
    }
    // SetSize can run handlers that destroy this element; no member may be touched after that.
    if (self.Expired())
        return;

    // The limits may have kept the size across the axis from what was asked.
    const int crossSize = horizontal ? size_.y - border.top - border.bottom : size_.x - border.left - border.right;
    // Both bounds are kept because handlers run by SetPosition or SetSize may change children_
    // while the loop runs; j moves only on visible children, in step with the entries.
    for (unsigned i = 0, j = 0; i < children_.Size() && j < sizes.Size(); ++i)
    {
        // Held, so that a handler of the child's events cannot free it between the two calls.
        SharedPtr<UIElement> child(children_[i]);
        if (!child->visible_)
            continue;
        const IntVector2 crossPosition = GetLayoutChildPosition(child);
        if (horizontal)
        {
            child->SetPosition(positions[j], crossPosition.y);
            child->SetSize(sizes[j], crossSize);
        }
        else
        {
            // In vertical mode this element's own indent width shifts every child along x.
            child->SetPosition(ClampToInt(static_cast<int64_t>(crossPosition.x) + baseIndent), positions[j]);
            child->SetSize(crossSize, sizes[j]);
        }
        ++j;
        if (self.Expired())
            return;
    }

    // The nesting level is still raised, so a handler that calls UpdateLayout on this element does
    // nothing.
    if (HasReceiversOf(E_LAYOUTUPDATED))
    {
        using namespace LayoutUpdated;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_ELEMENT] = this;
        SendEvent(E_LAYOUTUPDATED, eventData);
        if (self.Expired())
            return;
    }

    // Reached only while this element still exists; each earlier return happens only after it was
    // destroyed.
    --layoutNestingLevel_;
}

void UIElement::CalculateLayout(PODVector<int>& positions, PODVector<int>& sizes, const PODVector<int>& minSizes,
    const PODVector<int>& maxSizes, const PODVector<float>& flexScales, int targetSize, int begin, int end, int spacing)
{
    const unsigned numChildren = sizes.Size();
    if (!numChildren)
        return;
    const int count = static_cast<int>(numChildren);

    // All shares, steps and accumulators in single precision, so that the pixel results are exact.
    const int available =
        ClampToInt(Max(static_cast<int64_t>(targetSize) - begin - end - static_cast<int64_t>(count - 1) * spacing,
            static_cast<int64_t>(0)));
    const int share = available / count;
    int remainder = available % count;
    const float step = static_cast<float>(remainder) / static_cast<float>(count);
    float accumulator = 0.0f;

    // One pixel of the remainder at most per entry, where the accumulated fraction reaches one half.
    for (unsigned i = 0; i < numChildren; ++i)
    {
        // With 82 over three entries of scale 1, the share is 27, the remainder 1 and the step one
        // third. The accumulator stays below one half at the first entry and reaches it at the
        // second, which gets 28, so the sizes are 27, 28 and 27, which sum to 82.
        int targetChildSize = TruncateToInt(static_cast<float>(share) * flexScales[i]);
        if (remainder)
        {
            accumulator += step;
            if (accumulator >= 0.5f)
            {
                accumulator -= 1.0f;
                if (targetChildSize < M_MAX_INT)
                    ++targetChildSize;
                --remainder;
            }
        }
        sizes[i] = ClampSize(targetChildSize, minSizes[i], maxSizes[i]);
    }

    // Spread what the limits left over among the entries that can still move toward the target.
    PODVector<unsigned> resizable;
    for (;;)
    {
        int64_t actualTotal = 0;
        for (unsigned i = 0; i < numChildren; ++i)
            actualTotal += sizes[i];
        const int64_t error = static_cast<int64_t>(available) - actualTotal;
        if (!error)
            break;

        resizable.Clear();
        for (unsigned i = 0; i < numChildren; ++i)
        {
            // Only entries that can still move toward the target take part: those above their
            // minimum when the total is too large, and those below their maximum when it is too
            // small.
            if ((error < 0 && sizes[i] > minSizes[i]) || (error > 0 && sizes[i] < maxSizes[i]))
                resizable.Push(i);
        }
        // When every entry sits at its limit the sizes stay as they are, and their sum may differ
        // from the available space.
        if (resizable.Empty())
            break;

        const int64_t numResizable = resizable.Size();
        // If the first of the entries 20, 28 and 27 above is capped at 20, the error is 7 over two
        // entries, so each gets 3 and the remainder 1 goes to the first one reached (step one
        // half). That gives 20, 32 and 30, which sum to 82 again.
        const int64_t errorPerChild = error / numResizable;
        int64_t errorRemainder = (error < 0 ? -error : error) % numResizable;
        const float errorStep = static_cast<float>(errorRemainder) / static_cast<float>(numResizable);
        float errorAccumulator = 0.0f;
        for (unsigned i = 0; i < resizable.Size(); ++i)
        {
            const unsigned index = resizable[i];
            int64_t targetChildSize = sizes[index] + errorPerChild;
            if (errorRemainder)
            {
                errorAccumulator += errorStep;
                if (errorAccumulator >= 0.5f)
                {
                    errorAccumulator -= 1.0f;
                    targetChildSize += error > 0 ? 1 : -1;
                    --errorRemainder;
                }
            }
            sizes[index] = ClampSize(ClampToInt(targetChildSize), minSizes[index], maxSizes[index]);
        }
    }

    positions.Resize(numChildren);
    // The running position is 64-bit and each stored value is saturated: begin 5, spacing 4 and
    // sizes 27, 28 and 27 give positions 5, 36 and 68.
    int64_t position = begin;
    int minChildSize = M_MAX_INT;
    int maxChildSize = 0;
    for (unsigned i = 0; i < numChildren; ++i)
    {
        positions[i] = ClampToInt(position);
        position += static_cast<int64_t>(sizes[i]) + spacing;
        minChildSize = Min(minChildSize, sizes[i]);
        maxChildSize = Max(maxChildSize, sizes[i]);
    }
    // These record the smallest and the largest final entry of this pass.
    layoutMinSize_ = minChildSize;
    layoutMaxSize_ = maxChildSize;
}

IntVector2 UIElement::GetLayoutChildPosition(UIElement* child)
{
    IntVector2 ret(IntVector2::ZERO);
    // Left and top take the near border, right and bottom take the negated far border, and any
    // other alignment leaves 0.
    switch (child->horizontalAlignment_)
    {
    case HA_LEFT:
        ret.x = layoutBorder_.left;
        break;
    case HA_RIGHT:
        ret.x = -layoutBorder_.right;
        break;
    default:
        break;
    }
    switch (child->verticalAlignment_)
    {
    case VA_TOP:
        ret.y = layoutBorder_.top;
        break;
    case VA_BOTTOM:
        ret.y = -layoutBorder_.bottom;
        break;
    default:
        break;
    }
    return ret;
}

}
