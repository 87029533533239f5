// Texture descriptions of any content: the parameter file beside an image (first byte 0), cube descriptions
// (1) and volume descriptions (2). Loading must end without a crash or a sanitizer report, decode at most six
// cube faces however many are named, and leave the device usable. Images that descriptions can name lie in
// the folder of the fuzzed file: Face.png (4 x 4), Strip.png (24 x 4), Cross.png (16 x 12), Lut.png (256 x 16)
// and Garbage.png (not an image). Needs an X display with OpenGL (Xvfb): textures load only with a context.
// Seed with bin/CoreData/Textures/*.xml prefixed by 0 and small cube and volume descriptions by 1 and 2.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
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

std::string textures;

void SavePng(Context* context, const char* name, int width, int height)
{
    SharedPtr<Image> image(new Image(context));
    if (!image->SetSize(width, height, 4))
        abort();
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            image->SetPixel(x, y, Color((float)x / (float)width, (float)y / (float)height, 0.5f));
    }
    if (!image->SavePNG((textures + "/" + name).c_str()))
        abort();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || (size && fwrite(data, 1, size, file) != size))
        abort();
    fclose(file);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        Thread::SetMainThread();
        char pattern[] = "/tmp/TextureFuzzerXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        textures = std::string(pattern) + "/Textures";
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        auto* graphics = new Graphics(ret);
        ret->RegisterSubsystem(graphics);
        if (!graphics->SetMode(64, 64))
        {
            fprintf(stderr, "TextureFuzzer: no OpenGL window: %s\n", graphics->GetFailureReason().CString());
            abort();
        }
        auto* fileSystem = new FileSystem(ret);
        ret->RegisterSubsystem(fileSystem);
        fileSystem->CreateDir(textures.c_str());
        auto* cache = new ResourceCache(ret);
        ret->RegisterSubsystem(cache);
        cache->AddResourceDir(pattern);
        SavePng(ret, "Face.png", 4, 4);
        SavePng(ret, "Strip.png", 24, 4);
        SavePng(ret, "Cross.png", 16, 12);
        SavePng(ret, "Lut.png", 256, 16);
        const char garbage[] = "not an image";
        WriteFile(textures + "/Garbage.png", reinterpret_cast<const uint8_t*>(garbage), sizeof garbage - 1);
        return ret;
    }();

    if (!size)
        return 0;
    DiagnosticCapture capture;
    auto* cache = context->GetSubsystem<ResourceCache>();
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0)
    {
        // The parameters beside an image are read when the image loads.
        WriteFile(textures + "/Face.xml", data, size);
        SharedPtr<File> image = cache->GetFile("Textures/Face.png");
        if (!image)
            abort();
        SharedPtr<Texture2D> texture(new Texture2D(context));
        texture->SetName("Textures/Face.png");
        texture->Load(*image);
    }
    else
    {
        MemoryBuffer source(data, (unsigned)size);
        SharedPtr<Texture> texture;
        if (kind == 1)
            texture = new TextureCube(context);
        else
            texture = new Texture3D(context);
        texture->SetName("Textures/Fuzzed.xml");
        texture->Load(source);
    }
    ForgetReportedFailures();
    capture.TakeText();
    return 0;
}
