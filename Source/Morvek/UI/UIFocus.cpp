// UI: the elements under a screen position, and the keyboard focus and its cycling with the Tab key.
#include <Morvek/UI/UI.h>

#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/UI/Cursor.h>

#include <cstdint>

namespace Morvek
{

// Hit testing starts from the modal root while a modal element exists, so nothing in the normal
// tree can be found then. The result is null when no element contains the point.
UIElement* UI::GetElementAt(const IntVector2& position, bool activeOnly)
{
    UIElement* result = nullptr;
    GetElementAt(result, HasModalElement() ? rootModalElement_ : rootElement_, position, activeOnly);
    return result;
}

UIElement* UI::GetElementAt(int x, int y, bool activeOnly) { return GetElementAt(IntVector2(x, y), activeOnly); }

// The children are sorted first and then walked in that order. Each match overwrites result, so
// the last and deepest element containing the point wins. The cursor and hidden elements are
// skipped together with their subtrees. With activeOnly, disabled elements are still descended
// into but are never returned themselves.
void UI::GetElementAt(UIElement*& result, UIElement* current, const IntVector2& position, bool activeOnly)
{
    if (!current)
        return;
    current->SortChildren();
    const LayoutMode parentLayout = current->GetLayoutMode();
    const Vector<SharedPtr<UIElement>>& children = current->GetChildren();
    for (unsigned i = 0; i < children.Size(); ++i)
    {
        UIElement* element = children[i];
        if (element == cursor_ || !element->IsVisible())
            continue;
        const bool hasChildren = element->GetNumChildren() > 0;
        if (element->IsInside(position, true))
        {
            // Later (higher priority) and deeper matches overwrite earlier ones.
            if (element->IsEnabled() || !activeOnly)
                result = element;
            if (hasChildren)
                GetElementAt(result, element, position, activeOnly);
            // Laid-out children do not overlap: nothing further along can contain the point.
            else if (parentLayout != LM_FREE)
                break;
        }
        else if (hasChildren && element->IsInsideCombined(position, true))
            GetElementAt(result, element, position, activeOnly);
        else if (parentLayout != LM_FREE)
        {
            const IntVector2& screenPos = element->GetScreenPosition();
            // The skip treats the layout max size as each child's step. For example, coordinate
            // -250 and maxSize 100 give -(-250/100) = 2, so i becomes 1 and the loop's ++i resumes
            // at child 2. The arithmetic is 64-bit so negating the coordinate cannot overflow. Min
            // stops i at Size, which ends the loop.
            if (i == 0)
            {
                // A long list scrolled far: skip the children that lie wholly before the visible part.
                const int coordinate = parentLayout == LM_HORIZONTAL ? screenPos.x : screenPos.y;
                const int maxSize = current->GetLayoutMaxSize();
                if (coordinate < 0 && maxSize > 0)
                {
                    const int64_t skip = -(static_cast<int64_t>(coordinate) / maxSize);
                    if (skip > 0)
                        i = static_cast<unsigned>(Min<int64_t>(skip, children.Size())) - 1;
                }
            }
            else if (parentLayout == LM_HORIZONTAL ? screenPos.x >= rootElement_->GetWidth()
                                                   : screenPos.y >= rootElement_->GetHeight())
                break;
        }
    }
}

// The climb goes through parents until it reaches one whose mode is not FM_NOTFOCUSABLE, and
// returns null if no such ancestor exists.
UIElement* UI::GetFocusableElement(UIElement* element)
{
    while (element && element->GetFocusMode() == FM_NOTFOCUSABLE)
        element = element->GetParent();
    return element;
}

// The request is kept weakly for the FocusChanged event. The resolved element is kept weakly as
// well, because the Defocused handlers may destroy it; it is reread through the WeakPtr
// afterwards. Asking again for the current focus returns without any events.
void UI::SetFocusElement(UIElement* element, bool byKey)
{
    WeakPtr<UIElement> requested(element);
    if (element)
    {
        if (focusElement_.Get() == element)
            return;
        // While a window is modal, elements inside non-modal windows cannot take the focus.
        if (HasModalElement())
        {
            // The climb stops at an ancestor whose parent is rootElement_. Finding one places the
            // element in the normal tree, so the request is dropped with no events.
            UIElement* topLevel = element->GetParent();
            while (topLevel && topLevel->GetParent() != rootElement_)
                topLevel = topLevel->GetParent();
            if (topLevel)
                return;
        }
        element = GetFocusableElement(element);
        if (!element)
            return;
    }
    WeakPtr<UIElement> resolved(element);

    if (SharedPtr<UIElement> oldFocus = focusElement_.Lock())
    {
        // The focus is cleared before Defocused is sent, so handlers already see no focus element.
        focusElement_.Reset();
        using namespace Defocused;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_ELEMENT] = oldFocus.Get();
        oldFocus->SendEvent(E_DEFOCUSED, eventData);
    }

    element = resolved.Get();
    // Only these two modes take the focus. A resolved element with any other mode leaves the focus
    // empty, and FocusChanged still reports it.
    if (element && (element->GetFocusMode() == FM_FOCUSABLE || element->GetFocusMode() == FM_FOCUSABLE_DEFOCUSABLE))
    {
        focusElement_ = element;
        using namespace Focused;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_ELEMENT] = element;
        eventData[P_BYKEY] = byKey;
        element->SendEvent(E_FOCUSED, eventData);
    }

    using namespace FocusChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_CLICKEDELEMENT] = requested.Get();
    eventData[P_ELEMENT] = resolved.Get();
    SendEvent(E_FOCUSCHANGED, eventData);
}

// A focus element must be set; the Tab handler calls this only when one is. Descendants of the
// focused element's top-level ancestor are gathered recursively and compacted in place to the
// focusable ones. The step wraps around: with 3 entries, forward from index 2 goes to 0, and
// backward from 0 goes to 2. If the focus is not in the list, nothing changes.
void UI::CycleFocus(bool backwards)
{
    UIElement* focus = focusElement_;
    UIElement* topLevel = focus->GetParent();
    while (topLevel && topLevel->GetParent() != rootElement_ && topLevel->GetParent() != rootModalElement_)
        topLevel = topLevel->GetParent();
    if (!topLevel)
        return;

    tempElements_.Clear();
    topLevel->GetChildren(tempElements_, true);
    unsigned count = 0;
    for (unsigned i = 0; i < tempElements_.Size(); ++i)
    {
        if (tempElements_[i]->GetFocusMode() >= FM_FOCUSABLE)
            tempElements_[count++] = tempElements_[i];
    }
    tempElements_.Resize(count);
    for (unsigned i = 0; i < count; ++i)
    {
        if (tempElements_[i] != focus)
            continue;
        const unsigned next = backwards ? (i == 0 ? count - 1 : i - 1) : (i + 1 == count ? 0 : i + 1);
        UIElement* nextElement = tempElements_[next];
        // The shared list is emptied before SetFocusElement runs handlers; the next element was
        // already copied out.
        tempElements_.Clear();
        SetFocusElement(nextElement, true);
        return;
    }
    tempElements_.Clear();
}

}
