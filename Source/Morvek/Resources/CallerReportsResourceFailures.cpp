// The per-thread mark of a resource request whose failure the caller reports.
#include <Morvek/Resources/CallerReportsResourceFailures.h>

namespace Morvek
{

namespace
{

thread_local bool callerReports = false;

}

CallerReportsResourceFailures::CallerReportsResourceFailures() : outer_(callerReports) { callerReports = true; }

CallerReportsResourceFailures::~CallerReportsResourceFailures() { callerReports = outer_; }

bool CallerReportsResourceFailures::Take()
{
    const bool taken = callerReports;
    callerReports = false;
    return taken;
}

}
