/*
 * Implements the file system subsystem and the free path helpers declared beside it. Most queries
 * and changes first pass the path, or the directory holding it, through CheckAccess, which
 * compares it with allowedPaths_, and then hand the native form of the path to Platform calls.
 * Running commands and programs is refused whenever registered paths exist. Asynchronous requests
 * are started at once and kept in asyncExecQueue_ in order of starting; HandleBeginFrame reports
 * and deletes them each frame once they are completed. The path helpers work on "/" separated
 * strings, and SplitPath is the basis for GetPath, GetFileName, GetExtension and ReplaceExtension.
 */
#include <Morvek/Resources/FileSystem.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Resources/AsyncExecRequest.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Log.h>

#include <string>
#include <vector>

namespace Morvek
{

namespace
{

/// The path without one trailing "/" (the root stays "/"), for calls that name the entry itself.
String WithoutTrailingSlash(const String& path)
{
    // A length above 1 keeps the root, so "/" stays "/" while "a/b/" becomes "a/b".
    if (path.Length() > 1 && path.Back() == '/')
        return path.Substring(0, path.Length() - 1);
    return path;
}

/// The path with a "/" appended when it has none; unlike AddTrailingSlash it keeps surrounding spaces,
/// which are part of names the system hands back.
String WithTrailingSlash(const String& path)
{
    // An empty path stays empty rather than becoming "/", which would name the root.
    if (!path.Empty() && path.Back() != '/')
        return path + '/';
    return path;
}

}

/// One directory being scanned, linked to the one that contains it: a recursive scan never enters a
/// directory that it is already inside, so links back up the tree cannot make it loop.
struct FileSystem::ScanPosition
{
    // Device and inode of the directory, read by Platform::GetDirectoryIdentity; the pair
    // identifies a directory however it is reached.
    uint64_t device;
    uint64_t inode;
    // The scan one level up, or null at the starting directory. Each position lives on the stack
    // of its own ScanDirInternal call, which outlives every deeper call.
    const ScanPosition* parent;

    // Walks the chain from this directory up to the start, so a scan n levels deep makes up to n+1
    // comparisons for each subdirectory.
    bool IsInside(uint64_t otherDevice, uint64_t otherInode) const
    {
        for (const ScanPosition* position = this; position; position = position->parent)
        {
            if (position->device == otherDevice && position->inode == otherInode)
                return true;
        }
        return false;
    }
};

FileSystem::FileSystem(Context* context) : Object(context)
{
    // Each frame's BeginFrame is where finished asynchronous requests are found and reported.
    SubscribeToEvent(E_BEGINFRAME, MORVEK_HANDLER(FileSystem, HandleBeginFrame));
    // executeConsoleCommands_ starts false, so this call takes the subscribing branch of
    // SetExecuteConsoleCommands.
    SetExecuteConsoleCommands(true);
}

FileSystem::~FileSystem()
{
    // Deleting a request waits for its command to end.
    for (AsyncExecRequest* request : asyncExecQueue_)
        delete request;
    asyncExecQueue_.Clear();
}

bool FileSystem::SetCurrentDir(const String& pathName)
{
    // The whole path is checked, not its parent, because the target is itself a directory.
    if (!CheckAccess(pathName))
        return false;
    return Platform::SetCurrentDirectory(GetNativePath(pathName).CString());
}

bool FileSystem::CreateDir(const String& pathName)
{
    if (!CheckAccess(pathName))
        return false;
    // The trailing slash is stripped so that the platform is given the directory's own name.
    return Platform::CreateDirectory(WithoutTrailingSlash(GetNativePath(pathName)).CString());
}

void FileSystem::SetExecuteConsoleCommands(bool enable)
{
    // Returning on an unchanged value keeps the event from being subscribed twice, or unsubscribed
    // when it never was.
    if (enable == executeConsoleCommands_)
        return;
    executeConsoleCommands_ = enable;
    if (enable)
        SubscribeToEvent(E_CONSOLECOMMAND, MORVEK_HANDLER(FileSystem, HandleConsoleCommand));
    else
        UnsubscribeFromEvent(E_CONSOLECOMMAND);
}

int FileSystem::SystemCommand(const String& commandLine, bool redirectStdOutToLog)
{
    // Registered paths mean access is limited, and a shell command could reach anything, so it is
    // refused with -1.
    if (HasRegisteredPaths())
        return -1;
    if (!redirectStdOutToLog)
        return Platform::RunShellCommand(commandLine.CString());

    // The command's standard error goes to a capture file, which is then handed to the log.
    String stderrFileName = GetAppPreferencesDir("morvek", "temp");
    String adjustedCommandLine = commandLine;
    if (!stderrFileName.Empty())
    {
        stderrFileName += "command-stderr";
        // Quoted so that spaces or shell characters in the path stay one redirection target.
        const std::string quoted = Platform::QuoteForShell(GetNativePath(stderrFileName).CString());
        adjustedCommandLine += " 2>";
        adjustedCommandLine += quoted.c_str();
    }

    const int exitCode = Platform::RunShellCommand(adjustedCommandLine.CString(), true);

    if (!stderrFileName.Empty())
    {
        // A capture file that cannot be opened leaves IsOpen false, and nothing is logged.
        File errFile(context_, stderrFileName, FILE_READ);
        char buffer[128];
        while (errFile.IsOpen() && !errFile.IsEof())
        {
            const unsigned numRead = errFile.Read(buffer, sizeof buffer);
            // A read of zero bytes ends the loop even before IsEof turns true, so a failing read
            // cannot spin forever.
            if (!numRead)
                break;
            // Each 128-byte piece goes to the log as read, so one line of output may arrive in two
            // writes.
            Log::WriteRaw(String(buffer, numRead), true);
        }
    }

    return exitCode;
}

int FileSystem::SystemRun(const String& fileName, const Vector<String>& arguments)
{
    if (HasRegisteredPaths())
        return -1;
    std::vector<std::string> args;
    args.reserve(arguments.Size());
    for (const String& argument : arguments)
        args.emplace_back(argument.CString(), argument.Length());
    return Platform::RunProgram(GetNativePath(fileName).CString(), args);
}

unsigned FileSystem::SystemCommandAsync(const String& commandLine)
{
    // Callers tell a refusal apart from a request ID by M_MAX_UNSIGNED.
    if (HasRegisteredPaths())
        return M_MAX_UNSIGNED;
    const unsigned requestID = nextAsyncExecID_;
    AsyncExecRequest* request = new AsyncSystemCommand(nextAsyncExecID_, commandLine);
    // The request is started before it is queued. HandleBeginFrame reports it at the first
    // BeginFrame that finds it completed.
    request->Start();
    asyncExecQueue_.Push(request);
    return requestID;
}

unsigned FileSystem::SystemRunAsync(const String& fileName, const Vector<String>& arguments)
{
    if (HasRegisteredPaths())
        return M_MAX_UNSIGNED;
    const unsigned requestID = nextAsyncExecID_;
    AsyncExecRequest* request = new AsyncSystemRun(nextAsyncExecID_, fileName, arguments);
    request->Start();
    asyncExecQueue_.Push(request);
    return requestID;
}

bool FileSystem::SystemOpen(const String& fileName, const String& mode)
{
    // The desktop's handler knows only one action: the mode has nothing to choose from.
    (void)mode;
    if (HasRegisteredPaths())
        return false;
    // A missing path returns false without calling the desktop handler; both checks also go
    // through CheckAccess.
    if (!FileExists(fileName) && !DirExists(fileName))
        return false;
    return Platform::OpenDocument(GetNativePath(fileName).CString());
}

bool FileSystem::Copy(const String& srcFileName, const String& destFileName)
{
    // Only the directories are checked, so a destination file that does not exist yet can still
    // pass.
    if (!CheckAccess(GetPath(srcFileName)) || !CheckAccess(GetPath(destFileName)))
        return false;
    // Opening the destination for writing empties it: onto itself that would destroy the source.
    if (Platform::IsSameFile(GetNativePath(srcFileName).CString(), GetNativePath(destFileName).CString()))
        return false;

    // The source is opened first, so a missing source fails before the destination is created or
    // emptied.
    File srcFile(context_, srcFileName, FILE_READ);
    if (!srcFile.IsOpen())
        return false;
    File destFile(context_, destFileName, FILE_WRITE);
    if (!destFile.IsOpen())
        return false;

    const unsigned fileSize = srcFile.GetSize();
    // The whole file is held in memory at once: a file of n bytes needs an n-byte buffer.
    std::vector<unsigned char> buffer(fileSize);
    const unsigned bytesRead = srcFile.Read(buffer.data(), fileSize);
    const unsigned bytesWritten = destFile.Write(buffer.data(), fileSize);
    // A short read still writes all fileSize bytes, the unread part as the vector's zeros, and the
    // result is then false.
    return bytesRead == fileSize && bytesWritten == fileSize;
}

bool FileSystem::Rename(const String& srcFileName, const String& destFileName)
{
    if (!CheckAccess(GetPath(srcFileName)) || !CheckAccess(GetPath(destFileName)))
        return false;
    return Platform::RenameFile(GetNativePath(srcFileName).CString(), GetNativePath(destFileName).CString());
}

bool FileSystem::Delete(const String& fileName)
{
    if (!CheckAccess(GetPath(fileName)))
        return false;
    return Platform::DeleteFile(GetNativePath(fileName).CString());
}

bool FileSystem::SetLastModifiedTime(const String& fileName, unsigned newTime)
{
    // An empty name is refused before CheckAccess, which would pass it when no paths are
    // registered.
    if (fileName.Empty() || !CheckAccess(fileName))
        return false;
    const String nativeName = GetNativePath(fileName);
    int64_t oldTime = 0;
    // Reading the old time first makes a missing or unreadable file fail before any change is
    // tried; the value itself is not used.
    if (!Platform::GetModificationTime(nativeName.CString(), oldTime))
        return false;
    return Platform::SetModificationTime(nativeName.CString(), (int64_t)newTime);
}

String FileSystem::GetCurrentDir() const
{
    return WithTrailingSlash(GetInternalPath(String(Platform::GetCurrentDirectory().c_str())));
}

bool FileSystem::CheckAccess(const String& pathName) const
{
    // No registered paths means no limit: every path passes, including ones containing "..".
    if (allowedPaths_.Empty())
        return true;
    // AddTrailingSlash makes "Data" and "Data/" compare alike. With "/game/Data/" registered,
    // "/game/Data" passes while "/game/DataX" does not.
    const String fixedPath = AddTrailingSlash(pathName);
    // A relative step up could leave any allowed directory.
    if (fixedPath.Contains(".."))
        return false;
    // Prefix matching: any registered directory that begins the path grants access, subdirectories
    // included.
    for (const String& allowedPath : allowedPaths_)
    {
        if (fixedPath.StartsWith(allowedPath))
            return true;
    }
    return false;
}

unsigned FileSystem::GetLastModifiedTime(const String& fileName) const
{
    if (fileName.Empty() || !CheckAccess(fileName))
        return 0;
    int64_t seconds = 0;
    if (!Platform::GetModificationTime(GetNativePath(fileName).CString(), seconds))
        return 0;
    // The 64-bit time is cut to 32 bits, and 0 doubles as the failure value.
    return (unsigned)seconds;
}

bool FileSystem::FileExists(const String& fileName) const
{
    if (!CheckAccess(GetPath(fileName)))
        return false;
    // The trailing slash is dropped so the platform sees the entry's own name. Only PathKind::File
    // counts, so a directory gives false.
    return Platform::GetPathKind(WithoutTrailingSlash(GetNativePath(fileName)).CString()) == Platform::PathKind::File;
}

bool FileSystem::DirExists(const String& pathName) const
{
    if (!CheckAccess(pathName))
        return false;
    // Unlike FileExists, the whole path goes through CheckAccess, and a trailing slash is left for
    // the platform.
    return Platform::GetPathKind(GetNativePath(pathName).CString()) == Platform::PathKind::Directory;
}

void FileSystem::ScanDir(Vector<String>& result, const String& pathName, const String& filter, unsigned flags,
    bool recursive) const
{
    // Cleared first, so a refused path leaves an empty result rather than stale entries.
    result.Clear();
    if (!CheckAccess(pathName))
        return;

    // Only the filter's extension counts; a wildcard in it matches every file.
    String extension;
    // Filter "*.png" gives ".png". "*.*" gives ".*", which contains "*" and is cleared. "*" has no
    // dot, so the extension stays empty and every file matches.
    const unsigned dotPos = filter.Find('.');
    if (dotPos != NPOS)
        extension = filter.Substring(dotPos);
    if (extension.Contains('*'))
        extension.Clear();

    // The start path is passed twice: once as the directory to read, and once as the prefix
    // stripped from every reported name.
    const String startPath = AddTrailingSlash(pathName);
    ScanDirInternal(result, startPath, startPath, extension, flags, recursive, nullptr);
}

void FileSystem::ScanDirInternal(Vector<String>& result, String path, const String& startPath, const String& extension,
    unsigned flags, bool recursive, ScanPosition* parent) const
{
    // A start of "/a/" and a path of "/a/b/c/" give "b/c/", so entries are reported as "b/c/name".
    // At the top level deltaPath is empty.
    const String deltaPath = path.Length() > startPath.Length() ? path.Substring(startPath.Length()) : String();
    const String nativePath = GetNativePath(path);

    ScanPosition position{0, 0, parent};
    // Identity is only needed to detect loops, so a non-recursive scan skips the call. When the
    // call fails in a recursive scan, this directory is left out entirely.
    if (recursive && !Platform::GetDirectoryIdentity(nativePath.CString(), position.device, position.inode))
        return;

    std::vector<Platform::DirectoryEntry> entries;
    // A directory that cannot be read contributes nothing and stops the descent there, without
    // failing the whole scan.
    if (!Platform::ReadDirectory(nativePath.CString(), entries))
        return;

    for (const Platform::DirectoryEntry& entry : entries)
    {
        if (entry.name.empty())
            continue;
        // "." and ".." are never treated as hidden and never entered, though SCAN_DIRS still
        // reports them.
        const bool isLink = entry.name == "." || entry.name == "..";
        const bool hidden = entry.name[0] == '.' && !isLink;
        if (hidden && !(flags & SCAN_HIDDEN))
            continue;

        const String name(entry.name.c_str(), (unsigned)entry.name.size());
        if (entry.directory)
        {
            // Directories are never filtered by extension, and each is reported before its
            // contents.
            if (flags & SCAN_DIRS)
                result.Push(deltaPath + name);
            // A subdirectory is entered only if its device and inode are not on the chain from the
            // start. A link back to an ancestor is therefore reported but not entered.
            if (recursive && !isLink && !position.IsInside(entry.device, entry.inode))
                ScanDirInternal(result, path + name + '/', startPath, extension, flags, recursive, &position);
        }
        else if (flags & SCAN_FILES)
        {
            // An empty extension passes every file. Otherwise the name must end with it, so ".png"
            // matches "a.png" and "b.tar.png".
            if (extension.Empty() || name.EndsWith(extension))
                result.Push(deltaPath + name);
        }
    }
}

String FileSystem::GetProgramDir() const
{
    // Once set, the cached value is returned without further platform calls.
    if (!programDir_.Empty())
        return programDir_;

    String programDir = GetPath(String(Platform::GetProgramPath().c_str()));
    // Started from a build or working folder: the resources may sit in the current directory instead.
    if (!DirExists(programDir + "CoreData") && !DirExists(programDir + "Data"))
    {
        const String currentDir = GetCurrentDir();
        if (DirExists(currentDir + "CoreData") || DirExists(currentDir + "Data"))
            programDir = currentDir;
    }
    // Collapses a "/./" left in the path, so "/x/./bin/" becomes "/x/bin/".
    programDir.Replace("/./", "/");
    programDir_ = programDir;
    return programDir_;
}

String FileSystem::GetUserDocumentsDir() const
{
    return WithTrailingSlash(GetInternalPath(String(Platform::GetDocumentsDirectory().c_str())));
}

String FileSystem::GetAppPreferencesDir(const String& org, const String& app) const
{
    // No slash is appended here; the result is the platform's answer in internal form.
    return GetInternalPath(String(Platform::GetPreferencesDirectory(org.CString(), app.CString()).c_str()));
}

void FileSystem::HandleBeginFrame(StringHash, VariantMap&)
{
    // A handler may start or finish requests: after each report the walk starts again from the front, so
    // finished requests are still reported in the order they were started.
    for (auto it = asyncExecQueue_.Begin(); it != asyncExecQueue_.End();)
    {
        AsyncExecRequest* request = *it;
        if (!request->IsCompleted())
        {
            ++it;
            continue;
        }
        // The request leaves the queue before the event is sent, so a handler that reads
        // GetAsyncExecQueue no longer sees it.
        asyncExecQueue_.Erase(it);

        using namespace AsyncExecFinished;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_REQUESTID] = (int)request->GetRequestID();
        eventData[P_EXITCODE] = request->GetExitCode();
        // Deleted before SendEvent; the event data already holds its ID and exit code.
        delete request;
        SendEvent(E_ASYNCEXECFINISHED, eventData);
        it = asyncExecQueue_.Begin();
    }
}

void FileSystem::HandleConsoleCommand(StringHash, VariantMap& eventData)
{
    using namespace ConsoleCommand;
    const auto id = eventData.Find(P_ID);
    // Only commands whose ID string equals this class's type name are run; all others are ignored
    // here.
    if (id == eventData.End() || id->second_.GetType() != VAR_STRING || id->second_.GetString() != GetTypeName())
        return;
    const auto command = eventData.Find(P_COMMAND);
    // A missing command runs an empty command line. Error output is always captured to the log on
    // this path.
    SystemCommand(command != eventData.End() ? command->second_.GetString() : String::EMPTY, true);
}

void SplitPath(const String& fullPath, String& pathName, String& fileName, String& extension, bool lowercaseExtension)
{
    // Backslashes become "/" first, so "a\\b.txt" splits like "a/b.txt".
    String fullPathCopy = GetInternalPath(fullPath);

    const unsigned extPos = fullPathCopy.FindLast('.');
    unsigned pathPos = fullPathCopy.FindLast('/');
    // A dot counts only after the last "/". "dir.v2/file" has no extension, while
    // "dir/file.tar.gz" gives ".gz" and the file name "file.tar".
    if (extPos != NPOS && (pathPos == NPOS || extPos > pathPos))
    {
        extension = fullPathCopy.Substring(extPos);
        if (lowercaseExtension)
            extension = extension.ToLower();
        fullPathCopy = fullPathCopy.Substring(0, extPos);
    }
    else
        extension.Clear();

    // Searched again because the copy may have been shortened; the slash, if any, lies before the
    // cut.
    pathPos = fullPathCopy.FindLast('/');
    if (pathPos != NPOS)
    {
        fileName = fullPathCopy.Substring(pathPos + 1);
        // "/a/b/c.PNG" gives path "/a/b/", file "c" and, when lowercasing, extension ".png".
        pathName = fullPathCopy.Substring(0, pathPos + 1);
    }
    else
    {
        fileName = fullPathCopy;
        pathName.Clear();
    }
}

String GetPath(const String& fullPath)
{
    String path, file, extension;
    SplitPath(fullPath, path, file, extension);
    return path;
}

String GetFileName(const String& fullPath)
{
    String path, file, extension;
    SplitPath(fullPath, path, file, extension);
    return file;
}

String GetExtension(const String& fullPath, bool lowercaseExtension)
{
    String path, file, extension;
    SplitPath(fullPath, path, file, extension, lowercaseExtension);
    return extension;
}

String GetFileNameAndExtension(const String& fileName, bool lowercaseExtension)
{
    String path, file, extension;
    SplitPath(fileName, path, file, extension, lowercaseExtension);
    return file + extension;
}

String ReplaceExtension(const String& fullPath, const String& newExtension)
{
    String path, file, extension;
    SplitPath(fullPath, path, file, extension);
    // Only the last extension is replaced: "a/b.tar.gz" with ".zip" gives "a/b.tar.zip".
    return path + file + newExtension;
}

String AddTrailingSlash(const String& pathName)
{
    // Trimming drops surrounding spaces, unlike WithTrailingSlash above.
    String ret = pathName.Trimmed();
    ret.Replace('\\', '/');
    if (!ret.Empty() && ret.Back() != '/')
        ret += '/';
    return ret;
}

String RemoveTrailingSlash(const String& pathName)
{
    String ret = pathName.Trimmed();
    ret.Replace('\\', '/');
    // Only one slash is removed: "a//" becomes "a/".
    if (!ret.Empty() && ret.Back() == '/')
        ret.Resize(ret.Length() - 1);
    return ret;
}

String GetParentPath(const String& path)
{
    // The search runs on the slash-stripped copy, but the cut is made on the original path.
    // "a/b/c/" finds the slash before "c" and gives "a/b/".
    const unsigned pos = RemoveTrailingSlash(path).FindLast('/');
    if (pos != NPOS)
        return path.Substring(0, pos + 1);
    return String();
}

String GetInternalPath(const String& pathName) { return pathName.Replaced('\\', '/'); }

String GetNativePath(const String& pathName) { return pathName.Replaced('\\', '/'); }

WString GetWideNativePath(const String& pathName) { return WString(GetNativePath(pathName)); }

bool IsAbsolutePath(const String& pathName)
{
    if (pathName.Empty())
        return false;
    const String path = GetInternalPath(pathName);
    // Accepts "/x", and any letter followed by a colon such as "C:" or "c:/x"; a lone "C" is
    // relative.
    if (path[0] == '/')
        return true;
    const char drive = path[0];
    return path.Length() > 1 && ((drive >= 'a' && drive <= 'z') || (drive >= 'A' && drive <= 'Z')) && path[1] == ':';
}

}
