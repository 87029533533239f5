// 1,000 animated models of 20 chained bones, each playing a looped 3-key animation: one frame of state time,
// the octree's threaded animation update and the skin matrices on the work queue (main thread + 7 workers),
// the same driven by one animation controller per model, and a single-threaded raw loop doing the same key
// search, interpolation, transforms and skin matrices.
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/AnimationController.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Scene.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Morvek;

namespace
{

// Every model's animation is LENGTH seconds long, and every frame advances it by TIME_STEP, so a
// model runs through the loop in about 60 frames.
constexpr unsigned NUM_MODELS = 1000;
constexpr unsigned NUM_BONES = 20;
constexpr unsigned NUM_KEYS = 3;
constexpr float LENGTH = 1.0f;
constexpr float TIME_STEP = 1.0f / 60.0f;
constexpr float BONE_LENGTH = 0.1f;

Context* BenchContext()
{
    // The static lambda builds the context once, and every benchmark in this file shares it.
    // AddRef keeps the context alive for the rest of the process. The work queue has 7 threads
    // besides the main thread, so the threaded updates run on 8 threads in all.
    static Context* context = [] {
        // This runs before the context is created, so the thread that builds the context is the
        // one recorded as the main thread.
        Thread::SetMainThread();
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        RegisterGraphicsLibrary(ret);
        auto* queue = new WorkQueue(ret);
        ret->RegisterSubsystem(queue);
        queue->CreateThreads(7);
        return ret;
    }();
    return context;
}

// A model file of one small triangle on a chain of NUM_BONES bones, each BONE_LENGTH above its parent.
PODVector<unsigned char> ChainModel()
{
    VectorBuffer out;
    out.WriteFileID("KMDL");
    out.WriteUInt(1);
    out.WriteUInt(3);
    // Every vertex carries a position, blend weights and blend indices, and nothing else.
    out.WriteUInt(MASK_POSITION | MASK_BLENDWEIGHTS | MASK_BLENDINDICES);
    out.WriteUInt(0);
    out.WriteUInt(0);
    for (unsigned v = 0; v < 3; ++v)
    {
        // The three vertices sit at (0,0,0), (1,1,0) and (2,0,0).
        out.WriteVector3(Vector3((float)v, (float)(v % 2), 0.0f));
        // Weights of (1,0,0,0) give the first influence all of the vertex.
        out.WriteVector4(Vector4(1.0f, 0.0f, 0.0f, 0.0f));
        out.WriteUInt(v);
    }
    out.WriteUInt(1);
    out.WriteUInt(3);
    out.WriteUInt(2);
    for (unsigned short i : {0, 1, 2})
        out.WriteUShort(i);
    out.WriteUInt(1);
    out.WriteUInt(0);
    out.WriteUInt(1);
    out.WriteFloat(0.0f);
    out.WriteUInt(TRIANGLE_LIST);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(3);
    out.WriteUInt(0);
    out.WriteUInt(NUM_BONES);
    for (unsigned b = 0; b < NUM_BONES; ++b)
    {
        out.WriteString("Bone" + String(b));
        // Bone b's parent is bone b - 1. Bone 0 writes 0 in the same field.
        out.WriteUInt(b ? b - 1 : 0);
        out.WriteVector3(Vector3(0.0f, b ? BONE_LENGTH : 0.0f, 0.0f));
        out.WriteQuaternion(Quaternion::IDENTITY);
        out.WriteVector3(Vector3::ONE);
        // Bone b rests BONE_LENGTH * b above the root, so translating by -BONE_LENGTH * b undoes
        // that height. For example, bone 5 rests at y = 0.5 and is offset by -0.5.
        out.WriteMatrix3x4(Matrix3x4(Vector3(0.0f, -BONE_LENGTH * b, 0.0f), Quaternion::IDENTITY, 1.0f));
        out.WriteUByte(BONECOLLISION_SPHERE);
        out.WriteFloat(0.05f);
    }
    out.WriteBoundingBox(BoundingBox(Vector3(-1.0f, 0.0f, -1.0f), Vector3(1.0f, 2.0f, 1.0f)));
    out.WriteVector3(Vector3::ZERO);
    return out.GetBuffer();
}

AnimationKeyFrame MakeKey(unsigned bone, unsigned key)
{
    AnimationKeyFrame ret;
    // The keys fall at times 0, 1/3 and 2/3. The last key is earlier than LENGTH, so the loop
    // blends from key 2 back to key 0 over the final third.
    ret.time = LENGTH * key / NUM_KEYS;
    ret.position = Vector3(0.01f * key, bone ? BONE_LENGTH : 0.0f, 0.0f);
    // The rotation angle grows by 5 per key and by 1 per bone, so no two tracks play the same
    // rotation.
    ret.rotation = Quaternion(5.0f * key + bone, Vector3(0.3f, 1.0f, 0.1f).Normalized());
    ret.scale = Vector3::ONE;
    return ret;
}

SharedPtr<Animation> ChainAnimation()
{
    SharedPtr<Animation> animation(new Animation(BenchContext()));
    animation->SetLength(LENGTH);
    Vector<AnimationTrack>& tracks = animation->GetModifiableTracks();
    tracks.Resize(NUM_BONES);
    for (unsigned b = 0; b < NUM_BONES; ++b)
    {
        tracks[b].name = "Bone" + String(b);
        // The tracks are filled directly rather than through a setter, so the name hash is stored
        // next to the name by hand.
        tracks[b].nameHash = StringHash(tracks[b].name);
        tracks[b].channelMask = CHANNEL_POSITION | CHANNEL_ROTATION | CHANNEL_SCALE;
        for (unsigned k = 0; k < NUM_KEYS; ++k)
            tracks[b].keyFrames.Push(MakeKey(b, k));
    }
    return animation;
}

void UpdateSkinningWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    // aux_ carries the FrameInfo passed as the last argument of CompleteInSlices. start_ and end_
    // bound this slice of the models_ array.
    const FrameInfo& frame = *static_cast<const FrameInfo*>(item->aux_);
    for (auto** it = static_cast<AnimatedModel**>(item->start_); it != static_cast<AnimatedModel**>(item->end_); ++it)
        (*it)->UpdateGeometry(frame);
}

/// NUM_MODELS chain models in a scene with an octree, each playing the chain animation looped from its own time,
/// either through a state of its own or through an animation controller.
struct ChainCrowd
{
    // Returns false after flagging the run as skipped, so the caller returns before its timing
    // loop.
    bool Build(benchmark::State& state, bool withControllers)
    {
        Context* context = BenchContext();
        SharedPtr<Model> model(new Model(context));
        const PODVector<unsigned char> bytes = ChainModel();
        MemoryBuffer source(bytes);
        if (!model->Load(source))
        {
            state.SkipWithError("model");
            return false;
        }
        animation_ = ChainAnimation();
        // Controllers look the animation up by this name. It has to be set before the resource is
        // added to the cache.
        animation_->SetName("Chain.ani");
        if (withControllers)
        {
            // The context is shared by all benchmarks, so a cache is registered only if none is
            // there yet.
            if (!context->GetSubsystem<ResourceCache>())
                context->RegisterSubsystem(new ResourceCache(context));
            context->GetSubsystem<ResourceCache>()->AddManualResource(animation_);
        }
        scene_ = new Scene(context);
        octree_ = scene_->CreateComponent<Octree>();
        for (unsigned m = 0; m < NUM_MODELS; ++m)
        {
            Node* node = scene_->CreateChild("Model");
            // The models sit on a grid of 32 columns, 2 units apart. For example, model 40 lands
            // at x = 16, z = 2.
            node->SetPosition(Vector3((float)(m % 32) * 2.0f, 0.0f, (float)(m / 32) * 2.0f));
            auto* animated = node->CreateComponent<AnimatedModel>();
            animated->SetModel(model);
            // 7919 is odd and does not end in 5, so it shares no factor with 1000. m * 7919 % 1000
            // therefore gives each model a different start time. Model 1 starts at 0.919, and
            // model 2 at 0.838.
            const float time = LENGTH * (float)((m * 7919u) % NUM_MODELS) / NUM_MODELS;
            if (withControllers)
            {
                auto* controller = node->CreateComponent<AnimationController>();
                // The animation plays on layer 0, looped. Its start time can only be set after
                // Play has created its state.
                if (!controller->Play("Chain.ani", 0, true) || !controller->SetTime("Chain.ani", time))
                {
                    state.SkipWithError("play");
                    return false;
                }
            }
            else
            {
                // Without controllers, each model holds one state at full weight. The frame
                // benchmark advances these states itself.
                AnimationState* animationState = animated->AddAnimationState(animation_);
                animationState->SetWeight(1.0f);
                animationState->SetLooped(true);
                animationState->SetTime(time);
                // Only this path fills states_. With controllers it stays empty.
                states_.push_back(animationState);
            }
            models_.push_back(animated);
        }
        return true;
    }

    /// The octree's drawable update (animation applied on the work queue) and the skin matrices of every model on
    /// the work queue, as the views do for visible models.
    void Pose(FrameInfo& frame)
    {
        // The octree update runs first, so the skin matrices are built from the pose this frame's
        // animation has just set.
        octree_->Update(frame);
        // Every model is skinned, not only those a camera would see, and the work is split into
        // slices over the work queue's threads.
        CompleteInSlices(BenchContext()->GetSubsystem<WorkQueue>(), models_.data(), (unsigned)models_.size(),
            UpdateSkinningWork, &frame);
    }

    SharedPtr<Animation> animation_;
    SharedPtr<Scene> scene_;
    // The scene owns this component. The pointer is kept so each frame avoids a lookup.
    Octree* octree_ = nullptr;
    std::vector<AnimationState*> states_;
    std::vector<AnimatedModel*> models_;
};

// Per frame: AddTime on every state, then the pose and skinning.
void AnimatedModelFrame(benchmark::State& state)
{
    ChainCrowd crowd;
    if (!crowd.Build(state, false))
        return;
    FrameInfo frame;
    frame.timeStep = TIME_STEP;
    for (auto _ : state)
    {
        // Each iteration gets a new frame number, as a running engine's frames would.
        ++frame.frameNumber;
        // Each state advances by one step. Looped states wrap at LENGTH.
        for (AnimationState* animationState : crowd.states_)
            animationState->AddTime(TIME_STEP);
        crowd.Pose(frame);
        // This keeps the compiler from dropping the pose writes as unused.
        benchmark::ClobberMemory();
    }
}
// Real time is measured because most of the work runs on worker threads, which CPU time of the
// main thread would miss.
BENCHMARK(AnimatedModelFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per frame: the scene update, whose post-update runs every model's animation controller (time, fades, the
// control walk), then the pose and skinning as above.
void AnimationControllerFrame(benchmark::State& state)
{
    ChainCrowd crowd;
    if (!crowd.Build(state, true))
        return;
    FrameInfo frame;
    frame.timeStep = TIME_STEP;
    for (auto _ : state)
    {
        ++frame.frameNumber;
        // No states_ list is walked here; each controller advances its own model's animation
        // inside this update.
        crowd.scene_->Update(TIME_STEP);
        crowd.Pose(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AnimationControllerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work on plain arrays on one thread: per bone a key search from its cursor, Lerp/Slerp/Lerp, the local
// transform, the parent product and the skin matrix.
void AnimatedModelRawLoop(benchmark::State& state)
{
    std::vector<AnimationKeyFrame> keys;
    for (unsigned b = 0; b < NUM_BONES; ++b)
    {
        for (unsigned k = 0; k < NUM_KEYS; ++k)
            keys.push_back(MakeKey(b, k));
    }
    std::vector<Matrix3x4> offsets;
    for (unsigned b = 0; b < NUM_BONES; ++b)
        offsets.emplace_back(Vector3(0.0f, -BONE_LENGTH * b, 0.0f), Quaternion::IDENTITY, 1.0f);
    std::vector<float> times(NUM_MODELS);
    for (unsigned m = 0; m < NUM_MODELS; ++m)
        times[m] = LENGTH * (float)((m * 7919u) % NUM_MODELS) / NUM_MODELS;
    std::vector<Matrix3x4> modelTransforms(NUM_MODELS);
    for (unsigned m = 0; m < NUM_MODELS; ++m)
        modelTransforms[m] =
            Matrix3x4(Vector3((float)(m % 32) * 2.0f, 0.0f, (float)(m / 32) * 2.0f), Quaternion::IDENTITY, 1.0f);
    // There is one cursor per model and bone. It keeps the last key found between frames, so each
    // search moves at most a step or two.
    std::vector<unsigned> cursors(NUM_MODELS * NUM_BONES, 0);
    // The world matrices of one model's chain. They are reused for every model, since each pass
    // needs only the current chain.
    std::vector<Matrix3x4> world(NUM_BONES);
    std::vector<Matrix3x4> skin(NUM_MODELS * NUM_BONES);

    for (auto _ : state)
    {
        for (unsigned m = 0; m < NUM_MODELS; ++m)
        {
            float time = times[m] + TIME_STEP;
            // One subtraction is enough because TIME_STEP is less than LENGTH. For example, 0.99 +
            // 1/60 gives about 1.0067, which wraps to 0.0067.
            if (time >= LENGTH)
                time -= LENGTH;
            times[m] = time;
            for (unsigned b = 0; b < NUM_BONES; ++b)
            {
                const AnimationKeyFrame* boneKeys = &keys[b * NUM_KEYS];
                unsigned& cursor = cursors[m * NUM_BONES + b];
                // The cursor first walks back while the time is before its key, which happens
                // after a wrap, and then forward while the next key has passed. For example, at
                // time 0.0067 a cursor on key 2 steps back to 0 and stays there, since 0.0067 <
                // 1/3.
                while (cursor && time < boneKeys[cursor].time)
                    --cursor;
                while (cursor < NUM_KEYS - 1 && time >= boneKeys[cursor + 1].time)
                    ++cursor;
                const AnimationKeyFrame& key = boneKeys[cursor];
                // After the last key, the next key wraps to key 0.
                const unsigned next = cursor + 1 < NUM_KEYS ? cursor + 1 : 0;
                const AnimationKeyFrame& nextKey = boneKeys[next];
                float interval = nextKey.time - key.time;
                // A wrapped interval comes out negative, so LENGTH is added back. From key 2 to
                // key 0 this gives 0 - 2/3 + 1 = 1/3.
                if (interval < 0.0f)
                    interval += LENGTH;
                // Time 0.8 past key 2 gives t = (0.8 - 2/3) / (1/3) = 0.4. Keys at the same time
                // give t = 1.
                const float t = interval > 0.0f ? (time - key.time) / interval : 1.0f;
                const Matrix3x4 local(key.position.Lerp(nextKey.position, t), key.rotation.Slerp(nextKey.rotation, t),
                    key.scale.Lerp(nextKey.scale, t));
                // The chain's parent is bone b - 1. The root's parent is the model's own
                // transform, as a scene node's would be.
                world[b] = (b ? world[b - 1] : modelTransforms[m]) * local;
                skin[m * NUM_BONES + b] = world[b] * offsets[b];
            }
        }
        benchmark::DoNotOptimize(skin.data());
        benchmark::ClobberMemory();
    }
}
// This runs on one thread, so it is timed in CPU time.
BENCHMARK(AnimatedModelRawLoop)->Unit(benchmark::kMillisecond);

constexpr unsigned MORPH_VERTICES = 20000;

// The positions fill a grid 100 vertices wide, so vertex 250 sits at (50, 2, 0). The 20,000
// vertices reach y = 199, inside the bounding box written below.
Vector3 MorphPosition(unsigned v) { return Vector3((float)(v % 100), (float)(v / 100), 0.0f); }
// The deltas vary with v % 7 and v % 5, so neighbouring vertices move differently.
Vector3 MorphDelta(unsigned v) { return Vector3(0.001f * (float)(v % 7), 0.01f, -0.002f * (float)(v % 5)); }

// A model of MORPH_VERTICES vertices of position and normal, all morphable, and one morph moving every vertex's
// position and normal.
PODVector<unsigned char> MorphModel()
{
    VectorBuffer out;
    out.WriteFileID("KMDL");
    out.WriteUInt(1);
    out.WriteUInt(MORPH_VERTICES);
    // Each vertex carries a position and a normal, so there are six floats per vertex.
    out.WriteUInt(MASK_POSITION | MASK_NORMAL);
    out.WriteUInt(0);
    out.WriteUInt(MORPH_VERTICES);
    for (unsigned v = 0; v < MORPH_VERTICES; ++v)
    {
        out.WriteVector3(MorphPosition(v));
        out.WriteVector3(Vector3::FORWARD);
    }
    out.WriteUInt(1);
    out.WriteUInt(3);
    out.WriteUInt(2);
    for (unsigned short i : {0, 1, 2})
        out.WriteUShort(i);
    out.WriteUInt(1);
    out.WriteUInt(0);
    out.WriteUInt(1);
    out.WriteFloat(0.0f);
    out.WriteUInt(TRIANGLE_LIST);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(3);
    out.WriteUInt(1);
    out.WriteString("Bulge");
    out.WriteUInt(1);
    out.WriteUInt(0);
    out.WriteUInt(MASK_POSITION | MASK_NORMAL);
    out.WriteUInt(MORPH_VERTICES);
    for (unsigned v = 0; v < MORPH_VERTICES; ++v)
    {
        // Every vertex gets a record. Its normal delta is half its position delta.
        out.WriteUInt(v);
        out.WriteVector3(MorphDelta(v));
        out.WriteVector3(MorphDelta(v) * 0.5f);
    }
    out.WriteUInt(0);
    out.WriteBoundingBox(BoundingBox(Vector3(0.0f, 0.0f, -1.0f), Vector3(100.0f, 200.0f, 1.0f)));
    out.WriteVector3(Vector3::ZERO);
    return out.GetBuffer();
}

// One morph of every vertex's position and normal, its weight changed each time: the buffer copy's range is
// restored from the source, the deltas added and the range uploaded.
void AnimatedModelMorphs(benchmark::State& state)
{
    // Null when no graphics device can be made. The run is then skipped.
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no display");
        return;
    }
    Context* context = graphics->GetContext();
    // This benchmark uses the graphics device's context, not BenchContext, so the libraries are
    // registered on it here.
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Model> model(new Model(context));
    const PODVector<unsigned char> bytes = MorphModel();
    MemoryBuffer source(bytes);
    if (!model->Load(source))
    {
        state.SkipWithError("model");
        return;
    }
    SharedPtr<Scene> scene(new Scene(context));
    auto* animated = scene->CreateChild()->CreateComponent<AnimatedModel>();
    animated->SetModel(model);
    FrameInfo frame;
    unsigned i = 0;
    for (auto _ : state)
    {
        // The weight alternates between 0.75 and 0.5, so no two iterations in a row set the same
        // weight.
        animated->SetMorphWeight(0u, (i++ & 1) ? 0.5f : 0.75f);
        animated->UpdateGeometry(frame);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MORPH_VERTICES);
}
BENCHMARK(AnimatedModelMorphs)->Unit(benchmark::kMicrosecond);

// The floor: restoring the same range from a source array and adding the same weighted deltas.
void AnimatedModelMorphsRawLoop(benchmark::State& state)
{
    // Each vertex takes six floats, three for the position and three for the normal, in the same
    // layout as the morph model.
    std::vector<float> sourceData(MORPH_VERTICES * 6);
    std::vector<float> dest(MORPH_VERTICES * 6);
    struct Record
    {
        unsigned index;
        float delta[6];
    };
    std::vector<Record> records(MORPH_VERTICES);
    for (unsigned v = 0; v < MORPH_VERTICES; ++v)
    {
        const Vector3 position = MorphPosition(v);
        memcpy(&sourceData[v * 6], position.Data(), sizeof position);
        memcpy(&sourceData[v * 6 + 3], Vector3::FORWARD.Data(), sizeof position);
        // The records run in vertex order, so the delta pass walks dest in order.
        records[v].index = v;
        const Vector3 delta = MorphDelta(v);
        const Vector3 normalDelta = delta * 0.5f;
        memcpy(records[v].delta, delta.Data(), sizeof delta);
        memcpy(records[v].delta + 3, normalDelta.Data(), sizeof normalDelta);
    }
    unsigned i = 0;
    for (auto _ : state)
    {
        const float weight = (i++ & 1) ? 0.5f : 0.75f;
        // The copy restores every vertex first, so weighted deltas never add up across iterations.
        memcpy(dest.data(), sourceData.data(), dest.size() * sizeof(float));
        for (const Record& record : records)
        {
            float* vertex = &dest[record.index * 6];
            for (unsigned c = 0; c < 6; ++c)
                vertex[c] += weight * record.delta[c];
        }
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MORPH_VERTICES);
}
BENCHMARK(AnimatedModelMorphsRawLoop)->Unit(benchmark::kMicrosecond);

// 201 rings of 12 sides make 2,412 vertices. The last ring is at 200 * RING_SPACING = 2.0, the
// full height of 20 bones.
constexpr unsigned TUBE_RINGS = 201;
constexpr unsigned TUBE_SIDES = 12;
constexpr float TUBE_RADIUS = 0.05f;
constexpr float RING_SPACING = BONE_LENGTH / 10.0f;

// A tube of TUBE_RINGS rings of TUBE_SIDES vertices (2,412) along +y on the chain of NUM_BONES bones, ten rings
// per bone.
PODVector<unsigned char> TubeModel()
{
    VectorBuffer out;
    out.WriteFileID("KMDL");
    out.WriteUInt(1);
    out.WriteUInt(TUBE_RINGS * TUBE_SIDES);
    out.WriteUInt(MASK_POSITION | MASK_NORMAL | MASK_BLENDWEIGHTS | MASK_BLENDINDICES);
    out.WriteUInt(0);
    out.WriteUInt(0);
    for (unsigned r = 0; r < TUBE_RINGS; ++r)
    {
        for (unsigned k = 0; k < TUBE_SIDES; ++k)
        {
            // Each side advances the angle by 30, so k = 3 sits at 90.
            const float angle = 360.0f * k / TUBE_SIDES;
            const Vector3 normal(Cos(angle), 0.0f, Sin(angle));
            out.WriteVector3(normal * TUBE_RADIUS + Vector3(0.0f, RING_SPACING * r, 0.0f));
            out.WriteVector3(normal);
            out.WriteVector4(Vector4(1.0f, 0.0f, 0.0f, 0.0f));
            // Rings 0 to 9 follow bone 0, rings 10 to 19 follow bone 1, and so on. Ring 200 would
            // give bone 20, so it is clamped to bone 19, which takes rings 190 to 200.
            out.WriteUByte((unsigned char)Min(r / 10, NUM_BONES - 1));
            out.WriteUByte(0);
            out.WriteUByte(0);
            out.WriteUByte(0);
        }
    }
    // There are 200 gaps between rings, each with 12 quads of 6 indices, so 14,400 indices. The
    // largest index, 2,411, fits in 16 bits.
    const unsigned numIndices = (TUBE_RINGS - 1) * TUBE_SIDES * 6;
    out.WriteUInt(1);
    out.WriteUInt(numIndices);
    out.WriteUInt(2);
    for (unsigned r = 0; r + 1 < TUBE_RINGS; ++r)
    {
        for (unsigned k = 0; k < TUBE_SIDES; ++k)
        {
            const unsigned a = r * TUBE_SIDES + k;
            // The next vertex around the ring wraps to the ring's first vertex, so side 11 closes
            // onto side 0.
            const unsigned b = r * TUBE_SIDES + (k + 1) % TUBE_SIDES;
            // Each quad is split into two triangles that share the edge from a + TUBE_SIDES to b.
            for (unsigned index : {a, a + TUBE_SIDES, b, b, a + TUBE_SIDES, b + TUBE_SIDES})
                out.WriteUShort((unsigned short)index);
        }
    }
    out.WriteUInt(1);
    out.WriteUInt(0);
    out.WriteUInt(1);
    out.WriteFloat(0.0f);
    out.WriteUInt(TRIANGLE_LIST);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(numIndices);
    out.WriteUInt(0);
    out.WriteUInt(NUM_BONES);
    for (unsigned b = 0; b < NUM_BONES; ++b)
    {
        out.WriteString("Bone" + String(b));
        out.WriteUInt(b ? b - 1 : 0);
        out.WriteVector3(Vector3(0.0f, b ? BONE_LENGTH : 0.0f, 0.0f));
        out.WriteQuaternion(Quaternion::IDENTITY);
        out.WriteVector3(Vector3::ONE);
        out.WriteMatrix3x4(Matrix3x4(Vector3(0.0f, -BONE_LENGTH * b, 0.0f), Quaternion::IDENTITY, 1.0f));
        out.WriteUByte(BONECOLLISION_SPHERE);
        // The collision sphere of each bone is 0.2, four times the tube radius.
        out.WriteFloat(TUBE_RADIUS * 4.0f);
    }
    out.WriteBoundingBox(BoundingBox(Vector3(-TUBE_RADIUS, 0.0f, -TUBE_RADIUS),
        Vector3(TUBE_RADIUS, RING_SPACING * (TUBE_RINGS - 1), TUBE_RADIUS)));
    out.WriteVector3(Vector3(0.0f, 1.0f, 0.0f));
    return out.GetBuffer();
}

// 100 tubes of 2,412 vertices at 640 x 480 under one directional light, drawn skinned (argument 1: animated
// models posed with a bend) or as static models of the same mesh (argument 0; argument 2 without instancing, one
// draw call per tube as the skinned ones take); the difference divided by the vertices drawn is the skinning
// cost per vertex.
void AnimatedModelTubesFrame(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window");
        return;
    }
    // Arguments 0 and 2 both draw static models. They differ only in the instancing set below.
    const bool skinned = state.range(0) == 1;
    Context* context = graphics->GetContext();
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    if (!graphics->SetMode(640, 480, false, false, false, false, false, 1))
    {
        state.SkipWithError("no 640 x 480 mode");
        return;
    }
    // The context outlives each run, so each subsystem is created only if none is there yet.
    if (!context->GetSubsystem<Time>())
        context->RegisterSubsystem(new Time(context));
    if (!context->GetSubsystem<FileSystem>())
        context->RegisterSubsystem(new FileSystem(context));
    if (!context->GetSubsystem<ResourceCache>())
        context->RegisterSubsystem(new ResourceCache(context));
    auto* cache = context->GetSubsystem<ResourceCache>();
    cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
    SharedPtr<Renderer> renderer(new Renderer(context));
    context->RegisterSubsystem(renderer);
    // Instancing stays on for arguments 0 and 1, and only argument 2 turns it off.
    renderer->SetDynamicInstancing(state.range(0) != 2);
    {
        SharedPtr<Model> model(new Model(context));
        const PODVector<unsigned char> bytes = TubeModel();
        MemoryBuffer source(bytes);
        model->Load(source);
        SharedPtr<Scene> scene(new Scene(context));
        scene->CreateComponent<Octree>();
        Node* cameraNode = scene->CreateChild("Camera");
        cameraNode->SetPosition(Vector3(0.0f, 1.0f, -6.0f));
        auto* camera = cameraNode->CreateComponent<Camera>();
        Node* lightNode = scene->CreateChild("Sun");
        lightNode->SetDirection(Vector3(0.5f, -0.5f, 1.0f));
        lightNode->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
        Material* material = cache->GetResource<Material>("Materials/NoTexture.xml");
        for (unsigned i = 0; i < 100; ++i)
        {
            Node* node = scene->CreateChild("Tube");
            node->SetPosition(Vector3(((float)(i % 20) - 9.5f) * 0.4f, 0.0f, (float)(i / 20) * 0.5f));
            if (skinned)
            {
                auto* tube = node->CreateComponent<AnimatedModel>();
                tube->SetModel(model);
                tube->SetMaterial(material);
                // Each bone below the first is turned by 2 about the forward axis, relative to its
                // parent, so the bend adds up along the tube: bone 19 is at 38 from the root. Bone
                // nodes nest each one under the previous, so the search is recursive.
                for (unsigned b = 1; b < NUM_BONES; ++b)
                    node->GetChild("Bone" + String(b), true)->SetRotation(Quaternion(2.0f, Vector3::FORWARD));
            }
            else
            {
                auto* tube = node->CreateComponent<StaticModel>();
                tube->SetModel(model);
                tube->SetMaterial(material);
            }
        }
        renderer->SetViewport(0, new Viewport(context, scene, camera));
        auto frame = [&] {
            // Every frame gets the same fixed step, so no timing jitter reaches the renderer.
            context->GetSubsystem<Time>()->BeginFrame(0.016f);
            renderer->Update(0.016f);
            if (graphics->BeginFrame())
            {
                renderer->Render();
                graphics->EndFrame();
            }
        };
        // Two untimed frames come first, so the timed frames start with the views and buffers
        // already set up.
        frame();
        frame();
        for (auto _ : state)
            frame();
        // The geometry count is taken from the last frame drawn. The vertex count is 100 * 2,412 =
        // 241,200.
        state.counters["geometries"] = (double)renderer->GetNumGeometries();
        state.counters["vertices"] = 100.0 * TUBE_RINGS * TUBE_SIDES;
        // The viewport is cleared while the scene still exists, before the scope ends.
        renderer->SetViewport(0, nullptr);
    }
    context->RemoveSubsystem<Renderer>();
    // The mode is put back to a small window for the benchmarks that run after this one.
    graphics->SetMode(64, 64, false, false, false, false, false, 1);
}
BENCHMARK(AnimatedModelTubesFrame)
    ->ArgName("skinned")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}
