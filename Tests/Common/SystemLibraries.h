// Keeping the system libraries that SDL and Mesa load at run time mapped until exit.
#pragma once

namespace MorvekTest
{

/// Keep loaded until exit the system libraries that SDL and Mesa load at run time and unload again: Mesa's
/// software driver and libdbus. LeakSanitizer checks at exit, and what such a library still holds then can
/// only be traced to it (and suppressed by library) while it is mapped.
void PinSystemLibraries();

}
