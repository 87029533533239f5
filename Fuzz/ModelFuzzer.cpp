// Model files of any content: loading (and binding the geometries) must end without a crash, a leak or a
// sanitizer report. Seed with bin/CoreData/Models.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Scene.h>

#include <cstddef>
#include <cstdint>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        RegisterGraphicsLibrary(ret);
        return ret;
    }();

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
    SharedPtr<Model> model(new Model(context));
    MemoryBuffer source(data, (unsigned)size);
    if (!model->Load(source))
        return 0;
    // A loaded model saves, clones and answers ray tests without reading outside its data.
    VectorBuffer out;
    model->Save(out);
    SharedPtr<Model> clone = model->Clone();
    const Ray ray(Vector3(0.1f, 5.0f, 0.2f), Vector3::DOWN);
    for (unsigned i = 0; i < clone->GetNumGeometries(); ++i)
    {
        for (unsigned j = 0; j < clone->GetNumGeometryLodLevels(i); ++j)
        {
            if (Geometry* geometry = clone->GetGeometry(i, j))
            {
                geometry->GetHitDistance(ray);
                geometry->IsInside(ray);
            }
        }
    }
    return 0;
}
