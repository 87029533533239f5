// The one form in which the engine tells the user of a failure it answered with null, false or an event.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

/// Report "<kind> '<name>': <reason>" through ReportDiagnostic, once per process: the same text met again
/// (a missing model asked for every frame, a load tried again) is not reported again. Returns whether the
/// text went out now; a repeat is noted in the calling thread's innermost DiagnosticCapture (HasReports), so
/// that a caller that adds a word of its own when a step said nothing stays quiet. Any thread.
bool ReportFailure(const String& kind, const String& name, const String& reason);

/// Let every text be reported again. For programs that feed endless new inputs to the loaders (fuzz targets),
/// whose new texts would otherwise pile up; the engine never calls it. Any thread.
void ForgetReportedFailures();

}
