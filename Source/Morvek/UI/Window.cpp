/*
 * Makes a UI element the user can drag to move, or drag at its borders to resize, and that can be
 * modal. OnHover and OnDragBegin pick a drag mode from the pointer's place through GetDragModeAt.
 * OnDragBegin records the cursor, position and size at the start, and each OnDragMove rebuilds the
 * geometry from those start values plus the total cursor offset, then keeps the window half inside
 * its parent. OnDragEnd clears the mode and OnDragCancel restores the recorded geometry. When
 * modal, GetBatches adds a shade over the whole root and a frame beneath the window's own image.
 */
#include <Morvek/UI/Window.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

namespace
{

// Indexed by WindowDragMode.
const CursorShape dragModeShapes[] = {CS_NORMAL, CS_NORMAL, CS_RESIZEDIAGONAL_TOPLEFT, CS_RESIZEVERTICAL,
    CS_RESIZEDIAGONAL_TOPRIGHT, CS_RESIZEHORIZONTAL, CS_RESIZEDIAGONAL_TOPLEFT, CS_RESIZEVERTICAL,
    CS_RESIZEDIAGONAL_TOPRIGHT, CS_RESIZEHORIZONTAL};

// A null cursor is skipped; the mode's value is used directly as the table index.
void SetShapeFor(Cursor* cursor, WindowDragMode mode)
{
    if (cursor)
        cursor->SetShape(dragModeShapes[mode]);
}

// Low is tested first, so when low exceeds high the result is low. Example: ClampEdge(5, 10, 20)
// is 10 and ClampEdge(25, 10, 20) is 20.
int ClampEdge(int value, int low, int high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}

}

Window::Window(Context* context) : BorderImage(context)
{
    // These match the attribute defaults that RegisterObject updates for the inherited attributes.
    bringToFront_ = true;
    clipChildren_ = true;
    SetEnabled(true);
}

Window::~Window() = default;

void Window::RegisterObject(Context* context)
{
    context->RegisterFactory<Window>("UI");
    context->CopyBaseAttributes<BorderImage, Window>();
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Bring To Front", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Clip Children", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Is Enabled", true);

    MORVEK_ACCESSOR_ATTRIBUTE("Resize Border", GetResizeBorder, SetResizeBorder, IntRect, IntRect(4, 4, 4, 4), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Movable", GetMovable, SetMovable, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Resizable", GetResizable, SetResizable, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Fixed Width Resizing", GetFixedWidthResizing, SetFixedWidthResizing, bool, false,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Fixed Height Resizing", GetFixedHeightResizing, SetFixedHeightResizing, bool, false,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Modal", GetModal, SetModal, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Modal Shade Color", GetModalShadeColor, SetModalShadeColor, Color, Color::TRANSPARENT,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Modal Frame Color", GetModalFrameColor, SetModalFrameColor, Color, Color::TRANSPARENT,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Modal Frame Size", GetModalFrameSize, SetModalFrameSize, IntVector2, IntVector2::ZERO,
        AM_FILE);
}

void Window::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor)
{
    if (modal_)
    {
        UIElement* root = GetRoot();
        if (root && modalShadeColor_ != Color::TRANSPARENT)
        {
            const IntVector2& rootSize = root->GetSize();
            // The shade uses the root's whole rectangle as its scissor rather than currentScissor,
            // so it covers the screen even when the window is clipped, and it is added before the
            // window's batches so it lies beneath them.
            QuadBatch shade(root, BLEND_ALPHA, IntRect(0, 0, rootSize.x, rootSize.y), nullptr, &vertexData);
            shade.SetColor(modalShadeColor_);
            shade.AddQuad(0, 0, rootSize.x, rootSize.y, 0, 0);
            QuadBatch::AddOrMerge(shade, batches);
        }
        if (modalFrameColor_ != Color::TRANSPARENT && modalFrameSize_ != IntVector2::ZERO)
        {
            // Under the image, so that only the part around the window shows.
            const int indent = GetIndentWidth();
            const IntVector2& f = modalFrameSize_;
            QuadBatch frame(this, BLEND_ALPHA, currentScissor, nullptr, &vertexData);
            frame.SetColor(modalFrameColor_);
            // Example: indent 0, window 100x50, frame size (3, 2) gives a quad at (-3, -2) that is
            // 106 wide and 54 high.
            frame.AddQuad(indent - f.x, -f.y, GetWidth() - indent + 2 * f.x, GetHeight() + 2 * f.y, 0, 0);
            QuadBatch::AddOrMerge(frame, batches);
        }
    }
    BorderImage::GetBatches(batches, vertexData, currentScissor);
}

void Window::OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
    Cursor* cursor)
{
    UIElement::OnHover(position, screenPosition, buttons, qualifiers, cursor);
    // During a drag the active mode keeps its cursor even if the pointer slips off the border
    // zone.
    SetShapeFor(cursor, dragMode_ != DRAG_NONE ? dragMode_ : GetDragModeAt(position));
}

void Window::OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
    Cursor* cursor)
{
    UIElement::OnDragBegin(position, screenPosition, buttons, qualifiers, cursor);
    // Any other button or alignment leaves the mode at DRAG_NONE, which OnDragMove ignores and
    // OnDragCancel skips.
    if (buttons != MOUSEB_LEFT || GetHorizontalAlignment() != HA_LEFT || GetVerticalAlignment() != VA_TOP)
    {
        dragMode_ = DRAG_NONE;
        return;
    }
    dragBeginCursor_ = screenPosition;
    dragBeginPosition_ = GetPosition();
    dragBeginSize_ = GetSize();
    dragMode_ = GetDragModeAt(position);
    SetShapeFor(cursor, dragMode_);
}

void Window::OnDragMove(const IntVector2& /*position*/, const IntVector2& screenPosition,
    const IntVector2& /*deltaPos*/, int /*buttons*/, int /*qualifiers*/, Cursor* cursor)
{
    if (dragMode_ == DRAG_NONE)
        return;

    // Geometry is rebuilt from the start values and the total offset each time, not accumulated
    // from deltaPos, so clamping in one step does not build up over later ones.
    const IntVector2 d = screenPosition - dragBeginCursor_;
    const IntVector2& p0 = dragBeginPosition_;
    const IntVector2& s0 = dragBeginSize_;
    const IntVector2 p = GetPosition();
    const IntVector2 s = GetSize();
    const IntVector2& minSize = GetMinSize();
    const IntVector2& maxSize = GetMaxSize();
    // The opposite edge stays where it is, so a moving edge may go only as far as the size limits allow.
    const int topLow = p.y - maxSize.y + s.y;
    const int topHigh = p.y - minSize.y + s.y;
    const int leftLow = p.x - maxSize.x + s.x;
    const int leftHigh = p.x - minSize.x + s.x;
    // Example: p.x 100, s.x 200, minSize.x 50, maxSize.x 300 gives leftLow 0 and leftHigh 250;
    // dragging the left edge to 270 keeps it at 250, 50 short of the unmoved right edge at 300.
    const int left = ClampEdge(p0.x + d.x, leftLow, leftHigh);
    const int top = ClampEdge(p0.y + d.y, topLow, topHigh);

    auto setWidth = [this](int width) {
        // The fixed variant is floored at the two border widths so both resize zones still fit
        // inside.
        if (fixedWidthResizing_)
            SetFixedWidth(Max(width, resizeBorder_.left + resizeBorder_.right));
        else
            SetWidth(width);
    };
    auto setHeight = [this](int height) {
        if (fixedHeightResizing_)
            SetFixedHeight(Max(height, resizeBorder_.top + resizeBorder_.bottom));
        else
            SetHeight(height);
    };

    switch (dragMode_)
    {
    case DRAG_MOVE:
        // A move is not clamped here; ValidatePosition below limits it.
        SetPosition(p0 + d);
        break;
    case DRAG_RESIZE_TOPLEFT:
        SetPosition(left, top);
        setWidth(s0.x - d.x);
        setHeight(s0.y - d.y);
        break;
    case DRAG_RESIZE_TOP:
        SetPosition(p0.x, top);
        setHeight(s0.y - d.y);
        break;
    case DRAG_RESIZE_TOPRIGHT:
        SetPosition(p0.x, top);
        setWidth(s0.x + d.x);
        setHeight(s0.y - d.y);
        break;
    case DRAG_RESIZE_RIGHT:
        setWidth(s0.x + d.x);
        break;
    case DRAG_RESIZE_BOTTOMRIGHT:
        setWidth(s0.x + d.x);
        setHeight(s0.y + d.y);
        break;
    case DRAG_RESIZE_BOTTOM:
        setHeight(s0.y + d.y);
        break;
    case DRAG_RESIZE_BOTTOMLEFT:
        SetPosition(left, p0.y);
        setWidth(s0.x - d.x);
        setHeight(s0.y + d.y);
        break;
    case DRAG_RESIZE_LEFT:
        SetPosition(left, p0.y);
        setWidth(s0.x - d.x);
        break;
    default:
        break;
    }

    // Runs after every mode, so a resize that shifted the position is also kept within the parent.
    ValidatePosition();
    SetShapeFor(cursor, dragMode_);
}

void Window::OnDragEnd(const IntVector2& position, const IntVector2& screenPosition, int dragButtons, int buttons,
    Cursor* cursor)
{
    UIElement::OnDragEnd(position, screenPosition, dragButtons, buttons, cursor);
    // Clearing the mode lets OnHover pick the cursor shape from the pointer's place again.
    dragMode_ = DRAG_NONE;
}

void Window::OnDragCancel(const IntVector2& position, const IntVector2& screenPosition, int dragButtons,
    int cancelButtons, Cursor* cursor)
{
    UIElement::OnDragCancel(position, screenPosition, dragButtons, cancelButtons, cursor);
    // Only a drag that moved or resized has a start to go back to; one refused at its beginning recorded none.
    if (dragButtons == MOUSEB_LEFT && dragMode_ != DRAG_NONE)
    {
        dragMode_ = DRAG_NONE;
        SetPosition(dragBeginPosition_);
        SetSize(dragBeginSize_);
    }
}

void Window::SetResizeBorder(const IntRect& rect)
{
    // Negative sides are raised to zero, so (-2, 4, 4, 4) becomes (0, 4, 4, 4) and the left side
    // gets no resize zone.
    resizeBorder_ = IntRect(Max(rect.left, 0), Max(rect.top, 0), Max(rect.right, 0), Max(rect.bottom, 0));
}

void Window::SetModal(bool modal)
{
    UI* ui = GetSubsystem<UI>();
    // When the UI subsystem is absent or refuses the change, the flag stays as it was and no event
    // is sent.
    if (!ui || !ui->SetModalElement(this, modal))
        return;
    modal_ = modal;

    using namespace ModalChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_MODAL] = modal;
    SendEvent(E_MODALCHANGED, eventData);
}

WindowDragMode Window::GetDragModeAt(const IntVector2& position) const
{
    // Without resizing, the whole window is the move zone or nothing.
    WindowDragMode mode = movable_ ? DRAG_MOVE : DRAG_NONE;
    if (!resizable_)
        return mode;

    const IntRect& b = resizeBorder_;
    const int width = GetWidth();
    const int height = GetHeight();
    // Where both side zones overlap (a window narrower than the two), the right one wins.
    const bool left = position.x < b.left;
    const bool right = position.x >= width - b.right;
    // Example: width 100 with a border of 4 on every side: x 2, y 1 gives DRAG_RESIZE_TOPLEFT; x
    // 97 halfway down gives DRAG_RESIZE_RIGHT; x 50 halfway down gives the move mode.
    if (position.y < b.top)
        return right ? DRAG_RESIZE_TOPRIGHT : (left ? DRAG_RESIZE_TOPLEFT : DRAG_RESIZE_TOP);
    if (position.y >= height - b.bottom)
        return right ? DRAG_RESIZE_BOTTOMRIGHT : (left ? DRAG_RESIZE_BOTTOMLEFT : DRAG_RESIZE_BOTTOM);
    if (right)
        return DRAG_RESIZE_RIGHT;
    return left ? DRAG_RESIZE_LEFT : mode;
}

void Window::ValidatePosition()
{
    const UIElement* parent = GetParent();
    if (!parent)
        return;
    const IntVector2& parentSize = parent->GetSize();
    // Up to half the size may lie outside the parent on any side. Example: with a parent 800 wide
    // and a window 200 wide, x is held to -100..700.
    const IntVector2 half = GetSize() / 2;
    IntVector2 pos = GetPosition();
    pos.x = Clamp(pos.x, -half.x, parentSize.x - half.x);
    pos.y = Clamp(pos.y, -half.y, parentSize.y - half.y);
    SetPosition(pos);
}

}
