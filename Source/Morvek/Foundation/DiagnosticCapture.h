// Failure reports that the user must see: why a script did not compile, why the engine did not start.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

/// Report a failure with its cause, one or more lines without a trailing line break. The innermost open
/// DiagnosticCapture of the calling thread collects it; without one it goes to standard error at once, in
/// one write. Meant for failures only: nothing calls it while everything works.
void ReportDiagnostic(const String& text);

/// Collects what ReportDiagnostic reports on the thread that opened it, for as long as it lives. A step
/// whose failure ends the program opens one, so that on failure the causes can go into the error message
/// rather than ahead of it; what is still held when the capture closes is handed on to the enclosing
/// capture, or to standard error. Captures nest; one closed out of order is taken out of the chain all
/// the same.
class DiagnosticCapture
{
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    /// Reports collected so far, each on its own line(s), separated by line breaks.
    const String& GetText() const { return text_; }
    /// Return the collected reports and forget them.
    String TakeText();

    /// The innermost open capture of the calling thread, or null.
    static DiagnosticCapture* GetCurrent();

private:
    friend void ReportDiagnostic(const String& text);

    void Append(const String& text);

    /// The capture that was innermost when this one opened.
    DiagnosticCapture* outer_;
    String text_;
};

}
