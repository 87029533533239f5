// Input: on-screen joysticks, whose elements the user interface's ScreenJoystickHost builds and presses.
#include <Morvek/Input/Input.h>

#include <Morvek/Foundation/InputEvents.h>

namespace Morvek
{

// Stored as a raw pointer; every caller but IsScreenJoystickVisible wraps it in a SharedPtr for
// the length of its call.
void Input::SetScreenJoystickHost(ScreenJoystickHost* host) { screenJoystickHost_ = host; }

int Input::AddScreenJoystick(XMLFile* layoutFile, XMLFile* styleFile)
{
    // Held for the call: event handlers on the way may install another host.
    SharedPtr<ScreenJoystickHost> host(screenJoystickHost_);
    // Returns -1 with no graphics subsystem or no installed host, and nothing is subscribed.
    if (!graphics_ || !host)
        return -1;
    const int id = host->Add(*this, layoutFile, styleFile);
    // A negative ID means the host opened nothing, so no touch subscriptions are added.
    if (id < 0)
        return -1;
    // One handler serves every on-screen joystick.
    SubscribeToEvent(E_TOUCHBEGIN, MORVEK_HANDLER(Input, HandleScreenJoystickTouch));
    SubscribeToEvent(E_TOUCHMOVE, MORVEK_HANDLER(Input, HandleScreenJoystickTouch));
    SubscribeToEvent(E_TOUCHEND, MORVEK_HANDLER(Input, HandleScreenJoystickTouch));
    return id;
}

bool Input::RemoveScreenJoystick(int id)
{
    auto it = joysticks_.Find(id);
    SharedPtr<ScreenJoystickHost> host(screenJoystickHost_);
    // Returns false for an unknown ID, for an entry whose screenJoystick_ is null, or with no
    // host; the entry is then kept.
    if (it == joysticks_.End() || !it->second_->screenJoystick_ || !host)
        return false;
    // The host drops the element before the entry pointing at it leaves joysticks_.
    host->Remove(it->second_->screenJoystick_);
    joysticks_.Erase(it);
    return true;
}

void Input::SetScreenJoystickVisible(int id, bool enable)
{
    auto it = joysticks_.Find(id);
    SharedPtr<ScreenJoystickHost> host(screenJoystickHost_);
    if (it != joysticks_.End() && it->second_->screenJoystick_ && host)
        host->SetVisible(it->second_->screenJoystick_, enable);
}

bool Input::IsScreenJoystickVisible(int id) const
{
    auto it = joysticks_.Find(id);
    return it != joysticks_.End() && it->second_->screenJoystick_ && screenJoystickHost_ &&
        screenJoystickHost_->IsVisible(it->second_->screenJoystick_);
}

void Input::HandleScreenJoystickTouch(StringHash eventType, VariantMap& eventData)
{
    using namespace TouchBegin;
    const Variant& touchVar = eventData[P_TOUCHID];
    // A touch ID that is not an int falls back to 0; GetOrBeginTouch creates a state if none
    // exists, so TouchEnd always finds one.
    TouchState& touch = GetOrBeginTouch(touchVar.GetType() == VAR_INT ? touchVar.GetInt() : 0);
    // The handler stays subscribed after the host is cleared; touches then only create states
    // here.
    if (SharedPtr<ScreenJoystickHost> host = screenJoystickHost_)
        host->HandleTouch(*this, eventType, touch);
}

}
