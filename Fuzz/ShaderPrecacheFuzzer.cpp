// Shader precache files of any content: reading one to record into and replaying one must end without a crash
// or a sanitizer report. The named shaders come from the engine's data; without an OpenGL context nothing
// compiles, so what is tried is the reading and the look-ups. Seed with small "<shaders><shader vs=... />"
// documents naming bin/CoreData/Shaders/GLSL files.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderPrecache.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Morvek;

namespace
{

std::string listFile;
unsigned runs = 0;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        Thread::SetMainThread();
        char pattern[] = "/tmp/ShaderPrecacheFuzzerXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        listFile = std::string(pattern) + "/Shaders.xml";
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        ret->RegisterSubsystem(new Graphics(ret));
        ret->RegisterSubsystem(new FileSystem(ret));
        auto* cache = new ResourceCache(ret);
        ret->RegisterSubsystem(cache);
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        return ret;
    }();

    DiagnosticCapture capture;
    auto* graphics = context->GetSubsystem<Graphics>();

    // As a list to record into: read on creation, written back on destruction when it is one.
    FILE* file = fopen(listFile.c_str(), "wb");
    if (!file || (size && fwrite(data, 1, size, file) != size))
        abort();
    fclose(file);
    {
        ShaderPrecache recorder(context, listFile.c_str());
        recorder.StoreShaders(nullptr, nullptr);
    }

    // As a list to replay.
    MemoryBuffer source(data, (unsigned)size);
    ShaderPrecache::LoadShaders(graphics, source);
    graphics->SetShaders(nullptr, nullptr);

    // Each new define string adds a variation to its shader: let the shaders go now and then so that memory
    // stays bounded, the one the device remembers included.
    if (++runs % 64 == 0)
    {
        graphics->GetShader(VS, "", "");
        context->GetSubsystem<ResourceCache>()->ReleaseResources(Shader::GetTypeStatic(), true);
    }
    ForgetReportedFailures();
    capture.TakeText();
    return 0;
}
