// Frame events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_BEGINFRAME, BeginFrame)
{
    MORVEK_PARAM(P_FRAMENUMBER, FrameNumber); // int
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_UPDATE, Update)
{
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_POSTUPDATE, PostUpdate)
{
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_RENDERUPDATE, RenderUpdate)
{
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_POSTRENDERUPDATE, PostRenderUpdate)
{
    MORVEK_PARAM(P_TIMESTEP, TimeStep); // float
}

MORVEK_EVENT(E_ENDFRAME, EndFrame)
{
}

}
