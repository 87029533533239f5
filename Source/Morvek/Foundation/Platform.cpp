#include <Morvek/Foundation/Platform.h>

#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_messagebox.h>
#include <SDL2/SDL_stdinc.h>
#include <libcpuid/libcpuid.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace Morvek
{
namespace Platform
{

// ---------------------------------------------------------------------------------------------------
// Clocks and sleeping.

namespace
{

std::atomic<uint32_t> tickOffset{0};

timespec MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

} // namespace

uint32_t GetTickMs()
{
    const timespec now = MonotonicNow();
    const uint64_t ms = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
    return (uint32_t)ms + tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffsetMs(uint32_t offset) { tickOffset.store(offset, std::memory_order_relaxed); }

int64_t GetCounter()
{
    const timespec now = MonotonicNow();
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

void Sleep(unsigned ms)
{
    if (!ms)
    {
        sched_yield();
        return;
    }
    timespec remaining;
    remaining.tv_sec = ms / 1000;
    remaining.tv_nsec = (long)(ms % 1000) * 1000000L;
    // A signal cuts the sleep short; sleep on for what is left.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR)
    {
    }
}

namespace
{

// Requests in force, most recent last. A handful at most, so a guarded vector is plenty.
std::mutex timerPeriodLock;
std::vector<unsigned> timerPeriods;

} // namespace

void BeginTimerPeriod(unsigned ms)
{
    std::lock_guard<std::mutex> lock(timerPeriodLock);
    timerPeriods.push_back(ms);
}

void EndTimerPeriod(unsigned ms)
{
    std::lock_guard<std::mutex> lock(timerPeriodLock);
    for (size_t i = timerPeriods.size(); i-- > 0;)
    {
        if (timerPeriods[i] == ms)
        {
            timerPeriods.erase(timerPeriods.begin() + (std::ptrdiff_t)i);
            return;
        }
    }
}

unsigned GetNumTimerPeriods()
{
    std::lock_guard<std::mutex> lock(timerPeriodLock);
    return (unsigned)timerPeriods.size();
}

unsigned GetTimerPeriod()
{
    std::lock_guard<std::mutex> lock(timerPeriodLock);
    return timerPeriods.empty() ? 0u : timerPeriods.back();
}

int64_t GetSecondsSinceEpoch()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t)now.tv_sec;
}

bool GetLocalTime(int64_t secondsSinceEpoch, std::tm& result)
{
    const time_t seconds = (time_t)secondsSinceEpoch;
    return localtime_r(&seconds, &result) != nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Threads.

uint64_t GetCurrentThreadId()
{
    // A thread's identifier never changes, and the kernel call costs about a microsecond on
    // virtual machines: every event send asks for it.
    static thread_local const uint64_t currentThreadId = (uint64_t)gettid();
    return currentThreadId;
}

// ---------------------------------------------------------------------------------------------------
// The process.

std::string GetProgramPath()
{
    std::string path(256, '\0');
    for (;;)
    {
        const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
        if (length < 0)
            return std::string();
        // readlink truncates silently: a result that fills the buffer may be cut short.
        if ((size_t)length < path.size())
        {
            path.resize((size_t)length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

const char* GetEnvironmentVariable(const char* name) { return name ? getenv(name) : nullptr; }

// ---------------------------------------------------------------------------------------------------
// Directories.

PathKind GetPathKind(const char* path)
{
    struct stat info;
    if (!path || stat(path, &info) != 0)
        return PathKind::None;
    return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::File;
}

bool SetCurrentDirectory(const char* path) { return path && chdir(path) == 0; }

std::string GetCurrentDirectory()
{
    std::string path(256, '\0');
    for (;;)
    {
        if (getcwd(&path[0], path.size()))
        {
            path.resize(strlen(path.c_str()));
            return path;
        }
        if (errno != ERANGE)
            return std::string();
        path.resize(path.size() * 2);
    }
}

bool CreateDirectory(const char* path)
{
    if (!path)
        return false;
    if (mkdir(path, 0777) == 0)
        return true;
    // A file of that name is in the way: the directory was not made.
    return errno == EEXIST && GetPathKind(path) == PathKind::Directory;
}

bool DeleteFile(const char* path) { return path && unlink(path) == 0; }

bool RenameFile(const char* source, const char* destination)
{
    if (!source || !destination)
        return false;
    if (renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse replacing by itself: test first (a race with another writer remains).
    struct stat info;
    if (lstat(destination, &info) == 0 || errno != ENOENT)
        return false;
    return rename(source, destination) == 0;
}

bool IsSameFile(const char* first, const char* second)
{
    struct stat firstInfo;
    struct stat secondInfo;
    if (!first || !second || stat(first, &firstInfo) != 0 || stat(second, &secondInfo) != 0)
        return false;
    return firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
}

bool ReadDirectory(const char* path, std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    DIR* dir = path ? opendir(path) : nullptr;
    if (!dir)
        return false;
    const int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir))
    {
        DirectoryEntry result;
        result.name = entry->d_name;
        struct stat info;
        if (fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
        {
            result.directory = true;
            result.device = (uint64_t)info.st_dev;
            result.inode = (uint64_t)info.st_ino;
        }
        entries.push_back(std::move(result));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
        [](const DirectoryEntry& lhs, const DirectoryEntry& rhs) { return lhs.name < rhs.name; });
    return true;
}

// Letter case is ASCII only, whatever the locale.
static bool EqualsIgnoringAsciiCase(const char* lhs, const char* rhs, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        char l = lhs[i];
        char r = rhs[i];
        if (l >= 'A' && l <= 'Z')
            l = static_cast<char>(l + ('a' - 'A'));
        if (r >= 'A' && r <= 'Z')
            r = static_cast<char>(r + ('a' - 'A'));
        if (l != r)
            return false;
    }
    return true;
}

bool FindEntryIgnoringCase(const char* directory, const char* name, bool wantDirectory, std::string& result)
{
    result.clear();
    DIR* dir = directory && name ? opendir(directory) : nullptr;
    if (!dir)
        return false;
    const int dirFd = dirfd(dir);
    const size_t length = strlen(name);
    bool found = false;
    // Only names of the same length and letters are looked at closely, so big directories stay cheap.
    while (dirent* entry = readdir(dir))
    {
        if (strlen(entry->d_name) != length || !EqualsIgnoringAsciiCase(entry->d_name, name, length))
            continue;
        if (found && strcmp(entry->d_name, result.c_str()) >= 0)
            continue;
        struct stat info;
        const bool isDirectory = fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        if (isDirectory != wantDirectory)
            continue;
        result = entry->d_name;
        found = true;
    }
    closedir(dir);
    return found;
}

bool GetDirectoryIdentity(const char* path, uint64_t& device, uint64_t& inode)
{
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    device = (uint64_t)info.st_dev;
    inode = (uint64_t)info.st_ino;
    return true;
}

bool GetModificationTime(const char* path, int64_t& seconds)
{
    struct stat info;
    if (!path || stat(path, &info) != 0)
        return false;
    seconds = (int64_t)info.st_mtime;
    return true;
}

bool SetModificationTime(const char* path, int64_t seconds)
{
    if (!path)
        return false;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)seconds;
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path, times, 0) == 0;
}

namespace
{

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string GetDocumentsDirectory()
{
    const char* documents = getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents)
        return WithoutTrailingSlashes(documents);
    const char* home = getenv("HOME");
    if (!home || !*home)
        return std::string();
    const std::string homeDir = WithoutTrailingSlashes(home);
    const std::string documentsDir = homeDir == "/" ? "/Documents" : homeDir + "/Documents";
    return GetPathKind(documentsDir.c_str()) == PathKind::Directory ? documentsDir : homeDir;
}

std::string GetPreferencesDirectory(const char* organisation, const char* application)
{
    char* path = SDL_GetPrefPath(organisation, application);
    if (!path)
        return std::string();
    std::string result(path);
    SDL_free(path);
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Running programs.

namespace
{

/// Wait for a child and turn its status into an exit code.
int WaitForChild(pid_t pid)
{
    int status = 0;
    for (;;)
    {
        if (waitpid(pid, &status, 0) == pid)
            break;
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Start a program with an argument vector (argv[0] included, null-terminated) and wait for it.
int SpawnAndWait(const char* file, char* const* argv, const posix_spawn_file_actions_t* actions, bool searchPath)
{
    pid_t pid = 0;
    const int error = searchPath ? posix_spawnp(&pid, file, actions, nullptr, argv, environ)
                                 : posix_spawn(&pid, file, actions, nullptr, argv, environ);
    if (error != 0)
        return -1;
    return WaitForChild(pid);
}

} // namespace

std::string QuoteForShell(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (char c : text)
    {
        // Nothing is special inside single quotes except the quote itself: close, escape it, reopen.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

int RunShellCommand(const char* commandLine, bool discardOutput)
{
    if (!commandLine)
        return -1;
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char* argv[] = {shell, option, const_cast<char*>(commandLine), nullptr};
    if (!discardOutput)
        return SpawnAndWait(shell, argv, nullptr, false);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    int result = -1;
    if (posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0)
        result = SpawnAndWait(shell, argv, &actions, false);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

int RunProgram(const char* fileName, const std::vector<std::string>& arguments)
{
    if (!fileName || !*fileName)
        return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(fileName));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return SpawnAndWait(fileName, argv.data(), nullptr, true);
}

bool OpenDocument(const char* path)
{
    if (!path)
        return false;
    // The handler may run for as long as the document stays open: the shell starts it in the background
    // and exits at once. The path travels as a positional parameter, never as shell text.
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char script[] = "command -v xdg-open >/dev/null 2>&1 || exit 127\n"
                    "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &";
    char name[] = "sh";
    char* argv[] = {shell, option, script, name, const_cast<char*>(path), nullptr};
    return SpawnAndWait(shell, argv, nullptr, false) == 0;
}

// ---------------------------------------------------------------------------------------------------
// Console.

namespace
{

bool terminalChanged = false;
termios savedTerminal;

void RestoreTerminal()
{
    if (!terminalChanged)
        return;
    // Exiting while in the background: restore anyway rather than be stopped by SIGTTOU.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A background job that reads from or configures its terminal is stopped by the system.
bool IsForegroundTerminal()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == -1 || foreground == getpgrp();
}

// The engine echoes and edits console lines itself, so the terminal's own line editing and echo go;
// signals (Ctrl+C) stay with the system.
void PrepareTerminal()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return;
    termios raw = savedTerminal;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0)
    {
        terminalChanged = true;
        atexit(RestoreTerminal);
    }
}

} // namespace

void WriteConsole(const char* text, size_t length, bool error)
{
    if (!text || !length)
        return;
    FILE* stream = error ? stderr : stdout;
    fwrite(text, 1, length, stream);
    fflush(stream);
}

bool IsInputTerminal() { return isatty(STDIN_FILENO) == 1; }

int ReadConsoleByte()
{
    if (isatty(STDIN_FILENO))
    {
        if (!IsForegroundTerminal())
            return CONSOLE_NO_INPUT;
        PrepareTerminal();
    }

    pollfd input;
    input.fd = STDIN_FILENO;
    input.events = POLLIN;
    input.revents = 0;
    int ready;
    do
        ready = poll(&input, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready < 0 || (input.revents & POLLNVAL))
        return CONSOLE_CLOSED;
    if (ready == 0)
        return CONSOLE_NO_INPUT;

    unsigned char byte;
    ssize_t count;
    do
        count = read(STDIN_FILENO, &byte, 1);
    while (count < 0 && errno == EINTR);
    if (count == 1)
        return byte;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return CONSOLE_NO_INPUT;
    return CONSOLE_CLOSED;
}

// ---------------------------------------------------------------------------------------------------
// Message box.

bool HasDisplay()
{
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool ShowMessageBox(const char* title, const char* message)
{
    if (!HasDisplay())
        return false;
    // SDL shows simple message boxes without SDL_Init.
    return SDL_ShowSimpleMessageBox(0, title ? title : "", message ? message : "", nullptr) == 0;
}

// ---------------------------------------------------------------------------------------------------
// Processors.

namespace
{

struct AllowedCPUs
{
    unsigned cpus = 0;
    unsigned cores = 0;
};

bool ReadSysfsNumber(unsigned cpu, const char* file, long& value)
{
    char path[128];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/topology/%s", cpu, file);
    FILE* stream = fopen(path, "re");
    if (!stream)
        return false;
    const bool ok = fscanf(stream, "%ld", &value) == 1;
    fclose(stream);
    return ok;
}

// The CPUs the calling thread may run on, and how many distinct physical cores they belong to.
AllowedCPUs GetAllowedCPUs()
{
    AllowedCPUs result;
    // The mask may be larger than the default cpu_set_t on very big machines.
    for (int setSize = CPU_SETSIZE; setSize <= (1 << 20); setSize *= 2)
    {
        cpu_set_t* set = CPU_ALLOC(setSize);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(setSize);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0)
        {
            std::set<std::pair<long, long>> cores;
            bool topologyKnown = true;
            for (int cpu = 0; cpu < setSize; ++cpu)
            {
                if (!CPU_ISSET_S(cpu, bytes, set))
                    continue;
                ++result.cpus;
                long package = 0;
                long core = 0;
                if (topologyKnown && ReadSysfsNumber((unsigned)cpu, "physical_package_id", package) &&
                    ReadSysfsNumber((unsigned)cpu, "core_id", core))
                    cores.insert(std::make_pair(package, core));
                else
                    topologyKnown = false;
            }
            result.cores = topologyKnown ? (unsigned)cores.size() : result.cpus;
            CPU_FREE(set);
            break;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            break;
    }

    if (!result.cpus)
    {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        result.cpus = online > 0 ? (unsigned)online : 1u;
        result.cores = result.cpus;
    }
    result.cores = std::max(1u, std::min(result.cores, result.cpus));
    return result;
}

struct IdentifiedCPU
{
    bool plausible = false;
    unsigned cores = 0;
    unsigned logical = 0;
};

// libcpuid keeps its error state in globals: identify one thread at a time.
std::mutex cpuidMutex;

IdentifiedCPU IdentifyCPU()
{
    IdentifiedCPU result;
    cpu_raw_data_t raw;
    cpu_id_t id;
    {
        std::lock_guard<std::mutex> lock(cpuidMutex);
        if (!cpuid_present() || cpuid_get_raw_data(&raw) < 0 || cpu_identify(&raw, &id) < 0)
            return result;
    }
    // Virtual machines often pass the host's identification through (a single core with hundreds of
    // logical processors, say): believe it only when it fits the processors the system has online.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (id.num_cores >= 1 && id.num_logical_cpus >= id.num_cores && online > 0 && id.num_logical_cpus <= online)
    {
        result.plausible = true;
        result.cores = (unsigned)id.num_cores;
        result.logical = (unsigned)id.num_logical_cpus;
    }
    return result;
}

} // namespace

unsigned GetNumPhysicalCPUs()
{
    const AllowedCPUs allowed = GetAllowedCPUs();
    const IdentifiedCPU identified = IdentifyCPU();
    if (!identified.plausible)
        return allowed.cores;
    return std::max(1u, std::min(identified.cores, allowed.cores));
}

unsigned GetNumLogicalCPUs()
{
    const AllowedCPUs allowed = GetAllowedCPUs();
    const IdentifiedCPU identified = IdentifyCPU();
    if (!identified.plausible)
        return allowed.cpus;
    return std::max(1u, std::min(identified.logical, allowed.cpus));
}

// ---------------------------------------------------------------------------------------------------
// Floating point.

void SetFloatRoundingToNearest() { fesetround(FE_TONEAREST); }

// ---------------------------------------------------------------------------------------------------
// Files.

namespace
{

/// Reads of up to this many bytes copy byte by byte from the stream's buffer.
constexpr size_t SMALL_READ_SIZE = 8;

FILE* ToStream(FileHandle* file) { return reinterpret_cast<FILE*>(file); }

} // namespace

FileHandle* OpenFile(const char* path, FileOpenMode mode)
{
    if (!path || !*path)
        return nullptr;

    int flags = 0;
    const char* streamMode = "rb";
    bool truncate = false;
    switch (mode)
    {
    case FileOpenMode::Read:
        flags = O_RDONLY;
        streamMode = "rb";
        break;
    case FileOpenMode::Write:
        flags = O_WRONLY | O_CREAT;
        streamMode = "wb";
        truncate = true;
        break;
    case FileOpenMode::ReadWrite:
        flags = O_RDWR;
        streamMode = "r+b";
        break;
    case FileOpenMode::ReadWriteCreate:
        flags = O_RDWR | O_CREAT;
        streamMode = "w+b";
        truncate = true;
        break;
    }

    // Non-blocking so that a pipe without a peer cannot hang the open; the type check below refuses
    // it anyway. Truncation waits until the path is known to be a regular file.
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    while (fd == -1 && errno == EINTR);
    if (fd == -1)
        return nullptr;

    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    const int statusFlags = fcntl(fd, F_GETFL);
    if (statusFlags == -1 || fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) == -1 || (truncate && ftruncate(fd, 0) != 0))
    {
        close(fd);
        return nullptr;
    }

    FILE* stream = fdopen(fd, streamMode);
    if (!stream)
    {
        close(fd);
        return nullptr;
    }
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
    return reinterpret_cast<FileHandle*>(stream);
}

void CloseFile(FileHandle* file)
{
    if (file)
        fclose(ToStream(file));
}

size_t ReadFile(FileHandle* file, void* dest, size_t size)
{
    if (!file || !size)
        return 0;
    FILE* stream = ToStream(file);
    // Typed readers ask for a few bytes at a time: taking them from the stream's buffer byte by byte
    // costs less than a general read.
    if (size <= SMALL_READ_SIZE)
    {
        unsigned char* out = static_cast<unsigned char*>(dest);
        for (size_t i = 0; i < size; ++i)
        {
            const int c = getc_unlocked(stream);
            if (c == EOF)
                return i;
            out[i] = (unsigned char)c;
        }
        return size;
    }
    // A stream belongs to one file object, which one thread uses at a time: its lock is not needed here either.
    return fread_unlocked(dest, 1, size, stream);
}

size_t WriteFile(FileHandle* file, const void* data, size_t size)
{
    if (!file || !size)
        return 0;
    return fwrite(data, 1, size, ToStream(file));
}

bool SeekFile(FileHandle* file, uint64_t position)
{
    if (!file || position > (uint64_t)INT64_MAX)
        return false;
    return fseeko(ToStream(file), (off_t)position, SEEK_SET) == 0;
}

uint64_t GetFileSize(FileHandle* file)
{
    struct stat info;
    if (!file || fstat(fileno(ToStream(file)), &info) != 0 || info.st_size < 0)
        return 0;
    return (uint64_t)info.st_size;
}

bool FlushFile(FileHandle* file) { return file && fflush(ToStream(file)) == 0; }

} // namespace Platform
} // namespace Morvek
