// The engine's view of its process: arguments, error dialog, console, processors and floating point.
#pragma once

#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Vector.h>

#include <cstddef>

namespace Morvek
{

/// Split a command line into the process's argument list and return it. Only spaces outside double
/// quotes separate arguments; every double quote is then removed. With skipFirstArgument the first
/// argument (a program name) is dropped. Each call replaces the list.
const Vector<String>& ParseArguments(const String& cmdLine, bool skipFirstArgument = true);
/// Parse a zero-terminated UTF-16 command line (program name first, which is dropped).
const Vector<String>& ParseArguments(const char16_t* cmdLine);
/// Take the arguments as the shell split them: argv[1] to argv[argc - 1], unchanged.
const Vector<String>& ParseArguments(int argc, char** argv);
/// The argument list of the last ParseArguments; empty before the first.
const Vector<String>& GetArguments();

/// Report an error to the user: the title and message always go to standard error; a modal message box
/// with an OK button is shown too when a display exists and the environment variable MORVEK_NO_DIALOG is
/// not set. Returns when the box is closed.
void ErrorDialog(const String& title, const String& message);

/// Make the process's console usable for output and input. The standard streams already are the
/// console here, so this only records the fact; later calls do nothing.
void OpenConsoleWindow();
/// Write text to standard output, or to standard error when error is true.
void PrintUnicode(const String& str, bool error = false);
/// PrintUnicode the text followed by a line feed.
void PrintUnicodeLine(const String& str, bool error = false);
/// Poll the console without waiting. Typed characters are echoed and collected between calls;
/// Backspace removes the last character; Enter returns the collected line. Otherwise, and when the input
/// is closed, returns the empty string.
String GetConsoleInput();

/// "Linux".
String GetPlatform();
/// Physical processor cores this process may use (at least 1).
unsigned GetNumPhysicalCPUs();
/// Logical processors this process may use (at least 1).
unsigned GetNumLogicalCPUs();

/// Set the calling thread's floating-point state: rounding to nearest. Every thread that computes for
/// the engine calls it once when it starts.
void InitFPU();
/// Keep the memory freed at the top of the heap for reuse instead of returning it to the system at once, and
/// serve blocks below 32 MB from the heap: a driver that allocates and frees megabytes every frame (Mesa's
/// software rasteriser bins each frame's triangles into fresh 64 KB blocks) would otherwise have them faulted
/// in and zeroed again every frame, whether that happens depending on what the process allocated before.
/// Up to 64 MB may stay free at the top. Process-wide: Engine::TuneProcess calls it for the programs that ask.
void KeepFreedHeapMemory();
/// Grow the heap by at least the given bytes at once and advise that range for huge pages, so that what the
/// process allocates next (a big scene's names, hash nodes and load records) costs a page fault per 2 MB instead
/// of one per 4 KB: on the virtual machines the engine runs on, a 4 KB fault costs 10-30 us, and a 100,000-node
/// load made thousands of them. Address space only: pages are backed when first written. Returns the bytes
/// advised; 0 where the C library's heap cannot be grown this way (not glibc, sanitizer runtimes) or the
/// kernel refuses. Engine::TuneProcess calls it after KeepFreedHeapMemory().
std::size_t ReserveHugePageHeap(std::size_t bytes);

}
