// The one form in which the engine tells the user of a failure it answered with null, false or an event.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

/// Report "<kind> '<name>': <reason>" through ReportDiagnostic, once per process: the same text met again
/// (a missing model asked for every frame, a load tried again) is not reported again. Returns whether the
/// text went out now. Any thread.
bool ReportFailure(const String& kind, const String& name, const String& reason);

}
