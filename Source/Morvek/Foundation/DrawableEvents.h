// Animated and effect drawable events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_BONEHIERARCHYCREATED, BoneHierarchyCreated)
{
    MORVEK_PARAM(P_NODE, Node); // Ptr
}

MORVEK_EVENT(E_ANIMATIONTRIGGER, AnimationTrigger)
{
    MORVEK_PARAM(P_NODE, Node); // Ptr
    MORVEK_PARAM(P_NAME, Name); // String
    MORVEK_PARAM(P_TIME, Time); // float
    MORVEK_PARAM(P_DATA, Data); // Variant
}

MORVEK_EVENT(E_TERRAINCREATED, TerrainCreated)
{
    MORVEK_PARAM(P_NODE, Node); // Ptr
}

}
