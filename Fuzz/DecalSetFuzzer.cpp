// "Decals" of decal sets, as scene files carry them, of any content: the read must end without a crash, a leak, a
// sanitizer report or an allocation beyond what the bytes can describe; what was read links its bones, fills the
// GPU buffers' CPU copies, bounds itself, saves again and reads back the same.
#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/FrameInfo.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        Thread::SetMainThread();
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        RegisterGraphicsLibrary(ret);
        return ret;
    }();

    SharedPtr<Scene> scene(new Scene(context));
    Node* node = scene->CreateChild("Body");
    // Bone names the data may refer to.
    node->CreateChild("Root")->CreateChild("Upper");
    auto* set = node->CreateComponent<DecalSet>();
    PODVector<unsigned char> bytes;
    bytes.Resize((unsigned)size);
    for (size_t i = 0; i < size; ++i)
        bytes[(unsigned)i] = data[i];
    set->SetAttribute("Decals", bytes);
    set->ApplyAttributes();

    // What the renderer does with an accepted set: the buffers filled (without a device, their CPU copies), the
    // skin matrices and the bounds computed, the expiry handled.
    FrameInfo frame;
    frame.frameNumber = 1;
    frame.timeStep = 0.02f;
    set->UpdateGeometry(frame);
    set->GetWorldBoundingBox();
    scene->Update(0.5f);

    const Variant saved = set->GetAttribute("Decals");
    auto* copy = scene->CreateChild()->CreateComponent<DecalSet>();
    copy->SetAttribute("Decals", saved);
    if (copy->GetNumDecals() != set->GetNumDecals() || copy->GetNumVertices() != set->GetNumVertices() ||
        copy->GetNumIndices() != set->GetNumIndices())
        abort();
    return 0;
}
