// Input: mouse buttons, motion and wheel, the mouse modes, the cursor's visibility and position, and
// operating-system cursors.
#include <Morvek/Input/Input.h>

#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/Image.h>

#include <SDL2/SDL.h>

namespace Morvek
{

// Keeps the mouse buttons as bit masks, the per-frame motion and wheel as sums, and the cursor's
// visibility and mode, and sends the matching engine events. With touch emulation on, button and
// motion events become emulated finger events instead of mouse state. Motion comes from events
// while the cursor is visible or relative. Otherwise MeasureHiddenMouseMove measures it as the
// offset from lastMousePosition_ and re-centres the cursor. SetMouseMode and SetMouseVisible work
// together: relative mode forces the cursor hidden, leaving it restores the visibility last asked
// for, and any mode switch sets a flag that discards the next measured move.
static_assert(SYSTEM_CURSOR_ARROW == (int)SDL_SYSTEM_CURSOR_ARROW &&
        SYSTEM_CURSOR_IBEAM == (int)SDL_SYSTEM_CURSOR_IBEAM && SYSTEM_CURSOR_WAIT == (int)SDL_SYSTEM_CURSOR_WAIT &&
        SYSTEM_CURSOR_CROSSHAIR == (int)SDL_SYSTEM_CURSOR_CROSSHAIR &&
        SYSTEM_CURSOR_WAITARROW == (int)SDL_SYSTEM_CURSOR_WAITARROW &&
        SYSTEM_CURSOR_SIZENWSE == (int)SDL_SYSTEM_CURSOR_SIZENWSE &&
        SYSTEM_CURSOR_SIZENESW == (int)SDL_SYSTEM_CURSOR_SIZENESW &&
        SYSTEM_CURSOR_SIZEWE == (int)SDL_SYSTEM_CURSOR_SIZEWE &&
        SYSTEM_CURSOR_SIZENS == (int)SDL_SYSTEM_CURSOR_SIZENS &&
        SYSTEM_CURSOR_SIZEALL == (int)SDL_SYSTEM_CURSOR_SIZEALL && SYSTEM_CURSOR_NO == (int)SDL_SYSTEM_CURSOR_NO &&
        SYSTEM_CURSOR_HAND == (int)SDL_SYSTEM_CURSOR_HAND,
    "system cursors are the window system's");

void Input::HandleMouseMotionEvent(const SDL_Event& event)
{
    if (touchEmulation_)
    {
        // The emulated finger moves only while it touches.
        if (touches_.Contains(0) && graphics_ && graphics_->GetWidth() && graphics_->GetHeight())
        {
            // Relative motion is divided by the window size, so the finger moves by a fraction of
            // the screen: 40 pixels across an 800-wide window is 0.05.
            PushEmulatedTouch(SDL_FINGERMOTION, 0, (float)event.motion.xrel / (float)graphics_->GetWidth(),
                (float)event.motion.yrel / (float)graphics_->GetHeight(), 1.0f);
        }
        return;
    }
    // A hidden cursor's motion is measured once per frame instead.
    if (!mouseVisible_ && mouseMode_ != MM_RELATIVE)
        return;

    // Adds up every motion event until the sum is reset; +3 and then +4 gives 7.
    mouseMove_.x += event.motion.xrel;
    mouseMove_.y += event.motion.yrel;

    using namespace MouseMove;
    VariantMap& eventData = GetEventDataMap();
    // The absolute position is sent only with a visible cursor; in relative mode only the deltas
    // carry meaning.
    if (mouseVisible_)
    {
        eventData[P_X] = event.motion.x;
        eventData[P_Y] = event.motion.y;
    }
    eventData[P_DX] = event.motion.xrel;
    eventData[P_DY] = event.motion.yrel;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    SendEvent(E_MOUSEMOVE, eventData);
}

// With touch emulation the buttons become fingers; otherwise button n from 1 to 32 becomes bit n -
// 1, so button 3 is mask 4, and any other number is ignored.
void Input::HandleMouseButtonEvent(const SDL_Event& event)
{
    if (touchEmulation_)
    {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // Button n becomes finger n - 1, so the left button (1) is finger 0, the one motion moves;
        // a press gives pressure 1, a release 0.
        PushEmulatedTouch(down ? SDL_FINGERDOWN : SDL_FINGERUP, event.button.button - 1, 0.0f, 0.0f,
            down ? 1.0f : 0.0f);
    }
    else if (event.button.button >= 1 && event.button.button <= 32)
        SetMouseButton(1 << (event.button.button - 1), event.type == SDL_MOUSEBUTTONDOWN);
}

void Input::SetMouseButton(int button, bool down)
{
    // As with keys, a press without focus is dropped but a release always goes through.
    if (!HasExternalWindow() && down && !inputFocus_)
        return;

    if (down)
    {
        // Pressing a button that is already down adds no press bit but still sends
        // MouseButtonDown.
        if (!(mouseButtonDown_ & (unsigned)button))
            mouseButtonPress_ |= (unsigned)button;
        mouseButtonDown_ |= (unsigned)button;
    }
    else
    {
        // Releasing a button that is not down sends nothing.
        if (!(mouseButtonDown_ & (unsigned)button))
            return;
        mouseButtonDown_ &= ~(unsigned)button;
    }

    using namespace MouseButtonDown;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_BUTTON] = button;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    SendEvent(down ? E_MOUSEBUTTONDOWN : E_MOUSEBUTTONUP, eventData);
}

void Input::SetMouseWheel(int delta)
{
    // Zero deltas are dropped, and so is every delta without focus in the engine's own window; the
    // rest add to mouseMoveWheel_ and each sends its own event.
    if ((!HasExternalWindow() && !inputFocus_) || !delta)
        return;

    mouseMoveWheel_ += delta;

    using namespace MouseWheel;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_WHEEL] = delta;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    SendEvent(E_MOUSEWHEEL, eventData);
}

void Input::WrapMousePosition(int width, int height)
{
    // A visible cursor in wrap mode jumps to the other side once it comes within 5 pixels of an
    // edge, over a span of the size minus 10: in an 800-wide window x 3 becomes 793 and x 797
    // becomes 7.
    if (!mouseVisible_ || mouseMode_ != MM_WRAP)
        return;
    IntVector2 position = GetMousePosition();
    const IntVector2 original = position;
    const int usableWidth = width - 10;
    const int usableHeight = height - 10;
    if (position.x < 5)
        position.x += usableWidth;
    if (position.x > usableWidth + 5)
        position.x -= usableWidth;
    if (position.y < 5)
        position.y += usableHeight;
    if (position.y > usableHeight + 5)
        position.y -= usableHeight;
    if (position != original)
    {
        SetMousePosition(position);
        // Dropping the motion event the warp produces keeps the jump from counting as a move
        // across the window.
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }
}

void Input::MeasureHiddenMouseMove(int width, int height, bool windowMouseFocus)
{
    // A hidden cursor is measured here and put back at the centre, so that it never reaches an edge.
    const bool externalWindow = HasExternalWindow();
    // Runs only outside touch emulation and relative mode, and then for a host's window, or for a
    // hidden cursor in a focused window that also has the mouse.
    if (touchEmulation_ || mouseMode_ == MM_RELATIVE ||
        !(externalWindow || (!mouseVisible_ && inputFocus_ && windowMouseFocus)))
        return;

    const IntVector2 position = GetMousePosition();
    // Offset from the last known position: with the centre at (400, 300) and the cursor at (410,
    // 295) the move is (10, -5). A host's window only records the new position; the engine's own
    // window is re-centred, which records the centre.
    mouseMove_ = position - lastMousePosition_;
    if (externalWindow)
        lastMousePosition_ = position;
    else if (position != IntVector2(width / 2, height / 2))
        CenterMousePosition();

    if (mouseMove_ == IntVector2::ZERO)
        return;
    // The first nonzero move after a mode switch is discarded and the flag cleared.
    if (suppressNextMouseMove_)
    {
        mouseMove_ = IntVector2::ZERO;
        suppressNextMouseMove_ = false;
        return;
    }

    using namespace MouseMove;
    VariantMap& eventData = GetEventDataMap();
    if (mouseVisible_)
    {
        eventData[P_X] = position.x;
        eventData[P_Y] = position.y;
    }
    eventData[P_DX] = mouseMove_.x;
    eventData[P_DY] = mouseMove_.y;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    SendEvent(E_MOUSEMOVE, eventData);
}

void Input::SetMouseGrabbed(bool grab) { mouseGrabbed_ = grab; }

void Input::SetMouseMode(MouseMode mode)
{
    if (mode == mouseMode_)
        return;

    const MouseMode previousMode = mouseMode_;
    mouseMode_ = mode;
    // The switch moves the cursor (re-centring, restoring): that jump is no motion of the mouse.
    suppressNextMouseMove_ = true;

    // Leaving relative mode restores, through lastMouseVisible_, the visibility asked for before
    // it, and releases the grab; leaving wrap mode only releases the grab.
    if (previousMode == MM_RELATIVE)
    {
        ResetMouseVisible();
        SetWindowGrab(false);
    }
    else if (previousMode == MM_WRAP)
        SetWindowGrab(false);

    // Absolute mode is ungrabbed, relative mode grabs and hides, wrap mode grabs; any other mode
    // sets mouseGrabbed_ and returns before MouseModeChanged is sent.
    if (mode == MM_ABSOLUTE)
        mouseGrabbed_ = false;
    else
    {
        mouseGrabbed_ = true;
        if (mode == MM_RELATIVE)
        {
            SetWindowGrab(true);
            // suppressEvent keeps lastMouseVisible_ at the earlier request, which is what leaving
            // relative mode restores.
            SetMouseVisible(false, true);
        }
        else if (mode == MM_WRAP)
            SetWindowGrab(true);
        else
            return;
    }

    using namespace MouseModeChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_MODE] = (int)mode;
    SendEvent(E_MOUSEMODECHANGED, eventData);
}

void Input::SetMouseVisible(bool enable, bool suppressEvent)
{
    if (touchEmulation_)
        enable = true;
    // The relative mode wins over touch emulation.
    if (mouseMode_ == MM_RELATIVE)
        enable = false;

    if (enable != mouseVisible_)
    {
        mouseVisible_ = enable;
        // Before initialisation only the flag changes; the window system is touched only once
        // initialized_ is set.
        if (initialized_)
        {
            // A host's window always keeps its cursor.
            if (HasExternalWindow())
            {
                // The flag is put back to visible and the return skips the visibility event.
                mouseVisible_ = true;
                if (!suppressEvent)
                    lastMouseVisible_ = true;
                return;
            }

            // Hiding with focus remembers where the cursor was and centres it for
            // MeasureHiddenMouseMove; hiding without focus takes the else branch and keeps the
            // system cursor shown.
            if (!enable && inputFocus_)
            {
                SDL_ShowCursor(SDL_DISABLE);
                lastVisibleMousePosition_ = GetMousePosition();
                CenterMousePosition();
            }
            else
            {
                SDL_ShowCursor(SDL_ENABLE);
                // Put the cursor back where it was hidden, if it ever was.
                if (lastVisibleMousePosition_.x != MOUSE_POSITION_OFFSCREEN.x &&
                    lastVisibleMousePosition_.y != MOUSE_POSITION_OFFSCREEN.y)
                    SetMousePosition(lastVisibleMousePosition_);
                // Keeps the next measured move starting from the restored spot rather than from
                // the centre.
                lastMousePosition_ = lastVisibleMousePosition_;
            }
        }

        if (!suppressEvent)
        {
            using namespace MouseVisibleChanged;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_VISIBLE] = mouseVisible_;
            SendEvent(E_MOUSEVISIBLECHANGED, eventData);
        }
    }

    // Updated even when nothing changed, so lastMouseVisible_ holds the last request made without
    // suppressEvent.
    if (!suppressEvent)
        lastMouseVisible_ = mouseVisible_;
}

void Input::ResetMouseVisible() { SetMouseVisible(lastMouseVisible_, false); }

void Input::SetMousePosition(const IntVector2& position)
{
    if (graphics_ && graphics_->GetWindow())
        SDL_WarpMouseInWindow(graphics_->GetWindow(), position.x, position.y);
}

IntVector2 Input::GetMousePosition() const
{
    // Before initialisation a default-constructed vector is returned.
    IntVector2 ret;
    if (initialized_)
        SDL_GetMouseState(&ret.x, &ret.y);
    return ret;
}

// button is a mask, so with several bits set the result is true if any of them is held: a mask of
// 1 | 4 asks for bit 0 or bit 2.
bool Input::GetMouseButtonDown(int button) const { return (mouseButtonDown_ & (unsigned)button) != 0; }

bool Input::GetMouseButtonPress(int button) const { return (mouseButtonPress_ & (unsigned)button) != 0; }

void Input::CenterMousePosition()
{
    if (!graphics_)
        return;
    const IntVector2 center(graphics_->GetWidth() / 2, graphics_->GetHeight() / 2);
    SetMousePosition(center);
    // Recording the centre makes the next measured move relative to it; integer halving puts the
    // centre of an 801-wide window at 400.
    lastMousePosition_ = center;
}

void Input::SetWindowGrab(bool grab)
{
    if (graphics_ && graphics_->GetWindow())
        SDL_SetWindowGrab(graphics_->GetWindow(), grab ? SDL_TRUE : SDL_FALSE);
}

SDL_Cursor* Input::CreateOSCursor(SystemCursor shape) { return SDL_CreateSystemCursor((SDL_SystemCursor)shape); }

SDL_Cursor* Input::CreateOSCursor(Image* image, const IntRect& imageRect, const IntVector2& hotSpot)
{
    SDL_Surface* surface = image ? image->CreateSDLSurface(imageRect) : nullptr;
    // A null image or a failed surface gives a null cursor.
    if (!surface)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotSpot.x, hotSpot.y);
    // The surface is freed straight away; the cursor no longer needs it once created.
    SDL_FreeSurface(surface);
    return cursor;
}

void Input::SetOSCursor(SDL_Cursor* cursor) { SDL_SetCursor(cursor); }

void Input::FreeOSCursor(SDL_Cursor* cursor) { SDL_FreeCursor(cursor); }

}
