// Input: touches, and the mouse emulating them.
#include <Morvek/Input/Input.h>

#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>

#include <SDL2/SDL.h>

namespace Morvek
{

void Input::SetTouchEmulation(bool enable)
{
    if (enable == touchEmulation_)
        return;
    // The cursor is the emulated finger: it stays visible while emulation is on.
    // The window system adds no touch device for the emulated finger: it offers no call to add one.
    if (enable && !mouseVisible_)
        SetMouseVisible(true);
    else if (!enable)
        ResetTouches();
    touchEmulation_ = enable;
}

TouchState* Input::GetTouch(unsigned index) const
{
    if (index >= touches_.Size())
        return nullptr;
    auto it = touches_.Begin();
    while (index--)
        ++it;
    return it->second_.Get();
}

void Input::HandleTouchEvent(const SDL_Event& event)
{
    // The touches the window system makes from the mouse: taking them would double the mouse's input.
    if (event.tfinger.touchId == SDL_MOUSE_TOUCHID || !graphics_)
        return;

    const float width = (float)graphics_->GetWidth();
    const float height = (float)graphics_->GetHeight();
    const int fingerID = (int)(event.tfinger.fingerId & 0x7ffffff);
    const IntVector2 position((int)(event.tfinger.x * width), (int)(event.tfinger.y * height));

    if (event.type == SDL_FINGERUP)
    {
        const int touchID = GetTouchIndexFromID(fingerID);
        // A finger never seen ends where an empty touch is: at (0, 0).
        const IntVector2 endPosition = GetOrBeginTouch(touchID).position_;

        using namespace TouchEnd;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_TOUCHID] = touchID;
        eventData[P_X] = endPosition.x;
        eventData[P_Y] = endPosition.y;
        SendEvent(E_TOUCHEND, eventData);

        PushTouchIndex(fingerID);
        touches_.Erase(touchID);
        return;
    }

    const bool begin = event.type == SDL_FINGERDOWN;
    // Emulated from the mouse, motion counts only for a finger that touches; asked before an index is taken for
    // it, so that no index stays taken by a finger that never touched.
    if (!begin && touchEmulation_ && !touchIDMap_.Contains(fingerID))
        return;
    const int touchID = GetTouchIndexFromID(fingerID);
    if (!begin && touchEmulation_ && !touches_.Contains(touchID))
        return;

    TouchState& state = GetOrBeginTouch(touchID);
    state.touchID_ = touchID;
    state.position_ = position;
    // A touch begins where it is, without motion.
    if (begin)
        state.lastPosition_ = position;
    state.delta_ = position - state.lastPosition_;
    state.pressure_ = event.tfinger.pressure;

    // The begin event carries the same parameters as the move event, less the motion.
    using namespace TouchMove;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_TOUCHID] = touchID;
    eventData[P_X] = position.x;
    eventData[P_Y] = position.y;
    if (!begin)
    {
        eventData[P_DX] = (int)(event.tfinger.dx * width);
        eventData[P_DY] = (int)(event.tfinger.dy * height);
    }
    eventData[P_PRESSURE] = state.pressure_;
    SendEvent(begin ? E_TOUCHBEGIN : E_TOUCHMOVE, eventData);
}

TouchState& Input::GetOrBeginTouch(int touchID)
{
    SharedPtr<TouchState>& slot = touches_[touchID];
    // Never the ended touch of the same index: whoever kept that one keeps its last state.
    if (!slot)
        slot = new TouchState();
    return *slot;
}

void Input::PushEmulatedTouch(unsigned type, long long fingerID, float dx, float dy, float pressure)
{
    if (!graphics_ || !graphics_->GetWidth() || !graphics_->GetHeight())
        return;

    const IntVector2 position = GetMousePosition();
    SDL_Event touch{};
    touch.type = type;
    touch.tfinger.touchId = 0;
    touch.tfinger.fingerId = fingerID;
    touch.tfinger.x = (float)position.x / (float)graphics_->GetWidth();
    touch.tfinger.y = (float)position.y / (float)graphics_->GetHeight();
    touch.tfinger.dx = dx;
    touch.tfinger.dy = dy;
    touch.tfinger.pressure = pressure;
    // Taken from the queue by this frame's update (see Update).
    if (SDL_PushEvent(&touch) == 1)
        emulatedTouchQueued_ = true;
}

int Input::GetTouchIndexFromID(int fingerID)
{
    auto it = touchIDMap_.Find(fingerID);
    if (it != touchIDMap_.End())
        return it->second_;
    const int index = PopTouchIndex();
    touchIDMap_[fingerID] = index;
    return index;
}

void Input::FreeTouchIndices()
{
    availableTouchIDs_.Clear();
    for (int i = 0; i < MAX_TOUCHES; ++i)
        availableTouchIDs_.Push(i);
}

int Input::PopTouchIndex()
{
    // With all 32 in use, further fingers share index 0.
    if (availableTouchIDs_.Empty())
        return 0;
    const int index = availableTouchIDs_.Front();
    availableTouchIDs_.Erase(0);
    return index;
}

void Input::PushTouchIndex(int fingerID)
{
    auto it = touchIDMap_.Find(fingerID);
    if (it == touchIDMap_.End())
        return;
    const int index = it->second_;
    touchIDMap_.Erase(it);

    // Kept ascending, each index once.
    unsigned position = 0;
    for (; position < availableTouchIDs_.Size(); ++position)
    {
        if (availableTouchIDs_[position] == index)
            return;
        if (availableTouchIDs_[position] > index)
            break;
    }
    availableTouchIDs_.Insert(position, index);
}

void Input::ResetTouches()
{
    for (const auto& touch : touches_)
    {
        using namespace TouchEnd;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_TOUCHID] = touch.second_->touchID_;
        eventData[P_X] = touch.second_->position_.x;
        eventData[P_Y] = touch.second_->position_.y;
        SendEvent(E_TOUCHEND, eventData);
    }
    touches_.Clear();
    touchIDMap_.Clear();
    FreeTouchIndices();
}

}
