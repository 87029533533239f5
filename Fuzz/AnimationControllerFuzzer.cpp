// "Network Animations" of animation controllers, as replication carries it, of any content: the read must end
// without a crash, a leak, a sanitizer report or work beyond what the bytes describe; what was read writes again,
// reads into a second controller and updates. Records may name the two animations the cache holds.
#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/AnimationController.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/ResourceCache.h>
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
        auto* cache = new ResourceCache(ret);
        ret->RegisterSubsystem(cache);
        for (const char* name : {"A", "B"})
        {
            SharedPtr<Animation> animation(new Animation(ret));
            animation->SetName(name);
            animation->SetAnimationName(String(name) + "2");
            animation->SetLength(1.0f);
            animation->AddTrigger(0.5f, true, Variant(1));
            cache->AddManualResource(animation);
        }
        return ret;
    }();

    SharedPtr<Scene> scene(new Scene(context));
    auto* controller = scene->CreateChild("Rig")->CreateComponent<AnimationController>();
    PODVector<unsigned char> bytes;
    bytes.Resize((unsigned)size);
    for (size_t i = 0; i < size; ++i)
        bytes[(unsigned)i] = data[i];
    controller->SetAttribute("Network Animations", bytes);
    scene->Update(0.1f);

    const Variant written = controller->GetAttribute("Network Animations");
    auto* copy = scene->CreateChild("Copy")->CreateComponent<AnimationController>();
    copy->SetAttribute("Network Animations", written);
    scene->Update(0.1f);
    return 0;
}
