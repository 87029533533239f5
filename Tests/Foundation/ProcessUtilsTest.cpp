/*
 * Linux tests for the process helpers: command-line parsing into a stored argument list read back
 * by GetArguments, platform name and CPU counts, FPU rounding, a heap region advised for huge
 * pages, error dialogs and Unicode printing checked by capturing standard output and error, and
 * polled console input. The huge-page test compares allocation addresses with the mappings parsed
 * from /proc/self/smaps. The ConsoleInput fixture swaps standard input for a pipe that tests fill
 * through Type, while the terminal test runs in a child process on a pseudo-terminal.
 */
#include <Morvek/Foundation/ProcessUtils.h>

#include <Common/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

using namespace Morvek;
using MorvekTest::ScopedEnvironment;

namespace
{

// Converts to std::string so gtest can compare and print the argument lists.
std::vector<std::string> ToStd(const Vector<String>& arguments)
{
    std::vector<std::string> result;
    for (unsigned i = 0; i < arguments.Size(); ++i)
        result.push_back(arguments[i].CString());
    return result;
}

// Address ranges of this process's mappings advised for huge pages ("hg" among their VmFlags). Sanitizer builds,
// whose runtimes keep their own heap, do not look.
[[maybe_unused]] std::vector<std::pair<std::uintptr_t, std::uintptr_t>> HugePageAdvisedMappings()
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> result;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    // Header lines set start and end; a following VmFlags line that lists hg records that pair.
    while (std::getline(smaps, line))
    {
        if (line.compare(0, 8, "VmFlags:") == 0)
        {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
            {
                if (flag == "hg")
                    result.emplace_back(start, end);
            }
            continue;
        }
        // A mapping's first line: "start-end perms ...", both addresses in hex.
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        // A header has a dash before its first space and no colon before that space; field lines
        // such as Size: have their colon first.
        if (dash != std::string::npos && space != std::string::npos && dash < space && line.find(':') > space)
        {
            start = std::stoull(line.substr(0, dash), nullptr, 16);
            end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
        }
    }
    return result;
}

} // namespace

TEST(ParseArguments, SplitsAtSpacesOutsideQuotes)
{
    struct Case
    {
        const char* line;
        bool skipFirst;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"prog.exe -w \"my game.asc\"", true, {"-w", "my game.asc"}},
        {"prog.exe -w \"my game.asc\"", false, {"prog.exe", "-w", "my game.asc"}},
        {"  a   b  ", false, {"a", "b"}},
        {"", false, {}},
        {"", true, {}},
        {"   ", false, {}},
        {"word", true, {}},
        {"word", false, {"word"}},
        // Quotes may open in the middle of an argument and are all removed.
        {"a\"b c\"d", false, {"ab cd"}},
        // An unclosed quote runs to the end of the line.
        {"x \"y", false, {"x", "y"}},
        {"x \"y  z", false, {"x", "y  z"}},
        // Only the space separates.
        {"a\tb c", false, {"a\tb", "c"}},
        // An empty pair of quotes is an empty argument.
        {"\"\" x", false, {"", "x"}},
        {"\"  \"", false, {"  "}},
        // The dropped first argument may itself be quoted.
        {"\"C:/Program Files/game.exe\" -x", true, {"-x"}},
        {"a\"\"b", false, {"ab"}},
        // Bytes beyond ASCII pass through untouched.
        {"\xc3\xa4 \"\xe2\x82\xac x\"", false, {"\xc3\xa4", "\xe2\x82\xac x"}},
    };
    for (const Case& c : cases)
    {
        const Vector<String>& result = ParseArguments(String(c.line), c.skipFirst);
        EXPECT_EQ(c.expected, ToStd(result)) << "line [" << c.line << "] skipFirst " << c.skipFirst;
        // The stored list read back by GetArguments must match what the call returned.
        EXPECT_EQ(c.expected, ToStd(GetArguments())) << "line [" << c.line << "]";
    }
}

TEST(ParseArguments, EachCallReplacesTheList)
{
    ParseArguments(String("one two three"), false);
    ASSERT_EQ(3u, GetArguments().Size());
    ParseArguments(String("four"), false);
    // Nothing of the first three arguments remains, and an empty line then empties the list.
    EXPECT_EQ(std::vector<std::string>({"four"}), ToStd(GetArguments()));
    ParseArguments(String(""), false);
    EXPECT_EQ(0u, GetArguments().Size());
}

TEST(ParseArguments, WideCommandLineDropsTheProgramName)
{
    // The wide form drops the program name, here a quoted path with a space, and returns UTF-8
    // strings.
    ParseArguments(u"\"C:/Games/player.exe\" -w \"\u00e4 b\" c");
    EXPECT_EQ(std::vector<std::string>({"-w", "\xc3\xa4 b", "c"}), ToStd(GetArguments()));
}

TEST(ParseArguments, ShellSplitArgumentsAreTakenUnchanged)
{
    char program[] = "player";
    char spaced[] = "my game.asc";
    char quoted[] = "\"q\"";
    char empty[] = "";
    char* argv[] = {program, spaced, quoted, empty, nullptr};
    // argv[0] is dropped and the rest kept verbatim, spaces, quotes and the empty string included;
    // with argc 1 nothing remains.
    ParseArguments(4, argv);
    EXPECT_EQ(std::vector<std::string>({"my game.asc", "\"q\"", ""}), ToStd(GetArguments()));
    ParseArguments(1, argv);
    EXPECT_EQ(0u, GetArguments().Size());
}

TEST(ProcessUtils, PlatformIsLinux) { EXPECT_EQ(String("Linux"), GetPlatform()); }

TEST(ProcessUtils, CPUCountsArePlausible)
{
    const unsigned physical = GetNumPhysicalCPUs();
    const unsigned logical = GetNumLogicalCPUs();
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
    EXPECT_GE(physical, 1u);
    EXPECT_LE(physical, logical);
    // At least one physical CPU, no more physical than logical, and no more logical than the
    // affinity mask allows.
    EXPECT_LE(logical, (unsigned)CPU_COUNT(&set));
}

TEST(ProcessUtils, InitFPURoundsToNearest)
{
    // A mode other than nearest is set first so InitFPU has something to change.
    fesetround(FE_TOWARDZERO);
    InitFPU();
    EXPECT_EQ(FE_TONEAREST, fegetround());
}

TEST(ProcessUtils, ReservedHeapIsAdvisedForHugePagesAndServesTheNextAllocations)
{
    const std::size_t hugePage = 2 * 1024 * 1024;
    // bytes is 16 MiB, eight huge pages; trimming both ends to 2 MiB boundaries must leave at
    // least seven of them.
    const std::size_t bytes = 8 * hugePage;
    KeepFreedHeapMemory();
    const std::size_t advised = ReserveHugePageHeap(bytes);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtimes keep their own heap: nothing to advise.
    EXPECT_EQ(0u, advised);
#else
    // The range is cut to whole huge pages at both ends.
    ASSERT_GE(advised, bytes - hugePage);
    EXPECT_EQ(0u, advised % hugePage);

    // Small blocks taken next (more than the unadvised rest of the old top can hold) land in the advised range.
    std::vector<void*> blocks;
    // 2 · 2 MiB / 64 is 65536 blocks of 48 bytes, over 3 MiB of requests.
    for (std::size_t i = 0; i < 2 * hugePage / 64; ++i)
        blocks.push_back(std::malloc(48));
    const auto mappings = HugePageAdvisedMappings();
    std::size_t advisedBytes = 0;
    for (const auto& mapping : mappings)
        advisedBytes += mapping.second - mapping.first;
    // The advised mappings together must cover at least what the call reported.
    EXPECT_GE(advisedBytes, advised);
    std::size_t inside = 0;
    for (void* block : blocks)
    {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
        for (const auto& mapping : mappings)
        {
            if (address >= mapping.first && address < mapping.second)
            {
                ++inside;
                break;
            }
        }
    }
    // More than a quarter, 16384 of 65536 blocks, must fall inside an advised mapping.
    EXPECT_GT(inside, blocks.size() / 4);
    for (void* block : blocks)
        std::free(block);
#endif
    // A zero-byte request reports 0, in sanitizer builds as well.
    EXPECT_EQ(0u, ReserveHugePageHeap(0));
}

TEST(ErrorDialog, WritesTitleAndMessageToStandardError)
{
    ScopedEnvironment noDialog("MORVEK_NO_DIALOG", "1");
    testing::internal::CaptureStderr();
    ErrorDialog("MorvekPlayer", "Could not open \"demo.asc\"");
    const std::string written = testing::internal::GetCapturedStderr();
    // The format is title, colon, space, message, newline, with the message's quotes kept.
    EXPECT_EQ("MorvekPlayer: Could not open \"demo.asc\"\n", written);
}

TEST(ErrorDialog, WithoutADisplayStillWritesToStandardError)
{
    // Dialogs allowed, but there is nothing to show them on: the call must return at once.
    ScopedEnvironment dialog("MORVEK_NO_DIALOG", nullptr);
    ScopedEnvironment x11("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    ErrorDialog("Title", "");
    EXPECT_EQ("Title: \n", testing::internal::GetCapturedStderr());
}

TEST(ProcessUtils, PrintUnicodeChoosesTheStream)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    OpenConsoleWindow();
    // Calling it twice must leave the output below unaffected.
    OpenConsoleWindow();
    PrintUnicode("out \xe2\x82\xac");
    PrintUnicodeLine("line");
    PrintUnicode("err", true);
    PrintUnicodeLine("", true);
    PrintUnicode("");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    // PrintUnicode adds no newline, PrintUnicodeLine does, the true flag sends text to standard
    // error, and an empty print writes nothing.
    EXPECT_EQ("out \xe2\x82\xacline\n", out);
    EXPECT_EQ("err\n", err);
}

namespace
{

// Puts a pipe in place of standard input for one test.
class ConsoleInput : public testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so TearDown can put the real standard input back.
        savedInput_ = dup(STDIN_FILENO);
        ASSERT_GE(savedInput_, 0);
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        ASSERT_EQ(STDIN_FILENO, dup2(fds[0], STDIN_FILENO));
        // Standard input now holds the read end, so the original descriptor is closed.
        close(fds[0]);
        writeEnd_ = fds[1];
        // Drop whatever an earlier test left in the line.
        Type("\n");
        GetConsoleInput();
    }

    void TearDown() override
    {
        // Closing the write end, then dup2 over descriptor 0, releases both ends of the pipe.
        CloseInput();
        dup2(savedInput_, STDIN_FILENO);
        close(savedInput_);
    }

    // A failed ASSERT here only leaves this helper; the calling test carries on.
    void Type(const std::string& text) { ASSERT_EQ((ssize_t)text.size(), write(writeEnd_, text.data(), text.size())); }

    void CloseInput()
    {
        if (writeEnd_ >= 0)
            close(writeEnd_);
        // Reset to −1 so TearDown after a test's own CloseInput does not close it twice.
        writeEnd_ = -1;
    }

    int savedInput_ = -1;
    int writeEnd_ = -1;
};

} // namespace

// The pipe is empty, so the call must return at once instead of waiting.
TEST_F(ConsoleInput, NothingPendingGivesEmptyAtOnce) { EXPECT_EQ(String(), GetConsoleInput()); }

TEST_F(ConsoleInput, LineIsCollectedAcrossCallsAndEditedByBackspace)
{
    Type("ab");
    EXPECT_EQ(String(), GetConsoleInput());
    Type("\b");
    EXPECT_EQ(String(), GetConsoleInput());
    Type("c");
    EXPECT_EQ(String(), GetConsoleInput());
    Type("\r");
    // Input builds up over calls: "ab", a backspace and "c" make "ac", given out only once the
    // carriage return arrives.
    EXPECT_EQ(String("ac"), GetConsoleInput());
    EXPECT_EQ(String(), GetConsoleInput());
}

TEST_F(ConsoleInput, EachCallReturnsOneLineAndLeavesTheRestQueued)
{
    struct Case
    {
        const char* typed;
        std::vector<std::string> lines;
    };
    // CR LF counts as one line end, not two, and empty lines come back as empty strings, one per
    // call.
    const Case cases[] = {
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"\n\n", {"", ""}},
        // Backspace (or DEL) removes a whole UTF-8 character, and does nothing on an empty line.
        {"\b\x7fx\xc3\xa4\x7fy\n", {"xy"}},
        {"a\xe2\x82\xac\b\n", {"a"}},
    };
    for (const Case& c : cases)
    {
        Type(c.typed);
        for (const std::string& line : c.lines)
            EXPECT_EQ(line, std::string(GetConsoleInput().CString())) << "typed [" << c.typed << "]";
        // Once the listed lines are taken, nothing is left queued.
        EXPECT_EQ(String(), GetConsoleInput());
    }
}

TEST_F(ConsoleInput, ClosedInputGivesEmpty)
{
    Type("done\npartial");
    CloseInput();
    // The finished line is still returned after the writer closes, while the unterminated partial
    // is never given out.
    EXPECT_EQ(String("done"), GetConsoleInput());
    EXPECT_EQ(String(), GetConsoleInput());
    EXPECT_EQ(String(), GetConsoleInput());
}

TEST(ConsoleTerminal, TerminalInputIsEditedAndEchoedByTheEngine)
{
    if (access("/dev/ptmx", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no pseudo-terminals here";
    // A fresh process: the terminal set-up happens once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child each exit code names the failing step: 2 setting up the pseudo-terminal, 3 a
    // non-empty first poll, 4 canonical mode or echo still on, 5 the wrong line; the expected line
    // is "ac", the DEL having removed b.
    EXPECT_EXIT(
        {
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
                std::exit(2);
            const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
            if (slave < 0 || dup2(slave, STDIN_FILENO) != STDIN_FILENO)
                std::exit(2);
            // The first poll puts the terminal into the engine's mode.
            if (GetConsoleInput() != String())
                std::exit(3);
            termios mode;
            if (tcgetattr(STDIN_FILENO, &mode) != 0 || (mode.c_lflag & (ICANON | ECHO)))
                std::exit(4);
            // Backspace as terminals send it (DEL), then Enter.
            const char typed[] = "ab\x7f"
                                 "c\r";
            if (write(master, typed, sizeof typed - 1) != (ssize_t)(sizeof typed - 1))
                std::exit(2);
            String line;
            for (int i = 0; i < 1000 && line.Empty(); ++i)
            {
                // Polls up to 1000 times, 1 ms apart, about a second in all, for the line to
                // arrive through the terminal.
                line = GetConsoleInput();
                usleep(1000);
            }
            std::exit(line == "ac" ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}
