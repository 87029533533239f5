// User-interface layout and style files of any content: loading must end without a crash, a leak, a
// sanitizer report or exhausting the stack, and a loaded layout is saved and loaded again. The input is the
// layout document, then optionally a zero byte and the style document. Seed with layouts and style files of
// the user interface (element trees whose root is "element", style sets whose root is "elements").
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/UI.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        Thread::SetMainThread();
        auto* ret = new Context();
        ret->AddRef();
        ret->RegisterSubsystem(new FileSystem(ret));
        auto* cache = new ResourceCache(ret);
        ret->RegisterSubsystem(cache);
        // Textures named by the fuzzed images come from the engine's data; without a device none loads.
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        ret->RegisterSubsystem(new UI(ret));
        return ret;
    }();
    UI* ui = context->GetSubsystem<UI>();

    // The reasons of refused layouts are expected here; they are collected and dropped before the capture
    // would pass them on, and forgotten so that the new texts of every input do not pile up.
    struct DroppedReports
    {
        ~DroppedReports()
        {
            capture_.TakeText();
            ForgetReportedFailures();
        }
        DiagnosticCapture capture_;
    } reports;
    const uint8_t* separator = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const unsigned layoutSize = separator ? static_cast<unsigned>(separator - data) : static_cast<unsigned>(size);
    SharedPtr<XMLFile> style;
    if (separator)
    {
        MemoryBuffer styleSource(separator + 1, static_cast<unsigned>(size - layoutSize - 1));
        style = new XMLFile(context);
        if (!style->Load(styleSource))
            style.Reset();
    }

    MemoryBuffer layoutSource(data, layoutSize);
    SharedPtr<UIElement> element = ui->LoadLayout(layoutSource, style);
    if (!element)
        return 0;
    // The saved tree loads again with the same style (it may still be refused: the style's own children come
    // back on top of the saved ones and can pass the depth limit).
    VectorBuffer saved;
    if (ui->SaveLayout(saved, element))
    {
        saved.Seek(0);
        ui->LoadLayout(saved, style);
    }
    return 0;
}
