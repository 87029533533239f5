// Resource loading and reloading events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_RELOADSTARTED, ReloadStarted)
{
}

MORVEK_EVENT(E_RELOADFINISHED, ReloadFinished)
{
}

MORVEK_EVENT(E_RELOADFAILED, ReloadFailed)
{
}

MORVEK_EVENT(E_FILECHANGED, FileChanged)
{
    MORVEK_PARAM(P_FILENAME, FileName); // String
    MORVEK_PARAM(P_RESOURCENAME, ResourceName); // String
}

MORVEK_EVENT(E_LOADFAILED, LoadFailed)
{
    MORVEK_PARAM(P_RESOURCENAME, ResourceName); // String
}

MORVEK_EVENT(E_RESOURCENOTFOUND, ResourceNotFound)
{
    MORVEK_PARAM(P_RESOURCENAME, ResourceName); // String
}

MORVEK_EVENT(E_UNKNOWNRESOURCETYPE, UnknownResourceType)
{
    MORVEK_PARAM(P_RESOURCETYPE, ResourceType); // int
}

MORVEK_EVENT(E_RESOURCEBACKGROUNDLOADED, ResourceBackgroundLoaded)
{
    MORVEK_PARAM(P_RESOURCENAME, ResourceName); // String
    MORVEK_PARAM(P_SUCCESS, Success); // bool
    MORVEK_PARAM(P_RESOURCE, Resource); // Ptr
}

}
