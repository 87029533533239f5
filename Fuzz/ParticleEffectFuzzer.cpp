// Particle effect documents of any content: loading must end without a crash, a leak or a sanitizer report; a
// loaded effect must save and load again, and an emitter must run a few steps with it. Seed with particle effect
// XML such as the documents of Tests/Drawables/ParticleEffectTest.cpp.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>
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
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        return ret;
    }();

    MemoryBuffer source(data, static_cast<unsigned>(size));
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context));
    if (!effect->Load(source))
        return 0;

    VectorBuffer saved;
    if (!effect->Save(saved))
        __builtin_trap();
    saved.Seek(0);
    SharedPtr<ParticleEffect> copy(new ParticleEffect(context));
    if (!copy->Load(saved) || copy->GetNumParticles() != effect->GetNumParticles() ||
        copy->GetNumTextureFrames() != effect->GetNumTextureFrames())
        __builtin_trap();

    SharedPtr<Scene> scene(new Scene(context));
    auto* octree = scene->CreateComponent<Octree>();
    auto* emitter = scene->CreateChild()->CreateComponent<ParticleEmitter>();
    emitter->SetEffect(effect);
    FrameInfo frame;
    for (unsigned step = 0; step < 4; ++step)
    {
        frame.frameNumber = step + 1;
        frame.timeStep = 0.25f;
        VariantMap& eventData = context->GetEventDataMap();
        eventData[ScenePostUpdate::P_SCENE] = scene.Get();
        eventData[ScenePostUpdate::P_TIMESTEP] = frame.timeStep;
        scene->SendEvent(E_SCENEPOSTUPDATE, eventData);
        emitter->MarkInView(frame.frameNumber, nullptr);
        octree->Update(frame);
    }
    return 0;
}
