// Shader files of any content, with includes among themselves: loading must end without a crash, a sanitizer
// report, an allocation past the bound on expanded source or a long run however the files include each other,
// and whatever comments the files hold, the stage sources keep the lines of the source and a version line is
// looked for only at a '#'.
// The input holds up to four files separated by zero bytes, written as F0.glsl .. F3.glsl into a folder of
// their own; F0.glsl is loaded. Seed with the files of bin/CoreData/Shaders/GLSL and with small include
// graphs ("#include \"F1.glsl\"" lines).
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Morvek;

namespace
{

const unsigned MAX_FILES = 4;

std::string folder;

void WriteFile(unsigned index, const uint8_t* data, size_t size)
{
    const std::string path = folder + "/F" + std::to_string(index) + ".glsl";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
}

size_t CountLineEnds(const String& text) { return std::count(text.CString(), text.CString() + text.Length(), '\n'); }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        // The device object is needed, its window is not: shaders load without an OpenGL context.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        Thread::SetMainThread();
        char pattern[] = "/tmp/ShaderFuzzerXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        folder = pattern;
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        ret->RegisterSubsystem(new Graphics(ret));
        ret->RegisterSubsystem(new FileSystem(ret));
        auto* cache = new ResourceCache(ret);
        ret->RegisterSubsystem(cache);
        cache->AddResourceDir(folder.c_str());
        return ret;
    }();

    // Files that an earlier input wrote and this one does not are emptied.
    size_t start = 0;
    for (unsigned i = 0; i < MAX_FILES; ++i)
    {
        size_t end = start;
        while (end < size && data[end] != 0)
            ++end;
        if (start < size || i == 0)
            WriteFile(i, data + start, end - start);
        else
            WriteFile(i, data, 0);
        start = end < size ? end + 1 : size;
    }

    DiagnosticCapture capture;
    auto* cache = context->GetSubsystem<ResourceCache>();
    SharedPtr<File> file = cache->GetFile("F0.glsl");
    if (!file)
        abort();
    SharedPtr<Shader> shader(new Shader(context));
    shader->SetName("F0.glsl");
    if (shader->Load(*file))
    {
        if (shader->GetSourceCode(VS).Length() > MAX_SHADER_SOURCE_SIZE + 1024 * MAX_SHADER_INCLUDES)
            __builtin_trap();
        if (CountLineEnds(shader->GetSourceCode(VS)) != CountLineEnds(shader->GetSourceCode(PS)))
            __builtin_trap();
        for (ShaderType type : {VS, PS})
        {
            const String& source = shader->GetSourceCode(type);
            const unsigned directive = shader->GetFirstDirective(type);
            if (directive != NPOS && (directive >= source.Length() || source[directive] != '#'))
                __builtin_trap();
            // Columns move left to where the entry points' old names stood and, in the pixel stage only, right past
            // the attribute declarations taken out; never before the line.
            for (unsigned line = 0; line < 256; ++line)
            {
                for (unsigned column : {1u, 8u, 40u})
                {
                    const unsigned mapped = shader->GetSourceColumn(type, line, column);
                    if (!mapped || (type == VS && mapped > column) ||
                        mapped > column + shader->GetSourceCode(PS).Length())
                        __builtin_trap();
                }
            }
        }
        shader->GetVariation(VS, "B A")->GetStageDescription();
        shader->GetVariation(PS, "a b");
    }
    // Every input's reports are new texts: remembering them all would grow without end.
    ForgetReportedFailures();
    capture.TakeText();
    return 0;
}
