// The file system subsystem and the path utilities.
#pragma once

#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/List.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Vector.h>

namespace Morvek
{

class AsyncExecRequest;

/// Directory scan flag: report files.
static const unsigned SCAN_FILES = 0x1;
/// Directory scan flag: report directories.
static const unsigned SCAN_DIRS = 0x2;
/// Directory scan flag: also report, and descend into, hidden entries (names starting with ".").
static const unsigned SCAN_HIDDEN = 0x4;

/// Queries and changes the file system, and runs system commands and programs.
///
/// Paths are internal paths: UTF-8 with "/" separators, directories usually with a trailing slash.
/// Every operation reports failure only through its result. Changed only on the main thread; the
/// queries FileExists, DirExists, GetProgramDir and CheckAccess may also be made from other threads once
/// the program directory has been asked for on the main thread.
class FileSystem : public Object
{
    MORVEK_OBJECT(FileSystem, Object);

public:
    /// Subscribes to "BeginFrame" (to report finished asynchronous commands) and runs console commands.
    explicit FileSystem(Context* context);
    /// Waits for every asynchronous command still running.
    ~FileSystem() override;

    /// Make a directory the process's current directory.
    bool SetCurrentDir(const String& pathName);
    /// Create one directory (parents are not created). True also when the directory already exists.
    bool CreateDir(const String& pathName);
    /// Whether "ConsoleCommand" events addressed to "FileSystem" run as system commands.
    void SetExecuteConsoleCommands(bool enable);

    /// Run a command line through the shell and wait for its exit code (-1 when it could not run). With
    /// redirection its standard output is discarded and its standard error is captured in a file and
    /// handed to the log.
    int SystemCommand(const String& commandLine, bool redirectStdOutToLog = false);
    /// Run a program with its arguments (passed exactly as given) and wait for its exit code.
    int SystemRun(const String& fileName, const Vector<String>& arguments);
    /// Start a command line on a thread of its own; "AsyncExecFinished" reports its end. Returns the
    /// request ID, or M_MAX_UNSIGNED when refused.
    unsigned SystemCommandAsync(const String& commandLine);
    /// Start a program on a thread of its own; "AsyncExecFinished" reports its end. Returns the request
    /// ID, or M_MAX_UNSIGNED when refused.
    unsigned SystemRunAsync(const String& fileName, const Vector<String>& arguments);
    /// Open an existing file or directory with the desktop's handler. The mode names the action on
    /// systems that have several; here there is only the default one.
    bool SystemOpen(const String& fileName, const String& mode = String::EMPTY);

    /// Copy a file. Copying a file onto itself is refused.
    bool Copy(const String& srcFileName, const String& destFileName);
    /// Move a file or directory. Never replaces an existing destination.
    bool Rename(const String& srcFileName, const String& destFileName);
    /// Delete a file.
    bool Delete(const String& fileName);
    /// Set the modification time of a file (seconds since 1970), keeping its access time.
    bool SetLastModifiedTime(const String& fileName, unsigned newTime);

    /// The process's current directory, with a trailing slash.
    String GetCurrentDir() const;
    bool GetExecuteConsoleCommands() const { return executeConsoleCommands_; }
    /// Whether access is limited to registered directories.
    bool HasRegisteredPaths() const { return allowedPaths_.Size() > 0; }
    /// Whether a directory may be accessed.
    bool CheckAccess(const String& pathName) const;
    /// Modification time of a file in seconds since 1970; 0 when it cannot be read.
    unsigned GetLastModifiedTime(const String& fileName) const;
    /// Whether the path names an existing file (anything but a directory).
    bool FileExists(const String& fileName) const;
    /// Whether the path names an existing directory.
    bool DirExists(const String& pathName) const;
    /// List the entries of a directory matching a filter ("*", "*.*" or "*.ext"; directories are never
    /// filtered) by SCAN_ flags, sorted by name, "." and ".." included. Names are relative to the scanned
    /// directory. A recursive scan never enters a directory it is already inside (through links).
    void ScanDir(Vector<String>& result, const String& pathName, const String& filter, unsigned flags,
        bool recursive) const;
    /// The program's directory, or the current directory when only that one holds "Data" or "CoreData".
    String GetProgramDir() const;
    /// The user's documents folder with a trailing slash; empty when unknown.
    String GetUserDocumentsDir() const;
    /// The per-user preferences directory of an organisation and application (created when missing),
    /// with a trailing slash; empty on failure.
    String GetAppPreferencesDir(const String& org, const String& app) const;

    /// The asynchronous requests still to be reported, in order of starting.
    const List<AsyncExecRequest*>& GetAsyncExecQueue() const { return asyncExecQueue_; }

private:
    struct ScanPosition;

    void ScanDirInternal(Vector<String>& result, String path, const String& startPath, const String& extension,
        unsigned flags, bool recursive, ScanPosition* parent) const;
    void HandleBeginFrame(StringHash eventType, VariantMap& eventData);
    void HandleConsoleCommand(StringHash eventType, VariantMap& eventData);

    /// Directory prefixes (with trailing slash) to which access is limited; empty means no limit.
    HashSet<String> allowedPaths_;
    /// Found on first use and kept.
    mutable String programDir_;
    /// Running and finished asynchronous requests, in order of starting.
    List<AsyncExecRequest*> asyncExecQueue_;
    unsigned nextAsyncExecID_ = 1;
    bool executeConsoleCommands_ = false;
};

/// Split a path into its directory (with trailing slash), file name and extension (with its dot).
void SplitPath(const String& fullPath, String& pathName, String& fileName, String& extension,
    bool lowercaseExtension = true);
/// The directory part of a path, with a trailing slash; empty when there is no "/".
String GetPath(const String& fullPath);
/// The file name without directory and extension.
String GetFileName(const String& fullPath);
/// The extension with its dot; empty when there is none.
String GetExtension(const String& fullPath, bool lowercaseExtension = true);
/// The file name followed by its extension.
String GetFileNameAndExtension(const String& fileName, bool lowercaseExtension = false);
/// The path with its extension replaced (the new extension includes its dot).
String ReplaceExtension(const String& fullPath, const String& newExtension);
/// Trimmed, "\\" turned into "/", and a "/" appended when not empty and not already there.
String AddTrailingSlash(const String& pathName);
/// Trimmed, "\\" turned into "/", and one trailing "/" removed.
String RemoveTrailingSlash(const String& pathName);
/// The path up to and including the "/" before its last component; empty when there is none.
String GetParentPath(const String& path);
/// The path with every "\\" turned into "/".
String GetInternalPath(const String& pathName);
/// The path in the operating system's form: internal paths already are, so only "\\" becomes "/".
String GetNativePath(const String& pathName);
/// The native path as UTF-16.
WString GetWideNativePath(const String& pathName);
/// Whether a path is absolute: starts with "/", or with a drive letter and ":".
bool IsAbsolutePath(const String& pathName);

}
