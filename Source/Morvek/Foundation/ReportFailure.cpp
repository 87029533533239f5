// The once-per-process failure report.
#include <Morvek/Foundation/ReportFailure.h>

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Mutex.h>

namespace Morvek
{

namespace
{

/// The texts reported so far, whole: names that differ only in letter case are different mistakes.
struct ReportedTexts
{
    Mutex mutex_;
    HashSet<String> texts_;
};

ReportedTexts& GetReportedTexts()
{
    // Never destroyed: a report may come from a destructor that runs at exit.
    static ReportedTexts* reported = new ReportedTexts();
    return *reported;
}

}

bool ReportFailure(const String& kind, const String& name, const String& reason)
{
    String text(kind);
    text += " '";
    text += name;
    text += "': ";
    text += reason;
    ReportedTexts& reported = GetReportedTexts();
    bool existed = false;
    {
        MutexLock lock(reported.mutex_);
        reported.texts_.Insert(text, existed);
    }
    if (existed)
    {
        NoteRepeatedDiagnostic();
        return false;
    }
    ReportDiagnostic(text);
    return true;
}

void ForgetReportedFailures()
{
    ReportedTexts& reported = GetReportedTexts();
    MutexLock lock(reported.mutex_);
    reported.texts_.Clear();
}

}
