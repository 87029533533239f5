// "Geometry Data" of custom geometries, as scene files carry it, of any content: the read must end without a crash,
// a leak, a sanitizer report or an allocation beyond what the bytes can describe; what was read saves again and
// answers ray tests and occlusion counts.
#include <Morvek/Drawables/CustomGeometry.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Scene/Node.h>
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

    SharedPtr<Scene> scene(new Scene(context));
    auto* geometry = scene->CreateChild()->CreateComponent<CustomGeometry>();
    PODVector<unsigned char> bytes;
    bytes.Resize((unsigned)size);
    for (size_t i = 0; i < size; ++i)
        bytes[(unsigned)i] = data[i];
    geometry->SetAttribute("Geometry Data", bytes);

    const Variant saved = geometry->GetAttribute("Geometry Data");
    auto* copy = scene->CreateChild()->CreateComponent<CustomGeometry>();
    copy->SetAttribute("Geometry Data", saved);
    const Ray ray(Vector3(0.1f, 5.0f, 0.2f), Vector3::DOWN);
    for (unsigned i = 0; i < copy->GetNumGeometries(); ++i)
    {
        if (Geometry* g = copy->GetGeometry(i))
            g->GetHitDistance(ray);
    }
    copy->GetNumOccluderTriangles();
    return 0;
}
