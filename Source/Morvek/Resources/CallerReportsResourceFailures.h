// Leaves the report of a resource that is missing or fails to load to the code that asked for it.
#pragma once

namespace Morvek
{

/// While it lives, the next request of the calling thread to the ResourceCache (GetResource, GetFile,
/// LoadUncachedResource, GetTempResource) does not report a file it does not find, nor a load that fails
/// without a reason of its own: the caller reports those itself, naming what refers to the file (a material's
/// texture, a shader's include). Events are sent as always, and the loaders' own reasons, and what the loads
/// of that request ask for in turn, are reported as always. Scopes nest.
class CallerReportsResourceFailures
{
public:
    CallerReportsResourceFailures();
    ~CallerReportsResourceFailures();
    CallerReportsResourceFailures(const CallerReportsResourceFailures&) = delete;
    CallerReportsResourceFailures& operator=(const CallerReportsResourceFailures&) = delete;

    /// Whether the request being made on this thread is one the caller reports; the request takes it, so
    /// that the requests it makes in turn are not.
    static bool Take();

private:
    bool outer_;
};

}
