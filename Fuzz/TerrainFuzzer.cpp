// Height-map images of any content, as a terrain's "Height Map" loads them: after a byte that picks the patch size,
// smoothing and spacing, the rest is an image file. Loading and building must end without a crash, a leak or a
// sanitizer report, refusing images a terrain cannot hold; the built terrain answers height, normal and pixel
// queries anywhere, and rebuilds after its pixels change.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Terrain.h>
#include <Morvek/Drawables/TerrainPatch.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <cstddef>
#include <cstdint>
#include <limits>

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
    if (size < 1)
        return 0;

    // Bits 0-2: patch size 4 << n (values past 128 are refused as the attribute would); bit 3: smoothing;
    // bits 4-7: the height scale.
    const unsigned char options = data[0];
    SharedPtr<Image> image(new Image(context));
    MemoryBuffer source(data + 1, (unsigned)(size - 1));
    if (!image->Load(source))
        return 0;

    SharedPtr<Scene> scene(new Scene(context));
    scene->CreateComponent<Octree>();
    auto* terrain = scene->CreateChild("Terrain")->CreateComponent<Terrain>();
    terrain->SetPatchSize(4 << (options & 7));
    terrain->SetSmoothing((options & 8) != 0);
    terrain->SetSpacing(Vector3(1.0f, 0.05f * (float)(options >> 4), 1.0f));
    if (!terrain->SetHeightMap(image))
        return 0;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 positions[] = {Vector3::ZERO, Vector3(-3.5f, 0.0f, 7.25f), Vector3(1e6f, 0.0f, -1e6f),
        Vector3(nan, 0.0f, 1.0f)};
    for (const Vector3& position : positions)
    {
        terrain->GetHeight(position);
        terrain->GetNormal(position);
        terrain->WorldToHeightMap(position);
    }
    // A changed pixel rebuilds the patches around it.
    if (!image->IsCompressed() && image->GetData())
    {
        image->SetPixelInt(image->GetWidth() / 2, image->GetHeight() / 2, 0xffffffff);
        terrain->ApplyHeightMap();
    }
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
    {
        if (TerrainPatch* patch = terrain->GetPatch(i))
            patch->GetNumOccluderTriangles();
    }
    return 0;
}
