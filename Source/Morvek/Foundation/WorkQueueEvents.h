// Work queue events.
#pragma once

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_WORKITEMCOMPLETED, WorkItemCompleted)
{
    MORVEK_PARAM(P_ITEM, Item); // Ptr
}

}
