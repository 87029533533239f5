// The engine's one platform layer: every operating-system call the engine makes goes through here.
//
// The engine was designed around a desktop OS with wide-character kernel calls; on Linux those are
// replaced by the POSIX and SDL2 functions below. Everything here is plain C/C++ (const char*,
// std::string, fixed-width integers) so that the layer depends on no engine type.
//
// Sections: clocks and sleeping; threads; the process; directories; running programs; console; message box;
// processors; floating point; files.
// Keep new functions in the section they belong to, or add a section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Morvek
{
namespace Platform
{

// ---------------------------------------------------------------------------------------------------
// Clocks and sleeping. All clocks are monotonic (CLOCK_MONOTONIC): they never jump with the wall clock.

/// Millisecond clock as a wrapping 32-bit count (it wraps every ~49.7 days). Callers take differences
/// in unsigned 32-bit arithmetic, so a single wrap inside an interval is harmless.
uint32_t GetTickMs();

/// Shift the millisecond clock by a constant. The clock's origin is arbitrary anyway; this lets a
/// program (or a test) place the 32-bit wrap where it wants it. Safe to call from any thread.
void SetTickOffsetMs(uint32_t offset);

/// Ticks per second of GetCounter.
constexpr int64_t COUNTER_FREQUENCY = 1000000;

/// High-resolution counter in microseconds since an arbitrary origin; 63 bits of microseconds do not
/// overflow for centuries.
int64_t GetCounter();

/// Suspend the calling thread for at least ms milliseconds (interrupted sleeps are resumed for the
/// remaining time). Sleep(0) only yields the rest of the time slice.
void Sleep(unsigned ms);

/// Ask for a timer resolution of ms milliseconds, matched later by EndTimerPeriod of the same value.
/// The monotonic clocks and nanosleep are already fine-grained here, so requests are only recorded.
void BeginTimerPeriod(unsigned ms);
/// End a request made with BeginTimerPeriod(ms). An end without a matching begin is ignored.
void EndTimerPeriod(unsigned ms);
/// Number of timer-period requests begun and not yet ended.
unsigned GetNumTimerPeriods();
/// Value of the most recent request still in force, 0 when none is.
unsigned GetTimerPeriod();

/// Wall-clock seconds since 1970-01-01 00:00 UTC.
int64_t GetSecondsSinceEpoch();
/// Break a wall-clock time into local calendar fields (the process's time zone). False when the
/// time cannot be represented.
bool GetLocalTime(int64_t secondsSinceEpoch, std::tm& result);

// ---------------------------------------------------------------------------------------------------
// Threads.

/// Kernel identifier of the calling thread; never 0, so 0 can mean "no thread".
uint64_t GetCurrentThreadId();

// ---------------------------------------------------------------------------------------------------
// The process.

/// Absolute path of the running executable (from /proc/self/exe), or "" when it cannot be read.
std::string GetProgramPath();

/// Value of an environment variable, or null when it is not set (an empty value is still "set").
const char* GetEnvironmentVariable(const char* name);

// ---------------------------------------------------------------------------------------------------
// Directories: paths are UTF-8 with "/" separators. Symbolic links are followed, except where noted.

/// What a path names.
enum class PathKind
{
    None,
    File,
    Directory
};

/// What the path names: a directory, anything else that exists (a file), or nothing.
PathKind GetPathKind(const char* path);

/// Make the path the process's current directory.
bool SetCurrentDirectory(const char* path);
/// The process's current directory (absolute, no trailing slash), or "" when it cannot be read.
std::string GetCurrentDirectory();

/// Create one directory; its parent must exist. True also when a directory of that name already exists.
bool CreateDirectory(const char* path);
/// Delete a file (never a directory). A symbolic link is deleted itself, not its target.
bool DeleteFile(const char* path);
/// Move a file or directory to a new name. Never replaces an existing destination: false then.
bool RenameFile(const char* source, const char* destination);
/// Whether two paths name the same existing file (also through links).
bool IsSameFile(const char* first, const char* second);

/// One entry of a directory listing.
struct DirectoryEntry
{
    std::string name;
    /// The entry is a directory or a link to one.
    bool directory = false;
    /// Identity of the directory an entry names (device and inode), to recognise a directory met again.
    uint64_t device = 0;
    uint64_t inode = 0;
};

/// List a directory, "." and ".." included, sorted by name (byte order). False, with no entries, when the
/// directory cannot be read. An entry whose link cannot be followed is listed as a file.
bool ReadDirectory(const char* path, std::vector<DirectoryEntry>& entries);
/// Device and inode of an existing directory; false when the path is not one.
bool GetDirectoryIdentity(const char* path, uint64_t& device, uint64_t& inode);
/// Name of an entry of a directory that equals the given name ignoring ASCII letter case and is a
/// directory (or a link to one) when asked for, else anything else; the first such name in byte order
/// when several qualify. False when there is none or the directory cannot be read.
bool FindEntryIgnoringCase(const char* directory, const char* name, bool wantDirectory, std::string& result);

/// Modification time of a file in seconds since 1970; false when it cannot be read.
bool GetModificationTime(const char* path, int64_t& seconds);
/// Set the modification time of a file, keeping its access time.
bool SetModificationTime(const char* path, int64_t seconds);

/// The user's documents folder: XDG_DOCUMENTS_DIR, else $HOME/Documents when it is a directory, else
/// $HOME; no trailing slash; "" when none of them is set.
std::string GetDocumentsDirectory();
/// The per-user preferences directory of an organisation and application (created when missing), with
/// a trailing slash; "" on failure.
std::string GetPreferencesDirectory(const char* organisation, const char* application);

// ---------------------------------------------------------------------------------------------------
// Running programs. Exit codes are the process's exit status, or -1 when it could not be started or did
// not exit normally (killed by a signal). Children inherit the environment and the current directory.

/// The text as one /bin/sh word: single-quoted, embedded single quotes escaped.
std::string QuoteForShell(const std::string& text);

/// Run a command line with /bin/sh -c and wait for it. With discardOutput its standard output is thrown
/// away instead of reaching the process's own.
int RunShellCommand(const char* commandLine, bool discardOutput = false);

/// Run a program (searched on PATH when the name has no "/") with the arguments exactly as given, and
/// wait for it.
int RunProgram(const char* fileName, const std::vector<std::string>& arguments);

/// Open a file or directory with the desktop's handler (xdg-open), without waiting for the handler.
/// False when xdg-open is missing or cannot be started.
bool OpenDocument(const char* path);

// ---------------------------------------------------------------------------------------------------
// Console: the process's standard streams.

/// Write bytes to standard output, or standard error when error is true, and flush them so that they
/// appear in order with the other stream.
void WriteConsole(const char* text, size_t length, bool error);

/// Whether standard input is a terminal.
bool IsInputTerminal();

/// Result of ReadConsoleByte when nothing is waiting.
constexpr int CONSOLE_NO_INPUT = -1;
/// Result of ReadConsoleByte when standard input is closed (end of file, hang-up or error).
constexpr int CONSOLE_CLOSED = -2;

/// Take one byte from standard input without waiting: the byte (0-255), CONSOLE_NO_INPUT or
/// CONSOLE_CLOSED. On a terminal the first call turns off its line editing and echo (the caller edits
/// and echoes instead) while keeping the control keys; the terminal is restored when the process exits.
/// A background job gets CONSOLE_NO_INPUT from its terminal instead of being stopped for reading it.
int ReadConsoleByte();

// ---------------------------------------------------------------------------------------------------
// Message box.

/// Whether a graphical display is available (DISPLAY or WAYLAND_DISPLAY set and not empty).
bool HasDisplay();

/// Show a modal message box with an OK button and no owner window; returns when the user closes it.
/// Returns false without showing anything when there is no display or the box cannot be shown.
bool ShowMessageBox(const char* title, const char* message);

// ---------------------------------------------------------------------------------------------------
// Processors. Both counts are at least 1 and never exceed what the process may run on
// (sched_getaffinity of the calling thread).

/// Physical cores: the CPU identification's count when it is plausible, else the distinct cores of the
/// sysfs topology; limited to the cores of the CPUs the calling thread may run on.
unsigned GetNumPhysicalCPUs();

/// Logical processors: the CPU identification's count when it is plausible, limited to the CPUs the
/// calling thread may run on; else that number of CPUs.
unsigned GetNumLogicalCPUs();

// ---------------------------------------------------------------------------------------------------
// Floating point.

/// Set the calling thread's floating-point rounding to nearest. The setting is per thread.
void SetFloatRoundingToNearest();

// ---------------------------------------------------------------------------------------------------
// Files. Paths are UTF-8 with "/" separators. Only regular files open (a directory, device or pipe
// never does), and every handle is closed on exec so that child processes do not inherit it.
// Reads and writes go through the C library's buffered streams; a handle is used by one thread at a
// time, so the streams skip their internal locking.

/// An open file. Opaque; only the functions below use it.
struct FileHandle;

/// How a file is opened, as the C library's "rb", "wb", "r+b" and "w+b".
enum class FileOpenMode
{
    /// Read an existing file.
    Read,
    /// Write a file, created when missing and emptied when present.
    Write,
    /// Read and write an existing file, keeping its contents.
    ReadWrite,
    /// Read and write a file, created when missing and emptied when present.
    ReadWriteCreate
};

/// Open a regular file. Returns null when the path is missing, not a regular file or not accessible.
FileHandle* OpenFile(const char* path, FileOpenMode mode);

/// Close a file (null is ignored). Data buffered for writing is written first.
void CloseFile(FileHandle* file);

/// Read up to size bytes at the file position; returns the count read (short at the end or on error).
size_t ReadFile(FileHandle* file, void* dest, size_t size);

/// Write size bytes at the file position; returns the count written (short on error).
size_t WriteFile(FileHandle* file, const void* data, size_t size);

/// Move the file position to a byte offset from the start; past the end is allowed (a write there
/// extends the file). Also ends a run of reads or writes, as switching between the two requires.
bool SeekFile(FileHandle* file, uint64_t position);

/// Size in bytes of the open file as on disk; data still buffered for writing is not counted.
uint64_t GetFileSize(FileHandle* file);

/// Hand data buffered for writing to the operating system.
bool FlushFile(FileHandle* file);

} // namespace Platform
} // namespace Morvek
