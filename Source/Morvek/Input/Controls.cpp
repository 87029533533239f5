// Controls: clearing and setting a player's control state.
#include <Morvek/Input/Controls.h>

namespace Morvek
{

void Controls::Reset()
{
    buttons_ = 0;
    yaw_ = 0.0f;
    pitch_ = 0.0f;
    extraData_.Clear();
}

void Controls::Set(unsigned buttons, bool down)
{
    if (down)
        buttons_ |= buttons;
    else
        buttons_ &= ~buttons;
}

}
