// Batches and batch queues on a real device: sort keys, the depth and state sorts (NaN included), the grouping
// rule with its instancing threshold, drawing, what a batch sets on the device, and the texture matrices.
#include "ViewTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Technique.h>

#include <GL/glew.h>

#include <cmath>
#include <map>

using namespace MorvekTest;

namespace
{

/// A fake object address whose identity hash is the given number.
template <class T> T* WithHash(std::uintptr_t hash) { return reinterpret_cast<T*>(hash * sizeof(T)); }

class BatchTest : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(0); }

    /// A batch queue's pointers after a sort, as indices into its batch vector.
    static std::vector<int> Order(const BatchQueue& queue)
    {
        std::vector<int> order;
        for (const Batch* batch : queue.sortedBatches_)
            order.push_back((int)(batch - queue.batches_.Buffer()));
        return order;
    }

    Geometry* BoxGeometry()
    {
        Model* model = cache_->GetResource<Model>("Models/Box.mdl");
        return model ? model->GetGeometry(0, 0) : nullptr;
    }
};

/// Four floats of a uniform of the program in use.
Vector4 Uniform4(const char* name)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    float values[16] = {};
    const GLint location = glGetUniformLocation((GLuint)program, name);
    if (program && location >= 0)
        glGetUniformfv((GLuint)program, location, values);
    return Vector4(values[0], values[1], values[2], values[3]);
}

}

TEST_F(BatchTest, SortKeyPacksStateFromTheTop)
{
    SharedPtr<Pass> opaque(new Pass(StringHash("base")));
    SharedPtr<Pass> masked(new Pass(StringHash("base")));
    masked->SetAlphaMask(true);

    Batch batch;
    batch.isBase = true;
    batch.pass = opaque;
    batch.vertexShader = WithHash<ShaderVariation>(0x1001);
    batch.pixelShader = WithHash<ShaderVariation>(0x2002);
    batch.lightQueue = WithHash<LightBatchQueue>(0x12345);
    batch.material = WithHash<Material>(0x6789a);
    batch.geometry = WithHash<Geometry>(0xbcdef);
    batch.ComputeSortKey();
    EXPECT_EQ(batch.sortKey, (std::uint64_t)0x3003 << 48 | (std::uint64_t)0x2345 << 32 | 0x789a << 16 | 0xcdef);

    batch.isBase = false;
    batch.ComputeSortKey();
    EXPECT_EQ(batch.sortKey >> 62, 2u);
    batch.pass = masked;
    batch.ComputeSortKey();
    EXPECT_EQ(batch.sortKey >> 62, 3u);
    // The shader sum is cut to 14 bits; null pointers hash to 0.
    batch.vertexShader = WithHash<ShaderVariation>(0x3fff);
    batch.pixelShader = WithHash<ShaderVariation>(0x2);
    batch.lightQueue = nullptr;
    batch.ComputeSortKey();
    EXPECT_EQ((batch.sortKey >> 48) & 0x3fff, 1u);
    EXPECT_EQ((batch.sortKey >> 32) & 0xffff, 0u);

    // Group keys: equal when all five pointers are; hashed by the sum of the identity hashes.
    Batch other = batch;
    EXPECT_TRUE(BatchGroupKey(batch) == BatchGroupKey(other));
    other.zone = WithHash<Zone>(7);
    EXPECT_FALSE(BatchGroupKey(batch) == BatchGroupKey(other));
    EXPECT_EQ(BatchGroupKey(other).ToHash() - BatchGroupKey(batch).ToHash(), 7u);
}

TEST_F(BatchTest, DepthSortsOrderByDistanceThenKey)
{
    BatchQueue queue;
    const float distances[] = {3.0f, 1.0f, 2.0f, 1.0f, 5.0f};
    const std::uint64_t keys[] = {0, 9, 0, 4, 0};
    for (unsigned i = 0; i < 5; ++i)
    {
        Batch batch;
        batch.distance = distances[i];
        batch.sortKey = keys[i];
        queue.batches_.Push(batch);
    }
    queue.SortBackToFront();
    EXPECT_EQ(Order(queue), (std::vector<int>{4, 0, 2, 3, 1}));
    // Two batches at the same distance sort by key in both depth orders (before the state renumbering).
    std::vector<const Batch*> pointers;
    for (const Batch& batch : queue.batches_)
        pointers.push_back(&batch);
    EXPECT_TRUE(CompareBatchesFrontToBack(pointers[3], pointers[1]));
    EXPECT_FALSE(CompareBatchesFrontToBack(pointers[1], pointers[3]));
}

TEST_F(BatchTest, StateSortDrawsBaseBatchesFirstAndKeepsStateTogether)
{
    BatchQueue queue;
    queue.Clear(1000);
    struct Entry
    {
        float distance;
        bool isBase;
        std::uintptr_t material;
    };
    // A light batch nearest of all; two materials with the nearer group's members far apart.
    const Entry entries[] = {{0.5f, false, 1}, {1.0f, true, 2}, {2.0f, true, 3}, {9.0f, true, 2}, {3.0f, true, 3}};
    for (const Entry& e : entries)
    {
        Batch batch;
        batch.distance = e.distance;
        batch.isBase = e.isBase;
        batch.material = WithHash<Material>(e.material);
        batch.geometry = WithHash<Geometry>(1);
        batch.ComputeSortKey();
        queue.batches_.Push(batch);
    }
    queue.SortFrontToBack();
    // Material 2 (nearest at 1.0) then material 3, each nearest first; the light batch last.
    EXPECT_EQ(Order(queue), (std::vector<int>{1, 3, 2, 4, 0}));
    EXPECT_TRUE(queue.shaderRemapping_.Empty());
    EXPECT_TRUE(queue.materialRemapping_.Empty());
    EXPECT_TRUE(queue.geometryRemapping_.Empty());
    // Renumbered keys: the light batch keeps its not-base flag.
    EXPECT_EQ(queue.sortedBatches_[4]->sortKey >> 63, 1u);
    // The light batch came first in depth order, so the nearest base state is number 1 (material number 1).
    EXPECT_EQ(queue.sortedBatches_[0]->sortKey, (std::uint64_t)1 << 32 | 1u << 16);
}

TEST_F(BatchTest, NaNDistancesSortAfterEveryNumberAndAreKeptOnce)
{
    // Enough batches for the quicksort pass, with NaN spread among them, equal distances and keys.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (const bool frontToBack : {true, false})
    {
        SCOPED_TRACE(frontToBack ? "front to back" : "back to front");
        BatchQueue queue;
        queue.Clear(1000);
        for (unsigned i = 0; i < 3000; ++i)
        {
            Batch batch;
            const int roll = pick(random);
            batch.distance = roll < 3 ? NAN : (float)pick(random);
            batch.isBase = roll != 9;
            batch.material = WithHash<Material>((std::uintptr_t)pick(random));
            batch.ComputeSortKey();
            queue.batches_.Push(batch);
        }
        if (frontToBack)
            queue.SortFrontToBack();
        else
            queue.SortBackToFront();

        ASSERT_EQ(queue.sortedBatches_.Size(), queue.batches_.Size());
        const std::set<const Batch*> unique(queue.sortedBatches_.Begin(), queue.sortedBatches_.End());
        EXPECT_EQ(unique.size(), queue.batches_.Size());
        if (!frontToBack)
        {
            // NaN is the largest: first, then descending distances.
            bool seenNumber = false;
            for (unsigned i = 1; i < queue.sortedBatches_.Size(); ++i)
            {
                const float a = queue.sortedBatches_[i - 1]->distance;
                const float b = queue.sortedBatches_[i]->distance;
                seenNumber = seenNumber || !std::isnan(a);
                EXPECT_FALSE(seenNumber && std::isnan(b)) << i;
                if (!std::isnan(a) && !std::isnan(b))
                {
                    EXPECT_GE(a, b) << i;
                }
            }
        }
        else
        {
            // The state order puts each state group together: keys never decrease, and within a key NaN is last.
            for (unsigned i = 1; i < queue.sortedBatches_.Size(); ++i)
            {
                const Batch* a = queue.sortedBatches_[i - 1];
                const Batch* b = queue.sortedBatches_[i];
                ASSERT_LE(a->sortKey, b->sortKey) << i;
                if (a->sortKey == b->sortKey)
                {
                    EXPECT_FALSE(std::isnan(a->distance) && !std::isnan(b->distance)) << i;
                }
            }
        }
    }

    // Instances of a group and occluder-style drawable sorts follow the same rule.
    BatchGroup group;
    for (unsigned i = 0; i < 200; ++i)
        group.instances.Push(BatchInstance{nullptr, i % 3 ? (float)(i % 17) : NAN});
    Sort(group.instances.Begin(), group.instances.End(), CompareInstancesFrontToBack);
    for (unsigned i = 1; i < group.instances.Size(); ++i)
        EXPECT_FALSE(CompareInstancesFrontToBack(group.instances[i], group.instances[i - 1])) << i;
    EXPECT_TRUE(std::isnan(group.instances.Back().distance));

    std::vector<TestBox*> boxes;
    PODVector<Drawable*> drawables;
    for (unsigned i = 0; i < 100; ++i)
    {
        TestBox* box = AddBox(Vector3::ZERO);
        box->SetSortValue(i % 4 ? (float)(i % 13) : NAN);
        drawables.Push(box);
    }
    Sort(drawables.Begin(), drawables.End(), CompareDrawables);
    const std::set<Drawable*> unique(drawables.Begin(), drawables.End());
    EXPECT_EQ(unique.size(), 100u);
    for (unsigned i = 1; i < drawables.Size(); ++i)
        EXPECT_FALSE(CompareDrawables(drawables[i], drawables[i - 1])) << i;
    EXPECT_TRUE(std::isnan(drawables.Back()->GetSortValue()));
}

TEST_F(BatchTest, StateSortFollowsTheTwoPassRuleOnManyBatches)
{
    // The rule written out with comparison sorts and ordered maps, against the queue's sort, over batches with
    // equal distances, both zeros, NaN, equal keys and light batches.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 99);
    const float distances[] = {0.0f, -0.0f, 1.0f, 2.5f, NAN, INFINITY, 1e-30f};
    for (const unsigned count : {1u, 2u, 17u, 5000u})
    {
        SCOPED_TRACE(count);
        BatchQueue queue;
        queue.Clear(1000);
        for (unsigned i = 0; i < count; ++i)
        {
            Batch batch;
            const int roll = pick(random);
            batch.distance = roll < 30 ? distances[roll % 7] : (float)pick(random) * 0.37f;
            batch.isBase = pick(random) >= 20;
            batch.vertexShader = WithHash<ShaderVariation>((std::uintptr_t)(pick(random) % 7 + 1));
            batch.pixelShader = WithHash<ShaderVariation>((std::uintptr_t)(pick(random) % 5 + 1));
            batch.lightQueue = pick(random) < 50 ? nullptr : WithHash<LightBatchQueue>((std::uintptr_t)(roll % 3 + 1));
            batch.material = WithHash<Material>((std::uintptr_t)(pick(random) % 40));
            batch.geometry = WithHash<Geometry>((std::uintptr_t)(pick(random) % 30 + 100000));
            batch.ComputeSortKey();
            queue.batches_.Push(batch);
        }

        struct Entry
        {
            std::uint64_t key;
            float distance;
            unsigned index;
        };
        std::vector<Entry> reference;
        for (unsigned i = 0; i < count; ++i)
            reference.push_back(Entry{queue.batches_[i].sortKey, queue.batches_[i].distance, i});
        std::sort(reference.begin(), reference.end(), [](const Entry& lhs, const Entry& rhs) {
            if (!FloatEquivalent(lhs.distance, rhs.distance))
                return FloatLess(lhs.distance, rhs.distance);
            return lhs.key < rhs.key;
        });
        std::map<unsigned, unsigned> shaders;
        std::map<unsigned, unsigned> materials;
        std::map<unsigned, unsigned> geometries;
        auto number = [](std::map<unsigned, unsigned>& numbers, unsigned key) {
            return numbers.emplace(key, (unsigned)numbers.size()).first->second;
        };
        std::vector<std::uint64_t> expectedKeys(count);
        for (Entry& entry : reference)
        {
            const unsigned shaderKey = (unsigned)(entry.key >> 32);
            const unsigned shaderID = number(shaders, shaderKey) | (shaderKey & 0xc0000000u);
            const unsigned materialID = number(materials, (unsigned)(entry.key >> 16) & 0xffffu);
            const unsigned geometryID = number(geometries, (unsigned)entry.key & 0xffffu);
            entry.key = (std::uint64_t)shaderID << 32 | materialID << 16 | geometryID;
            expectedKeys[entry.index] = entry.key;
        }
        std::sort(reference.begin(), reference.end(), [](const Entry& lhs, const Entry& rhs) {
            if (lhs.key != rhs.key)
                return lhs.key < rhs.key;
            return FloatLess(lhs.distance, rhs.distance);
        });

        queue.SortFrontToBack();
        ASSERT_EQ(queue.sortedBatches_.Size(), count);
        const std::set<const Batch*> unique(queue.sortedBatches_.Begin(), queue.sortedBatches_.End());
        EXPECT_EQ(unique.size(), count);
        for (unsigned i = 0; i < count; ++i)
        {
            const Batch* batch = queue.sortedBatches_[i];
            EXPECT_EQ(batch->sortKey, expectedKeys[batch - queue.batches_.Buffer()]) << i;
            // Equal keys and distances may come in any order; the sequence of both is fixed.
            EXPECT_EQ(batch->sortKey, reference[i].key) << i;
            EXPECT_TRUE(FloatEquivalent(batch->distance, reference[i].distance)) << i;
        }
        EXPECT_TRUE(queue.shaderRemapping_.Empty());
    }
}

TEST_F(BatchTest, GroupInstancesKeepTheOrderOfTheInstanceComparison)
{
    // Many equal distances and NaN: the queue's sort leaves ties exactly where a sort by the comparison does.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 40);
    Matrix3x4 transforms[1500];
    for (const unsigned count : {2u, 17u, 1500u})
    {
        SCOPED_TRACE(count);
        BatchGroup group;
        for (unsigned i = 0; i < count; ++i)
        {
            const int roll = pick(random);
            group.instances.Push(BatchInstance{&transforms[i], roll == 0 ? NAN : (float)(roll % 12)});
        }
        PODVector<BatchInstance> expected = group.instances;
        Sort(expected.Begin(), expected.End(), CompareInstancesFrontToBack);

        BatchQueue queue;
        queue.Clear(100000);
        queue.batchGroups_.Insert(MakePair(BatchGroupKey(group), group));
        queue.SortFrontToBack();
        const BatchGroup& sorted = queue.batchGroups_.Begin()->second_;
        ASSERT_EQ(sorted.instances.Size(), count);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(sorted.instances[i].worldTransform, expected[i].worldTransform) << i;
        EXPECT_TRUE(FloatEquivalent(sorted.distance, expected[0].distance));
    }
}

TEST_F(BatchTest, GroupsSwitchToInstancingAtTheThreshold)
{
    Geometry* geometry = BoxGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_NE(geometry->GetIndexBuffer(), nullptr);
    SharedPtr<Pass> pass(new Pass(StringHash("base")));
    Matrix3x4 transforms[4];
    for (unsigned i = 0; i < 4; ++i)
        transforms[i].SetTranslation(Vector3((float)i, 0.0f, 0.0f));

    BatchQueue queue;
    queue.Clear(1000);
    const int minInstances = 3;
    // Instance i of the box, nearer the later it comes.
    const auto addInstance = [&](unsigned i) {
        Batch batch;
        batch.geometry = geometry;
        batch.pass = pass;
        batch.worldTransform = &transforms[i];
        batch.numWorldTransforms = 1;
        batch.distance = (float)(4 - i);
        queue.AddBatch(batch, renderer_, nullptr, true, true, minInstances);
    };
    for (unsigned i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        addInstance(i);
        ASSERT_EQ(queue.batchGroups_.Size(), 1u);
        const BatchGroup& group = queue.batchGroups_.Begin()->second_;
        EXPECT_EQ(group.instances.Size(), i + 1);
        // Below the threshold the group draws with static shaders, one draw per instance.
        EXPECT_EQ(group.geometryType, i + 1 < (unsigned)minInstances ? GEOMETRY_STATIC : GEOMETRY_INSTANCED);
        EXPECT_EQ(group.material, renderer_->GetDefaultMaterial()) << "a batch without material gets the default";
        EXPECT_EQ(group.startIndex, BatchGroup::NO_START_INDEX);
    }
    EXPECT_TRUE(queue.batches_.Empty());
    EXPECT_EQ(queue.CountInstances(), 4u);

    // The front-to-back sort orders the instances and gives the group its nearest distance.
    queue.SortFrontToBack();
    ASSERT_EQ(queue.sortedBatchGroups_.Size(), 1u);
    const BatchGroup& group = *queue.sortedBatchGroups_[0];
    EXPECT_EQ(group.distance, 1.0f);
    EXPECT_EQ(group.instances[0].worldTransform, &transforms[3]);
    // Placing the transforms in an instancing buffer copies them in order.
    std::vector<Matrix3x4> locked(8);
    unsigned freeIndex = 2;
    queue.WriteTransforms(locked.data(), freeIndex);
    EXPECT_EQ(freeIndex, 6u);
    EXPECT_EQ(group.startIndex, 2u);
    EXPECT_EQ(locked[2], transforms[3]);
    EXPECT_EQ(locked[5], transforms[0]);

    // Static geometry that may not be instanced is queued once per transform; other types once.
    struct Case
    {
        const char* name;
        GeometryType type;
        bool allowInstancing;
        bool indexed;
        unsigned batches;
        unsigned groups;
    };
    const Case cases[] = {
        {"instancing not allowed", GEOMETRY_STATIC, false, true, 3, 0},
        {"no index buffer", GEOMETRY_STATIC, true, false, 3, 0},
        // Shader choice treats it as static geometry, which is queued once per transform.
        {"never grouped", GEOMETRY_STATIC_SINGLE, true, true, 3, 0},
        {"skinned", GEOMETRY_SKINNED, true, true, 1, 0},
        {"instanced already", GEOMETRY_INSTANCED, false, true, 0, 1},
    };
    SharedPtr<Geometry> unindexed(new Geometry(context_));
    unindexed->SetNumVertexBuffers(1);
    unindexed->SetVertexBuffer(0, geometry->GetVertexBuffer(0));
    unindexed->SetDrawRange(TRIANGLE_LIST, 0, 0, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        queue.Clear(1000);
        Batch batch;
        batch.geometry = c.indexed ? geometry : unindexed.Get();
        batch.geometryType = c.type;
        batch.pass = pass;
        batch.worldTransform = transforms;
        batch.numWorldTransforms = 3;
        queue.AddBatch(batch, renderer_, nullptr, c.allowInstancing, true, minInstances);
        EXPECT_EQ(queue.batches_.Size(), c.batches);
        EXPECT_EQ(queue.batchGroups_.Size(), c.groups);
        if (c.batches == 3)
        {
            for (unsigned i = 0; i < 3; ++i)
            {
                EXPECT_EQ(queue.batches_[i].worldTransform, &transforms[i]);
                EXPECT_EQ(queue.batches_[i].numWorldTransforms, 1u);
            }
        }
    }

    // The group limit on sorted instances: above it only the nearest distance is taken.
    queue.Clear(2);
    for (unsigned i = 0; i < 4; ++i)
        addInstance(i);
    queue.SortFrontToBack();
    EXPECT_EQ(queue.sortedBatchGroups_[0]->distance, 1.0f);
    EXPECT_EQ(queue.sortedBatchGroups_[0]->instances[0].worldTransform, &transforms[0]) << "left unsorted";
}

TEST_F(BatchTest, PrepareSetsStateAndCachesTheFogVariantsApart)
{
    MorvekTest::TempDirectory directory;
    directory.WriteFile("Shaders/GLSL/FogProbe.glsl",
        "#version 120\n"
        "uniform mat4 cModel;\nuniform mat4 cViewProj;\nuniform vec4 cFogColor;\nuniform vec4 cFogParams;\n"
        "#ifdef COMPILEVS\nattribute vec4 iPos;\n#endif\n"
        "void VS() { gl_Position = cViewProj * (cModel * iPos); }\n"
        "void PS() { gl_FragColor = cFogColor + cFogParams; }\n");
    ASSERT_TRUE(cache_->AddResourceDir(directory.Path().c_str()));
    ShaderVariation* vs = graphics_->GetShader(VS, "FogProbe");
    ShaderVariation* ps = graphics_->GetShader(PS, "FogProbe");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);

    SharedPtr<View> view(new View(context_));
    Zone* zone = AddZone(Vector3::ZERO, 10.0f, 0);
    zone->SetFogColor(Color(1.0f, 0.5f, 0.25f));
    zone->SetFogStart(200.0f);
    zone->SetFogEnd(100.0f);
    SharedPtr<Pass> additive(new Pass(StringHash("light")));
    additive->SetBlendMode(BLEND_ADD);
    SharedPtr<Pass> alpha(new Pass(StringHash("alpha")));
    alpha->SetBlendMode(BLEND_ALPHA);
    Light* light = AddLight(Vector3::ZERO, LIGHT_POINT, Color::WHITE);
    LightBatchQueue lightQueue;
    lightQueue.light = light;

    Batch batch;
    batch.geometry = BoxGeometry();
    batch.material = renderer_->GetDefaultMaterial();
    batch.camera = camera_;
    batch.zone = zone;
    batch.worldTransform = &Matrix3x4::IDENTITY;
    batch.numWorldTransforms = 1;

    // Without shaders nothing on the device changes.
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->SetBlendMode(BLEND_MULTIPLY);
    batch.pass = additive;
    batch.Prepare(view, true, true);
    EXPECT_EQ(graphics_->GetBlendMode(), BLEND_MULTIPLY);

    batch.vertexShader = vs;
    batch.pixelShader = ps;
    struct Step
    {
        Pass* pass;
        Light* light;
        BlendMode blend;
        Color fog;
    };
    light->SetBrightness(-1.0f);
    const Step steps[] = {
        {additive, nullptr, BLEND_ADD, Color::BLACK},
        {alpha, nullptr, BLEND_ALPHA, Color(1.0f, 0.5f, 0.25f)},
        {additive, nullptr, BLEND_ADD, Color::BLACK},
        // A negative light subtracts what it would add; only additive blending fogs to black.
        {additive, light, BLEND_SUBTRACT, Color(1.0f, 0.5f, 0.25f)},
        {alpha, light, BLEND_ALPHA, Color(1.0f, 0.5f, 0.25f)},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.blend);
        batch.pass = step.pass;
        batch.lightQueue = step.light ? &lightQueue : nullptr;
        batch.Prepare(view, true, true);
        EXPECT_EQ(graphics_->GetBlendMode(), step.blend);
        EXPECT_EQ(Uniform4("cFogColor"), Vector4(step.fog.r, step.fog.g, step.fog.b, step.fog.a));
    }

    // Fog start beyond its end is placed just below the end; both at zero give the least range.
    const float farClip = camera_->GetFarClip();
    struct FogCase
    {
        float start;
        float end;
        float range;
    };
    const FogCase fogCases[] = {{200.0f, 100.0f, 100.0f - 100.0f * 0.99995f}, {0.0f, 0.0f, 0.000001f},
        {10.0f, 60.0f, 50.0f}};
    for (const FogCase& c : fogCases)
    {
        SCOPED_TRACE(c.start);
        zone->SetFogStart(c.start);
        zone->SetFogEnd(c.end);
        graphics_->ClearParameterSources();
        batch.Prepare(view, true, true);
        const Vector4 params = Uniform4("cFogParams");
        EXPECT_FLOAT_EQ(params.x, Min(c.end, farClip) / farClip);
        EXPECT_NEAR(params.y / (farClip / c.range), 1.0f, 1e-3f);
    }
    graphics_->EndFrame();
}

TEST_F(BatchTest, GroupsBelowTheThresholdDrawOncePerInstance)
{
    Geometry* geometry = BoxGeometry();
    ASSERT_NE(geometry, nullptr);
    SharedPtr<View> view(new View(context_));
    SharedPtr<Pass> pass(new Pass(StringHash("base")));
    Matrix3x4 transforms[3];

    BatchQueue queue;
    queue.Clear(1000);
    for (unsigned i = 0; i < 3; ++i)
    {
        Batch batch;
        batch.geometry = geometry;
        batch.pass = pass;
        batch.camera = camera_;
        batch.isBase = true;
        batch.worldTransform = &transforms[i];
        batch.numWorldTransforms = 1;
        queue.AddBatch(batch, renderer_, nullptr, true, true, 5);
    }
    queue.SortFrontToBack();
    BatchGroup& group = queue.batchGroups_.Begin()->second_;
    ASSERT_EQ(group.geometryType, GEOMETRY_STATIC);
    group.vertexShader = graphics_->GetShader(VS, "Basic");
    group.pixelShader = graphics_->GetShader(PS, "Basic");
    ASSERT_NE(group.vertexShader, nullptr);

    ASSERT_TRUE(graphics_->BeginFrame());
    const unsigned before = graphics_->GetNumBatches();
    queue.Draw(view, false, false, true);
    EXPECT_EQ(graphics_->GetNumBatches() - before, 3u);
    // An empty geometry draws nothing.
    SharedPtr<Geometry> empty(new Geometry(context_));
    group.geometry = empty;
    queue.Draw(view, false, false, true);
    EXPECT_EQ(graphics_->GetNumBatches() - before, 3u);
    graphics_->EndFrame();
}

TEST_F(BatchTest, TextureMatrices)
{
    // A spot light's axis lands in the middle of its texture, at depth from the range.
    Light* spot = AddLight(Vector3(1.0f, 2.0f, 3.0f), LIGHT_SPOT, Color::WHITE, 20.0f);
    spot->GetNode()->SetDirection(Vector3::RIGHT);
    Matrix4 matrix;
    SpotTextureMatrix(matrix, spot, Vector3::ZERO);
    Vector4 projected = matrix * Vector4(11.0f, 2.0f, 3.0f, 1.0f);
    EXPECT_NEAR(projected.x / projected.w, 0.5f, 1e-5f);
    EXPECT_NEAR(projected.y / projected.w, 0.5f, 1e-5f);
    // The translation offsets the input: a point relative to (1, 0, 0) maps like the absolute one.
    SpotTextureMatrix(matrix, spot, Vector3(1.0f, 0.0f, 0.0f));
    projected = matrix * Vector4(10.0f, 2.0f, 3.0f, 1.0f);
    EXPECT_NEAR(projected.x / projected.w, 0.5f, 1e-5f);

    // A shadow split in the top-left quarter: its camera's axis lands in that quarter's middle, less half a
    // texel with the high shadow quality.
    SharedPtr<Texture2D> shadowMap(new Texture2D(context_));
    ASSERT_TRUE(shadowMap->SetSize(1024, 1024, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    Camera* shadowCamera = scene_->CreateChild()->CreateComponent<Camera>();
    shadowCamera->SetOrthographic(true);
    shadowCamera->SetOrthoSize(10.0f);
    shadowCamera->SetAspectRatio(1.0f);
    LightBatchQueue queue;
    queue.shadowMap = shadowMap;
    ShadowBatchQueue split;
    split.shadowCamera = shadowCamera;
    split.shadowViewport = IntRect(0, 0, 512, 512);
    queue.shadowSplits.Push(split);
    Matrix4 unchanged(Matrix4::ZERO);
    ShadowTextureMatrix(unchanged, &queue, 1, renderer_, Vector3::ZERO);
    EXPECT_EQ(unchanged, Matrix4::ZERO) << "no such split";
    ShadowTextureMatrix(matrix, &queue, 0, renderer_, Vector3::ZERO);
    projected = matrix * Vector4(0.0f, 0.0f, 5.0f, 1.0f);
    const float halfTexel = renderer_->GetShadowQuality() & 2 ? 0.5f / 1024.0f : 0.0f;
    EXPECT_NEAR(projected.x / projected.w, 0.25f - halfTexel, 1e-5f);
    EXPECT_NEAR(projected.y / projected.w, 0.75f - halfTexel, 1e-5f);
}
