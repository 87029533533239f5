/*
 * Checks how ReportDiagnostic routes text. With no DiagnosticCapture open on the calling thread,
 * each non-empty report goes to standard error with a trailing newline. An open capture collects
 * reports instead, joined by newlines. Captures nest per thread, and GetCurrent names the
 * innermost one. A closing capture passes any text nobody took to the capture enclosing it, or to
 * standard error when there is none.
 */
#include <Morvek/Foundation/DiagnosticCapture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

using namespace Morvek;

namespace
{

// Converts the capture's text to std::string so that EXPECT_EQ compares contents rather than
// pointers.
std::string Text(const DiagnosticCapture& capture) { return capture.GetText().CString(); }

}

TEST(DiagnosticCapture, WithoutACaptureReportsGoToStandardError)
{
    testing::internal::CaptureStderr();
    ReportDiagnostic("Game.as:3,1: error: Expected ';'\nGame.as:3,1: error: Instead found '}'");
    // An empty report writes nothing, not even a newline, as the expected output shows.
    ReportDiagnostic("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "Game.as:3,1: error: Expected ';'\nGame.as:3,1: error: Instead found '}'\n");
    EXPECT_EQ(DiagnosticCapture::GetCurrent(), nullptr);
}

TEST(DiagnosticCapture, TheInnermostCollectsAndHandsOnWhatWasNotTaken)
{
    testing::internal::CaptureStderr();
    {
        DiagnosticCapture outer;
        ReportDiagnostic("first");
        {
            DiagnosticCapture inner;
            EXPECT_EQ(DiagnosticCapture::GetCurrent(), &inner);
            ReportDiagnostic("second");
            ReportDiagnostic("third");
            EXPECT_EQ(Text(inner), "second\nthird");
            // TakeText returns the collected text and empties the capture, so "fourth" is the only
            // rest that inner hands on to outer when it closes.
            EXPECT_EQ(std::string(inner.TakeText().CString()), "second\nthird");
            EXPECT_EQ(Text(inner), "");
            ReportDiagnostic("fourth");
        }
        EXPECT_EQ(DiagnosticCapture::GetCurrent(), &outer);
        EXPECT_EQ(Text(outer), "first\nfourth");
    }
    EXPECT_EQ(DiagnosticCapture::GetCurrent(), nullptr);
    // The outermost hands its rest to standard error when it closes.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nfourth\n");
}

TEST(DiagnosticCapture, ClosedOutOfOrderItLeavesTheChainWhole)
{
    testing::internal::CaptureStderr();
    {
        DiagnosticCapture outer;
        // Held by pointer so that it can be closed while inner, opened after it, is still open.
        auto middle = std::make_unique<DiagnosticCapture>();
        ReportDiagnostic("middle");
        DiagnosticCapture inner;
        ReportDiagnostic("inner");
        // Closing the middle one hands its text to the outer one; the inner one now encloses in the outer.
        middle.reset();
        EXPECT_EQ(DiagnosticCapture::GetCurrent(), &inner);
        EXPECT_EQ(Text(outer), "middle");
        EXPECT_EQ(Text(inner), "inner");
    }
    EXPECT_EQ(DiagnosticCapture::GetCurrent(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "middle\ninner\n");
}

TEST(DiagnosticCaptureThreaded, CapturesBelongToTheThreadThatOpenedThem)
{
    testing::internal::CaptureStderr();
    DiagnosticCapture capture;
    std::thread worker([] {
        EXPECT_EQ(DiagnosticCapture::GetCurrent(), nullptr);
        ReportDiagnostic("from the worker");
    });
    worker.join();
    ReportDiagnostic("from the main thread");
    EXPECT_EQ(Text(capture), "from the main thread");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "from the worker\n");
    // Empties the capture before it closes, so the standard error text read just above stays the
    // only output.
    capture.TakeText();
}
