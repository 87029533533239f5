// Animation files of any content: loading must end without a crash, a leak, a sanitizer report or a large
// allocation; a loaded animation saves to bytes that load and save again unchanged, and plays on a node
// hierarchy. Seed with the files DrawablesTests writes into the directory MORVEK_ANIMATION_SEED_DIR names.
#include <Morvek/Drawables/Animation.h>
#include <Morvek/Drawables/AnimationState.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

    SharedPtr<Animation> animation(new Animation(context));
    MemoryBuffer source(data, (unsigned)size);
    if (!animation->Load(source))
        return 0;

    VectorBuffer first;
    if (!animation->Save(first))
        __builtin_trap();
    SharedPtr<Animation> copy(new Animation(context));
    MemoryBuffer saved(first.GetBuffer());
    if (!copy->Load(saved))
        __builtin_trap();
    VectorBuffer second;
    copy->Save(second);
    if (first.GetSize() != second.GetSize() ||
        (first.GetSize() && memcmp(first.GetData(), second.GetData(), first.GetSize())))
        __builtin_trap();

    // Play it on a root with a child per track (some nested), looped and not, over the times the file names.
    SharedPtr<Node> root(new Node(context));
    Node* parent = root;
    const Vector<AnimationTrack>& tracks = animation->GetTracks();
    for (unsigned i = 0; i < tracks.Size() && i < 64; ++i)
    {
        Node* child = parent->CreateChild(tracks[i].name);
        if (i % 3 == 0)
            parent = child;
    }
    animation->AddTrigger(0.5f, true, Variant(1));
    SharedPtr<AnimationState> state(new AnimationState(root, animation));
    for (bool looped : {false, true})
    {
        state->SetLooped(looped);
        for (float delta : {0.25f, animation->GetLength() * 0.7f, -0.4f, 1e30f, -animation->GetLength()})
        {
            state->AddTime(delta);
            state->Apply();
        }
        for (const AnimationTrack& track : tracks)
        {
            if (!track.keyFrames.Empty())
                state->SetTime(track.keyFrames.Back().time);
            state->Apply();
        }
    }
    if (state->GetNumTracks())
        state->SetBoneWeight(0u, 0.0f, true);

    // A reload while the state plays it: the state finds the new tracks.
    MemoryBuffer again(data, (unsigned)size);
    animation->Load(again);
    state->AddTime(0.1f);
    state->Apply();
    return 0;
}
