// Work queue events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_WORKITEMCOMPLETED, WorkItemCompleted)
{
    MORVEK_PARAM(P_ITEM, Item); // Ptr
}

}
