// Log, system command and console events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_LOGMESSAGE, LogMessage)
{
    MORVEK_PARAM(P_MESSAGE, Message); // String
    MORVEK_PARAM(P_LEVEL, Level); // int
}

MORVEK_EVENT(E_ASYNCEXECFINISHED, AsyncExecFinished)
{
    MORVEK_PARAM(P_REQUESTID, RequestID); // int
    MORVEK_PARAM(P_EXITCODE, ExitCode); // int
}

MORVEK_EVENT(E_CONSOLECOMMAND, ConsoleCommand)
{
    MORVEK_PARAM(P_COMMAND, Command); // String
    MORVEK_PARAM(P_ID, Id); // String
}

}
