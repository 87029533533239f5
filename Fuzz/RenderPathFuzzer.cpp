// Render path files of any content: loading, appending, cloning, editing by tag and sizing every target for a
// few viewports must end without a crash or a sanitizer report; target sizes are whole numbers from 1 up
// whatever the file says (no cast of a NaN or an infinity). Seed with bin/CoreData/RenderPaths.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Resources/MemoryBuffer.h>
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
        return ret;
    }();

    DiagnosticCapture capture;
    SharedPtr<XMLFile> xml(new XMLFile(context));
    MemoryBuffer source(data, (unsigned)size);
    xml->SetName("Fuzzed.xml");
    if (xml->Load(source))
    {
        SharedPtr<RenderPath> path(new RenderPath());
        if (path->Load(xml))
        {
            path->Append(xml);
            SharedPtr<RenderPath> clone = path->Clone();
            const IntVector2 viewSizes[] = {IntVector2(1, 1), IntVector2(1920, 1080), IntVector2(65535, 3)};
            for (unsigned i = 0; i < clone->GetNumRenderTargets(); ++i)
            {
                for (const IntVector2& viewSize : viewSizes)
                {
                    const IntVector2 pixels = clone->GetRenderTarget(i)->GetPixelSize(viewSize);
                    if (pixels.x < 1 || pixels.y < 1)
                        __builtin_trap();
                }
            }
            for (unsigned i = 0; i < clone->GetNumCommands(); ++i)
            {
                const RenderPathCommand* command = clone->GetCommand(i);
                for (unsigned j = 0; j <= command->GetNumOutputs(); ++j)
                    command->GetOutputName(j);
                command->GetTextureName(i);
                clone->ToggleEnabled(command->tag_);
            }
            if (clone->GetNumCommands())
                clone->RemoveCommands(clone->GetCommand(0)->tag_);
            if (clone->GetNumRenderTargets())
                clone->RemoveRenderTargets(clone->GetRenderTarget(0)->tag_);
            clone->GetShaderParameter("Fuzz");
        }
    }
    ForgetReportedFailures();
    capture.TakeText();
    return 0;
}
