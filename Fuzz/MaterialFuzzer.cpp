// Material and technique files of any content: loading must end without a crash, a leak or a sanitizer
// report, and a loaded material must save and load again. Seed with bin/CoreData/Materials and
// bin/CoreData/Techniques. The first byte picks the loader.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>

#include <cstddef>
#include <cstdint>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        Thread::SetMainThread();
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        RegisterGraphicsLibrary(ret);
        ret->RegisterSubsystem(new FileSystem(ret));
        auto* cache = new ResourceCache(ret);
        ret->RegisterSubsystem(cache);
        // Techniques named by the fuzzed materials come from the engine's data; textures are missing.
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        return ret;
    }();

    if (!size)
        return 0;
    // Failures report their reasons: collected here and dropped, and forgotten so that the new texts of every
    // input do not pile up.
    struct Quiet
    {
        ~Quiet()
        {
            capture_.TakeText();
            ForgetReportedFailures();
        }
        DiagnosticCapture capture_;
    } quiet;
    MemoryBuffer source(data + 1, static_cast<unsigned>(size - 1));
    if (data[0] & 1)
    {
        SharedPtr<Technique> technique(new Technique(context));
        if (technique->Load(source))
        {
            for (Pass* pass : technique->GetPasses())
                technique->GetSupportedPass(pass->GetType());
        }
        return 0;
    }

    // Without a device the stream form reads nothing, so the document goes through the element form.
    SharedPtr<XMLFile> xml(new XMLFile(context));
    if (!xml->Load(source))
        return 0;
    SharedPtr<Material> material(new Material(context));
    if (!material->Load(xml->GetRoot()))
        return 0;
    VectorBuffer saved;
    if (!material->Save(saved))
        __builtin_trap();
    SharedPtr<XMLFile> again(new XMLFile(context));
    saved.Seek(0);
    if (!again->Load(saved))
        __builtin_trap();
    SharedPtr<Material> copy(new Material(context));
    if (!copy->Load(again->GetRoot()))
        __builtin_trap();
    material->Clone();
    VariantMap& eventData = context->GetEventDataMap();
    eventData[Update::P_TIMESTEP] = 0.5f;
    context->GetSubsystem<FileSystem>()->SendEvent(E_UPDATE, eventData);
    return 0;
}
