#include <Morvek/Engine/Input.h>

namespace Morvek
{

Input::Input(Context* context) :
    Object(context),
    touchEmulation_(false),
    inputFocus_(false),
    minimized_(false),
    initialized_(false)
{
    Initialize();
}

Input::~Input() = default;

void Input::SetTouchEmulation(bool enable) { touchEmulation_ = enable; }

void Input::Initialize()
{
    // Input is read from the window only; without a graphics device there is none, and the engine's
    // frame limiter then runs at its unfocused rate.
}

}
