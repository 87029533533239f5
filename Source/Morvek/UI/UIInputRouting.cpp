// UI: routing the input events to elements: clicks and double clicks, drags and drag and drop, hover, the wheel,
// keys, text, touches and dropped files.
#include <Morvek/UI/UI.h>

#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/Input.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/Window.h>

namespace Morvek
{

namespace
{

// The wheel routing climbs to the nearest element of either type when nonFocusedMouseWheel_ is
// set.
const StringHash LISTVIEW_TYPE("ListView");
const StringHash SCROLLVIEW_TYPE("ScrollView");

// Touch IDs come from scripts as any int; only 32 bits of buttons exist.
int TouchBit(int touchID) { return static_cast<int>(1u << (static_cast<unsigned>(touchID) & 31u)); }

// The element and the pointer's position on screen and within it, as the hover and drag events carry them (their
// parameters have the same names).
void SetElementPosition(VariantMap& eventData, UIElement* element, const IntVector2& screenPos)
{
    using namespace HoverBegin;
    // Each hover and drag event carries both the screen coordinates and the element-relative
    // coordinates.
    const IntVector2 relativePos = element->ScreenToElement(screenPos);
    eventData[P_ELEMENT] = element;
    eventData[P_X] = screenPos.x;
    eventData[P_Y] = screenPos.y;
    eventData[P_ELEMENTX] = relativePos.x;
    eventData[P_ELEMENTY] = relativePos.y;
}

// The presses are walked from a snapshot of their keys: element code called on the way may press, release or
// destroy elements. A nested walk (an event handler sending input events) takes a list of its own.
class DragKeys
{
public:
    // If an outer walk already holds the shared vector, this instance uses its own local_ vector.
    // owner_ records whether this instance claimed the shared one, and only the owner releases the
    // flag.
    DragKeys(Vector<WeakPtr<UIElement>>& shared, bool& inUse) : inUse_(inUse), keys_(inUse ? local_ : shared)
    {
        owner_ = !inUse_;
        inUse_ = true;
        keys_.Clear();
    }
    ~DragKeys()
    {
        // Clearing drops the weak references, so no keys outlive the walk.
        keys_.Clear();
        if (owner_)
            inUse_ = false;
    }
    DragKeys(const DragKeys&) = delete;
    DragKeys& operator=(const DragKeys&) = delete;

    Vector<WeakPtr<UIElement>>& Get() { return keys_; }

private:
    bool& inUse_;
    bool owner_;
    Vector<WeakPtr<UIElement>> local_;
    Vector<WeakPtr<UIElement>>& keys_;
};

}

// Element code and event handlers called on the way may destroy any element, the one being routed to included: the
// routing holds such an element in a WeakPtr and checks Expired() before it touches the element again.

void UI::UpdateHoverAndDrags()
{
    // Every hover is looked for afresh: those not found again end below.
    for (auto it = hoveredElements_.Begin(); it != hoveredElements_.End(); ++it)
        it->second_ = false;

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    const bool mouseGrabbed = IsMouseGrabbed();
    // A held press is promoted to a drag only while the mouse is not grabbed.
    if (dragElementsCount_ > 0 && !mouseGrabbed)
        BeginHeldDrags();

    Input* input = GetSubsystem<Input>();
    // The mouse hovers only when its pointer is shown and the last input was not touch, real or
    // emulated. Each touch then hovers with its own bit as the button mask and no cursor.
    if (!mouseGrabbed && !(input && input->GetTouchEmulation()) && !usingTouchInput_ && cursorVisible)
        ProcessHover(cursorPos, mouseButtons_, qualifiers_, cursor_);
    if (input)
    {
        const unsigned numTouches = input->GetNumTouches();
        for (unsigned i = 0; i < numTouches; ++i)
        {
            TouchState* touch = input->GetTouch(i);
            if (touch)
                ProcessHover(touch->position_, TouchBit(touch->touchID_), 0, nullptr);
        }
    }

    // Entries that no ProcessHover call marked again receive HoverEnd here.
    EndHovers();
}

void UI::BeginHeldDrags()
{
    // A press held long enough becomes a drag without moving.
    const unsigned intervalMSec = static_cast<unsigned>(dragBeginInterval_ * 1000.0f);
    for (auto it = dragElements_.Begin(); it != dragElements_.End();)
    {
        if (it->first_.Expired())
        {
            it = EraseDragElement(it);
            continue;
        }
        DragData& data = it->second_;
        if (data.dragBeginPending && data.dragBeginTimer.GetMSec(false) >= intervalMSec)
        {
            // The drag begins at the average press position. Two fingers at (100,200) and
            // (140,220) sum to (240,420), giving (120,210); Max guards against dividing by zero.
            // Touch drags get no qualifiers and no cursor.
            BeginDrag(it->first_.Get(), data, data.dragBeginSumPos / Max(data.numDragButtons, 1), data.dragButtons,
                usingTouchInput_ ? 0 : qualifiers_, usingTouchInput_ ? nullptr : cursor_.Get());
            // Handlers may have changed the presses; begun entries are skipped on the second look.
            it = dragElements_.Begin();
            continue;
        }
        ++it;
    }
}

void UI::EndHovers()
{
    for (auto it = hoveredElements_.Begin(); it != hoveredElements_.End();)
    {
        if (!it->first_.Expired() && it->second_)
        {
            ++it;
            continue;
        }
        // Lock keeps the element alive while HoverEnd is sent. The entry is erased first, so
        // handlers already find it gone.
        SharedPtr<UIElement> element = it->first_.Lock();
        it = hoveredElements_.Erase(it);
        if (element)
        {
            using namespace HoverEnd;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_ELEMENT] = element.Get();
            element->SendEvent(E_HOVEREND, eventData);
        }
    }
}

// The confirmed list is a cache, rebuilt only when empty. EraseDragElement clears it, and presses
// still pending are left out.
const PODVector<UIElement*>& UI::GetDragElements()
{
    if (dragElementsConfirmed_.Empty())
    {
        for (auto it = dragElements_.Begin(); it != dragElements_.End();)
        {
            if (it->first_.Expired())
            {
                it = EraseDragElement(it);
                continue;
            }
            if (!it->second_.dragBeginPending)
                dragElementsConfirmed_.Push(it->first_.Get());
            ++it;
        }
    }
    return dragElementsConfirmed_;
}

// Sources are tried in order: a visible UI cursor, then none when there is no Input, then relative
// mouse mode. In relative mode the pointer counts as visible but the position is left as the
// caller passed it. Last comes the OS mouse; if that is hidden, a UI cursor's position is used
// instead.
void UI::GetCursorPositionAndVisible(IntVector2& position, bool& visible)
{
    if (cursor_ && cursor_->IsVisible())
    {
        position = cursor_->GetPosition();
        visible = true;
        return;
    }
    Input* input = GetSubsystem<Input>();
    if (!input)
    {
        visible = false;
        return;
    }
    if (input->GetMouseMode() == MM_RELATIVE)
    {
        visible = true;
        return;
    }
    position = input->GetMousePosition();
    visible = input->IsMouseVisible();
    if (!visible && cursor_)
        position = cursor_->GetPosition();
}

bool UI::IsMouseGrabbed() const
{
    Input* input = GetSubsystem<Input>();
    return input && input->IsMouseGrabbed();
}

// The counters stay in step with the map: dragElementsCount_ counts every entry and
// dragConfirmedCount_ counts the begun ones. The confirmed cache is cleared and the next iterator
// is returned.
UI::DragMap::Iterator UI::EraseDragElement(DragMap::Iterator it)
{
    if (!it->second_.dragBeginPending)
        --dragConfirmedCount_;
    --dragElementsCount_;
    dragElementsConfirmed_.Clear();
    return dragElements_.Erase(it);
}

void UI::SendDragEvent(StringHash eventType, UIElement* element, const IntVector2& screenPos, const IntVector2& delta,
    int buttons)
{
    using namespace DragMove;
    VariantMap& eventData = GetEventDataMap();
    SetElementPosition(eventData, element, screenPos);
    if (eventType == E_DRAGMOVE)
    {
        eventData[P_DX] = delta.x;
        eventData[P_DY] = delta.y;
    }
    eventData[P_BUTTONS] = buttons;
    // For example, buttons 0b101 give 2.
    eventData[P_NUMBUTTONS] = static_cast<int>(CountSetBits(static_cast<unsigned>(buttons)));
    element->SendEvent(eventType, eventData);
}

void UI::SendClickEvent(StringHash eventType, UIElement* beginElement, UIElement* endElement,
    const IntVector2& position, int button, int buttons, int qualifiers)
{
    using namespace UIMouseClickEnd;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = endElement;
    eventData[P_X] = position.x;
    eventData[P_Y] = position.y;
    eventData[P_BUTTON] = button;
    eventData[P_BUTTONS] = buttons;
    eventData[P_QUALIFIERS] = qualifiers;
    // The begin element is set only for click-end events. These events are sent by the UI itself,
    // not by the element.
    if (eventType == E_UIMOUSECLICKEND)
        eventData[P_BEGINELEMENT] = beginElement;
    SendEvent(eventType, eventData);
}

void UI::BeginDrag(UIElement* element, DragData& data, const IntVector2& beginPos, int buttons, int qualifiers,
    Cursor* cursor)
{
    // The entry is marked begun before any element code runs, so reentrant routing treats it as a
    // drag. The buttons are copied because handlers may erase the entry that data refers to.
    data.dragBeginPending = false;
    ++dragConfirmedCount_;
    const int dragButtons = data.dragButtons;
    WeakPtr<UIElement> weak(element);
    element->OnDragBegin(element->ScreenToElement(beginPos), beginPos, buttons, qualifiers, cursor);
    if (!weak.Expired())
        SendDragEvent(E_DRAGBEGIN, element, beginPos, IntVector2::ZERO, dragButtons);
}

// The function returns false if the element is destroyed along the way. HoverBegin is sent only
// for an element not already in the map; the entry is inserted, marked, after the event. An
// element already present is just marked again.
bool UI::HoverElement(UIElement* element, const IntVector2& position, int buttons, int qualifiers, Cursor* cursor)
{
    WeakPtr<UIElement> weak(element);
    element->OnHover(element->ScreenToElement(position), position, buttons, qualifiers, cursor);
    if (weak.Expired())
        return false;
    auto it = hoveredElements_.Find(weak);
    if (it == hoveredElements_.End())
    {
        VariantMap& eventData = GetEventDataMap();
        SetElementPosition(eventData, element, position);
        element->SendEvent(E_HOVERBEGIN, eventData);
        if (weak.Expired())
            return false;
        hoveredElements_.Insert(MakePair(weak, true));
    }
    else
        it->second_ = true;
    return true;
}

void UI::ProcessClickBegin(const IntVector2& position, int button, int buttons, int qualifiers, bool cursorVisible,
    Cursor* cursor)
{
    if (!cursorVisible)
        return;
    WeakPtr<UIElement> element(GetElementAt(position, true));
    // For touch, a bit already present in buttons means the same finger on an element it already
    // presses, so no new button is added. For the mouse, every press is new.
    const bool newButton = usingTouchInput_ ? (button & buttons) == 0 : true;
    buttons |= button;

    if (element.Expired())
    {
        // A click on empty space clears the focus unless a modal element exists. It still sends
        // UIMouseClick with no element.
        if (!HasModalElement())
            SetFocusElement(nullptr);
        SendClickEvent(E_UIMOUSECLICK, nullptr, nullptr, position, button, buttons, qualifiers);
    }
    else if (ClickElement(element, position, button, buttons, qualifiers, cursor))
        RecordPress(element, position, button, newButton);

    // ClickElement compares against these buttons to detect a double click.
    lastMouseButtons_ = buttons;
}

// The steps run in this order: focus, bring to front, OnClickBegin, UIMouseClick, then the
// double-click check. The function returns false as soon as the element is gone, so no press is
// recorded for it.
bool UI::ClickElement(const WeakPtr<UIElement>& element, const IntVector2& position, int button, int buttons,
    int qualifiers, Cursor* cursor)
{
    SetFocusElement(element, false);
    if (element.Expired())
        return false;
    element->BringToFront();
    if (element.Expired())
        return false;
    element->OnClickBegin(element->ScreenToElement(position), position, button, buttons, qualifiers, cursor);
    if (element.Expired())
        return false;
    SendClickEvent(E_UIMOUSECLICK, nullptr, element, position, button, buttons, qualifiers);
    if (element.Expired())
        return false;

    const unsigned intervalMSec = static_cast<unsigned>(doubleClickInterval_ * 1000.0f);
    // A double click needs the same element, the same button set, and a gap under the interval;
    // for example, 0.5 seconds gives 500 ms. Otherwise this click becomes the first of a possible
    // pair.
    if (doubleClickElement_.Expired() || doubleClickElement_ != element || clickTimer_.GetMSec(true) >= intervalMSec ||
        lastMouseButtons_ != buttons)
    {
        doubleClickElement_ = element;
        clickTimer_.Reset();
        return true;
    }
    // Clearing the element makes a third quick click start a new pair.
    doubleClickElement_.Reset();
    element->OnDoubleClick(element->ScreenToElement(position), position, button, buttons, qualifiers, cursor);
    if (element.Expired())
        return false;
    SendClickEvent(E_UIMOUSEDOUBLECLICK, nullptr, element, position, button, buttons, qualifiers);
    return !element.Expired();
}

void UI::RecordPress(const WeakPtr<UIElement>& element, const IntVector2& position, int button, bool newButton)
{
    auto it = dragElements_.Find(element);
    if (it == dragElements_.End())
    {
        // A new press starts pending: it becomes a drag after moving far enough or after being
        // held long enough.
        DragData& data = dragElements_[element];
        data.dragButtons = button;
        data.numDragButtons = static_cast<int>(CountSetBits(static_cast<unsigned>(button)));
        data.sumPos = position;
        data.dragBeginSumPos = position;
        data.dragBeginPending = true;
        data.dragBeginTimer.Reset();
        ++dragElementsCount_;
    }
    else if (newButton)
    {
        // Another finger on the same element joins the press: the drag follows the average.
        DragData& data = it->second_;
        data.sumPos += position;
        data.dragBeginSumPos += position;
        data.dragButtons |= button;
        // The count is taken from the union of the buttons, so the sums divide by the number of
        // fingers.
        data.numDragButtons = static_cast<int>(CountSetBits(static_cast<unsigned>(data.dragButtons)));
    }
}

// Expired entries are pruned while the keys matching the predicate are collected.
template <class Predicate> void UI::CollectDragElements(Vector<WeakPtr<UIElement>>& keys, Predicate take)
{
    for (auto it = dragElements_.Begin(); it != dragElements_.End();)
    {
        if (it->first_.Expired())
            it = EraseDragElement(it);
        else
        {
            if (take(it->second_))
                keys.Push(it->first_);
            ++it;
        }
    }
}

void UI::ProcessClickEnd(const IntVector2& position, int button, int buttons, int qualifiers, bool cursorVisible,
    Cursor* cursor)
{
    if (!cursorVisible)
        return;
    WeakPtr<UIElement> element(GetElementAt(position, true));

    DragKeys keys(dragKeys_, dragKeysInUse_);
    // Only the presses that include the released button are handled.
    CollectDragElements(keys.Get(), [button](const auto& drag) { return (drag.dragButtons & button) != 0; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        const WeakPtr<UIElement>& dragElement = keys.Get()[i];
        auto it = dragElements_.Find(dragElement);
        if (it == dragElements_.End())
            continue;
        // The state is read before element code runs, because handlers may change or erase the
        // entry.
        const bool dragBegun = !it->second_.dragBeginPending;
        const int dragButtons = it->second_.dragButtons;

        if (!element.Expired())
        {
            element->OnClickEnd(element->ScreenToElement(position), position, button, buttons, qualifiers, cursor,
                dragElement.Get());
        }
        // The click-end event is sent for every matching press, dragged or not.
        SendClickEvent(E_UIMOUSECLICKEND, dragElement.Get(), element.Get(), position, button, buttons, qualifiers);
        if (!dragElement.Expired() && dragElement->IsEnabled() && dragElement->IsVisible() && dragBegun)
            EndDrag(dragElement, element, position, dragButtons, buttons, cursor);

        // The entry is found again, since handlers may have erased it already. A press that never
        // became a drag is removed here too, as a plain click.
        it = dragElements_.Find(dragElement);
        if (it != dragElements_.End())
            EraseDragElement(it);
    }
}

void UI::EndDrag(const WeakPtr<UIElement>& dragElement, const WeakPtr<UIElement>& target, const IntVector2& position,
    int dragButtons, int buttons, Cursor* cursor)
{
    dragElement->OnDragEnd(dragElement->ScreenToElement(position), position, dragButtons, buttons, cursor);
    if (dragElement.Expired())
        return;
    SendDragEvent(E_DRAGEND, dragElement, position, IntVector2::ZERO, dragButtons);

    // A drop needs a DD_SOURCE element released over a different DD_TARGET element, with both
    // still alive.
    if (dragElement.Expired() || !(dragElement->GetDragDropMode() & DD_SOURCE) || target.Expired() ||
        !(target->GetDragDropMode() & DD_TARGET) || target == dragElement)
        return;
    // DragDropFinish is sent only when the target accepts, so its accept value is always true.
    const bool accept = target->OnDragDropFinish(dragElement.Get());
    if (accept && !dragElement.Expired() && !target.Expired())
    {
        using namespace DragDropFinish;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SOURCE] = dragElement.Get();
        eventData[P_TARGET] = target.Get();
        eventData[P_ACCEPT] = accept;
        SendEvent(E_DRAGDROPFINISH, eventData);
    }
}

void UI::ProcessMove(const IntVector2& position, const IntVector2& delta, int buttons, int qualifiers,
    bool cursorVisible, Cursor* cursor)
{
    if (!cursorVisible || dragElementsCount_ <= 0 || !buttons)
        return;
    const bool mouseGrabbed = IsMouseGrabbed();

    DragKeys keys(dragKeys_, dragKeysInUse_);
    CollectDragElements(keys.Get(), [buttons](const auto& drag) { return (drag.dragButtons & buttons) != 0; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        const WeakPtr<UIElement>& key = keys.Get()[i];
        auto it = dragElements_.Find(key);
        if (key.Expired() || it == dragElements_.End())
            continue;
        UIElement* dragElement = key.Get();
        DragData& data = it->second_;
        const int numButtons = Max(data.numDragButtons, 1);

        // For touch, sumPos accumulates the deltas and the drag follows the average. For example,
        // a sum of (240,420) over two fingers, with one finger moving by (10,0), becomes (250,420)
        // and gives (125,210). For the mouse, the drag follows the pointer.
        IntVector2 sendPos;
        if (usingTouchInput_)
        {
            data.sumPos += delta;
            sendPos = data.sumPos / numButtons;
        }
        else
        {
            data.sumPos = position;
            sendPos = position;
        }

        const int dragButtons = data.dragButtons;
        if (!dragElement->IsEnabled() || !dragElement->IsVisible())
        {
            // A pressed element that was disabled or hidden ends its drag on every move until the release.
            dragElement->OnDragEnd(dragElement->ScreenToElement(sendPos), sendPos, dragButtons, buttons, cursor);
            if (!key.Expired())
                SendDragEvent(E_DRAGEND, dragElement, sendPos, IntVector2::ZERO, dragButtons);
        }
        else if (!data.dragBeginPending)
        {
            dragElement->OnDragMove(dragElement->ScreenToElement(sendPos), sendPos, delta, buttons, qualifiers, cursor);
            // The event reports the element's own buttons, as every drag event does.
            if (!key.Expired())
                SendDragEvent(E_DRAGMOVE, dragElement, sendPos, delta, dragButtons);
        }
        else if (!mouseGrabbed)
        {
            const IntVector2 beginPos = data.dragBeginSumPos / numButtons;
            // A pending press begins dragging once either axis moves at least dragBeginDistance_
            // away from the average press position. While the mouse is grabbed, no press begins.
            if (Abs(sendPos.x - beginPos.x) >= dragBeginDistance_ || Abs(sendPos.y - beginPos.y) >= dragBeginDistance_)
                BeginDrag(dragElement, data, beginPos, buttons, qualifiers, cursor);
        }
    }
}

// Only begun drags are cancelled. Disabled or hidden ones are skipped and keep their entries. Each
// entry is erased before OnDragCancel, so handlers already see it gone. The current mouse state
// and cursor are reported.
void UI::ProcessDragCancel()
{
    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);

    DragKeys keys(dragKeys_, dragKeysInUse_);
    CollectDragElements(keys.Get(), [](const auto& drag) { return !drag.dragBeginPending; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        const WeakPtr<UIElement>& key = keys.Get()[i];
        auto it = dragElements_.Find(key);
        if (key.Expired() || it == dragElements_.End() || !key->IsEnabled() || !key->IsVisible())
            continue;
        UIElement* dragElement = key.Get();
        const int dragButtons = it->second_.dragButtons;
        EraseDragElement(it);
        dragElement->OnDragCancel(dragElement->ScreenToElement(cursorPos), cursorPos, dragButtons, mouseButtons_,
            cursor_);
        if (!key.Expired())
            SendDragEvent(E_DRAGCANCEL, dragElement, cursorPos, IntVector2::ZERO, dragButtons);
    }
}

void UI::ProcessHover(const IntVector2& position, int buttons, int qualifiers, Cursor* cursor)
{
    WeakPtr<UIElement> element(GetElementAt(position, true));

    DragKeys keys(dragKeys_, dragKeysInUse_);
    CollectDragElements(keys.Get(), [](const auto& /*drag*/) { return true; });

    for (unsigned i = 0; i < keys.Get().Size(); ++i)
    {
        const WeakPtr<UIElement>& key = keys.Get()[i];
        auto it = dragElements_.Find(key);
        if (key.Expired() || it == dragElements_.End())
            continue;
        UIElement* dragElement = key.Get();
        const bool pending = it->second_.dragBeginPending;
        // Drag and drop applies only to begun drags, from a DD_SOURCE element over a different
        // DD_TARGET element.
        const bool dragSource = !pending && (dragElement->GetDragDropMode() & DD_SOURCE);
        const bool dragTarget = !pending && !element.Expired() && (element->GetDragDropMode() & DD_TARGET);
        const bool dragDropTest = dragSource && dragTarget && element != dragElement;

        if (!element.Expired() && element->IsEnabled() && (element == dragElement || dragDropTest))
        {
            // A destroyed element ends the whole pass.
            if (!HoverElement(element, position, buttons, qualifiers, cursor))
                return;
        }
        if (dragDropTest && !element.Expired() && !key.Expired())
        {
            bool accept = element->OnDragDropTest(dragElement);
            if (accept && !element.Expired() && !key.Expired())
            {
                using namespace DragDropTest;
                VariantMap& eventData = GetEventDataMap();
                eventData[P_SOURCE] = dragElement;
                eventData[P_TARGET] = element.Get();
                eventData[P_ACCEPT] = accept;
                SendEvent(E_DRAGDROPTEST, eventData);
                // Handlers of DragDropTest may overwrite the accept value, and the cursor shows
                // the result.
                accept = eventData[P_ACCEPT].GetBool();
            }
            if (cursor)
                cursor->SetShape(accept ? CS_ACCEPTDROP : CS_REJECTDROP);
        }
        else if (dragSource && cursor)
            cursor->SetShape(element == dragElement ? CS_ACCEPTDROP : CS_REJECTDROP);
    }

    // Plain hover happens only while nothing is pressed. Otherwise an element hovers only as the
    // pressed element itself or as a drop candidate.
    if (!element.Expired() && element->IsEnabled() && dragElementsCount_ == 0)
        HoverElement(element, position, buttons, qualifiers, cursor);
}

void UI::HandleMouseButtonDown(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace MouseButtonDown;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    usingTouchInput_ = false;

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    // A new press ends the drags in progress.
    ProcessDragCancel();
    if (!IsMouseGrabbed())
        ProcessClickBegin(cursorPos, eventData[P_BUTTON].GetInt(), mouseButtons_, qualifiers_, cursorVisible, cursor_);
}

void UI::HandleMouseButtonUp(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace MouseButtonUp;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    ProcessClickEnd(cursorPos, eventData[P_BUTTON].GetInt(), mouseButtons_, qualifiers_, cursorVisible, cursor_);
}

void UI::HandleMouseMove(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace MouseMove;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    usingTouchInput_ = false;
    const IntVector2 delta(eventData[P_DX].GetInt(), eventData[P_DY].GetInt());

    // The UI cursor follows the OS mouse while that is visible. Otherwise it moves by the delta,
    // clamped to the root. For example, at (795,10) with a delta of (20,-30) and a root of
    // 800x600, it moves to (799,0).
    if (cursor_)
    {
        Input* input = GetSubsystem<Input>();
        if (input && input->IsMouseVisible())
            cursor_->SetPosition(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
        else if (cursor_->IsVisible())
        {
            const IntVector2& rootSize = rootElement_->GetSize();
            IntVector2 pos = cursor_->GetPosition() + delta;
            pos.x = Clamp(pos.x, 0, Max(rootSize.x - 1, 0));
            pos.y = Clamp(pos.y, 0, Max(rootSize.y - 1, 0));
            cursor_->SetPosition(pos);
        }
    }

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);
    ProcessMove(cursorPos, delta, mouseButtons_, qualifiers_, cursorVisible, cursor_);
}

void UI::HandleMouseWheel(StringHash /*eventType*/, VariantMap& eventData)
{
    if (IsMouseGrabbed())
        return;
    using namespace MouseWheel;
    const int delta = eventData[P_WHEEL].GetInt();
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    usingTouchInput_ = false;

    IntVector2 cursorPos;
    bool cursorVisible = false;
    GetCursorPositionAndVisible(cursorPos, cursorVisible);

    // By default the focus element takes the wheel, whatever lies under the pointer.
    if (!nonFocusedMouseWheel_ && focusElement_)
    {
        focusElement_->OnWheel(delta, mouseButtons_, qualifiers_);
        return;
    }
    if (!cursorVisible)
        return;
    UIElement* element = GetElementAt(cursorPos, true);
    if (nonFocusedMouseWheel_)
    {
        // Scrolling goes to the scrollable view under the pointer, whatever holds the focus.
        while (element && element->GetType() != LISTVIEW_TYPE && element->GetType() != SCROLLVIEW_TYPE)
            element = element->GetParent();
    }
    else
        element = GetFocusableElement(element);
    // Without nonFocusedMouseWheel_, the focusable ancestor must also have a mode that can hold
    // the focus.
    if (element && (nonFocusedMouseWheel_ || element->GetFocusMode() >= FM_FOCUSABLE))
        element->OnWheel(delta, mouseButtons_, qualifiers_);
}

void UI::HandleKeyDown(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace KeyDown;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    const int key = eventData[P_KEY].GetInt();

    // Esc acts on the first case that applies: cancelling drags, then dismissing the topmost
    // modal, then defocusing.
    if (key == KEY_ESC && dragElementsCount_ > 0)
    {
        ProcessDragCancel();
        return;
    }
    if (key == KEY_ESC && HasModalElement())
    {
        // The last child of the modal root is treated as the topmost modal element.
        UIElement* modal = rootModalElement_->GetChild(rootModalElement_->GetNumChildren() - 1);
        // A popup closes through its menu when it loses the focus.
        if (!modal->GetVar(VAR_ORIGIN).IsEmpty())
            SetFocusElement(nullptr);
        else if (modal->IsInstanceOf<Window>() && static_cast<Window*>(modal)->GetModalAutoDismiss())
            static_cast<Window*>(modal)->SetModal(false);
        return;
    }

    UIElement* element = focusElement_;
    if (!element)
        return;
    // Tab cycles forward, and Shift+Tab cycles backward.
    if (key == KEY_TAB)
        CycleFocus((qualifiers_ & QUAL_SHIFT) != 0);
    else if (key == KEY_ESC && element->GetFocusMode() == FM_FOCUSABLE_DEFOCUSABLE)
        element->SetFocus(false);
    else
        element->OnKey(key, mouseButtons_, qualifiers_);
}

void UI::HandleTextInput(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TextInput;
    mouseButtons_ = eventData[P_BUTTONS].GetInt();
    qualifiers_ = eventData[P_QUALIFIERS].GetInt();
    // Text goes only to the focus element and is dropped when there is none.
    if (UIElement* element = focusElement_)
        element->OnTextInput(eventData[P_TEXT].GetString(), mouseButtons_, qualifiers_);
}

void UI::HandleTouchBegin(StringHash /*eventType*/, VariantMap& eventData)
{
    if (IsMouseGrabbed())
        return;
    using namespace TouchBegin;
    usingTouchInput_ = true;
    const IntVector2 position(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
    const int bit = TouchBit(eventData[P_TOUCHID].GetInt());

    WeakPtr<UIElement> element(GetElementAt(position, true));
    if (element.Expired())
    {
        ProcessClickBegin(position, bit, bit, 0, true, nullptr);
        return;
    }
    auto it = touchDragElements_.Find(element);
    // The bits already recorded for this element are passed as the held buttons, so
    // ProcessClickBegin can tell whether this finger is new to it. The bit is recorded only while
    // the element survives.
    const int recorded = it != touchDragElements_.End() ? it->second_ : 0;
    ProcessClickBegin(position, bit, recorded, 0, true, nullptr);
    if (!element.Expired())
        touchDragElements_[element] |= bit;
}

void UI::HandleTouchEnd(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TouchEnd;
    const IntVector2 position(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
    const int bit = TouchBit(eventData[P_TOUCHID].GetInt());

    WeakPtr<UIElement> element(GetElementAt(position, true));
    for (auto it = touchDragElements_.Begin(); it != touchDragElements_.End();)
    {
        // Any entry holding the lifted finger's bit is removed whole, together with any other
        // fingers it records.
        if (it->first_.Expired() || (it->second_ & bit))
            it = touchDragElements_.Erase(it);
        else
            ++it;
    }
    if (!element.Expired() && element->IsEnabled())
        element->OnHover(element->ScreenToElement(position), position, 0, 0, nullptr);
    ProcessClickEnd(position, bit, 0, 0, true, nullptr);
}

void UI::HandleTouchMove(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TouchMove;
    usingTouchInput_ = true;
    const IntVector2 position(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
    const IntVector2 delta(eventData[P_DX].GetInt(), eventData[P_DY].GetInt());
    // Only the moving finger's bit is passed, so only drags that include that finger move.
    ProcessMove(position, delta, TouchBit(eventData[P_TOUCHID].GetInt()), 0, true, nullptr);
}

void UI::HandleDropFile(StringHash /*eventType*/, VariantMap& eventData)
{
    Input* input = GetSubsystem<Input>();
    // A dropped file is routed only while the OS mouse is visible, to the element under it.
    if (!input || !input->IsMouseVisible())
        return;
    const String fileName = eventData[DropFile::P_FILENAME].GetString();
    const IntVector2 position = input->GetMousePosition();
    UIElement* element = GetElementAt(position, true);

    using namespace UIDropFile;
    VariantMap& uiEventData = GetEventDataMap();
    uiEventData[P_FILENAME] = fileName;
    uiEventData[P_X] = position.x;
    uiEventData[P_Y] = position.y;
    uiEventData[P_ELEMENT] = element;
    // The element may be null; the element-relative coordinates are then left out.
    if (element)
    {
        const IntVector2 relativePos = element->ScreenToElement(position);
        uiEventData[P_ELEMENTX] = relativePos.x;
        uiEventData[P_ELEMENTY] = relativePos.y;
    }
    SendEvent(E_UIDROPFILE, uiEventData);
}

}
