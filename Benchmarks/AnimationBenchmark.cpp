// Loading animation files against copying their bytes, and playing node animations against a raw loop that
// does the same key search, interpolation and transforms on plain arrays.
#include <Morvek/Drawables/Animation.h>
#include <Morvek/Drawables/AnimationState.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Morvek;

namespace
{

// At 1,000 keys, a track with all three channels takes 44,000 bytes of key data.
static constexpr unsigned LOAD_TRACKS = 100;
static constexpr unsigned LOAD_KEYS = 1000;

static constexpr unsigned NUM_MODELS = 1000;
static constexpr unsigned NUM_BONES = 20;
static constexpr unsigned NUM_KEYS = 3;
static constexpr float LENGTH = 1.0f;
static constexpr float TIME_STEP = 1.0f / 60.0f;

Context* BenchmarkContext()
{
    // Built once and kept alive with AddRef. There is no work queue here, since every benchmark in
    // this file runs on one thread.
    static Context* context = [] {
        auto* ret = new Context();
        ret->AddRef();
        RegisterSceneLibrary(ret);
        RegisterGraphicsLibrary(ret);
        return ret;
    }();
    return context;
}

AnimationKeyFrame MakeKey(unsigned bone, unsigned key)
{
    AnimationKeyFrame ret;
    // The keys fall at 0, 1/3 and 2/3, as in the model benchmark, and the loop blends from key 2
    // back to key 0.
    ret.time = LENGTH * key / NUM_KEYS;
    ret.position = Vector3(0.1f * bone, 1.0f + 0.05f * key, 0.02f * (bone + key));
    ret.rotation = Quaternion(10.0f * key + bone, Vector3(0.3f, 1.0f, 0.1f).Normalized());
    ret.scale = Vector3(1.0f, 1.0f + 0.01f * key, 1.0f);
    return ret;
}

// An animation file of LOAD_TRACKS tracks of LOAD_KEYS key frames with the channels of the mask.
const PODVector<unsigned char>& KaniBytes(unsigned char mask)
{
    // One file is cached for each value of the low three bits of the mask. Each is built by saving
    // a generated animation the first time it is asked for.
    static PODVector<unsigned char> files[8];
    PODVector<unsigned char>& file = files[mask & 7];
    if (file.Empty())
    {
        SharedPtr<Animation> animation(new Animation(BenchmarkContext()));
        animation->SetAnimationName("Bench");
        animation->SetLength(10.0f);
        Vector<AnimationTrack>& tracks = animation->GetModifiableTracks();
        tracks.Resize(LOAD_TRACKS);
        for (unsigned t = 0; t < LOAD_TRACKS; ++t)
        {
            tracks[t].name = "Bone" + String(t);
            tracks[t].channelMask = mask;
            for (unsigned k = 0; k < LOAD_KEYS; ++k)
                tracks[t].keyFrames.Push(MakeKey(t, k));
        }
        VectorBuffer out;
        animation->Save(out);
        file = out.GetBuffer();
    }
    return file;
}

unsigned KeyFrameBytes(unsigned char mask)
{
    // Each key takes 4 bytes of time, plus 12 for a position (bit 1), 16 for a rotation (bit 2)
    // and 12 for a scale (bit 4). Mask 7 gives 44 * 100,000 = 4,400,000 bytes, and mask 3 gives
    // 3,200,000.
    const unsigned record = 4 + ((mask & 1) ? 12 : 0) + ((mask & 2) ? 16 : 0) + ((mask & 4) ? 12 : 0);
    return LOAD_TRACKS * LOAD_KEYS * record;
}

// Bytes processed are the key-frame data of the file.
void AnimationLoadKani(benchmark::State& state)
{
    const auto mask = (unsigned char)state.range(0);
    const PODVector<unsigned char>& file = KaniBytes(mask);
    // One animation is reused and reloaded each iteration, so only the load is timed, not the
    // allocation of the object.
    SharedPtr<Animation> animation(new Animation(BenchmarkContext()));
    for (auto _ : state)
    {
        MemoryBuffer source(file);
        benchmark::DoNotOptimize(animation->Load(source));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * KeyFrameBytes(mask));
}
// Mask 7 loads all three channels, and mask 3 loads positions and rotations only.
BENCHMARK(AnimationLoadKani)->Arg(7)->Arg(3)->Unit(benchmark::kMicrosecond);

// The floor: copying the key-frame bytes of the same file into memory that is already there.
void AnimationLoadMemcpy(benchmark::State& state)
{
    const PODVector<unsigned char>& file = KaniBytes(7);
    // The destination is allocated before the loop, so only the copy is timed.
    std::vector<unsigned char> dest(file.Size());
    for (auto _ : state)
    {
        // The copy takes the same number of bytes the load benchmark counts as processed, so the
        // two rates compare directly.
        memcpy(dest.data(), file.Buffer(), KeyFrameBytes(7));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * KeyFrameBytes(7));
}
BENCHMARK(AnimationLoadMemcpy)->Unit(benchmark::kMicrosecond);

// Bone i hangs below bone (i - 1) / 2: a tree four levels deep, like a small skeleton.
unsigned BoneParent(unsigned bone) { return (bone - 1) / 2; }

// Bone b is offset down by 0.1 * b.
Matrix3x4 BoneOffset(unsigned bone) { return Matrix3x4(Vector3(0.0f, -0.1f * bone, 0.0f), Quaternion::IDENTITY, 1.0f); }

SharedPtr<Animation> PlayAnimation()
{
    SharedPtr<Animation> animation(new Animation(BenchmarkContext()));
    animation->SetLength(LENGTH);
    Vector<AnimationTrack>& tracks = animation->GetModifiableTracks();
    tracks.Resize(NUM_BONES);
    for (unsigned b = 0; b < NUM_BONES; ++b)
    {
        tracks[b].name = "Bone" + String(b);
        tracks[b].nameHash = StringHash(tracks[b].name);
        tracks[b].channelMask = CHANNEL_POSITION | CHANNEL_ROTATION | CHANNEL_SCALE;
        for (unsigned k = 0; k < NUM_KEYS; ++k)
            tracks[b].keyFrames.Push(MakeKey(b, k));
    }
    return animation;
}

// 1,000 models of 20 bones, each played by a looped node state: AddTime and Apply, then each bone's skin
// matrix (world transform × offset), which makes the nodes compute their world transforms.
void AnimationStateAddTimeApply(benchmark::State& state)
{
    SharedPtr<Animation> animation = PlayAnimation();
    std::vector<SharedPtr<Node>> roots;
    std::vector<SharedPtr<AnimationState>> states;
    std::vector<Node*> bones;
    std::vector<Matrix3x4> offsets;
    for (unsigned b = 0; b < NUM_BONES; ++b)
        offsets.push_back(BoneOffset(b));
    for (unsigned m = 0; m < NUM_MODELS; ++m)
    {
        // Each root node stands alone, outside any scene, and the state drives the bones below it.
        SharedPtr<Node> root(new Node(BenchmarkContext()));
        std::vector<Node*> modelBones;
        for (unsigned b = 0; b < NUM_BONES; ++b)
        {
            // A parent's index is always lower than its child's, so the parent has already been
            // created.
            Node* parent = b ? modelBones[BoneParent(b)] : root.Get();
            modelBones.push_back(parent->CreateChild("Bone" + String(b)));
        }
        bones.insert(bones.end(), modelBones.begin(), modelBones.end());
        SharedPtr<AnimationState> animationState(new AnimationState(root, animation));
        animationState->SetLooped(true);
        // The start times are spread evenly over the loop: model 500 starts at 0.5.
        animationState->SetTime(LENGTH * m / NUM_MODELS);
        states.push_back(animationState);
        roots.push_back(root);
    }
    std::vector<Matrix3x4> skin(bones.size());

    for (auto _ : state)
    {
        for (unsigned m = 0; m < NUM_MODELS; ++m)
        {
            AnimationState* animationState = states[m];
            animationState->AddTime(TIME_STEP);
            animationState->Apply();
            Node* const* modelBones = &bones[m * NUM_BONES];
            Matrix3x4* modelSkin = &skin[m * NUM_BONES];
            for (unsigned b = 0; b < NUM_BONES; ++b)
                modelSkin[b] = modelBones[b]->GetWorldTransform() * offsets[b];
        }
        benchmark::DoNotOptimize(skin.data());
        benchmark::ClobberMemory();
    }
    // Each iteration counts 20,000 bones.
    state.SetItemsProcessed((int64_t)state.iterations() * NUM_MODELS * NUM_BONES);
    // An inverted per-bone rate gives the time each bone takes.
    state.counters["ns/bone"] = benchmark::Counter((double)NUM_MODELS * NUM_BONES,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(AnimationStateAddTimeApply)->Unit(benchmark::kMicrosecond);

// The same work on plain arrays: per bone a key search from its cursor, Lerp/Slerp/Lerp, the local
// transform, the parent product and the skin matrix.
void AnimationRawLoop(benchmark::State& state)
{
    std::vector<AnimationKeyFrame> keys;
    for (unsigned b = 0; b < NUM_BONES; ++b)
    {
        for (unsigned k = 0; k < NUM_KEYS; ++k)
            keys.push_back(MakeKey(b, k));
    }
    std::vector<Matrix3x4> offsets;
    for (unsigned b = 0; b < NUM_BONES; ++b)
        offsets.push_back(BoneOffset(b));
    std::vector<float> times(NUM_MODELS);
    // These start times match the node benchmark, so both begin from the same poses.
    for (unsigned m = 0; m < NUM_MODELS; ++m)
        times[m] = LENGTH * m / NUM_MODELS;
    std::vector<unsigned> cursors(NUM_MODELS * NUM_BONES, 0);
    std::vector<Matrix3x4> world(NUM_BONES);
    std::vector<Matrix3x4> skin(NUM_MODELS * NUM_BONES);

    for (auto _ : state)
    {
        for (unsigned m = 0; m < NUM_MODELS; ++m)
        {
            // TIME_STEP is less than LENGTH, so one subtraction wraps the time into [0, LENGTH).
            float time = times[m] + TIME_STEP;
            if (time >= LENGTH)
                time -= LENGTH;
            times[m] = time;
            for (unsigned b = 0; b < NUM_BONES; ++b)
            {
                const AnimationKeyFrame* boneKeys = &keys[b * NUM_KEYS];
                unsigned& cursor = cursors[m * NUM_BONES + b];
                // The cursor walks back after a wrap and forward past keys that have passed,
                // starting from the last frame's key.
                while (cursor && time < boneKeys[cursor].time)
                    --cursor;
                while (cursor < NUM_KEYS - 1 && time >= boneKeys[cursor + 1].time)
                    ++cursor;
                const AnimationKeyFrame& key = boneKeys[cursor];
                const unsigned next = cursor + 1 < NUM_KEYS ? cursor + 1 : 0;
                const AnimationKeyFrame& nextKey = boneKeys[next];
                float interval = nextKey.time - key.time;
                // From key 2 to key 0 the interval is 0 - 2/3 + 1 = 1/3.
                if (interval < 0.0f)
                    interval += LENGTH;
                const float t = interval > 0.0f ? (time - key.time) / interval : 1.0f;
                const Matrix3x4 local(key.position.Lerp(nextKey.position, t), key.rotation.Slerp(nextKey.rotation, t),
                    key.scale.Lerp(nextKey.scale, t));
                // The root takes its local transform alone, with no model transform, as in the
                // node benchmark. The parent has a lower index, so its world matrix for this model
                // is already computed.
                world[b] = b ? world[BoneParent(b)] * local : local;
                skin[m * NUM_BONES + b] = world[b] * offsets[b];
            }
        }
        benchmark::DoNotOptimize(skin.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * NUM_MODELS * NUM_BONES);
    // This is the same per-bone time counter as in the node benchmark, so the two can be read side
    // by side.
    state.counters["ns/bone"] = benchmark::Counter((double)NUM_MODELS * NUM_BONES,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(AnimationRawLoop)->Unit(benchmark::kMicrosecond);

}
