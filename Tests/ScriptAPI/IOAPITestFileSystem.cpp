/*
 * Runs scripts against the file system, package and log parts of the script API and compares what
 * they report with fixed expectations. Each test builds the script source in C++, splicing
 * temporary paths in through Quoted. RunOk returns the reported values as strings in call order,
 * so every expected vector is positional. The package test writes its own package files with
 * Package and U32, and FileSize gives the size on disk that totalSize must match.
 */
#include "IOAPITestSupport.h"

#include <Morvek/Resources/FileSystem.h>

#include <sys/stat.h>

#include <cstdint>

using namespace Morvek;
using MorvekTest::RunResult;
using MorvekTest::ScriptIOFixture;

namespace
{

using ScriptIOFileSystem = ScriptIOFixture;
using ScriptIOPackages = ScriptIOFixture;
using ScriptIOLog = ScriptIOFixture;

// Encodes the value as four bytes, least significant first: U32(0x01020304) gives the bytes 04 03
// 02 01.
std::string U32(uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = (char)((value >> (8 * i)) & 0xff);
    return out;
}

// Size in bytes of the file on disk, or -1 when stat fails, as for a missing path.
long long FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long long)info.st_size : -1;
}

/// An uncompressed package: "KPAK", entry count, checksum, table (name, offset, size, checksum), data.
std::string Package(const char* id, const std::vector<std::pair<std::string, std::string>>& entries, uint32_t checksum)
{
    // Each table entry is the name, its terminating zero and three four-byte fields: offset, size
    // and a zero checksum.
    size_t tableSize = 0;
    for (const auto& entry : entries)
        tableSize += entry.first.size() + 1 + 12;
    std::string table;
    std::string data;
    // Data starts after the 12-byte header (id, count, checksum) and the whole table. For the
    // plain test package the entries take 25 and 20 bytes, so One.txt's data starts at 12 + 45 =
    // 57 and two.bin's at 57 + 3 = 60.
    size_t offset = 12 + tableSize;
    for (const auto& entry : entries)
    {
        table +=
            entry.first + std::string(1, '\0') + U32((uint32_t)offset) + U32((uint32_t)entry.second.size()) + U32(0);
        data += entry.second;
        offset += entry.second.size();
    }
    return std::string(id) + U32((uint32_t)entries.size()) + U32(checksum) + table + data;
}

}

TEST_F(ScriptIOFileSystem, FullApiRegistersWithoutError)
{
    // The API must be valid with no message left from registration, and then each named type must
    // be known to the engine.
    EXPECT_TRUE(script_->IsAPIValid());
    EXPECT_EQ(registrationMessage_, "");
    for (const char* type : {"File", "VectorBuffer", "Serializer", "Deserializer", "FileSystem", "PackageFile", "Log"})
        EXPECT_NE(engine_->GetTypeInfoByName(type), nullptr) << type;
    EXPECT_EQ(engine_->GetTypeInfoByName("Serializer")->GetSize(), 0u);
}

TEST_F(ScriptIOFileSystem, FilesAndDirectories)
{
    const std::string dir = temp_.Path();
    temp_.WriteFile("a.txt", "alpha");
    temp_.WriteFile("b.dat", "beta");
    // .hidden.txt appears only with SCAN_HIDDEN, and sub/c.txt only in a recursive scan, so the
    // scan flags can be told apart.
    temp_.WriteFile(".hidden.txt", "h");
    temp_.WriteFile("sub/c.txt", "gamma");
    const auto reports = RunOk(R"(
void main()
{
    const String dir = )" +
        Quoted(dir) + R"(;
    FileSystem@ fs = fileSystem;
    Report(fs !is null);
    Report(fs.FileExists(dir + "a.txt"));
    Report(fs.FileExists(dir + "sub"));
    Report(fs.DirExists(dir + "sub"));
    Report(fs.DirExists(dir + "sub/"));
    Report(fs.DirExists(dir + "a.txt"));

    Report(fs.ScanDir(dir, "*", 0, false).length);
    String[]@ files = fs.ScanDir(dir, "*", SCAN_FILES, false);
    Report(Join(files, ","));
    Report(Join(fs.ScanDir(dir, "*.txt", SCAN_FILES | SCAN_HIDDEN, true), ","));
    Report(Join(fs.ScanDir(dir, "*", SCAN_DIRS, false), ","));
    Report(fs.ScanDir(dir + "missing", "*", SCAN_FILES, false).length);

    Report(fs.CreateDir(dir + "made"));
    Report(fs.DirExists(dir + "made"));
    Report(fs.Copy(dir + "a.txt", dir + "made/a2.txt"));
    Report(fs.Copy(dir + "a.txt", dir + "a.txt"));
    Report(fs.Rename(dir + "made/a2.txt", dir + "made/a3.txt"));
    Report(fs.Rename(dir + "made/a3.txt", dir + "b.dat"));
    Report(fs.FileExists(dir + "made/a3.txt"));
    Report(fs.Delete(dir + "made/a3.txt"));
    Report(fs.FileExists(dir + "made/a3.txt"));
    Report(fs.Delete(dir + "made/a3.txt"));

    Report(fs.SetLastModifiedTime(dir + "a.txt", 1000000000));
    Report(fs.GetLastModifiedTime(dir + "a.txt"));
    Report(fs.GetLastModifiedTime(""));
    Report(fs.GetLastModifiedTime(dir + "missing.txt"));
}
)");
    // Traced: FileExists is false for the directory sub; a scan with no flags finds 0 entries; the
    // directory scan also lists . and ..; Copy onto itself and Rename onto the existing b.dat both
    // fail, leaving a3.txt in place; the second Delete fails because the file is already gone; an
    // empty or missing path has modified time 0.
    const std::vector<std::string> expected = {"true", "true", "false", "true", "true", "false", "0", "a.txt,b.dat",
        ".hidden.txt,a.txt,sub/c.txt", ".,..,sub", "0", "true", "true", "true", "false", "true", "false", "true",
        "true", "false", "false", "true", "1000000000", "0", "0"};
    EXPECT_EQ(reports, expected);
}

TEST_F(ScriptIOFileSystem, CurrentDirectoryAndProgramPaths)
{
    // The current directory belongs to the whole process, so it is saved here and restored after
    // the run, before the checks, so a failed expectation cannot leave it changed for later tests.
    const std::string previous = context_->GetSubsystem<FileSystem>()->GetCurrentDir().CString();
    const auto reports = RunOk(R"(
void main()
{
    String dir = )" +
        Quoted(temp_.Path()) + R"(;
    fileSystem.currentDir = dir;
    Report(fileSystem.currentDir == dir);
    fileSystem.currentDir = dir + "does/not/exist";
    Report(fileSystem.currentDir == dir);
    Report(fileSystem.programDir.length > 0 && fileSystem.programDir.EndsWith("/"));
    Report(fileSystem.userDocumentsDir.empty || fileSystem.userDocumentsDir.EndsWith("/"));
    fileSystem.executeConsoleCommands = true;
    Report(fileSystem.executeConsoleCommands);
    fileSystem.executeConsoleCommands = false;
    Report(fileSystem.executeConsoleCommands);
}
)");
    context_->GetSubsystem<FileSystem>()->SetCurrentDir(previous.c_str());
    // The second true shows that setting a directory that does not exist leaves the current one
    // unchanged; executeConsoleCommands reads back each value set.
    EXPECT_EQ(reports, (std::vector<std::string>{"true", "true", "true", "true", "true", "false"}));
}

TEST_F(ScriptIOFileSystem, RunningCommandsAndPrograms)
{
    const std::string marker = temp_ / "ran.txt";
    const auto reports = RunOk(R"(
void main()
{
    Report(fileSystem.SystemCommand("exit 3"));
    Report(fileSystem.SystemRun("/bin/sh", null));
    Report(fileSystem.SystemRunAsync("/bin/sh", null));
    String[] args = {"-c", "echo ran > )" +
        marker + R"("};
    Report(fileSystem.SystemRun("/bin/sh", args));
}
)");
    // exit 3 gives 3. With null arguments, SystemRun gives -1 and SystemRunAsync gives 4294967295,
    // which is -1 in 32-bit unsigned form. The run with arguments returns 0 and leaves ran and a
    // newline in the marker file.
    EXPECT_EQ(reports, (std::vector<std::string>{"3", "-1", "4294967295", "0"}));
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(marker), "ran\n");
}

TEST_F(ScriptIOFileSystem, PathFunctions)
{
    struct Case
    {
        const char* call;
        const char* expected;
    };
    // Backslashes are escaped twice, once for C++ and once for the script string, so the script
    // sees single backslashes; the expected values show them turned into forward slashes.
    const Case cases[] = {
        {"GetPath(\"dir/sub/file.TXT\")", "dir/sub/"},
        {"GetPath(\"file.txt\")", ""},
        {"GetFileName(\"dir/sub/file.TXT\")", "file"},
        {"GetExtension(\"dir/sub/file.TXT\")", ".txt"},
        {"GetExtension(\"dir/sub/file.TXT\", false)", ".TXT"},
        {"GetExtension(\"dir.d/file\")", ""},
        {"GetFileNameAndExtension(\"dir/file.TXT\")", "file.TXT"},
        {"GetFileNameAndExtension(\"dir/file.TXT\", true)", "file.txt"},
        {"ReplaceExtension(\"dir/file.txt\", \".xml\")", "dir/file.xml"},
        {"AddTrailingSlash(\"a\\\\b\")", "a/b/"},
        {"AddTrailingSlash(\"a/\")", "a/"},
        {"AddTrailingSlash(\"\")", ""},
        {"RemoveTrailingSlash(\"a\\\\b\\\\\")", "a/b"},
        {"GetParentPath(\"a/b/c\")", "a/b/"},
        {"GetInternalPath(\"a\\\\b\\\\c\")", "a/b/c"},
        {"IsAbsolutePath(\"/a\") ? \"yes\" : \"no\"", "yes"},
        {"IsAbsolutePath(\"C:/a\") ? \"yes\" : \"no\"", "yes"},
        {"IsAbsolutePath(\"a/b\") ? \"yes\" : \"no\"", "no"},
    };
    // Each case runs as its own script with a single Report, so one failing call cannot shift the
    // others' results.
    for (const Case& c : cases)
    {
        const auto reports = RunOk(std::string("void main() { Report(String(") + c.call + ")); }");
        // The count check stops the test before reports[0] is read from an empty result.
        ASSERT_EQ(reports.size(), 1u) << c.call;
        EXPECT_EQ(reports[0], c.expected) << c.call;
    }
}

TEST_F(ScriptIOPackages, OpensPackagesAndListsEntries)
{
    const std::string plain =
        temp_.WriteFile("plain.pak", Package("KPAK", {{"Data/One.txt", "one"}, {"two.bin", "2"}}, 0xABCDEF));
    // The compressed package has no entries here: its table alone marks it.
    const std::string packed = temp_.WriteFile("packed.pak", Package("KLZ4", {}, 7));
    // Only an id and a count, with no checksum or table: a package cut short.
    const std::string broken = temp_.WriteFile("broken.pak", "KPAK\xff\xff\xff\x7f");
    const auto reports = RunOk(R"(
void main()
{
    PackageFile@ p = PackageFile()" +
        Quoted(plain) + R"();
    Report(p.name == )" +
        Quoted(plain) + R"();
    Report(p.numFiles);
    Report(p.totalSize);
    Report(p.checksum);
    Report(p.compressed());
    Report(p.Exists("DATA/ONE.TXT"));
    Report(p.Exists("three"));
    Report(Join(p.GetEntryNames(), ","));

    PackageFile@ q = PackageFile();
    Report(q.numFiles);
    Report(q.Open()" +
        Quoted(packed) + R"());
    Report(q.compressed());
    Report(q.checksum);

    PackageFile@ bad = PackageFile()" +
        Quoted(broken) + R"();
    Report(bad !is null);
    Report(bad.numFiles);
    Report(bad.Exists("anything"));
    Report(PackageFile()" +
        Quoted(temp_ / "missing.pak") + R"().numFiles);
}
)");
    // Traced: totalSize equals the file's size on disk, the checksum is 0xABCDEF in decimal,
    // Exists ignores case, and entry names come back lower-cased. An empty PackageFile has 0
    // files. Both the cut-short package and the missing one still give a usable object with 0
    // files.
    const std::vector<std::string> expected = {"true", "2", std::to_string(FileSize(plain)), std::to_string(0xABCDEF),
        "false", "true", "false", "data/one.txt,two.bin", "0", "true", "true", "7", "true", "0", "false", "0"};
    EXPECT_EQ(reports, expected);
}

TEST_F(ScriptIOLog, LogIsNullAndPrintingDoesNothing)
{
    const auto reports = RunOk(R"(
void main()
{
    Report(log is null);
    Report(LOG_DEBUG);
    Report(LOG_INFO);
    Report(LOG_WARNING);
    Report(LOG_ERROR);
    Report(LOG_NONE);
    Print("text");
    Print("error", true);
    Print(-1);
    Print(uint(1));
    Print(1.5f);
    Print(true);
    Print(Variant(3));
    PrintCallStack();
    PrintCallStack(true);
}
)");
    // log reports as null here, the LOG_ constants run from 0 to 4, and none of the Print calls
    // adds a report.
    EXPECT_EQ(reports, (std::vector<std::string>{"true", "0", "1", "2", "3", "4"}));

    RunResult run = Run("void main() { log.Info(\"unreachable\"); }");
    EXPECT_TRUE(run.compiled_) << Messages(run);
    // The call through the null log compiles and then raises a script exception when it runs.
    EXPECT_EQ(run.exception_, "Null pointer access");

    // The members exist for scripts to name.
    EXPECT_TRUE(Run(R"(
void f(Log@ l)
{
    l.Open("x.log"); l.Close(); l.Write("a"); l.Write("b", true); l.Debug("c"); l.Info("d"); l.Warning("e");
    l.Error("f"); l.level = LOG_WARNING; int level = l.level; l.timeStamp = false; bool stamp = l.timeStamp;
    String last = l.lastMessage; l.quiet = true; bool quiet = l.quiet;
}
)")
                    .compiled_);
}
