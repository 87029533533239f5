// The logging subsystem.
#pragma once

#include <Morvek/Foundation/List.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/String.h>

namespace Morvek
{

class File;

/// Debug message level.
static const int LOG_DEBUG = 0;
/// Informative message level.
static const int LOG_INFO = 1;
/// Warning message level.
static const int LOG_WARNING = 2;
/// Error message level.
static const int LOG_ERROR = 3;
/// Level that suppresses every message.
static const int LOG_NONE = 4;
/// Level of raw messages queued from other threads.
static const int LOG_RAW = -1;

/// A message written off the main thread, kept for the log.
struct StoredLogMessage
{
    String message_;
    int level_;
    bool error_;
};

/// Leveled messages with optional time stamps, written to the console, a log file and as "LogMessage".
///
/// The engine never creates a Log, so the process-wide instance stays null and the static writers return
/// at once: no output, no log file, no event. Constructing one makes it the instance until it is destroyed.
class Log : public Object
{
    MORVEK_OBJECT(Log, Object);

public:
    explicit Log(Context* context);
    ~Log() override;

    /// Open a log file (closing the one open). An empty name or the file already open does nothing.
    void Open(const String& fileName);
    /// Close the log file.
    void Close();
    /// Lowest level written (not range-checked).
    void SetLevel(int level) { level_ = level; }
    /// Prefix messages with the date and time.
    void SetTimeStamp(bool enable) { timeStamp_ = enable; }
    /// In quiet mode only errors reach the console.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    int GetLevel() const { return level_; }
    bool GetTimeStamp() const { return timeStamp_; }
    const String& GetLastMessage() const { return lastMessage_; }
    bool IsQuiet() const { return quiet_; }

    /// Write a message at a level. Off the main thread it is queued instead.
    static void Write(int level, const String& message);
    /// Write a message as it is, without prefix or newline. Off the main thread it is queued instead.
    static void WriteRaw(const String& message, bool error = false);

    /// Receiver of raw writes made on the main thread, called whether or not a log exists, so that tools
    /// and tests can take text that the engine itself never outputs. Null removes it.
    using RawSink = void (*)(const String& message, void* userData);
    static void SetRawSink(RawSink sink, void* userData = nullptr);

private:
    /// Guards threadMessages_.
    Mutex logMutex_;
    /// Messages written off the main thread.
    List<StoredLogMessage> threadMessages_;
    SharedPtr<File> logFile_;
    String lastMessage_;
    int level_ = LOG_INFO;
    bool timeStamp_ = true;
    /// Set while "LogMessage" is being sent, so that its receivers cannot log recursively.
    bool inWrite_ = false;
    bool quiet_ = false;
};

}
