#include <Morvek/Foundation/ProcessUtils.h>

#include <Morvek/Foundation/Platform.h>

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Morvek
{

namespace
{

Vector<String>& Arguments()
{
    static Vector<String> arguments;
    return arguments;
}

String& ConsoleLine()
{
    static String line;
    return line;
}

bool consoleOpen = false;
// A CR just ended a line: a LF right after it belongs to the same line end.
bool consoleLineEndedByCR = false;

void EndArgument(const String& cmdLine, unsigned start, unsigned end, bool& skipFirstArgument)
{
    if (skipFirstArgument)
        skipFirstArgument = false;
    else
        Arguments().Push(cmdLine.Substring(start, end - start));
}

} // namespace

const Vector<String>& ParseArguments(const String& cmdLine, bool skipFirstArgument)
{
    Vector<String>& arguments = Arguments();
    arguments.Clear();

    unsigned start = 0;
    bool inArgument = false;
    bool inQuote = false;
    const unsigned length = cmdLine.Length();
    for (unsigned i = 0; i < length; ++i)
    {
        const char c = cmdLine[i];
        if (c == '"')
            inQuote = !inQuote;
        if (c == ' ' && !inQuote)
        {
            if (inArgument)
            {
                inArgument = false;
                EndArgument(cmdLine, start, i, skipFirstArgument);
            }
        }
        else if (!inArgument)
        {
            inArgument = true;
            start = i;
        }
    }
    if (inArgument)
        EndArgument(cmdLine, start, length, skipFirstArgument);

    // Quotes only group; none of them is part of an argument.
    for (unsigned i = 0; i < arguments.Size(); ++i)
        arguments[i].Replace("\"", "");

    return arguments;
}

const Vector<String>& ParseArguments(const char16_t* cmdLine)
{
    String line;
    line.SetUTF8FromWChar(cmdLine);
    return ParseArguments(line, true);
}

const Vector<String>& ParseArguments(int argc, char** argv)
{
    Vector<String>& arguments = Arguments();
    arguments.Clear();
    for (int i = 1; i < argc && argv; ++i)
    {
        if (argv[i])
            arguments.Push(String(argv[i]));
    }
    return arguments;
}

const Vector<String>& GetArguments() { return Arguments(); }

void ErrorDialog(const String& title, const String& message)
{
    // Written first, so the text survives when there is no one to see a box.
    String text(title);
    text += ": ";
    text += message;
    text += '\n';
    Platform::WriteConsole(text.CString(), text.Length(), true);

    if (!Platform::GetEnvironmentVariable("MORVEK_NO_DIALOG"))
        Platform::ShowMessageBox(title.CString(), message.CString());
}

void OpenConsoleWindow() { consoleOpen = true; }

void PrintUnicode(const String& str, bool error) { Platform::WriteConsole(str.CString(), str.Length(), error); }

void PrintUnicodeLine(const String& str, bool error)
{
    // One write, so that lines from different threads do not interleave.
    String line(str);
    line += '\n';
    Platform::WriteConsole(line.CString(), line.Length(), error);
}

String GetConsoleInput()
{
    String& line = ConsoleLine();
    // The terminal's own echo is off while we read it, so typed text is echoed here.
    const bool echo = Platform::IsInputTerminal();

    for (;;)
    {
        const int byte = Platform::ReadConsoleByte();
        if (byte == Platform::CONSOLE_NO_INPUT)
            return String();
        if (byte < 0)
        {
            // Closed input: the pending line can never be completed.
            line.Clear();
            consoleLineEndedByCR = false;
            return String();
        }

        const char c = (char)byte;
        const bool afterCR = consoleLineEndedByCR;
        consoleLineEndedByCR = false;
        if (c == '\r' || c == '\n')
        {
            if (c == '\n' && afterCR)
                continue;
            consoleLineEndedByCR = c == '\r';
            if (echo)
                PrintUnicode("\n");
            String result;
            result.Swap(line);
            return result;
        }
        if (c == '\b' || c == 0x7f)
        {
            if (echo)
                PrintUnicode("\b \b");
            if (!line.Empty())
                line = line.SubstringUTF8(0, line.LengthUTF8() - 1);
            continue;
        }
        if (echo)
            Platform::WriteConsole(&c, 1, false);
        line += c;
    }
}

String GetPlatform() { return String("Linux"); }

unsigned GetNumPhysicalCPUs() { return Platform::GetNumPhysicalCPUs(); }

unsigned GetNumLogicalCPUs() { return Platform::GetNumLogicalCPUs(); }

void InitFPU() { Platform::SetFloatRoundingToNearest(); }

void KeepFreedHeapMemory()
{
    // Fixed thresholds also end glibc's own adjustment of them, which only starts after a large block is freed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

std::size_t ReserveHugePageHeap(std::size_t bytes)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;
    // A request larger than the free top of the heap makes glibc grow the heap by the request plus the top pad in
    // one step; freed again, the block rejoins the top, where the next allocations are carved from.
    const std::size_t top = mallinfo2().keepcost;
    const std::size_t request = top + 64 * 1024;
    if (!bytes || request >= 32 * 1024 * 1024)
        return 0;
    char* const before = static_cast<char*>(sbrk(0));
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    // Volatile: the compiler would otherwise drop the unused allocation together with its free.
    void* volatile block = malloc(request);
    // Later growth takes the default pad again.
    mallopt(M_TOP_PAD, 128 * 1024);
    char* const after = static_cast<char*>(sbrk(0));
    free(block);
    if (before == reinterpret_cast<char*>(-1) || after <= before)
        return 0;
    char* const start =
        reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(before) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
    char* const end = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(after) & ~(HUGE_PAGE - 1));
    if (end <= start || madvise(start, static_cast<std::size_t>(end - start), MADV_HUGEPAGE) != 0)
        return 0;
    return static_cast<std::size_t>(end - start);
#else
    (void)bytes;
    return 0;
#endif
}

}
