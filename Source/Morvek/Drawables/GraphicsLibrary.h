// Registration of the graphics classes creatable by type.
#pragma once

namespace Morvek
{

class Context;

/// Register the object factories (and attributes) of the graphics classes: the device's resources and the
/// renderer's and drawables' classes. It lives here, the top of the graphics areas, since it names classes of
/// all of them; the device calls it when it starts (an include that points up, listed in LayeringTest).
void RegisterGraphicsLibrary(Context* context);

}
