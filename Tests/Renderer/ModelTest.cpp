// Model files: the primitive models, loading in both ways, saving, cloning, skeletons and corrupt files.
#include "PrimitiveModelTestSupport.h"
#include "RendererTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cstdlib>
#include <fstream>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// Any single allocation this large in the tests of this area is a size taken from corrupt data.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }
#endif

using namespace MorvekTest;

namespace
{

// Builds the path of a primitive model in the source tree's bin/CoreData/Models folder; the same
// path is used to check the committed file and, when asked, to overwrite it.
String CoreDataModel(const char* name) { return String(MORVEK_SOURCE_DIR) + "/bin/CoreData/Models/" + name + ".mdl"; }

// Reads a file as raw bytes. A file that cannot be opened gives an empty vector, so comparing
// against it fails rather than stopping the test.
PODVector<unsigned char> ReadWholeFile(const String& path)
{
    std::ifstream in(path.CString(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PODVector<unsigned char> ret(data.size());
    // The copy is skipped for an empty file, so nothing is written through the buffer of an empty
    // vector.
    if (!data.empty())
        memcpy(ret.Buffer(), data.data(), data.size());
    return ret;
}

// Serialises into a growable buffer. A failed save is recorded as a test failure, but the bytes
// written so far are still returned, so the comparison that follows reports as well.
PODVector<unsigned char> Save(const Model* model)
{
    VectorBuffer out;
    EXPECT_TRUE(model->Save(out));
    return out.GetBuffer();
}

class ModelTest : public HeadlessFixture
{
protected:
    // When ok is given, the caller judges the result itself, as the corrupt-file tests do because
    // they expect failure; otherwise a failed load is a test failure. The model is returned either
    // way, so a test can check what a failed load left behind.
    SharedPtr<Model> Load(const PODVector<unsigned char>& data, bool* ok = nullptr)
    {
        SharedPtr<Model> model(new Model(context_));
        MemoryBuffer source(data);
        const bool loaded = model->Load(source);
        if (ok)
            *ok = loaded;
        else
            EXPECT_TRUE(loaded);
        return model;
    }
};

}

TEST_F(ModelTest, PrimitiveModelsAreCurrent)
{
    // MORVEK_WRITE_PRIMITIVE_MODELS=1 regenerates the committed files.
    const bool write = getenv("MORVEK_WRITE_PRIMITIVE_MODELS") != nullptr;
    // Each primitive is rebuilt by the generator and must match its committed file byte for byte.
    for (const char* name : PrimitiveModelNames())
    {
        const PODVector<unsigned char> generated = WriteModelFile(BuildPrimitiveMesh(name));
        if (write)
        {
            // The stream exists only inside this block. It is closed and flushed before the file
            // is read back for the comparison below, so a regenerated file passes at once.
            std::ofstream out(CoreDataModel(name).CString(), std::ios::binary);
            out.write(reinterpret_cast<const char*>(generated.Buffer()), generated.Size());
        }
        EXPECT_TRUE(ReadWholeFile(CoreDataModel(name)) == generated) << name << " differs from its generator";
    }
}

TEST_F(ModelTest, PrimitiveModelsAreClosedOutwardFacingSolids)
{
    // Expected hits for primitives centred on the origin with extent 0.5. For the box, the side
    // ray starts at z = -2 and meets the face at z = -0.5, a distance of 1.5; from y = 2 it meets
    // the top at 0.5, also 1.5. For the sphere seen from above at x = z = 0.1, the surface is at y
    // = sqrt(0.25 - 0.02) ≈ 0.48, giving 1.52. The plane lies in y = 0, so the side ray, which
    // runs within that plane, never hits it, and the down ray meets it at 2.
    struct Case
    {
        const char* name;
        // Only the plane is open; for it the outward-normal and containment checks are skipped.
        bool closed;
        float hitFromSide; // along +z from z = -2 through y = 0
        float hitFromAbove; // down from y = 2 at x = z = 0.1
    };
    const Case cases[] = {
        {"Box", true, 1.5f, 1.5f},
        {"Sphere", true, 1.5f, 1.52f},
        {"Cylinder", true, 1.5f, 1.5f},
        {"Cone", true, 1.75f, 1.78f},
        {"Plane", false, M_INFINITY, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<Model> model = Load(ReadWholeFile(CoreDataModel(c.name)));
        ASSERT_EQ(model->GetNumGeometries(), 1u);
        ASSERT_EQ(model->GetNumGeometryLodLevels(0), 1u);
        Geometry* geometry = model->GetGeometry(0, 0);
        VertexBuffer* vertices = model->GetVertexBuffers()[0];
        EXPECT_EQ(vertices->GetElementMask(), 11u);
        // Two-byte indices.
        EXPECT_EQ(model->GetIndexBuffers()[0]->GetIndexSize(), 2u);
        // A shadowed buffer keeps a CPU copy of its vertices; GetShadowData below reads from that
        // copy.
        EXPECT_TRUE(vertices->IsShadowed());

        const BoundingBox box = model->GetBoundingBox();
        // Every primitive spans -0.5 to 0.5, so these two bounds are the same for all of them.
        EXPECT_EQ(box.min.x, -0.5f);
        EXPECT_EQ(box.max.z, 0.5f);
        const unsigned char* data = vertices->GetShadowData();
        for (unsigned i = 0; i < vertices->GetVertexCount(); ++i)
        {
            // Vertices are read at the buffer's own stride and cast to the generator's vertex
            // layout, so that layout has to agree with the element mask checked above.
            const auto* v = reinterpret_cast<const PrimitiveVertex*>(data + i * vertices->GetVertexSize());
            EXPECT_NEAR(v->normal.Length(), 1.0f, 1e-5f);
            EXPECT_EQ(box.IsInside(v->position), INSIDE);
            // On a closed solid around the origin, an outward normal points the same way as the
            // vertex position. Vertices within 0.01 of the origin are skipped because their
            // direction from the centre says nothing about facing.
            if (c.closed && v->position.Length() > 0.01f)
            {
                EXPECT_GT(v->normal.DotProduct(v->position), 0.0f) << i;
            }
        }

        const Ray side(Vector3(0.0f, 0.0f, -2.0f), Vector3::FORWARD);
        const Ray down(Vector3(0.1f, 2.0f, 0.1f), Vector3::DOWN);
        if (c.closed)
        {
            EXPECT_NEAR(geometry->GetHitDistance(side), c.hitFromSide, 0.01f);
        }
        else
        {
            EXPECT_EQ(geometry->GetHitDistance(side), M_INFINITY);
        }
        EXPECT_NEAR(geometry->GetHitDistance(down), c.hitFromAbove, 0.01f);
        // The ray starts at the origin, which is inside every closed primitive; the plane encloses
        // nothing.
        EXPECT_EQ(geometry->IsInside(Ray(Vector3::ZERO, Vector3(1.0f, -1.0f, 1.0f))), c.closed);
        // A ray starting at x = 3 is outside every primitive, closed or not.
        EXPECT_FALSE(geometry->IsInside(Ray(Vector3(3.0f, 0.0f, 0.0f), Vector3(1.0f, -1.0f, 1.0f))));
    }
}

TEST_F(ModelTest, LoadsEverySection)
{
    SharedPtr<Model> model = Load(FullModelFile(1));
    ASSERT_EQ(model->GetVertexBuffers().Size(), 2u);
    EXPECT_EQ(model->GetMorphRangeStart(0), 1u);
    EXPECT_EQ(model->GetMorphRangeCount(0), 2u);
    // Buffer index 2 is past the two vertex buffers and reads as an empty range.
    EXPECT_EQ(model->GetMorphRangeCount(2), 0u);
    EXPECT_EQ(model->GetIndexBuffers()[0]->GetIndexSize(), 4u);
    EXPECT_EQ(model->GetIndexBuffers()[1]->GetIndexSize(), 2u);

    ASSERT_EQ(model->GetNumGeometries(), 3u);
    // Geometry index 3 is past the three geometries and has no LOD levels.
    EXPECT_EQ(model->GetNumGeometryLodLevels(3), 0u);
    EXPECT_EQ(model->GetGeometryBoneMappings()[2].Size(), 2u);
    EXPECT_EQ(model->GetGeometryBoneMappings()[2][1], 6u);
    // The vertex range is what the indices use.
    Geometry* lod1 = model->GetGeometry(0, 1);
    EXPECT_EQ(lod1->GetLodDistance(), 10.0f);
    EXPECT_EQ(lod1->GetIndexCount(), 3u);
    EXPECT_EQ(lod1->GetVertexStart(), 0u);
    EXPECT_EQ(lod1->GetVertexCount(), 3u);
    // LOD 0 of geometry 0 uses four vertices, while LOD 1 uses three of the same buffer, starting
    // at 0.
    EXPECT_EQ(model->GetGeometry(0, 0)->GetVertexCount(), 4u);
    EXPECT_EQ(model->GetGeometry(2, 0)->GetVertexElementMask(0), MASK_POSITION | MASK_NORMAL);

    // One centre stored; the rest are zero.
    EXPECT_EQ(model->GetGeometryCenter(0), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(model->GetGeometryCenter(1), Vector3::ZERO);
    EXPECT_EQ(model->GetGeometryCenter(2), Vector3::ZERO);

    ASSERT_EQ(model->GetNumMorphs(), 2u);
    const ModelMorph& smile = model->GetMorphs()[0];
    EXPECT_EQ(smile.nameHash, StringHash("Smile"));
    EXPECT_EQ(smile.weight, 0.0f);
    ASSERT_TRUE(smile.buffers.Contains(0));
    EXPECT_EQ(smile.buffers.Find(0)->second_.dataSize, 2u * 40u);
    EXPECT_EQ(model->GetMorphs()[1].buffers.Size(), 2u);

    Skeleton& skeleton = model->GetSkeleton();
    ASSERT_EQ(skeleton.GetNumBones(), 3u);
    EXPECT_EQ(skeleton.GetRootBoneIndex(), 0u);
    EXPECT_EQ(skeleton.GetRootBone()->name, "Hips");
    Bone* spine = skeleton.GetBone("Spine");
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(spine->radius, 0.75f);
    EXPECT_TRUE(spine->boundingBox.defined);
    EXPECT_EQ(spine->boundingBox.max, Vector3(1, 2, 3));
    EXPECT_EQ(skeleton.GetBone("Head")->radius, 0.0f);
    // Both an out-of-range index and an unknown name give null rather than a bone.
    EXPECT_EQ(skeleton.GetBone(3u), nullptr);
    EXPECT_EQ(skeleton.GetBone("Tail"), nullptr);

    EXPECT_EQ(model->GetBoundingBox().max, Vector3(2, 1, 2));
    // This is only a loose lower bound, showing that the loaded buffers are counted.
    EXPECT_GT(model->GetMemoryUse(), 100u);
}

TEST_F(ModelTest, EndsRightAfterTheBoundingBox)
{
    // With nothing after the bounding box the load still succeeds, and all three centres stay
    // zero.
    SharedPtr<Model> model = Load(FullModelFile(0));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(model->GetGeometryCenter(i), Vector3::ZERO);
}

TEST_F(ModelTest, SavingWritesTheBytesThatWereRead)
{
    const PODVector<unsigned char> file = FullModelFile();
    SharedPtr<Model> model = Load(file);
    // Checks a byte-for-byte round trip of every section, then of each committed primitive file.
    EXPECT_TRUE(Save(model) == file);

    for (const char* name : PrimitiveModelNames())
    {
        const PODVector<unsigned char> primitive = ReadWholeFile(CoreDataModel(name));
        EXPECT_TRUE(Save(Load(primitive)) == primitive) << name;
    }
}

TEST_F(ModelTest, SaveFailsWhenAWriteFails)
{
    SharedPtr<Model> model = Load(FullModelFile());
    const unsigned size = FullModelFile().Size();
    // Every cut short of the whole file fails, including those inside the skeleton and the centres.
    for (unsigned limit : {0u, 3u, 4u, 40u, size - 200, size - 30, size - 1})
    {
        // For a limit of 0 the vector still holds one byte, so Buffer() points at real storage.
        // The MemoryBuffer is given the limit as its size, so writes stop exactly there.
        PODVector<unsigned char> bytes(limit ? limit : 1);
        MemoryBuffer dest(bytes.Buffer(), limit);
        EXPECT_FALSE(model->Save(dest)) << limit;
    }

    Skeleton& skeleton = model->GetSkeleton();
    PODVector<unsigned char> bytes(10);
    MemoryBuffer small(bytes.Buffer(), 10);
    // The skeleton alone also reports a failed write when it has only 10 bytes.
    EXPECT_FALSE(skeleton.Save(small));
}

TEST_F(ModelTest, CloneHasItsOwnEqualData)
{
    SharedPtr<Model> model = Load(FullModelFile());
    SharedPtr<Model> clone = model->Clone("Copy");
    EXPECT_EQ(clone->GetName(), "Copy");
    ASSERT_EQ(clone->GetVertexBuffers().Size(), 2u);
    // The clone's geometries point at the clone's own buffers, not the original's. Geometry 2 uses
    // the clone's second vertex buffer, and LOD 1 of geometry 0 uses the clone's first index
    // buffer.
    EXPECT_NE(clone->GetVertexBuffers()[0], model->GetVertexBuffers()[0]);
    EXPECT_NE(clone->GetGeometry(0, 0), model->GetGeometry(0, 0));
    EXPECT_EQ(clone->GetGeometry(2, 0)->GetVertexBuffer(0), clone->GetVertexBuffers()[1]);
    EXPECT_EQ(clone->GetGeometry(0, 1)->GetIndexBuffer(), clone->GetIndexBuffers()[0]);
    EXPECT_EQ(clone->GetGeometry(0, 1)->GetVertexCount(), 3u);
    // The morph data is a separate allocation in the clone.
    EXPECT_NE(clone->GetMorphs()[0].buffers.Find(0)->second_.morphData.Get(),
        model->GetMorphs()[0].buffers.Find(0)->second_.morphData.Get());
    EXPECT_EQ(clone->GetMemoryUse(), model->GetMemoryUse());
    // Equal contents: the clone saves to the same bytes.
    EXPECT_TRUE(Save(clone) == Save(model));
}

TEST_F(ModelTest, WrongIdentifierKeepsTheLoadedModel)
{
    SharedPtr<Model> model = Load(FullModelFile());
    PODVector<unsigned char> file = FullModelFile();
    // Only the identifier is changed; the rest of the file is valid.
    file[0] = 'X';
    MemoryBuffer source(file);
    // BeginLoad fails at the identifier, before any part of the loaded model is replaced, so the
    // earlier contents remain.
    EXPECT_FALSE(model->BeginLoad(source));
    EXPECT_EQ(model->GetNumGeometries(), 3u);
    EXPECT_EQ(model->GetVertexBuffers().Size(), 2u);
}

TEST_F(ModelTest, MissingBufferFailsTheLoad)
{
    bool ok = true;
    // A file whose load fails after its vertex buffers have been read.
    SharedPtr<Model> model = Load(FullModelFile(3, 2), &ok);
    EXPECT_FALSE(ok);
    // What was read before stays; nothing is pending.
    EXPECT_EQ(model->GetVertexBuffers().Size(), 2u);
    EXPECT_TRUE(model->EndLoad());
}

// Under AddressSanitizer, the 256 MB cap at the top of the file makes any allocation sized from
// one of these fields a reported error. A pass therefore also shows that each value was rejected
// before anything was allocated with it.
TEST_F(ModelTest, CorruptCountsAndSizesFailWithoutAllocating)
{
    const PODVector<unsigned char> good = FullModelFile();
    // Byte offsets of fields in the file above.
    const unsigned vbCount = 4;
    const unsigned vb0Count = 8;
    const unsigned vb0Mask = 12;
    // These terms sum to 168. The last case writes the field just before it, at offset 164.
    const unsigned ib0Size = 4 + 4 + (16 + 48) + (16 + 72) + 4 + 4;
    struct Case
    {
        unsigned offset;
        unsigned value;
    };
    const Case cases[] = {
        {vbCount, 0xffffffffu},
        {vb0Count, 0x7fffffffu},
        {vb0Count, 0x10000000u},
        {vb0Mask, 0x2001u},
        {ib0Size, 8u},
        {ib0Size, 1u},
        {ib0Size - 4, 0xfffffff0u},
    };
    for (const Case& c : cases)
    {
        PODVector<unsigned char> file = good;
        // Four bytes in the machine's byte order overwrite one field; every other byte stays as in
        // the good file.
        memcpy(&file[c.offset], &c.value, 4);
        bool ok = true;
        SharedPtr<Model> model = Load(file, &ok);
        EXPECT_FALSE(ok) << c.offset << " " << c.value;
    }
}

TEST_F(ModelTest, SkeletonBoundsItsBoneCount)
{
    VectorBuffer block;
    // The count claims 0x40000000 bones, but only one name and one number follow, which is less
    // than a single whole bone record.
    block.WriteUInt(0x40000000u);
    block.WriteString("Only");
    block.WriteUInt(7);
    Skeleton skeleton;
    MemoryBuffer source(block.GetBuffer());
    EXPECT_TRUE(skeleton.Load(source));
    // Not a whole record in the stream: at most what the bytes can hold, the rest zero.
    EXPECT_EQ(skeleton.GetNumBones(), 0u);
    EXPECT_EQ(skeleton.GetRootBone(), nullptr);

    PODVector<unsigned char> nothing;
    MemoryBuffer empty(nothing);
    // An empty stream cannot even supply the count, so the load fails.
    EXPECT_FALSE(skeleton.Load(empty));

    // Two bones that do not name themselves: no root. Define drops node links.
    SharedPtr<Model> model = Load(FullModelFile());
    Skeleton copy;
    SharedPtr<Node> node(new Node(context_));
    // Links a node to bone 0 of the model's skeleton; Define is expected not to carry this link
    // over.
    model->GetSkeleton().GetBone(0u)->node = node;
    copy.Define(model->GetSkeleton());
    EXPECT_EQ(copy.GetNumBones(), 3u);
    EXPECT_EQ(copy.GetBone(0u)->node.Get(), nullptr);
    EXPECT_EQ(copy.GetRootBoneIndex(), 0u);

    // Reset moves linked, animated bones only.
    model->GetSkeleton().GetBone(0u)->initialPosition = Vector3(0, 4, 0);
    // Reset moves bone 0's node to the bone's initial position because the bone is both linked and
    // animated.
    model->GetSkeleton().Reset();
    EXPECT_EQ(node->GetPosition(), Vector3(0, 4, 0));
    node->SetPosition(Vector3::ZERO);
    model->GetSkeleton().GetBone(0u)->animated = false;
    // With animated cleared, Reset leaves the node where it was last set.
    model->GetSkeleton().Reset();
    EXPECT_EQ(node->GetPosition(), Vector3::ZERO);
}

TEST_F(ModelTest, TruncatedAndMutatedFilesEndCleanly)
{
    const PODVector<unsigned char> good = FullModelFile();
    // Tries every third length, from empty up to just short of the whole file. When a cut file
    // still loads, EndLoad runs so that path is exercised too.
    for (unsigned size = 0; size < good.Size(); size += 3)
    {
        PODVector<unsigned char> cut(size);
        if (size)
            memcpy(cut.Buffer(), good.Buffer(), size);
        bool ok;
        SharedPtr<Model> model = Load(cut, &ok);
        if (ok)
            model->EndLoad();
    }

    // A fixed seed makes a failing round reproducible.
    std::mt19937 random(4242);
    for (unsigned round = 0; round < 3000; ++round)
    {
        PODVector<unsigned char> file = good;
        // Each round replaces between one and four bytes at random positions.
        const unsigned flips = 1 + random() % 4;
        for (unsigned i = 0; i < flips; ++i)
            file[random() % file.Size()] = (unsigned char)random();
        bool ok;
        SharedPtr<Model> model = Load(file, &ok);
        if (ok)
        {
            model->EndLoad();
            // Ray tests never read outside the data, whatever the indices say.
            for (unsigned g = 0; g < model->GetNumGeometries(); ++g)
            {
                for (unsigned l = 0; l < model->GetNumGeometryLodLevels(g); ++l)
                    model->GetGeometry(g, l)->GetHitDistance(Ray(Vector3(0, 5, 0), Vector3::DOWN));
            }
        }
    }
}

namespace
{

// Adds a file system and a resource cache that reads from a temporary directory, so models can be
// loaded through the cache.
class ModelLoadingThreaded : public HeadlessFixture
{
protected:
    void SetUp() override
    {
        HeadlessFixture::SetUp();
        Thread::SetMainThread();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
    }

    // Declared before cache_, so the cache is destroyed first and the directory object outlives
    // it.
    MorvekTest::TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
};

}

TEST_F(ModelLoadingThreaded, SynchronousAndBackgroundLoadsAgree)
{
    const PODVector<unsigned char> file = FullModelFile();
    // Writes two copies of the same file, so the synchronous and background results can be
    // compared.
    for (const char* name : {"Models/A.mdl", "Models/B.mdl"})
        dir_.WriteFile(name, std::string(reinterpret_cast<const char*>(file.Buffer()), file.Size()));

    Model* sync = cache_->GetResource<Model>("Models/A.mdl");
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(cache_->BackgroundLoadResource(Model::GetTypeStatic(), "Models/B.mdl"));
    // Each BeginFrame event lets the cache finish background loads. The loop stops once none are
    // left, or after 2000 frames about 1 ms apart.
    for (int frame = 0; frame < 2000 && cache_->GetNumBackgroundLoadResources(); ++frame)
    {
        VariantMap& eventData = context_->GetEventDataMap();
        eventData[BeginFrame::P_FRAMENUMBER] = frame;
        eventData[BeginFrame::P_TIMESTEP] = 0.016f;
        cache_->SendEvent(E_BEGINFRAME, eventData);
        Platform::Sleep(1);
    }
    Model* background = cache_->GetResource<Model>("Models/B.mdl");
    ASSERT_NE(background, nullptr);
    // Both models save back to exactly the file they came from, so the two loading paths built the
    // same contents.
    EXPECT_TRUE(Save(background) == file);
    EXPECT_TRUE(Save(sync) == file);
    EXPECT_EQ(background->GetGeometry(0, 1)->GetVertexCount(), 3u);
    // The background-loaded geometry refers to its own model's vertex buffer.
    EXPECT_EQ(background->GetGeometry(0, 1)->GetVertexBuffer(0), background->GetVertexBuffers()[0]);
}
