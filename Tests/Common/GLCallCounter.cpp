/*
 * Counts OpenGL calls by placing a counter in front of each entry point: the OpenGL functions the
 * engine calls from libGL are redefined in this program and find libGL's own through
 * dlsym(RTLD_NEXT), and glewInit is redefined so that, after GLEW has loaded its function
 * pointers, each listed pointer is swapped for a wrapper that records and forwards. Every path
 * ends in Record, which adds to the shared total, per-name map and call list only while recording
 * is set. Start clears all three and turns recording on; Stop turns it off and leaves them to be
 * read.
 */
#include "GLCallCounter.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <map>

namespace MorvekTest
{

namespace
{

// Shared by every wrapper and by the GLCallCounter statics, with no locking.
bool recording = false;
unsigned total = 0;
std::map<std::string, unsigned> counts;
std::vector<std::string> calls;

// Does nothing while recording is off, so calls outside Start and Stop still reach OpenGL but
// leave the counts alone.
void Record(const char* name)
{
    if (!recording)
        return;
    ++total;
    // counts is keyed by the name string, so the same name from either kind of counter adds to one
    // entry.
    ++counts[name];
    calls.emplace_back(name);
}

/// A counting stand-in for one GLEW function pointer; Id keeps pointers of equal types apart.
template <int Id, class R, class... Args> struct GlewWrapper
{
    // Each instantiation has its own name_ and original_, which is why Id must differ even between
    // functions of one signature, such as glUniform1fv and glUniform2fv.
    static inline const char* name_ = nullptr;
    static inline R(GLAPIENTRY* original_)(Args...) = nullptr;

    static R GLAPIENTRY Call(Args... args)
    {
        Record(name_);
        // Forwards to the pointer GLEW loaded, so the wrapper returns whatever the real function
        // returns.
        return original_(args...);
    }
};

template <int Id, class R, class... Args> void Swap(R(GLAPIENTRY*& pointer)(Args...), const char* name)
{
    using Wrapper = GlewWrapper<Id, R, Args...>;
    // A null pointer is an entry point GLEW did not load and stays null; a pointer already set to
    // this wrapper is left alone, since storing it as original_ would make Call call itself
    // forever.
    if (!pointer || pointer == &Wrapper::Call)
        return;
    Wrapper::name_ = name;
    Wrapper::original_ = pointer;
    pointer = &Wrapper::Call;
}

// The macro argument is the GLEW name, which expands to its pointer variable; # keeps the name.
#define MORVEK_COUNT_GLEW(function) Swap<__LINE__>(function, #function)

/// Swap every GLEW entry point the engine uses for its counting wrapper.
void SwapGlewPointers()
{
    // __LINE__ gives each use its own Id, so each MORVEK_COUNT_GLEW must stay on a line of its
    // own.
    MORVEK_COUNT_GLEW(glActiveTexture);
    MORVEK_COUNT_GLEW(glAttachShader);
    MORVEK_COUNT_GLEW(glBindAttribLocation);
    MORVEK_COUNT_GLEW(glBindBuffer);
    MORVEK_COUNT_GLEW(glBindFramebufferEXT);
    MORVEK_COUNT_GLEW(glBindRenderbufferEXT);
    MORVEK_COUNT_GLEW(glBlendEquation);
    MORVEK_COUNT_GLEW(glBufferData);
    MORVEK_COUNT_GLEW(glBufferSubData);
    MORVEK_COUNT_GLEW(glCompileShader);
    MORVEK_COUNT_GLEW(glCompressedTexImage2D);
    MORVEK_COUNT_GLEW(glCompressedTexImage3D);
    MORVEK_COUNT_GLEW(glCompressedTexSubImage2D);
    MORVEK_COUNT_GLEW(glCompressedTexSubImage3D);
    MORVEK_COUNT_GLEW(glCreateProgram);
    MORVEK_COUNT_GLEW(glCreateShader);
    MORVEK_COUNT_GLEW(glDeleteBuffers);
    MORVEK_COUNT_GLEW(glDeleteFramebuffersEXT);
    MORVEK_COUNT_GLEW(glDeleteProgram);
    MORVEK_COUNT_GLEW(glDeleteRenderbuffersEXT);
    MORVEK_COUNT_GLEW(glDeleteShader);
    MORVEK_COUNT_GLEW(glDisableVertexAttribArray);
    MORVEK_COUNT_GLEW(glDrawBuffers);
    MORVEK_COUNT_GLEW(glDrawElementsInstancedARB);
    MORVEK_COUNT_GLEW(glEnableVertexAttribArray);
    MORVEK_COUNT_GLEW(glFramebufferRenderbufferEXT);
    MORVEK_COUNT_GLEW(glFramebufferTexture2DEXT);
    MORVEK_COUNT_GLEW(glGenBuffers);
    MORVEK_COUNT_GLEW(glGenFramebuffersEXT);
    MORVEK_COUNT_GLEW(glGenRenderbuffersEXT);
    MORVEK_COUNT_GLEW(glGetCompressedTexImage);
    MORVEK_COUNT_GLEW(glLinkProgram);
    MORVEK_COUNT_GLEW(glRenderbufferStorageEXT);
    MORVEK_COUNT_GLEW(glShaderSource);
    MORVEK_COUNT_GLEW(glTexImage3D);
    MORVEK_COUNT_GLEW(glTexSubImage3D);
    MORVEK_COUNT_GLEW(glUniform1fv);
    MORVEK_COUNT_GLEW(glUniform1iv);
    MORVEK_COUNT_GLEW(glUniform2fv);
    MORVEK_COUNT_GLEW(glUniform3fv);
    MORVEK_COUNT_GLEW(glUniform4fv);
    MORVEK_COUNT_GLEW(glUniformMatrix3fv);
    MORVEK_COUNT_GLEW(glUniformMatrix4fv);
    MORVEK_COUNT_GLEW(glUseProgram);
    MORVEK_COUNT_GLEW(glVertexAttribDivisorARB);
    MORVEK_COUNT_GLEW(glVertexAttribPointer);
}

}

void GLCallCounter::Start()
{
    // Clearing before recording starts means the figures cover exactly the calls from this Start
    // on.
    total = 0;
    counts.clear();
    calls.clear();
    recording = true;
}

void GLCallCounter::Stop() { recording = false; }

unsigned GLCallCounter::Total() { return total; }

unsigned GLCallCounter::Count(const char* name)
{
    // find rather than operator[], so asking about an uncalled function adds no entry and gives 0.
    auto i = counts.find(name);
    return i != counts.end() ? i->second : 0;
}

// Returns a copy, so later calls do not change a list already taken.
std::vector<std::string> GLCallCounter::Calls() { return calls; }

}

using MorvekTest::Record;

// The entry points libGL exports and the engine calls directly: defined here, they take the place of
// libGL's for the engine's calls, count, and forward to the next definition (libGL's).
#define MORVEK_COUNT_GL(ret, name, params, args) \
    extern "C" ret GLAPIENTRY name params \
    { \
        static const auto real = reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name)); \
        Record(#name); \
        return real args; \
    }

// Each definition resolves libGL's function once, on its first call, whether or not recording is
// on; decltype(&name) takes its type from the GL header's declaration, so the parameters given
// must match it.
MORVEK_COUNT_GL(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
MORVEK_COUNT_GL(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))
MORVEK_COUNT_GL(void, glClear, (GLbitfield mask), (mask))
MORVEK_COUNT_GL(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))
MORVEK_COUNT_GL(void, glClearDepth, (GLclampd depth), (depth))
MORVEK_COUNT_GL(void, glClearStencil, (GLint s), (s))
MORVEK_COUNT_GL(void, glClipPlane, (GLenum plane, const GLdouble* equation), (plane, equation))
MORVEK_COUNT_GL(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
MORVEK_COUNT_GL(void, glCopyTexSubImage2D,
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height),
    (target, level, xoffset, yoffset, x, y, width, height))
MORVEK_COUNT_GL(void, glCullFace, (GLenum mode), (mode))
MORVEK_COUNT_GL(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
MORVEK_COUNT_GL(void, glDepthFunc, (GLenum func), (func))
MORVEK_COUNT_GL(void, glDepthMask, (GLboolean flag), (flag))
MORVEK_COUNT_GL(void, glDisable, (GLenum cap), (cap))
MORVEK_COUNT_GL(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
MORVEK_COUNT_GL(void, glDrawBuffer, (GLenum mode), (mode))
MORVEK_COUNT_GL(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),
    (mode, count, type, indices))
MORVEK_COUNT_GL(void, glEnable, (GLenum cap), (cap))
MORVEK_COUNT_GL(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
MORVEK_COUNT_GL(GLenum, glGetError, (void), ())
MORVEK_COUNT_GL(void, glGetIntegerv, (GLenum pname, GLint* params), (pname, params))
MORVEK_COUNT_GL(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels),
    (target, level, format, type, pixels))
MORVEK_COUNT_GL(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))
MORVEK_COUNT_GL(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))
MORVEK_COUNT_GL(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))
MORVEK_COUNT_GL(void, glReadBuffer, (GLenum mode), (mode))
MORVEK_COUNT_GL(void, glReadPixels,
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels),
    (x, y, width, height, format, type, pixels))
MORVEK_COUNT_GL(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
MORVEK_COUNT_GL(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))
MORVEK_COUNT_GL(void, glStencilMask, (GLuint mask), (mask))
MORVEK_COUNT_GL(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))
MORVEK_COUNT_GL(void, glTexImage2D,
    (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format,
        GLenum type, const GLvoid* pixels),
    (target, level, internalFormat, width, height, border, format, type, pixels))
MORVEK_COUNT_GL(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))
MORVEK_COUNT_GL(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))
MORVEK_COUNT_GL(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
MORVEK_COUNT_GL(void, glTexSubImage2D,
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
        GLenum type, const GLvoid* pixels),
    (target, level, xoffset, yoffset, width, height, format, type, pixels))
MORVEK_COUNT_GL(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// GLEW loads its pointers afresh on every initialisation; the counting wrappers go in afterwards.
extern "C" GLenum GLEWAPIENTRY glewInit(void)
{
    // GLEW's own glewInit is found once and run first, so the pointers are loaded before they are
    // swapped; its result is passed back unchanged, and pointers it left null are skipped by Swap.
    static const auto real = reinterpret_cast<GLenum(GLEWAPIENTRY*)(void)>(dlsym(RTLD_NEXT, "glewInit"));
    const GLenum result = real();
    MorvekTest::SwapGlewPointers();
    return result;
}
