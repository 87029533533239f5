/*
 * Tests the static Log::Write and Log::WriteRaw calls, which the tests expect to do nothing until
 * a Log object exists and then to print to standard output or error, append to the open file and
 * send a LogMessage event. MessageRecorder subscribes to that event and stores each (message,
 * level) pair, while Captured collects the console output of a lambda. Each test builds a fresh
 * Context and, where needed, a Log. The threaded tests check that writes made on another thread
 * reach none of these outputs.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Resources/Log.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Morvek;
namespace fs = std::filesystem;

namespace
{

// Converts through c_str, so a std::string with an embedded zero byte would be cut at that byte.
String S(const std::string& text) { return String(text.c_str()); }

/// Records "LogMessage" events as (message, level) pairs.
class MessageRecorder : public Object
{
    MORVEK_OBJECT(MessageRecorder, Object);

public:
    explicit MessageRecorder(Context* context) : Object(context)
    {
        // Subscribing in the constructor means only messages logged after the recorder exists are
        // stored.
        SubscribeToEvent(E_LOGMESSAGE, MORVEK_HANDLER(MessageRecorder, HandleMessage));
    }

    void HandleMessage(StringHash, VariantMap& eventData)
    {
        using namespace LogMessage;
        // The expectations in the tests show that the nested Write below neither reaches the
        // console nor adds a second recorded message.
        messages_.emplace_back(eventData[P_MESSAGE].GetString().CString(), eventData[P_LEVEL].GetInt());
        // A receiver that logs in turn must not loop.
        Log::Write(LOG_ERROR, "from a receiver");
    }

    std::vector<std::pair<std::string, int>> messages_;
};

using Messages = std::vector<std::pair<std::string, int>>;

/// Runs a writer and returns what it printed to standard output and standard error.
template <class Writer> std::pair<std::string, std::string> Captured(Writer writer)
{
    // Both streams are captured before the writer runs and read back after it, so output from the
    // Log's constructor or from an Open outside the lambda is not included.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    writer();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {out, err};
}

} // namespace

TEST(Log, WithoutALogNothingIsWritten)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<MessageRecorder> recorder(new MessageRecorder(context));
    const auto output = Captured([] {
        Log::Write(LOG_ERROR, "error");
        Log::Write(LOG_INFO, "info");
        Log::WriteRaw("raw", true);
        Log::WriteRaw("raw");
    });
    EXPECT_EQ("", output.first);
    EXPECT_EQ("", output.second);
    // No Log exists, so the recorder also sees no event.
    EXPECT_TRUE(recorder->messages_.empty());
}

TEST(LogThreaded, WithoutALogOtherThreadsWriteNothing)
{
    SharedPtr<Context> context(new Context());
    const auto output = Captured([] {
        std::thread writer([] {
            Log::Write(LOG_ERROR, "error");
            Log::WriteRaw("raw", true);
        });
        writer.join();
    });
    EXPECT_EQ("", output.first);
    EXPECT_EQ("", output.second);
}

TEST(Log, CreatedLogWritesConsoleFileAndEvent)
{
    SharedPtr<Context> context(new Context());
    MorvekTest::TempDirectory temp;
    // Creating the Log is what makes the static Write calls take effect; its default level is
    // LOG_INFO.
    SharedPtr<Log> log(new Log(context));
    SharedPtr<MessageRecorder> recorder(new MessageRecorder(context));
    log->SetTimeStamp(false);
    EXPECT_EQ(String("Log"), log->GetTypeName());
    EXPECT_EQ(LOG_INFO, log->GetLevel());

    const std::string logName = temp / "game log.txt";
    auto output = Captured([&] { log->Open(S(logName)); });
    EXPECT_EQ("INFO: Opened log file " + logName + "\n", output.first);

    output = Captured([] {
        // Of these six writes, only the warning, the error and the raw text pass. DEBUG is below
        // INFO, while LOG_NONE and 7 are dropped.
        Log::Write(LOG_DEBUG, "hidden below the level");
        Log::Write(LOG_WARNING, "careful");
        Log::Write(LOG_ERROR, "broken");
        Log::Write(LOG_NONE, "never");
        Log::Write(7, "out of range");
        Log::WriteRaw("raw text");
    });
    // Warnings go to standard output and errors to standard error. Raw text gets no prefix and no
    // newline.
    EXPECT_EQ("WARNING: careful\nraw text", output.first);
    EXPECT_EQ("ERROR: broken\n", output.second);
    EXPECT_EQ(String("raw text"), log->GetLastMessage());

    // Raw text is reported with level LOG_INFO. With time stamps off, each event message is just
    // the prefix and the text.
    EXPECT_EQ((Messages{{"INFO: Opened log file " + logName, LOG_INFO}, {"WARNING: careful", LOG_WARNING},
                  {"ERROR: broken", LOG_ERROR}, {"raw text", LOG_INFO}}),
        recorder->messages_);

    log->SetQuiet(true);
    output = Captured([] {
        Log::Write(LOG_WARNING, "quiet warning");
        Log::WriteRaw("quiet raw");
        Log::WriteRaw("raw error", true);
    });
    EXPECT_EQ("", output.first);
    // Quiet mode silences normal console output, but raw text written as an error still reaches
    // standard error. The file at 130 shows that all three writes were still saved.
    EXPECT_EQ("raw error", output.second);

    log->Close();
    // The file ends each formatted line with \r\n, where the console uses \n. Raw writes add no
    // line end, so "raw text" runs straight into the next line.
    EXPECT_EQ("INFO: Opened log file " + logName +
            "\r\nWARNING: careful\r\nERROR: broken\r\nraw text"
            "WARNING: quiet warning\r\nquiet rawraw error",
        MorvekTest::TempDirectory::ReadFile(logName));
}

TEST(Log, TimeStampAndFailedOpen)
{
    SharedPtr<Context> context(new Context());
    MorvekTest::TempDirectory temp;
    SharedPtr<Log> log(new Log(context));
    // Time stamps are on by default here, and the failure is reported as an error on standard
    // error.
    const auto output = Captured([&] { log->Open(S(temp / "missing dir/log.txt")); });
    // "[Www Mmm dd hh:mm:ss yyyy] ERROR: ..."
    ASSERT_GT(output.second.size(), 27u);
    EXPECT_EQ('[', output.second[0]);
    // The stamp "[Www Mmm dd hh:mm:ss yyyy]" is 26 characters, so index 25 is the closing bracket.
    // The size check at 143 keeps the substr in range.
    EXPECT_EQ("] ERROR: Failed to create log file " + (temp / "missing dir/log.txt") + "\n", output.second.substr(25));
    // A failed Open does not create the missing parent directory.
    EXPECT_FALSE(fs::exists(temp / "missing dir"));
}

TEST(LogThreaded, OtherThreadsOnlyQueueTheirMessages)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Log> log(new Log(context));
    SharedPtr<MessageRecorder> recorder(new MessageRecorder(context));
    const auto output = Captured([] {
        std::thread writer([] {
            for (int i = 0; i < 100; ++i)
            {
                Log::Write(LOG_ERROR, "from a worker");
                Log::WriteRaw("raw from a worker", true);
            }
        });
        // The main thread writes at the same time.
        Log::WriteRaw("main");
        writer.join();
    });
    // Neither the worker's 200 writes nor its raw errors appear anywhere. Only the main thread's
    // "main" is printed, stored as the last message and sent as an event.
    EXPECT_EQ("main", output.first);
    EXPECT_EQ("", output.second);
    EXPECT_EQ(String("main"), log->GetLastMessage());
    EXPECT_EQ((Messages{{"main", LOG_INFO}}), recorder->messages_);
}
