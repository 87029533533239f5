// Failure reports that the user must see: why a script did not compile, why the engine did not start.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

/// Report a failure with its cause, one or more lines without a trailing line break. The innermost open
/// DiagnosticCapture of the calling thread collects it; without one it goes to standard error at once, in
/// one write. Meant for failures only: nothing calls it while everything works.
void ReportDiagnostic(const String& text);
/// Tell the innermost DiagnosticCapture of the calling thread that a failure was met again and not repeated
/// (ReportFailure says each text once): it counts as reported (HasReports) without adding text.
void NoteRepeatedDiagnostic();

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
    /// Return the collected reports and forget them (a repeat noted included).
    String TakeText();
    /// Whether anything was reported into it and not taken: text, or a failure held back as already told. A
    /// step that adds a word of its own only when what it called said nothing asks this.
    bool HasReports() const { return !text_.Empty() || repeated_; }

    /// The innermost open capture of the calling thread, or null.
    static DiagnosticCapture* GetCurrent();

private:
    friend void ReportDiagnostic(const String& text);
    friend void NoteRepeatedDiagnostic();
    /// Tell the innermost DiagnosticCapture of the calling thread that a failure was met again and not repeated
    /// (ReportFailure says each text once): it counts as reported (HasReports) without adding text.
    void NoteRepeatedDiagnostic();

    void Append(const String& text);

    /// The capture that was innermost when this one opened.
    DiagnosticCapture* outer_;
    String text_;
    /// A repeat was noted (NoteRepeatedDiagnostic) and not taken.
    bool repeated_ = false;
};

}
