// Counts the OpenGL calls the engine makes, by interposing the entry points in the test program.
#pragma once

#include <string>
#include <vector>

namespace MorvekTest
{

/// Counts OpenGL calls while recording is on. A test program that uses it calls through counting entry
/// points: the OpenGL 1.0 and 1.1 functions (which the engine calls directly from libGL) are defined in
/// the program and forward to libGL, and the GLEW function pointers are swapped for counting wrappers
/// each time glewInit runs. The test's own calls count as well, so record only around the engine's.
class GLCallCounter
{
public:
    /// Start recording from zero.
    static void Start();
    /// Stop recording; the counts stay readable.
    static void Stop();
    /// Calls recorded since Start.
    static unsigned Total();
    /// Calls of one entry point, by its name ("glEnable", "glBindBuffer").
    static unsigned Count(const char* name);
    /// The names of the recorded calls in call order.
    static std::vector<std::string> Calls();
};

/// Records OpenGL calls for its own lifetime.
class GLCallRecording
{
public:
    GLCallRecording() { GLCallCounter::Start(); }
    ~GLCallRecording() { GLCallCounter::Stop(); }
    GLCallRecording(const GLCallRecording&) = delete;
    GLCallRecording& operator=(const GLCallRecording&) = delete;
};

}
