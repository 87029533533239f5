/*
 * Tests the path helpers and the FileSystem object against a real temporary directory on a POSIX
 * system. The free-function tests check how paths split, gain or lose slashes and count as
 * absolute, with backslashes read as separators. The FileSystemTest fixture gives each test a
 * fresh Context, FileSystem and TempDirectory, and P builds a path inside that directory.
 * ScanDirTest fills the directory with a fixed tree in SetUp, so each scan test can compare sorted
 * name lists, including hidden entries and symbolic-link loops. Tests that change the current
 * directory or the environment undo the change through scoped objects.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Resources/FileSystem.h>

#include <Common/ScopedEnvironment.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Morvek;
using MorvekTest::ScopedEnvironment;
namespace fs = std::filesystem;

namespace
{

/// Changes the current directory for the life of the object.
class CurrentDirectoryOverride
{
public:
    // Saves the current directory before changing it so the destructor can return there. If path
    // does not exist, fs::current_path throws and nothing has changed that would need restoring.
    explicit CurrentDirectoryOverride(const std::string& path) : oldPath_(fs::current_path())
    {
        fs::current_path(path);
    }
    // Restores the directory on scope exit, so an ASSERT that leaves the block early still returns
    // later tests to the original directory.
    ~CurrentDirectoryOverride() { fs::current_path(oldPath_); }

private:
    fs::path oldPath_;
};

// Copies engine strings into standard strings so gtest can compare and print whole vectors in one
// EXPECT_EQ.
std::vector<std::string> ToStd(const Vector<String>& strings)
{
    std::vector<std::string> result;
    for (const String& str : strings)
        result.emplace_back(str.CString());
    return result;
}

String S(const std::string& text) { return String(text.c_str()); }

} // namespace

// ---------------------------------------------------------------------------------------------------
// Path utilities

TEST(PathUtilities, SplitPathCases)
{
    // One row per input: the expected directory, name and extension. With lowercase set, only the
    // extension is lower-cased, so "Stone" keeps its capital.
    struct Case
    {
        const char* fullPath;
        bool lowercase;
        const char* path;
        const char* file;
        const char* extension;
    };
    // A dot inside a directory name is no extension ("dir.d/file"). Only the last dot splits
    // ("file.tar.gz"). A name that starts with a dot is all extension ("dir/.cfg"). Backslashes
    // come back as forward slashes.
    const Case cases[] = {
        {"Data/Textures/Stone.PNG", true, "Data/Textures/", "Stone", ".png"},
        {"Data/Textures/Stone.PNG", false, "Data/Textures/", "Stone", ".PNG"},
        {"dir.d/file", true, "dir.d/", "file", ""},
        {"dir/.cfg", true, "dir/", "", ".cfg"},
        {"a\\b\\c.txt", true, "a/b/", "c", ".txt"},
        {"file.tar.gz", true, "", "file.tar", ".gz"},
        {"noext", true, "", "noext", ""},
        {"dir/", true, "dir/", "", ""},
        {"", true, "", "", ""},
        {"/abs/x.Y", true, "/abs/", "x", ".y"},
    };
    for (const Case& c : cases)
    {
        // The outputs start as "junk", so an empty expected part proves SplitPath overwrote them
        // instead of leaving them as they were.
        String path = "junk", file = "junk", extension = "junk";
        SplitPath(c.fullPath, path, file, extension, c.lowercase);
        EXPECT_EQ(String(c.path), path) << c.fullPath;
        EXPECT_EQ(String(c.file), file) << c.fullPath;
        EXPECT_EQ(String(c.extension), extension) << c.fullPath;
    }
}

TEST(PathUtilities, PartsOfAPath)
{
    // GetExtension lower-cases by default, while GetFileNameAndExtension lower-cases only when
    // asked.
    EXPECT_EQ(String(".mdl"), GetExtension("Models/Box.MDL"));
    EXPECT_EQ(String(".MDL"), GetExtension("Models/Box.MDL", false));
    EXPECT_EQ(String("Box.MDL"), GetFileNameAndExtension("Models/Box.MDL"));
    EXPECT_EQ(String("Box.mdl"), GetFileNameAndExtension("Models/Box.MDL", true));
    EXPECT_EQ(String("Box"), GetFileName("Models/Box.MDL"));
    EXPECT_EQ(String(""), GetPath("file.txt"));
    EXPECT_EQ(String("a/b/"), GetPath("a\\b\\c.txt"));
    EXPECT_EQ(String("a/b.xml"), ReplaceExtension("a/b.txt", ".xml"));
    // Only a dot in the last segment counts, so "a.b/c" gains an extension instead of losing
    // ".b/c".
    EXPECT_EQ(String("a.b/c.d"), ReplaceExtension("a.b/c", ".d"));
}

TEST(PathUtilities, TrailingSlashes)
{
    // Surrounding whitespace is trimmed and backslashes become slashes before a single slash is
    // added. An empty path stays empty instead of becoming the root.
    EXPECT_EQ(String("dir/sub/"), AddTrailingSlash(" dir\\sub "));
    EXPECT_EQ(String(""), AddTrailingSlash(""));
    EXPECT_EQ(String("dir/"), AddTrailingSlash("dir/"));
    EXPECT_EQ(String("dir/"), AddTrailingSlash("\tdir\t"));
    // Every trailing slash is removed, so "dir//" loses both and "/" becomes empty.
    EXPECT_EQ(String("dir/"), RemoveTrailingSlash("dir//"));
    EXPECT_EQ(String("dir"), RemoveTrailingSlash(" dir\\ "));
    EXPECT_EQ(String(""), RemoveTrailingSlash("/"));
}

TEST(PathUtilities, ParentPath)
{
    // The parent ends with a slash whether or not the input did. A single segment has no parent
    // and gives empty, while "/c" keeps the root.
    EXPECT_EQ(String("a/b/"), GetParentPath("a/b/c/"));
    EXPECT_EQ(String("a/b/"), GetParentPath("a/b/c"));
    EXPECT_EQ(String(""), GetParentPath("c"));
    EXPECT_EQ(String(""), GetParentPath("c/"));
    EXPECT_EQ(String("/"), GetParentPath("/c"));
    // The prefix of the path as given: backslashes stay.
    EXPECT_EQ(String("a\\b\\"), GetParentPath("a\\b\\c"));
}

TEST(PathUtilities, InternalNativeAndAbsolute)
{
    // Both conversions give forward slashes here, and so does the wide native form.
    EXPECT_EQ(String("a/b/c"), GetInternalPath("a\\b/c"));
    EXPECT_EQ(String("a/b/c"), GetNativePath("a\\b/c"));
    EXPECT_EQ(String("a/b"), String(GetWideNativePath("a\\b")));

    // A letter followed by a colon, or a leading slash of either kind, makes a path absolute.
    const char* absolute[] = {"C:/x", "/x", "c:", "\\x", "z:\\y"};
    for (const char* path : absolute)
        EXPECT_TRUE(IsAbsolutePath(path)) << path;
    // These stay relative: a digit or a non-ASCII byte before the colon, a colon pair, a plain
    // name and the empty string.
    const char* relative[] = {"x/y", "1:", "", "x", "::", "\xc3\xa9:"};
    for (const char* path : relative)
        EXPECT_FALSE(IsAbsolutePath(path)) << path;
}

// ---------------------------------------------------------------------------------------------------
// FileSystem

class FileSystemTest : public ::testing::Test
{
protected:
    // The FileSystem is built from this context, so the context must be declared first, which also
    // makes it constructed first.
    SharedPtr<Context> context_{new Context()};
    SharedPtr<FileSystem> fileSystem_{new FileSystem(context_)};
    MorvekTest::TempDirectory temp_;

    // Joins a relative name onto the temporary directory unchanged, so ".." parts and backslashes
    // reach the code under test as written.
    String P(const std::string& name) const { return S(temp_ / name); }
};

TEST_F(FileSystemTest, TypeIdentity)
{
    // A fresh FileSystem runs console commands and has no registered paths. In that state
    // CheckAccess accepts even a path containing "..".
    EXPECT_EQ(String("FileSystem"), fileSystem_->GetTypeName());
    EXPECT_EQ(StringHash("Object"), fileSystem_->GetBaseType());
    EXPECT_TRUE(fileSystem_->GetExecuteConsoleCommands());
    EXPECT_FALSE(fileSystem_->HasRegisteredPaths());
    EXPECT_TRUE(fileSystem_->CheckAccess(P("anything/../else")));
}

TEST_F(FileSystemTest, CreateDir)
{
    // A trailing slash is accepted.
    EXPECT_TRUE(fileSystem_->CreateDir(P("new/")));
    EXPECT_TRUE(fs::is_directory(temp_ / "new"));
    // Already there: still a success.
    EXPECT_TRUE(fileSystem_->CreateDir(P("new")));
    // Parents are not created.
    EXPECT_FALSE(fileSystem_->CreateDir(P("a/b/c")));
    EXPECT_FALSE(fs::exists(temp_ / "a"));
    // A file in the way is no directory.
    temp_.WriteFile("plain", "x");
    // The call fails and the file's content is left untouched.
    EXPECT_FALSE(fileSystem_->CreateDir(P("plain/")));
    EXPECT_EQ("x", MorvekTest::TempDirectory::ReadFile(temp_ / "plain"));
    // Names with spaces and backslashes for separators.
    EXPECT_TRUE(fileSystem_->CreateDir(P("with space")));
    // The backslashes act as separators, so inner is created under the directory whose name has a
    // space.
    EXPECT_TRUE(fileSystem_->CreateDir(P("with space\\inner\\")));
    EXPECT_TRUE(fs::is_directory(temp_ / "with space/inner"));
}

TEST_F(FileSystemTest, FileAndDirExistence)
{
    // Sets up a regular file, a directory, a link to the file and a link to nothing.
    temp_.WriteFile("f.txt", "1");
    fs::create_directory(temp_ / "d");
    fs::create_symlink(temp_ / "f.txt", temp_ / "link");
    fs::create_symlink(temp_ / "missing", temp_ / "dangling");

    // FileExists follows links and ignores a trailing slash. Dangling links, directories, missing
    // paths and the empty string all fail.
    EXPECT_TRUE(fileSystem_->FileExists(P("f.txt")));
    EXPECT_TRUE(fileSystem_->FileExists(P("f.txt/")));
    EXPECT_TRUE(fileSystem_->FileExists(P("link")));
    EXPECT_FALSE(fileSystem_->FileExists(P("dangling")));
    EXPECT_FALSE(fileSystem_->FileExists(P("d")));
    EXPECT_FALSE(fileSystem_->FileExists(P("none")));
    EXPECT_FALSE(fileSystem_->FileExists(""));

    // DirExists accepts a trailing slash and the temporary root itself, and rejects files.
    EXPECT_TRUE(fileSystem_->DirExists(P("d")));
    EXPECT_TRUE(fileSystem_->DirExists(P("d/")));
    EXPECT_TRUE(fileSystem_->DirExists(S(temp_.Path())));
    EXPECT_FALSE(fileSystem_->DirExists(P("f.txt")));
    EXPECT_FALSE(fileSystem_->DirExists(P("none")));
}

TEST_F(FileSystemTest, CopyFiles)
{
    // The explicit length keeps the embedded zero byte and the CR LF, so the check proves the copy
    // is byte-exact.
    const std::string content("binary\0data\r\n", 13);
    temp_.WriteFile("src.bin", content);
    EXPECT_TRUE(fileSystem_->Copy(P("src.bin"), P("dst.bin")));
    EXPECT_EQ(content, MorvekTest::TempDirectory::ReadFile(temp_ / "dst.bin"));

    // An existing destination is replaced.
    temp_.WriteFile("old.bin", "a much longer previous content");
    // The old content is longer than the new, so any bytes left past the new end would show in the
    // comparison.
    EXPECT_TRUE(fileSystem_->Copy(P("src.bin"), P("old.bin")));
    EXPECT_EQ(content, MorvekTest::TempDirectory::ReadFile(temp_ / "old.bin"));

    temp_.WriteFile("empty", "");
    // An empty source still produces a zero-length destination, here one with a space in its name.
    EXPECT_TRUE(fileSystem_->Copy(P("empty"), P("empty copy")));
    EXPECT_TRUE(fs::exists(temp_ / "empty copy"));
    EXPECT_EQ(0u, fs::file_size(temp_ / "empty copy"));

    // A missing source fails without creating the destination, and a destination in a missing
    // directory fails too.
    EXPECT_FALSE(fileSystem_->Copy(P("missing"), P("x")));
    EXPECT_FALSE(fs::exists(temp_ / "x"));
    EXPECT_FALSE(fileSystem_->Copy(P("src.bin"), P("no/such/dir/x")));
}

TEST_F(FileSystemTest, CopyOntoItselfIsRefusedAndKeepsTheFile)
{
    temp_.WriteFile("same.txt", "precious");
    fs::create_symlink(temp_ / "same.txt", temp_ / "alias.txt");
    fs::create_hard_link(temp_ / "same.txt", temp_ / "hard.txt");
    fs::create_directory(temp_ / "d");

    // Five spellings of the same file: the plain name, dot and dot-dot forms, a symbolic link and
    // a hard link. The content check after each attempt shows the source was not emptied.
    const std::string names[] = {"same.txt", "./same.txt", "d/../same.txt", "alias.txt", "hard.txt"};
    for (const std::string& name : names)
    {
        EXPECT_FALSE(fileSystem_->Copy(P("same.txt"), P(name))) << name;
        EXPECT_EQ("precious", MorvekTest::TempDirectory::ReadFile(temp_ / "same.txt")) << name;
    }
}

TEST_F(FileSystemTest, RenameNeverOverwrites)
{
    temp_.WriteFile("a.txt", "A");
    temp_.WriteFile("b.txt", "B");
    // Renaming onto an existing file fails and leaves both files exactly as they were.
    EXPECT_FALSE(fileSystem_->Rename(P("a.txt"), P("b.txt")));
    EXPECT_EQ("A", MorvekTest::TempDirectory::ReadFile(temp_ / "a.txt"));
    EXPECT_EQ("B", MorvekTest::TempDirectory::ReadFile(temp_ / "b.txt"));

    // A destination with a space in its name works, and the old name is gone afterwards.
    EXPECT_TRUE(fileSystem_->Rename(P("a.txt"), P("c d.txt")));
    EXPECT_FALSE(fs::exists(temp_ / "a.txt"));
    EXPECT_EQ("A", MorvekTest::TempDirectory::ReadFile(temp_ / "c d.txt"));

    EXPECT_FALSE(fileSystem_->Rename(P("missing"), P("e.txt")));

    // Directories move too.
    fs::create_directory(temp_ / "dir");
    // A trailing slash on a directory source is accepted.
    EXPECT_TRUE(fileSystem_->Rename(P("dir/"), P("moved")));
    EXPECT_TRUE(fs::is_directory(temp_ / "moved"));
}

TEST_F(FileSystemTest, DeleteFiles)
{
    temp_.WriteFile("gone.txt", "x");
    EXPECT_TRUE(fileSystem_->Delete(P("gone.txt")));
    EXPECT_FALSE(fs::exists(temp_ / "gone.txt"));
    // The second delete fails because the file is already gone.
    EXPECT_FALSE(fileSystem_->Delete(P("gone.txt")));

    fs::create_directory(temp_ / "dir");
    // Delete removes files only; on a directory the call fails and the directory stays.
    EXPECT_FALSE(fileSystem_->Delete(P("dir")));
    EXPECT_TRUE(fs::is_directory(temp_ / "dir"));

    // A link goes, its target stays.
    temp_.WriteFile("target", "t");
    fs::create_symlink(temp_ / "target", temp_ / "link");
    EXPECT_TRUE(fileSystem_->Delete(P("link")));
    EXPECT_TRUE(fs::exists(temp_ / "target"));
}

TEST_F(FileSystemTest, ModificationTimes)
{
    // WriteFile returns the full path it wrote, which stat uses directly.
    const std::string file = temp_.WriteFile("t.txt", "x");
    struct stat before;
    ASSERT_EQ(0, stat(file.c_str(), &before));
    // The value read matches stat's seconds converted to unsigned.
    EXPECT_EQ((unsigned)before.st_mtime, fileSystem_->GetLastModifiedTime(S(file)));

    const unsigned stamp = 1000000000u;
    // Setting the modification time must leave the access time unchanged, down to the nanosecond.
    EXPECT_TRUE(fileSystem_->SetLastModifiedTime(S(file), stamp));
    EXPECT_EQ(stamp, fileSystem_->GetLastModifiedTime(S(file)));
    struct stat after;
    ASSERT_EQ(0, stat(file.c_str(), &after));
    EXPECT_EQ(before.st_atim.tv_sec, after.st_atim.tv_sec);
    EXPECT_EQ(before.st_atim.tv_nsec, after.st_atim.tv_nsec);

    // Beyond 2038 in 32 unsigned bits.
    EXPECT_TRUE(fileSystem_->SetLastModifiedTime(S(file), 0xF0000000u));
    EXPECT_EQ(0xF0000000u, fileSystem_->GetLastModifiedTime(S(file)));

    // An empty or missing path reads as 0, and setting its time fails without creating the file.
    EXPECT_EQ(0u, fileSystem_->GetLastModifiedTime(""));
    EXPECT_EQ(0u, fileSystem_->GetLastModifiedTime(P("missing")));
    EXPECT_FALSE(fileSystem_->SetLastModifiedTime("", stamp));
    EXPECT_FALSE(fileSystem_->SetLastModifiedTime(P("missing"), stamp));
    EXPECT_FALSE(fs::exists(temp_ / "missing"));
}

TEST_F(FileSystemTest, CurrentDirectory)
{
    const std::string original = fs::current_path().string();
    fs::create_directory(temp_ / "cwd here");
    // The name has a space. canonical resolves any links in the temporary path so it can be
    // compared with GetCurrentDir, whose result ends in a slash.
    const std::string real = fs::canonical(temp_ / "cwd here").string();
    {
        ASSERT_TRUE(fileSystem_->SetCurrentDir(P("cwd here/")));
        EXPECT_EQ(S(real + "/"), fileSystem_->GetCurrentDir());
        // A failed change leaves the current directory where it was.
        EXPECT_FALSE(fileSystem_->SetCurrentDir(P("missing")));
        EXPECT_EQ(S(real + "/"), fileSystem_->GetCurrentDir());
    }
    // Goes back to the starting directory by hand, because no CurrentDirectoryOverride guards this
    // test.
    ASSERT_TRUE(fileSystem_->SetCurrentDir(S(original)));
    EXPECT_EQ(S(original + "/"), fileSystem_->GetCurrentDir());
}

TEST_F(FileSystemTest, ProgramDir)
{
    // Precondition: the executable's directory holds neither Data nor CoreData, so falling back to
    // it gives a known answer.
    const std::string exeDir = fs::path(Platform::GetProgramPath()).parent_path().string() + "/";
    ASSERT_FALSE(fs::exists(exeDir + "Data"));
    ASSERT_FALSE(fs::exists(exeDir + "CoreData"));

    // Started from a directory without resources: the executable's directory.
    {
        CurrentDirectoryOverride cwd(temp_.Path());
        // Uses a separate FileSystem, so the fixture's one has not yet looked for its program
        // directory when the second case runs.
        SharedPtr<FileSystem> fileSystem(new FileSystem(context_));
        EXPECT_EQ(S(exeDir), fileSystem->GetProgramDir());
    }

    // Started from a directory that has "Data": that directory, kept once found.
    fs::create_directories(temp_ / "game/Data");
    const std::string gameDir = fs::canonical(temp_ / "game").string() + "/";
    {
        CurrentDirectoryOverride cwd(gameDir);
        EXPECT_EQ(S(gameDir), fileSystem_->GetProgramDir());
    }
    // Still the game directory after the override has restored the current directory, because the
    // first answer is kept.
    EXPECT_EQ(S(gameDir), fileSystem_->GetProgramDir());
}

TEST_F(FileSystemTest, UserDocumentsDir)
{
    fs::create_directories(temp_ / "home dir");
    const std::string home = temp_ / "home dir";
    {
        // XDG_DOCUMENTS_DIR wins when it is set, and its value is returned as given.
        ScopedEnvironment documents("XDG_DOCUMENTS_DIR", (temp_ / "docs/").c_str());
        EXPECT_EQ(P("docs/"), fileSystem_->GetUserDocumentsDir());
    }
    // With that variable unset, HOME is used: the home directory itself until a Documents folder
    // exists in it, then that folder.
    ScopedEnvironment documents("XDG_DOCUMENTS_DIR", nullptr);
    ScopedEnvironment homeVar("HOME", home.c_str());
    EXPECT_EQ(S(home + "/"), fileSystem_->GetUserDocumentsDir());
    fs::create_directory(home + "/Documents");
    EXPECT_EQ(S(home + "/Documents/"), fileSystem_->GetUserDocumentsDir());
    // Without HOME the result is an empty String. Scoped objects unwind in reverse, so noHome puts
    // back the test's HOME before homeVar restores the real one.
    ScopedEnvironment noHome("HOME", nullptr);
    EXPECT_EQ(String(), fileSystem_->GetUserDocumentsDir());
}

TEST_F(FileSystemTest, AppPreferencesDirWithSpaces)
{
    const std::string dataHome = temp_ / "my data";
    ScopedEnvironment data("XDG_DATA_HOME", dataHome.c_str());
    // The result is XDG_DATA_HOME joined with the two names, each followed by a slash, and the
    // directories are created with spaces kept.
    const String dir = fileSystem_->GetAppPreferencesDir("morvek test", "app name");
    EXPECT_EQ(S(dataHome + "/morvek test/app name/"), dir);
    EXPECT_TRUE(fs::is_directory(dataHome + "/morvek test/app name"));
}

// ---------------------------------------------------------------------------------------------------
// Directory scans

class ScanDirTest : public FileSystemTest
{
protected:
    // Tree: three visible top-level files (one with an upper-case extension), a hidden file, a
    // hidden directory, and under sub a file, a hidden folder and a deeper folder. WriteFile
    // creates the parent directories it needs.
    void SetUp() override
    {
        temp_.WriteFile("a.xml", "");
        temp_.WriteFile("B.XML", "");
        temp_.WriteFile("c.txt", "");
        temp_.WriteFile(".hidden.xml", "");
        temp_.WriteFile("sub/d.xml", "");
        temp_.WriteFile("sub/.secret/e.xml", "");
        temp_.WriteFile(".hdir/f.xml", "");
        temp_.WriteFile("sub/deeper/g.txt", "");
    }

    std::vector<std::string> Scan(const std::string& filter, unsigned flags, bool recursive,
        const std::string& dir = "")
    {
        Vector<String> result;
        // A stale entry goes in first, so every expectation also shows that ScanDir clears the
        // result vector.
        result.Push("stale");
        // An empty dir scans the temporary directory itself.
        fileSystem_->ScanDir(result, P(dir), S(filter), flags, recursive);
        return ToStd(result);
    }

    using Names = std::vector<std::string>;
};

TEST_F(ScanDirTest, FilesSortedWithExtensionFilter)
{
    // Results are sorted by byte value, so "B.XML" comes before "a.xml". The filters "*", "*.*"
    // and empty all match every file.
    EXPECT_EQ((Names{"B.XML", "a.xml", "c.txt"}), Scan("*", SCAN_FILES, false));
    EXPECT_EQ((Names{"B.XML", "a.xml", "c.txt"}), Scan("*.*", SCAN_FILES, false));
    EXPECT_EQ((Names{"a.xml"}), Scan("*.xml", SCAN_FILES, false));
    // The extension compares with case.
    EXPECT_EQ((Names{"B.XML"}), Scan("*.XML", SCAN_FILES, false));
    EXPECT_EQ((Names{"B.XML", "a.xml", "c.txt"}), Scan("", SCAN_FILES, false));
}

TEST_F(ScanDirTest, DirectoriesIncludeDotEntries)
{
    // Directory scans list "." and "..". The extension filter does not apply to directories, so
    // "sub" shows up with "*.xml". Hidden directories need SCAN_HIDDEN.
    EXPECT_EQ((Names{".", "..", "sub"}), Scan("*.xml", SCAN_DIRS, false));
    EXPECT_EQ((Names{".", "..", ".hdir", "sub"}), Scan("*", SCAN_DIRS | SCAN_HIDDEN, false));
    EXPECT_EQ((Names{".", "..", "B.XML", "a.xml", "c.txt", "sub"}), Scan("*", SCAN_FILES | SCAN_DIRS, false));
}

TEST_F(ScanDirTest, RecursiveScans)
{
    // Recursive names are relative paths with forward slashes. Hidden files, and anything inside
    // hidden directories, are left out unless SCAN_HIDDEN is set.
    EXPECT_EQ((Names{"B.XML", "a.xml", "c.txt", "sub/d.xml", "sub/deeper/g.txt"}), Scan("*", SCAN_FILES, true));
    EXPECT_EQ((Names{"a.xml", "sub/d.xml"}), Scan("*.xml", SCAN_FILES, true));
    EXPECT_EQ((Names{".hdir/f.xml", ".hidden.xml", "a.xml", "sub/.secret/e.xml", "sub/d.xml"}),
        Scan("*.xml", SCAN_FILES | SCAN_HIDDEN, true));
    // Each directory scanned contributes its own "." and ".." under its relative path.
    EXPECT_EQ((Names{".", "..", "sub", "sub/.", "sub/..", "sub/deeper", "sub/deeper/.", "sub/deeper/.."}),
        Scan("*", SCAN_DIRS, true));
    // Relative to the directory scanned.
    EXPECT_EQ((Names{"d.xml", "deeper/g.txt"}), Scan("*", SCAN_FILES, true, "sub"));
    // A trailing backslash on the scanned directory gives the same relative names.
    EXPECT_EQ((Names{"d.xml", "deeper/g.txt"}), Scan("*", SCAN_FILES, true, "sub\\"));
}

TEST_F(ScanDirTest, MissingDirectoryGivesNothing)
{
    // A missing path and a regular file both give an empty list, with the stale entry cleared here
    // too.
    EXPECT_TRUE(Scan("*", SCAN_FILES | SCAN_DIRS, true, "missing").empty());
    EXPECT_TRUE(Scan("*", SCAN_FILES | SCAN_DIRS, false, "a.xml").empty());
}

TEST_F(ScanDirTest, SymbolicLinkLoopsEnd)
{
    // Links back up the tree, a link to itself and a dangling link (listed as files).
    fs::create_directory_symlink("..", temp_ / "sub/deeper/up");
    // An absolute link from sub back to the top directory.
    fs::create_directory_symlink(temp_.Path(), temp_ / "sub/root");
    // A link to itself cannot be resolved, so it is listed like the dangling one.
    fs::create_symlink("self", temp_ / "sub/self");
    fs::create_symlink("nowhere", temp_ / "sub/dangling");
    // A link sideways to a directory outside the chain being scanned is followed.
    temp_.WriteFile("other/o.txt", "");
    fs::create_directory_symlink(temp_ / "other", temp_ / "sub/side");

    // From "sub", the top directory is not inside the scan, so "root" is entered once; its "sub" is.
    EXPECT_EQ((Names{"d.xml", "dangling", "deeper/g.txt", "root/B.XML", "root/a.xml", "root/c.txt", "root/other/o.txt",
                  "self", "side/o.txt"}),
        Scan("*", SCAN_FILES, true, "sub"));
    // "deeper/up" points at sub, the directory being scanned, and "root/sub" is sub again, so both
    // are listed but not entered. "side" leads outside the chain and is entered.
    EXPECT_EQ((Names{".", "..", "deeper", "deeper/.", "deeper/..", "deeper/up", "root", "root/.", "root/..",
                  "root/other", "root/other/.", "root/other/..", "root/sub", "side", "side/.", "side/.."}),
        Scan("*", SCAN_DIRS, true, "sub"));

    // From the top, both loops end at a directory already being scanned.
    EXPECT_EQ((Names{"B.XML", "a.xml", "c.txt", "other/o.txt", "sub/d.xml", "sub/dangling", "sub/deeper/g.txt",
                  "sub/self", "sub/side/o.txt"}),
        Scan("*", SCAN_FILES, true));
}
