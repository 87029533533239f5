/*
 * Opens each library with RTLD_NODELETE once per process, so later unloads by SDL or Mesa leave
 * them mapped.
 */
#include "SystemLibraries.h"

#include <dlfcn.h>
#include <initializer_list>

namespace MorvekTest
{

void PinSystemLibraries()
{
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libdbus-1.so.3"})
        dlopen(library, RTLD_LAZY | RTLD_NODELETE);
}

}
