// Skinned decals on animated models (their own bone list, weights, the bone limit, following a moved bone on
// screen), and the "Decals" attribute: saved scenes restore static and skinned decals, and corrupt data is refused
// whole.
#include "DecalSetTestSupport.h"
#include "SkinnedModelTestSupport.h"

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

class DecalSetSkinnedTest : public DecalSetTest
{
protected:
    AnimatedModel* AddAnimated(const PODVector<unsigned char>& bytes, const String& name)
    {
        SharedPtr<Model> model = LoadModel(context_, bytes, name);
        cache_->AddManualResource(model);
        auto* animated = scene_->CreateChild("Body")->CreateComponent<AnimatedModel>();
        animated->SetModel(model);
        animated->SetMaterial(white_);
        return animated;
    }

    /// Every decal as its bytes, oldest first, for comparing sets.
    static std::vector<std::vector<unsigned char>> DecalBytes(const DecalSet* set)
    {
        std::vector<std::vector<unsigned char>> ret;
        for (const ProjectedDecal& decal : set->GetDecals())
        {
            std::vector<unsigned char> bytes(sizeof(float) * 2);
            std::memcpy(bytes.data(), &decal.timer, sizeof(float));
            std::memcpy(bytes.data() + sizeof(float), &decal.timeToLive, sizeof(float));
            const auto* vertices = reinterpret_cast<const unsigned char*>(decal.vertices.Buffer());
            bytes.insert(bytes.end(), vertices, vertices + decal.vertices.Size() * sizeof(DecalSetVertex));
            const auto* indices = reinterpret_cast<const unsigned char*>(decal.indices.Buffer());
            bytes.insert(bytes.end(), indices, indices + decal.indices.Size() * sizeof(unsigned short));
            ret.push_back(bytes);
        }
        return ret;
    }

    /// The scene saved and loaded again, in binary or XML form.
    SharedPtr<Scene> Reload(bool xml)
    {
        VectorBuffer saved;
        EXPECT_TRUE(xml ? scene_->SaveXML(saved) : scene_->Save(saved));
        SharedPtr<Scene> loaded(new Scene(context_));
        MemoryBuffer source(saved.GetBuffer());
        EXPECT_TRUE(xml ? loaded->LoadXML(source) : loaded->Load(source));
        return loaded;
    }
};

/// The set's "Decals" bytes as a fuzzing seed, when MORVEK_DECAL_SEED_DIR names a directory.
void WriteSeed(DecalSet* set, const char* name)
{
    if (const char* seedDir = getenv("MORVEK_DECAL_SEED_DIR"))
    {
        const PODVector<unsigned char> bytes = set->GetAttribute("Decals").GetBuffer();
        std::ofstream(std::string(seedDir) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.Buffer()), bytes.Size());
    }
}

DecalSet* FindSet(Scene* scene)
{
    PODVector<Component*> sets;
    scene->GetComponents(sets, DecalSet::GetTypeStatic(), true);
    return sets.Size() == 1 ? static_cast<DecalSet*>(sets[0]) : nullptr;
}

}

// Runs the whole scenario twice, once for a model written with bone mappings and once with plain
// skeleton indices, so skinned decals must end up with the same bones either way.
TEST_F(DecalSetSkinnedTest, SkinnedDecalsCarryWeightsAndIndicesIntoTheSetsBones)
{
    for (bool mappings : {true, false})
    {
        SCOPED_TRACE(mappings ? "bone mappings" : "skeleton indices");
        // The grid is placed at z 5, away from the boxes, so a static decal can go on it first and
        // a skinned decal can then replace it.
        StaticModel* grid = AddTarget(GridMesh(10, 10, 1.0f), "Grid", Vector3(0.0f, 0.0f, 5.0f));
        SkinnedModelDesc desc;
        desc.boneMappings = mappings;
        AnimatedModel* animated = AddAnimated(SkinnedBoxesModel(desc), mappings ? "Mapped.mdl" : "Unmapped.mdl");
        // The model stands moved and turned: skinned decals are kept in its bind pose all the same.
        animated->GetNode()->SetTransform(Vector3(0.5f, 0.0f, 0.0f), Quaternion(10.0f, Vector3::UP), Vector3::ONE);
        // The set sits on the animated model's own node, which the skinned decals need for their
        // bones.
        DecalSet* set = AddSet(animated->GetNode());

        ASSERT_TRUE(Project(set, grid, Vector3(0.0f, 0.0f, 5.0f), 1.0f));
        EXPECT_FALSE(set->IsSkinned());
        // The first decal on the animated model removes the static one.
        const Vector3 front = animated->GetNode()->GetWorldTransform() * Vector3(0.0f, 1.25f, -0.5f);
        ASSERT_TRUE(set->AddDecal(animated, front, Quaternion(10.0f, Vector3::UP), 2.0f, 1.0f, 0.5f, Vector2::ZERO,
            Vector2::ONE));
        EXPECT_TRUE(set->IsSkinned());
        ASSERT_EQ(1u, set->GetNumDecals());
        // The set's bone list holds only the bones its vertices use, Root and Upper here, not the
        // model's whole skeleton.
        ASSERT_EQ(2u, set->GetBones().Size());
        EXPECT_EQ(2u, set->GetSkinMatrices().Size());
        // Skinned decals draw as skinned geometry, with one world transform per bone in the set's
        // list.
        EXPECT_EQ(GEOMETRY_SKINNED, set->GetBatches()[0].geometryType);
        EXPECT_EQ(2u, set->GetBatches()[0].numWorldTransforms);

        unsigned onUpper = 0;
        unsigned onLower = 0;
        for (const DecalSetVertex& vertex : Newest(set).vertices)
        {
            // Bind-pose model space: the boxes' front face, the upper box above y 1.5.
            EXPECT_NEAR(-0.5f, vertex.position.z, 1e-4f);
            // Each box is weighted wholly to one bone, so every decal vertex carries a single full
            // weight.
            EXPECT_EQ(1.0f, vertex.blendWeights[0]);
            EXPECT_EQ(0.0f, vertex.blendWeights[1]);
            // Blend indices point into the set's own bone list, so they are looked up there and
            // not in the model's skeleton.
            const Bone& bone = set->GetBones()[vertex.blendIndices[0]];
            EXPECT_EQ(vertex.position.y >= 1.5f - 1e-4f ? String("Upper") : String("Root"), bone.name);
            // Each bone is linked to the node of the same name under the animated model, which is
            // what moves it.
            EXPECT_EQ(animated->GetNode()->GetChild(bone.name, true), bone.node.Get());
            (vertex.position.y >= 1.5f - 1e-4f ? onUpper : onLower)++;
        }
        // Both counters above zero show that the decal really reached both boxes and both bones.
        EXPECT_GT(onUpper, 0u);
        EXPECT_GT(onLower, 0u);

        // A static target again removes the skinned decals and forgets their bones.
        ASSERT_TRUE(Project(set, grid, Vector3(0.0f, 0.0f, 5.0f), 1.0f));
        EXPECT_FALSE(set->IsSkinned());
        EXPECT_EQ(1u, set->GetNumDecals());
        EXPECT_TRUE(set->GetBones().Empty());
        EXPECT_EQ(GEOMETRY_STATIC, set->GetBatches()[0].geometryType);
        // The nodes are removed so the next pass starts without them. It reuses the node names,
        // and FindSet-style lookups would otherwise see two of each.
        grid->GetNode()->Remove();
        animated->GetNode()->Remove();
    }
}

// The mesh has 100 bones and every grid vertex is weighted to one of bones 1 to 99, so one large
// decal would need far more bones than a decal may use.
TEST_F(DecalSetSkinnedTest, TrianglesNeedingA65thBoneAreLeftOut)
{
    // Every vertex of the grid is weighted to a bone of its own among 99 (the root is left to the collision box).
    TargetMesh mesh = GridMesh(12, 12, 0.25f);
    mesh.numBones = 100;
    for (unsigned i = 0; i < mesh.vertices.Size(); ++i)
        mesh.vertices[i].bones[0] = (unsigned char)(1 + i % 99);
    AnimatedModel* animated = AddAnimated(WriteTargetModel(mesh), "Many.mdl");
    DecalSet* set = AddSet(animated->GetNode());
    // The budgets are raised so that only the bone limit, and not the vertex or index budget, can
    // leave triangles out.
    set->SetMaxVertices(4096);
    set->SetMaxIndices(4096);
    // The box holds the whole grid: without the limit every triangle would be kept.
    ASSERT_TRUE(Project(set, animated, Vector3::ZERO, 4.0f));
    ASSERT_EQ(1u, set->GetNumDecals());
    EXPECT_EQ(DecalSet::MAX_DECAL_BONES, set->GetBones().Size());
    EXPECT_GT(set->GetNumIndices(), 0u);
    // A 12 by 12 grid has 12 * 12 cells, each two triangles of three indices, so 864 indices in
    // all. Fewer than that shows some triangles were dropped, while more than zero shows the decal
    // was still added.
    EXPECT_LT(set->GetNumIndices(), 12u * 12u * 6u);
    // Every kept vertex uses a bone inside the limit, so no dropped triangle leaks through its
    // indices.
    for (const DecalSetVertex& vertex : Newest(set).vertices)
        EXPECT_LT(vertex.blendIndices[0], DecalSet::MAX_DECAL_BONES);
}

TEST_F(DecalSetSkinnedTest, ADecalFollowsItsBoneOnScreen)
{
    // The camera stands in front of the boxes at x 1, between the decal's first spot and the spot
    // it moves to.
    cameraNode_->SetPosition(Vector3(1.0f, 1.25f, -9.0f));
    AnimatedModel* animated = AddAnimated(SkinnedBoxesModel(), "Body.mdl");
    DecalSet* set = AddSet(animated->GetNode());
    ASSERT_TRUE(
        set->AddDecal(animated, Vector3(0.0f, 2.0f, -0.5f), FACING, 0.8f, 1.0f, 0.5f, Vector2::ZERO, Vector2::ONE));
    ASSERT_EQ(1u, set->GetBones().Size());
    DrawAndCapture();
    EXPECT_EQ(RED, ScreenPixelAt(Vector3(0.0f, 2.0f, -0.5f)));
    EXPECT_EQ(WHITE, ScreenPixelAt(Vector3(0.0f, 0.5f, -0.5f)));

    // The upper box moves 2 to the right with its bone, and the decal with it.
    animated->GetNode()->GetChild("Upper", true)->SetPosition(Vector3(2.0f, 1.5f, 0.0f));
    DrawAndCapture();
    EXPECT_EQ(RED, ScreenPixelAt(Vector3(2.0f, 2.0f, -0.5f)));
    // The old spot only has to lose the decal; after the box has moved, it may show the background
    // rather than white.
    EXPECT_NE(RED, ScreenPixelAt(Vector3(0.0f, 2.0f, -0.5f)));
    EXPECT_EQ(WHITE, ScreenPixelAt(Vector3(0.0f, 0.5f, -0.5f)));
}

TEST_F(DecalSetSkinnedTest, SavedScenesRestoreStaticDecals)
{
    StaticModel* grid = AddTarget(GridMesh(10, 10, 1.0f), "Grid");
    DecalSet* set = AddSet();
    // The set's node is moved away from the origin, so the saved vertices are in the set's own
    // space and must come back unchanged.
    set->GetNode()->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(Project(set, grid, Vector3(-1.0f, 0.0f, 0.0f), 1.5f));
    // The second decal is given a lifetime of 5, while the first has none.
    ASSERT_TRUE(Project(set, grid, Vector3(2.0f, 1.0f, 0.0f), 1.0f, 1.0f, 0.1f, 5.0f));
    // Ageing both decals before saving checks that their timers are stored as well.
    scene_->Update(1.0f);
    WriteSeed(set, "static.decals");
    // Both forms are loaded from the same original scene_, so each pass compares against the same
    // decals.
    for (bool xml : {false, true})
    {
        SCOPED_TRACE(xml ? "XML" : "binary");
        SharedPtr<Scene> loaded = Reload(xml);
        DecalSet* copy = FindSet(loaded);
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->IsSkinned());
        EXPECT_EQ(set->GetNumVertices(), copy->GetNumVertices());
        EXPECT_EQ(set->GetNumIndices(), copy->GetNumIndices());
        // The comparison is byte for byte, so the restored floats must match exactly, not just
        // nearly.
        EXPECT_EQ(DecalBytes(set), DecalBytes(copy));
        EXPECT_EQ(1.0f, copy->GetDecals().Back().timer);
        // The loaded decal keeps ageing.
        loaded->Update(4.5f);
        EXPECT_EQ(1u, copy->GetNumDecals());
    }
}

TEST_F(DecalSetSkinnedTest, SavedScenesRestoreSkinnedDecalsAndLinkTheirBones)
{
    AnimatedModel* animated = AddAnimated(SkinnedBoxesModel(), "Body.mdl");
    DecalSet* set = AddSet(animated->GetNode());
    // The decal is 2 high around y 1.25 on the front face, so it spans both boxes and both bones,
    // and it has a lifetime of 3 to be stored.
    ASSERT_TRUE(set->AddDecal(animated, Vector3(0.0f, 1.25f, -0.5f), FACING, 2.0f, 1.0f, 0.5f, Vector2::ZERO,
        Vector2::ONE, 3.0f));
    ASSERT_EQ(2u, set->GetBones().Size());
    WriteSeed(set, "skinned.decals");
    for (bool xml : {false, true})
    {
        SCOPED_TRACE(xml ? "XML" : "binary");
        SharedPtr<Scene> loaded = Reload(xml);
        DecalSet* copy = FindSet(loaded);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsSkinned());
        EXPECT_EQ(DecalBytes(set), DecalBytes(copy));
        ASSERT_EQ(set->GetBones().Size(), copy->GetBones().Size());
        for (unsigned i = 0; i < copy->GetBones().Size(); ++i)
        {
            const Bone& bone = copy->GetBones()[i];
            EXPECT_EQ(set->GetBones()[i].name, bone.name);
            EXPECT_EQ(set->GetBones()[i].collisionMask, bone.collisionMask);
            // The offset matrices are stored with the bones, not taken from the loaded model.
            EXPECT_TRUE(set->GetBones()[i].offsetMatrix.Equals(bone.offsetMatrix));
            ASSERT_NE(bone.node.Get(), nullptr);
            EXPECT_EQ(copy->GetNode()->GetChild(bone.name, true), bone.node.Get());
            // Each bone is linked anew to a node in the loaded scene, never to the node from the
            // scene it was saved from.
            EXPECT_NE(set->GetBones()[i].node.Get(), bone.node.Get());
        }
    }
}

TEST_F(DecalSetSkinnedTest, CorruptDecalDataIsRefusedWhole)
{
    // One skinned decal of three vertices on one bone, written field by field.
    struct Fields
    {
        unsigned numDecals = 1;
        unsigned numVertices = 3;
        unsigned numIndices = 3;
        unsigned short lastIndex = 2;
        unsigned char blendIndex = 0;
        unsigned numBones = 1;
    };
    // The bytes are written in this order: a leading true, the decal count, the timer and
    // lifetime, the vertex and index counts, and then each vertex's position, normal, texture
    // coordinate, tangent, weights and four blend index bytes. The three indices follow, and last
    // the bone count with each bone's name, collision mask, radius and offset matrix.
    const auto write = [](const Fields& f) {
        VectorBuffer out;
        out.WriteBool(true);
        out.WriteVLE(f.numDecals);
        out.WriteFloat(0.0f);
        out.WriteFloat(0.0f);
        out.WriteVLE(f.numVertices);
        out.WriteVLE(f.numIndices);
        for (unsigned v = 0; v < 3; ++v)
        {
            out.WriteVector3(Vector3((float)v, (float)(v % 2), 0.0f));
            out.WriteVector3(Vector3::BACK);
            out.WriteVector2(Vector2::ZERO);
            out.WriteVector4(Vector4(1.0f, 0.0f, 0.0f, 1.0f));
            out.WriteVector4(Vector4(1.0f, 0.0f, 0.0f, 0.0f));
            // Only the third vertex takes the chosen blend index; the other vertices always use
            // bone 0.
            for (unsigned char index :
                {v == 2 ? f.blendIndex : (unsigned char)0, (unsigned char)0, (unsigned char)0, (unsigned char)0})
                out.WriteUByte(index);
        }
        out.WriteUShort(0);
        out.WriteUShort(1);
        out.WriteUShort(f.lastIndex);
        out.WriteVLE(f.numBones);
        // One bone is written, or enough to pass the byte check when the count is above the limit.
        for (unsigned b = 0; b < (f.numBones > DecalSet::MAX_DECAL_BONES ? 70u : 1u); ++b)
        {
            out.WriteString("Upper");
            out.WriteUByte(BONECOLLISION_SPHERE);
            out.WriteFloat(1.0f);
            out.WriteMatrix3x4(Matrix3x4::IDENTITY);
        }
        return out.GetBuffer();
    };

    AnimatedModel* animated = AddAnimated(SkinnedBoxesModel(), "Body.mdl");
    DecalSet* set = AddSet(animated->GetNode());
    const PODVector<unsigned char> valid = write(Fields());
    // SetAttribute fills the decals; ApplyAttributes then links the stored bone names to nodes
    // under the set's node.
    set->SetAttribute("Decals", valid);
    set->ApplyAttributes();
    ASSERT_EQ(1u, set->GetNumDecals());
    EXPECT_EQ(3u, set->GetNumVertices());
    ASSERT_EQ(1u, set->GetBones().Size());
    EXPECT_EQ(animated->GetNode()->GetChild("Upper", true), set->GetBones()[0].node.Get());

    struct Case
    {
        const char* name;
        std::function<void(Fields&)> change;
    };
    // Index 3 equals the vertex count of 3, and blend index 1 equals the bone count of 1, so both
    // are just out of range. Two bones with one written, or huge counts with few bytes, claim more
    // than the data holds. Two indices do not form whole triangles.
    const Case cases[] = {
        {"index at the vertex count", [](Fields& f) { f.lastIndex = 3; }},
        {"index far beyond", [](Fields& f) { f.lastIndex = 60000; }},
        {"blend index at the bone count", [](Fields& f) { f.blendIndex = 1; }},
        {"65 bones", [](Fields& f) { f.numBones = 65; }},
        {"more bones than bytes", [](Fields& f) { f.numBones = 2; }},
        {"more decals than bytes", [](Fields& f) { f.numDecals = 0x0fffffff; }},
        {"more vertices than bytes", [](Fields& f) { f.numVertices = 0x0fffffff; }},
        {"more indices than bytes", [](Fields& f) { f.numIndices = 0x0fffffff; }},
        {"indices not whole triangles", [](Fields& f) { f.numIndices = 2; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The set is reset to the valid data first, so each case shows the refusal clearing decals
        // that were already there. The decal count follows SetAttribute alone.
        set->SetAttribute("Decals", valid);
        ASSERT_EQ(1u, set->GetNumDecals());
        Fields fields;
        c.change(fields);
        set->SetAttribute("Decals", write(fields));
        set->ApplyAttributes();
        EXPECT_EQ(0u, set->GetNumDecals());
        EXPECT_EQ(0u, set->GetNumVertices());
        EXPECT_EQ(0u, set->GetNumIndices());
        // Refused whole: no decal, vertex, index, bone or skin matrix from the bad data or from
        // the earlier valid data remains.
        EXPECT_TRUE(set->GetBones().Empty());
        EXPECT_TRUE(set->GetSkinMatrices().Empty());
        // Drawing the refused state is safe.
        DrawFrame();
    }

    // Every cut of the valid data leaves no decal.
    for (unsigned size = 1; size < valid.Size(); ++size)
    {
        // Every prefix, from 1 byte up to one short of the whole buffer, must be refused.
        PODVector<unsigned char> cut(valid.Buffer(), size);
        set->SetAttribute("Decals", cut);
        EXPECT_EQ(0u, set->GetNumDecals()) << size;
    }
}
