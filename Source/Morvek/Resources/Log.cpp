/*
 * Static writers reach the one live Log through a file-scope pointer that the constructor sets and
 * the destructor clears only if it still points at itself. On the main thread a message is
 * formatted and printed to the console, where quiet mode passes only errors. It is then written
 * and flushed to the log file if one is open, and sent as the log-message event while inWrite_ is
 * set. Off the main thread both writers only push the message into threadMessages_ under
 * logMutex_. Raw writes also go to the raw sink before any instance check.
 */
#include <Morvek/Resources/Log.h>

#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Resources/File.h>

namespace Morvek
{

namespace
{

// Indexed by level, so the order must match LOG_DEBUG through LOG_ERROR (0 to 3); Write
// range-checks level before indexing.
const char* const levelPrefixes[] = {"DEBUG", "INFO", "WARNING", "ERROR"};

/// The one log of the process; null unless a Log exists.
Log* logInstance = nullptr;

/// Receiver of main-thread raw writes; set and called on the main thread only.
Log::RawSink rawSink = nullptr;
void* rawSinkUserData = nullptr;

}

Log::Log(Context* context) : Object(context) { logInstance = this; }

Log::~Log()
{
    // A later Log replaces the instance, so destroying an earlier one leaves the later one in
    // place.
    if (logInstance == this)
        logInstance = nullptr;
}

void Log::Open(const String& fileName)
{
    if (fileName.Empty())
        return;
    if (logFile_ && logFile_->IsOpen())
    {
        // Reopening the same name keeps the current file and logs nothing.
        if (logFile_->GetName() == fileName)
            return;
        Close();
    }

    logFile_ = new File(context_);
    // The success message is written after the file is set, so it becomes the first line of the
    // new file.
    if (logFile_->Open(fileName, FILE_WRITE))
        Write(LOG_INFO, "Opened log file " + fileName);
    else
    {
        // Reset before writing the error, so Write finds no file and the failure reaches only the
        // console and the event.
        logFile_.Reset();
        Write(LOG_ERROR, "Failed to create log file " + fileName);
    }
}

void Log::Close()
{
    if (logFile_ && logFile_->IsOpen())
    {
        logFile_->Close();
        logFile_.Reset();
    }
}

void Log::Write(int level, const String& message)
{
    // Off the main thread the level, range and quiet checks are skipped: the message is only
    // queued, or dropped if no Log exists.
    if (!Thread::IsMainThread())
    {
        if (logInstance)
        {
            MutexLock lock(logInstance->logMutex_);
            logInstance->threadMessages_.Push(StoredLogMessage{message, level, false});
        }
        return;
    }

    // Messages below the level, and any level outside the named ones, are not written.
    if (!logInstance || level < logInstance->level_ || level < LOG_DEBUG || level >= LOG_NONE || logInstance->inWrite_)
        return;

    // Level 2 with message "x" gives "WARNING: x", and with time stamps on "[stamp] WARNING: x".
    String formattedMessage = levelPrefixes[level];
    formattedMessage += ": " + message;
    // Keeps the text without prefix or stamp.
    logInstance->lastMessage_ = message;

    if (logInstance->timeStamp_)
        formattedMessage = "[" + Time::GetTimeStamp() + "] " + formattedMessage;

    if (logInstance->quiet_)
    {
        if (level == LOG_ERROR)
            PrintUnicodeLine(formattedMessage, true);
    }
    else
        PrintUnicodeLine(formattedMessage, level == LOG_ERROR);

    if (logInstance->logFile_)
    {
        logInstance->logFile_->WriteLine(formattedMessage);
        // Flushed per message so the file holds every line written so far.
        logInstance->logFile_->Flush();
    }

    // Set before sending, so any Write or WriteRaw from a receiver returns early; cleared once
    // every receiver has run.
    logInstance->inWrite_ = true;
    using namespace LogMessage;
    VariantMap& eventData = logInstance->GetEventDataMap();
    eventData[P_MESSAGE] = formattedMessage;
    eventData[P_LEVEL] = level;
    logInstance->SendEvent(E_LOGMESSAGE, eventData);
    logInstance->inWrite_ = false;
}

void Log::SetRawSink(RawSink sink, void* userData)
{
    rawSink = sink;
    rawSinkUserData = userData;
}

void Log::WriteRaw(const String& message, bool error)
{
    if (!Thread::IsMainThread())
    {
        if (logInstance)
        {
            MutexLock lock(logInstance->logMutex_);
            logInstance->threadMessages_.Push(StoredLogMessage{message, LOG_RAW, error});
        }
        return;
    }

    // The sink runs before the instance and inWrite_ checks, so it gets main-thread raw text even
    // with no Log or during an event send.
    if (rawSink)
        rawSink(message, rawSinkUserData);

    if (!logInstance || logInstance->inWrite_)
        return;

    logInstance->lastMessage_ = message;

    if (logInstance->quiet_)
    {
        if (error)
            PrintUnicode(message, true);
    }
    else
        PrintUnicode(message, error);

    if (logInstance->logFile_)
    {
        // Written as is, with no newline added.
        logInstance->logFile_->Write(message.CString(), message.Length());
        logInstance->logFile_->Flush();
    }

    logInstance->inWrite_ = true;
    using namespace LogMessage;
    VariantMap& eventData = logInstance->GetEventDataMap();
    eventData[P_MESSAGE] = message;
    // Raw text has no level of its own; the event reports error or info from the flag.
    eventData[P_LEVEL] = error ? LOG_ERROR : LOG_INFO;
    logInstance->SendEvent(E_LOGMESSAGE, eventData);
    logInstance->inWrite_ = false;
}

}
