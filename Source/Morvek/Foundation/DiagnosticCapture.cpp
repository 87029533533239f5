/*
 * Routes failure reports on each thread to the innermost open DiagnosticCapture, found through a
 * thread-local pointer, or to standard error when none is open. Captures link outward through
 * outer_. A closing capture unlinks itself and passes its text and its repeat flag to the capture
 * outside it.
 */
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/Platform.h>

namespace Morvek
{

namespace
{

// Per thread, so captures opened on one thread never collect reports made on another.
thread_local DiagnosticCapture* innermostCapture = nullptr;

void WriteToStandardError(const String& text)
{
    // One write, so that reports from different threads do not interleave.
    String line(text);
    line += '\n';
    Platform::WriteConsole(line.CString(), line.Length(), true);
}

}

void ReportDiagnostic(const String& text)
{
    if (text.Empty())
        return;
    if (innermostCapture)
        innermostCapture->Append(text);
    else
        WriteToStandardError(text);
}

void NoteRepeatedDiagnostic()
{
    if (innermostCapture)
        innermostCapture->repeated_ = true;
}

DiagnosticCapture::DiagnosticCapture() : outer_(innermostCapture) { innermostCapture = this; }

DiagnosticCapture::~DiagnosticCapture()
{
    // Out of the chain, wherever in it this capture is.
    if (innermostCapture == this)
        innermostCapture = outer_;
    else
    {
        // Closed out of order: the capture just inside this one is found and relinked past it.
        for (DiagnosticCapture* inner = innermostCapture; inner; inner = inner->outer_)
        {
            if (inner->outer_ == this)
            {
                inner->outer_ = outer_;
                break;
            }
        }
    }

    // The repeat flag passes outward even when there is no text, so HasReports stays true for the
    // enclosing capture.
    if (outer_ && repeated_)
        outer_->repeated_ = true;
    if (text_.Empty())
        return;
    if (outer_)
        outer_->Append(text_);
    else
        WriteToStandardError(text_);
}

String DiagnosticCapture::TakeText()
{
    String text;
    text.Swap(text_);
    repeated_ = false;
    return text;
}

DiagnosticCapture* DiagnosticCapture::GetCurrent() { return innermostCapture; }

void DiagnosticCapture::Append(const String& text)
{
    // Reports are joined with one line break, and there is no break before the first or after the
    // last.
    if (!text_.Empty())
        text_ += '\n';
    text_ += text;
}

}
