// Animated models: bone nodes, animation application and its LOD, morphs into buffer copies, skin matrices.
#include <Morvek/Drawables/AnimatedModel.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>
#include <cstring>

namespace Morvek
{

// Sorts by ascending layer: UpdateAnimation applies the sorted states in order, so higher layers
// are applied after lower ones.
static bool CompareAnimationOrder(const SharedPtr<AnimationState>& lhs, const SharedPtr<AnimationState>& rhs)
{
    return lhs->GetLayer() < rhs->GetLayer();
}

// The elements a morph buffer copy may hold, in the order its vertices hold them, with their float counts.
static constexpr unsigned MORPH_ELEMENT_MASKS[3] = {MASK_POSITION, MASK_NORMAL, MASK_TANGENT};
static constexpr VertexElement MORPH_ELEMENTS[3] = {ELEMENT_POSITION, ELEMENT_NORMAL, ELEMENT_TANGENT};
// A tangent fills four floats in a vertex, but a morph record holds only three deltas per element
// (see ApplyMorph), so a tangent's fourth float is copied but never morphed.
static constexpr unsigned MORPH_ELEMENT_FLOATS[3] = {3, 3, 4};

// values[i] += weight × deltas[i] for count floats at unaligned addresses. Each float goes through a register of
// its own, so that no store waits on a wider one to the same place.
static inline void AddWeightedDeltas(unsigned char* values, const unsigned char* deltas, unsigned count, float weight)
{
    for (unsigned i = 0; i < count; ++i)
    {
        float value;
        float delta;
        memcpy(&value, values + i * sizeof(float), sizeof value);
        memcpy(&delta, deltas + i * sizeof(float), sizeof delta);
        // For example, a value of 1.0 with a delta of 2.0 and a weight of 0.5 becomes 2.0.
        value += weight * delta;
        memcpy(values + i * sizeof(float), &value, sizeof value);
    }
}

template <unsigned Count>
static inline void AddWeightedDeltas(unsigned char* values, const unsigned char* deltas, float weight)
{
    // The count is a template argument here, so calls with 3 or 6 get a loop of known length.
    AddWeightedDeltas(values, deltas, Count, weight);
}

// Copy the morphable elements of count vertices from the source buffer's shadow data to the copy's vertices.
static void CopyMorphVertices(unsigned char* dest, const VertexBuffer* clone, const VertexBuffer* source,
    unsigned start, unsigned count)
{
    // The elements as runs of bytes, adjacent ones joined: position and normal are usually one run.
    unsigned runOffsets[3];
    unsigned runBytes[3];
    unsigned numRuns = 0;
    // Only elements that both buffers have are copied; the source's offsets place them within its
    // vertex.
    const unsigned mask = clone->GetElementMask() & source->GetElementMask();
    for (unsigned e = 0; e < 3; ++e)
    {
        if (!(mask & MORPH_ELEMENT_MASKS[e]))
            continue;
        const unsigned offset = source->GetElementOffset(MORPH_ELEMENTS[e]);
        const unsigned bytes = MORPH_ELEMENT_FLOATS[e] * sizeof(float);
        // Joining example: a position at offset 0 takes 12 bytes, so a normal at offset 12 extends
        // the run to 24 bytes, while a tangent placed after a texture coordinate starts a run of
        // its own.
        if (numRuns && runOffsets[numRuns - 1] + runBytes[numRuns - 1] == offset)
            runBytes[numRuns - 1] += bytes;
        else
        {
            runOffsets[numRuns] = offset;
            runBytes[numRuns] = bytes;
            ++numRuns;
        }
    }

    const unsigned srcSize = source->GetVertexSize();
    const unsigned destSize = clone->GetVertexSize();
    const unsigned char* src = source->GetShadowData() + (size_t)start * srcSize;
    // When the source vertex holds nothing but the copied elements, the whole range is one memcpy.
    if (numRuns == 1 && runOffsets[0] == 0 && runBytes[0] == destSize && destSize == srcSize)
    {
        memcpy(dest, src, (size_t)count * destSize);
        return;
    }
    for (unsigned v = 0; v < count; ++v)
    {
        // Runs are written back to back, so the copy's vertex is expected to hold exactly these
        // elements in this order.
        unsigned char* out = dest + (size_t)v * destSize;
        const unsigned char* in = src + (size_t)v * srcSize;
        for (unsigned r = 0; r < numRuns; ++r)
        {
            memcpy(out, in + runOffsets[r], runBytes[r]);
            out += runBytes[r];
        }
    }
}

AnimatedModel::AnimatedModel(Context* context) : StaticModel(context) {}

AnimatedModel::~AnimatedModel()
{
    // Take the bone hierarchy away only when no other animated model of the node still skins from it.
    Bone* root = skeleton_.GetRootBone();
    Node* rootNode = root ? root->node.Get() : nullptr;
    if (rootNode && rootNode->GetParent())
    {
        Node* parent = rootNode->GetParent();
        bool others = false;
        for (const SharedPtr<Component>& component : parent->GetComponents())
        {
            // Any other AnimatedModel on the root bone's parent node still skins from the
            // hierarchy, so the hierarchy is kept.
            if (component != this && component->GetType() == GetTypeStatic())
                others = true;
        }
        if (!others)
            RemoveRootBone();
    }
}

void AnimatedModel::RegisterObject(Context* context)
{
    context->RegisterFactory<AnimatedModel>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Model", GetModelAttr, SetModelAttr, ResourceRef,
        ResourceRef(Model::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Material", GetMaterialsAttr, SetMaterialsAttr, ResourceRefList,
        ResourceRefList(Material::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ATTRIBUTE("Is Occluder", bool, occluder_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Cast Shadows", bool, castShadows_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Update When Invisible", GetUpdateInvisible, SetUpdateInvisible, bool, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Distance", GetShadowDistance, SetShadowDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("LOD Bias", GetLodBias, SetLodBias, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Animation LOD Bias", GetAnimationLodBias, SetAnimationLodBias, float, 1.0f, AM_DEFAULT);
    context->CopyBaseAttributes<Drawable, AnimatedModel>();
    // Holds each bone's animated flag, one bool per bone in skeleton order (see
    // GetBonesEnabledAttr).
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Bone Animation Enabled", GetBonesEnabledAttr, SetBonesEnabledAttr, VariantVector,
        Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Animation States", GetAnimationStatesAttr, SetAnimationStatesAttr, VariantVector,
        Variant::emptyVariantVector, AM_FILE);
    // Stores one byte per morph weight, with 0..255 mapping to 0..1 (see GetMorphsAttr and
    // SetMorphsAttr).
    MORVEK_ACCESSOR_ATTRIBUTE("Morphs", GetMorphsAttr, SetMorphsAttr, PODVector<unsigned char>, Variant::emptyBuffer,
        AM_DEFAULT | AM_NOEDIT);
}

bool AnimatedModel::Load(Deserializer& source, bool setInstanceDefault)
{
    // While loading_ is set, SetModelAttr passes createBones = false, so bone nodes stored with
    // the scene are linked in ApplyAttributes instead of being created a second time. Resetting
    // the flag after the base call lets later SetModel calls from attributes create bones again.
    loading_ = true;
    const bool success = StaticModel::Load(source, setInstanceDefault);
    loading_ = false;
    return success;
}

bool AnimatedModel::LoadXML(const XMLElement& source, bool setInstanceDefault)
{
    loading_ = true;
    const bool success = StaticModel::LoadXML(source, setInstanceDefault);
    loading_ = false;
    return success;
}

// Finds each bone's node by name hash anywhere below the model's node and listens to it, so moving
// a bone reaches OnMarkedDirty. Bones without a match get an empty link. Returns how many nodes
// were found, which is 0 when the model has no node.
unsigned AnimatedModel::LinkBoneNodes()
{
    Node* node = GetNode();
    unsigned linked = 0;
    for (Bone& bone : skeleton_.GetModifiableBones())
    {
        Node* boneNode = node ? node->GetChild(bone.nameHash, true) : nullptr;
        bone.node = boneNode;
        if (boneNode)
        {
            boneNode->AddListener(this);
            ++linked;
        }
    }
    return linked;
}

void AnimatedModel::ApplyAttributes()
{
    // Runs only after SetSkeleton was called without creating bones, and only once for that call.
    if (!boneLinksPending_)
        return;
    boneLinksPending_ = false;
    if (!GetNode())
        return;
    // When no bone node is found, the hierarchy is built anew from the model's skeleton.
    if (!LinkBoneNodes() && model_)
        SetSkeleton(model_->GetSkeleton(), true);
    for (const SharedPtr<AnimationState>& state : animationStates_)
        state->SetStartBone(state->GetStartBone());
}

void AnimatedModel::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (!debug || !IsEnabledEffective())
        return;
    debug->AddBoundingBox(GetWorldBoundingBox(), Color(0.0f, 1.0f, 0.0f), depthTest);
    debug->AddSkeleton(skeleton_, Color(0.75f, 0.75f, 0.75f), depthTest);
}

void AnimatedModel::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    // Ray queries below triangle level, and models without bones, are answered by the static
    // model. Triangle-level queries test each bone's box or sphere instead of the mesh.
    if (query.level_ != RAY_TRIANGLE || !skeleton_.GetNumBones())
    {
        StaticModel::ProcessRayQuery(query, results);
        return;
    }
    // The whole model's box gives a quick rejection before any bone is tested.
    if (query.ray_.HitDistance(GetWorldBoundingBox()) >= query.maxDistance_)
        return;

    const Vector<Bone>& bones = skeleton_.GetBones();
    for (unsigned i = 0; i < bones.Size(); ++i)
    {
        const Bone& bone = bones[i];
        Node* boneNode = bone.node.Get();
        if (!boneNode)
            continue;
        const Matrix3x4& transform = boneNode->GetWorldTransform();
        float distance;
        if (bone.collisionMask & BONECOLLISION_BOX)
        {
            // The world-space box around the transformed bone box is a cheap first test. The exact
            // distance then comes from the ray taken into the bone's own space, where the box is
            // axis-aligned.
            distance = query.ray_.HitDistance(bone.boundingBox.Transformed(transform));
            if (distance >= query.maxDistance_)
                continue;
            distance = query.ray_.Transformed(transform.Inverse()).HitDistance(bone.boundingBox);
        }
        else if (bone.collisionMask & BONECOLLISION_SPHERE)
            distance = query.ray_.HitDistance(Sphere(boneNode->GetWorldPosition(), bone.radius));
        else
            continue;
        if (distance >= query.maxDistance_)
            continue;
        RayQueryResult result;
        result.position_ = query.ray_.origin + distance * query.ray_.direction;
        // The result's normal faces back along the ray.
        result.normal_ = -query.ray_.direction;
        result.distance_ = distance;
        result.drawable_ = this;
        result.node_ = GetNode();
        // subObject_ carries the bone index, so a hit can be traced to its bone.
        result.subObject_ = i;
        results.Push(result);
    }
}

void AnimatedModel::Update(const FrameInfo& frame)
{
    Node* node = GetNode();
    if (!node)
        return;
    // The model was last seen more than one frame away from this one, so it counts as not visible.
    // It animates only when updateInvisible_ is set and it lies within the draw distance.
    if (frame.camera && Abs((int)frame.frameNumber - (int)viewFrameNumber_) > 1)
    {
        if (!updateInvisible_)
            return;
        const float distance = frame.camera->GetDistance(node->GetWorldPosition());
        if (drawDistance_ > 0.0f && distance > drawDistance_)
            return;
        // The scale is the mean of the box's three extents: a size of (3, 6, 9) gives 6.
        const float scale = GetWorldBoundingBox().Size().DotProduct(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
        // Gives animationLodDistance_ a value from the current camera distance, for the throttle
        // in UpdateAnimation.
        animationLodDistance_ = frame.camera->GetLodDistance(distance, scale, lodBias_);
    }

    // Bones moved by something other than the animation only need the bone box measured again.
    if (animationDirty_ || animationOrderDirty_)
        UpdateAnimation(frame);
    else if (boneBoundingBoxDirty_)
        UpdateBoneBoundingBox();
}

void AnimatedModel::UpdateBatches(const FrameInfo& frame)
{
    const Matrix3x4& worldTransform = GetNode()->GetWorldTransform();
    distance_ = frame.camera->GetDistance(GetWorldBoundingBox().Center());

    // With several batches, each one gets the distance to its own geometry centre; a single batch
    // takes the whole model's distance.
    if (batches_.Size() > 1)
    {
        for (unsigned i = 0; i < batches_.Size(); ++i)
            batches_[i].distance = frame.camera->GetDistance(worldTransform * geometryData_[i].center);
    }
    else if (batches_.Size() == 1)
        batches_[0].distance = distance_;

    // The local box is transformed to world space and averaged over its extents, as in Update.
    const float scale =
        boundingBox_.Transformed(worldTransform).Size().DotProduct(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    const float newLodDistance = frame.camera->GetLodDistance(distance_, scale, lodBias_);

    // The first call in a frame takes the new distance. Later calls in the same frame, such as
    // from further views, keep the smallest, so the nearest view sets the animation rate:
    // distances 40 and then 10 in one frame leave 10.
    if (frame.frameNumber != animationLodFrameNumber_)
    {
        animationLodDistance_ = newLodDistance;
        animationLodFrameNumber_ = frame.frameNumber;
    }
    else
        animationLodDistance_ = Min(animationLodDistance_, newLodDistance);

    // LOD levels are recomputed only when the distance has changed.
    if (newLodDistance != lodDistance_)
    {
        lodDistance_ = newLodDistance;
        CalculateLodLevels();
    }
}

void AnimatedModel::UpdateGeometry(const FrameInfo& /*frame*/)
{
    if (morphsDirty_)
        UpdateMorphs();
    if (skinningDirty_)
        UpdateSkinning();
}

UpdateGeometryType AnimatedModel::GetUpdateGeometryType()
{
    // Morphing locks vertex buffers, so it is requested on the main thread; skinning only writes
    // matrices and may run on a worker.
    if (morphsDirty_)
        return UPDATE_GEOMETRY_MAIN_THREAD;
    if (skinningDirty_)
        return UPDATE_GEOMETRY_WORKER_THREAD;
    return UPDATE_GEOMETRY_NONE;
}

void AnimatedModel::SetModel(Model* model, bool createBones)
{
    // A reload keeps the same pointer, which is why HandleModelReloadFinished clears model_ before
    // calling here.
    if (model == model_)
        return;
    if (model_)
        UnsubscribeFromEvent(model_, E_RELOADFINISHED);
    model_ = model;

    if (model)
    {
        SubscribeToEvent(model, E_RELOADFINISHED, MORVEK_HANDLER(AnimatedModel, HandleModelReloadFinished));
        SetModelGeometries(model);
        // For each geometry, these are the skeleton bone indices its vertices refer to;
        // SetGeometryBoneMappings uses them.
        geometryBoneMappings_ = model->GetGeometryBoneMappings();

        // Clearing the morph buffers drops any copies made from the previous model; the next
        // positive weight clones again.
        morphVertexBuffers_.Clear();
        morphs_.Clear();
        morphElementMask_ = 0;
        for (const ModelMorph& source : model->GetMorphs())
        {
            // Morphs are copied with zero weight because weights belong to this model.
            // morphElementMask_ gathers every element any morph changes, and that decides what
            // CloneGeometries copies.
            ModelMorph morph = source;
            morph.weight = 0.0f;
            for (auto it = morph.buffers.Begin(); it != morph.buffers.End(); ++it)
                morphElementMask_ |= it->second_.elementMask;
            morphs_.Push(morph);
        }

        SetBoundingBox(model->GetBoundingBox());
        // Until the bones are measured, the bone box is the model's own box.
        boneBoundingBox_ = model->GetBoundingBox();
        boneBoundingBoxDirty_ = true;
        SetSkeleton(model->GetSkeleton(), createBones);
        ResetLodLevels();

        SetupBatches();
    }
    else
    {
        // The root bone is removed while its node is still known, before the skeleton is emptied.
        RemoveRootBone();
        SetNumGeometries(0);
        geometryBoneMappings_.Clear();
        morphVertexBuffers_.Clear();
        morphs_.Clear();
        morphElementMask_ = 0;
        SetBoundingBox(BoundingBox());
        SetSkeleton(Skeleton(), false);
    }
    MarkNetworkUpdate();
}

void AnimatedModel::SetSkeleton(const Skeleton& skeleton, bool createBones)
{
    Node* node = GetNode();
    // Bone nodes need a parent node; without one, nothing changes.
    if (!node && createBones)
        return;

    if (master_)
    {
        bool compatible = false;
        // Requires the same bone count, and for each bone the same name, the same parent and a
        // linked node. Bone data is then replaced in place, and the node link and animated flag
        // survive, so states and nodes outlive a model reload. A mismatch at bone k leaves the
        // bones before it already replaced, but Define below replaces them all anyway.
        if (skeleton_.GetNumBones() == skeleton.GetNumBones())
        {
            // With two empty skeletons this returns before the matrices and batches are rebuilt.
            if (!skeleton.GetNumBones())
                return;
            Vector<Bone>& bones = skeleton_.GetModifiableBones();
            const Vector<Bone>& newBones = skeleton.GetBones();
            compatible = true;
            for (unsigned i = 0; i < bones.Size(); ++i)
            {
                Bone& bone = bones[i];
                const Bone& newBone = newBones[i];
                if (!bone.node || bone.name != newBone.name || bone.parentIndex != newBone.parentIndex)
                {
                    compatible = false;
                    break;
                }
                const WeakPtr<Node> boneNode = bone.node;
                const bool animated = bone.animated;
                bone = newBone;
                bone.node = boneNode;
                bone.animated = animated;
            }
        }
        // A compatible update returns here too, so skin matrices, child counts and batches keep
        // their earlier setup.
        if (compatible)
            return;

        // The states point into the old bones, so they are removed first.
        RemoveAllAnimationStates();
        if (createBones)
            RemoveRootBone();
        skeleton_.Define(skeleton);

        Vector<Bone>& bones = skeleton_.GetModifiableBones();
        for (Bone& bone : bones)
        {
            // Near-zero boxes or radii lose their collision flag, so ray queries and the bone box
            // ignore them.
            if (bone.boundingBox.Size().Length() < M_EPSILON)
                bone.collisionMask &= ~BONECOLLISION_BOX;
            if (bone.radius < M_EPSILON)
                bone.collisionMask &= ~BONECOLLISION_SPHERE;
        }

        if (createBones)
        {
            for (Bone& bone : bones)
            {
                // Each bone node is first made a LOCAL child of the model's node, then moved under
                // its parent bone in the next pass, since a parent can come later in the list.
                Node* boneNode = node->CreateChild(bone.name, LOCAL);
                if (!boneNode)
                    continue;
                boneNode->AddListener(this);
                boneNode->SetTransform(bone.initialPosition, bone.initialRotation, bone.initialScale);
                bone.node = boneNode;
            }
            for (unsigned i = 0; i < bones.Size(); ++i)
            {
                const unsigned parent = bones[i].parentIndex;
                // A bone whose parent index is its own index, or out of range, stays directly
                // under the model's node; that is how the root bone is marked.
                if (parent != i && parent < bones.Size() && bones[i].node && bones[parent].node)
                    bones[parent].node->AddChild(bones[i].node);
            }
        }

        if (node)
        {
            using namespace BoneHierarchyCreated;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_NODE] = node;
            node->SendEvent(E_BONEHIERARCHYCREATED, eventData);
        }
    }
    else
    {
        // A follower does not create nodes: it links by name to the ones the master built.
        skeleton_.Define(skeleton);
        if (createBones)
            LinkBoneNodes();
    }

    const Vector<Bone>& bones = skeleton_.GetBones();
    // These are the child counts per bone, compared in MarkingStaysPrivate with the nodes' actual
    // child counts.
    boneChildCounts_.Resize(bones.Size());
    for (unsigned& count : boneChildCounts_)
        count = 0;
    for (unsigned i = 0; i < bones.Size(); ++i)
    {
        if (bones[i].parentIndex != i && bones[i].parentIndex < bones.Size())
            ++boneChildCounts_[bones[i].parentIndex];
    }
    skinMatrices_.Resize(skeleton_.GetNumBones());
    for (Matrix3x4& matrix : skinMatrices_)
        matrix = node ? node->GetWorldTransform() : Matrix3x4::IDENTITY;
    SetGeometryBoneMappings();
    // The matrices may have moved: the batches point at them again.
    SetupBatches();
    skinningDirty_ = true;
    // When bones were not created, ApplyAttributes links the nodes later.
    boneLinksPending_ = !createBones;
}

void AnimatedModel::SetupBatches()
{
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        SourceBatch& batch = batches_[i];
        if (!skinMatrices_.Empty())
        {
            batch.geometryType = GEOMETRY_SKINNED;
            // A geometry with its own bone mapping reads its own compact matrix list; every other
            // geometry reads the full skeleton's list.
            if (i < geometrySkinMatrices_.Size() && !geometrySkinMatrices_[i].Empty())
            {
                batch.worldTransform = geometrySkinMatrices_[i].Buffer();
                batch.numWorldTransforms = geometrySkinMatrices_[i].Size();
            }
            else
            {
                batch.worldTransform = skinMatrices_.Buffer();
                batch.numWorldTransforms = skinMatrices_.Size();
            }
            if (batch.numWorldTransforms > MAX_SKIN_MATRICES)
            {
                // The shaders hold no more: vertices of the bones beyond skin with whatever the uniform reads.
                batch.numWorldTransforms = MAX_SKIN_MATRICES;
                ReportFailure("Model", model_ ? model_->GetName() : String::EMPTY,
                    ToString("geometry %u skins with more than %u bones; split it with bone mappings", i,
                        MAX_SKIN_MATRICES));
            }
        }
        else
        {
            batch.geometryType = GEOMETRY_STATIC;
            // Without skin matrices, the batch draws with the node's world transform, or with
            // identity when there is no node.
            batch.worldTransform = GetNode() ? &GetNode()->GetWorldTransform() : &Matrix3x4::IDENTITY;
            batch.numWorldTransforms = 1;
        }
    }
}

void AnimatedModel::SetGeometryBoneMappings()
{
    geometrySkinMatrices_.Clear();
    skinMatrixCopies_.Clear();

    bool any = false;
    for (const PODVector<unsigned>& mapping : geometryBoneMappings_)
        any = any || !mapping.Empty();
    // With no mapping at all, every batch reads skinMatrices_ and no copies are kept.
    if (!any)
        return;

    const unsigned numBones = skeleton_.GetNumBones();
    const Matrix3x4& initial = GetNode() ? GetNode()->GetWorldTransform() : Matrix3x4::IDENTITY;
    geometrySkinMatrices_.Resize(geometryBoneMappings_.Size());
    // For each bone, skinMatrixCopies_ holds pointers into the per-geometry lists, which
    // UpdateSkinning fills. The lists get their final size here before any pointer is taken, and
    // they must not be resized afterwards without calling this again. Example: a geometry 0
    // mapping of {4, 7} files its slot 0 under bone 4 and its slot 1 under bone 7.
    skinMatrixCopies_.Resize(numBones);
    for (unsigned i = 0; i < geometryBoneMappings_.Size(); ++i)
    {
        const PODVector<unsigned>& mapping = geometryBoneMappings_[i];
        geometrySkinMatrices_[i].Resize(mapping.Size());
        for (unsigned j = 0; j < mapping.Size(); ++j)
        {
            geometrySkinMatrices_[i][j] = initial;
            // A mapping naming a bone the skeleton lacks keeps its slot at the model's transform.
            if (mapping[j] < numBones)
                skinMatrixCopies_[mapping[j]].Push(&geometrySkinMatrices_[i][j]);
            else
            {
                ReportFailure("Model", model_ ? model_->GetName() : String::EMPTY,
                    ToString("the bone mapping of geometry %u names bone %u of %u; the entry is left out", i,
                        mapping[j], numBones));
            }
        }
    }
}

void AnimatedModel::RemoveRootBone()
{
    Bone* root = skeleton_.GetRootBone();
    // The bone nodes hang below the root's node, so removing that node takes the hierarchy away.
    if (root && root->node)
        root->node->Remove();
}

AnimationState* AnimatedModel::AddAnimationState(Animation* animation)
{
    // Only the master animates, and only when it has bones. An animation that already has a state
    // returns that state, so one animation never gets two.
    if (!master_ || !animation || !skeleton_.GetNumBones())
        return nullptr;
    if (AnimationState* existing = GetAnimationState(animation))
        return existing;
    SharedPtr<AnimationState> state(new AnimationState(this, animation));
    animationStates_.Push(state);
    // A new state must be sorted into its layer before the next application.
    MarkAnimationOrderDirty();
    return state;
}

void AnimatedModel::RemoveAnimationState(Animation* animation)
{
    // A non-null animation is matched by name hash, so a state whose animation carries that name
    // is removed. Null removes the first state that has no animation, such as the placeholders
    // SetAnimationStatesAttr makes.
    if (animation)
    {
        RemoveAnimationState(animation->GetNameHash());
        return;
    }
    for (unsigned i = 0; i < animationStates_.Size(); ++i)
    {
        if (!animationStates_[i]->GetAnimation())
        {
            animationStates_.Erase(i);
            MarkAnimationDirty();
            return;
        }
    }
}

void AnimatedModel::RemoveAnimationState(const String& animationName)
{
    RemoveAnimationState(StringHash(animationName));
}

void AnimatedModel::RemoveAnimationState(StringHash animationNameHash)
{
    for (unsigned i = 0; i < animationStates_.Size(); ++i)
    {
        const Animation* animation = animationStates_[i]->GetAnimation();
        // Either the resource name hash or the animation's own name hash can match; only the first
        // matching state is removed.
        if (animation &&
            (animation->GetNameHash() == animationNameHash || animation->GetAnimationNameHash() == animationNameHash))
        {
            animationStates_.Erase(i);
            MarkAnimationDirty();
            return;
        }
    }
}

void AnimatedModel::RemoveAnimationState(AnimationState* state)
{
    for (unsigned i = 0; i < animationStates_.Size(); ++i)
    {
        if (animationStates_[i] == state)
        {
            animationStates_.Erase(i);
            MarkAnimationDirty();
            return;
        }
    }
}

void AnimatedModel::RemoveAnimationState(unsigned index)
{
    // Indices out of range are ignored.
    if (index < animationStates_.Size())
    {
        animationStates_.Erase(index);
        MarkAnimationDirty();
    }
}

void AnimatedModel::RemoveAllAnimationStates()
{
    // Clearing an empty list leaves the animation clean.
    if (animationStates_.Empty())
        return;
    animationStates_.Clear();
    MarkAnimationDirty();
}

void AnimatedModel::SetAnimationLodBias(float bias)
{
    // A NaN bias would leave the throttle's timer at NaN, and the model would never animate again.
    animationLodBias_ = std::isfinite(bias) ? Max(bias, 0.0f) : 0.0f;
    MarkNetworkUpdate();
}

void AnimatedModel::SetUpdateInvisible(bool enable)
{
    updateInvisible_ = enable;
    MarkNetworkUpdate();
}

void AnimatedModel::MarkAnimationDirty()
{
    // Followers never apply animation; their bone nodes are moved by the master.
    if (!master_)
        return;
    animationDirty_ = true;
    MarkForUpdate();
}

void AnimatedModel::MarkAnimationOrderDirty()
{
    if (!master_)
        return;
    animationOrderDirty_ = true;
    MarkForUpdate();
}

AnimationState* AnimatedModel::GetAnimationState(Animation* animation) const
{
    for (const SharedPtr<AnimationState>& state : animationStates_)
    {
        if (state->GetAnimation() == animation)
            return state;
    }
    return nullptr;
}

AnimationState* AnimatedModel::GetAnimationState(const String& animationName) const
{
    return GetAnimationState(StringHash(animationName));
}

AnimationState* AnimatedModel::GetAnimationState(StringHash animationNameHash) const
{
    for (const SharedPtr<AnimationState>& state : animationStates_)
    {
        const Animation* animation = state->GetAnimation();
        if (animation &&
            (animation->GetNameHash() == animationNameHash || animation->GetAnimationNameHash() == animationNameHash))
            return state;
    }
    return nullptr;
}

AnimationState* AnimatedModel::GetAnimationState(unsigned index) const
{
    // An index out of range gives null.
    return index < animationStates_.Size() ? animationStates_[index].Get() : nullptr;
}

template <class Function> void AnimatedModel::ForEachFollower(Function function)
{
    Node* node = GetNode();
    if (!master_ || !node)
        return;
    // The first animated model of the node is the master: the others follow its morph weights.
    bool first = true;
    for (const SharedPtr<Component>& component : node->GetComponents())
    {
        // Models are matched by exact type. The first match is taken to be this master and
        // skipped, and any other master is passed over.
        if (component->GetType() != GetTypeStatic())
            continue;
        if (first)
        {
            first = false;
            continue;
        }
        auto* other = static_cast<AnimatedModel*>(component.Get());
        if (!other->master_)
            function(other);
    }
}

void AnimatedModel::SetMorphWeight(unsigned index, float weight)
{
    // NaN and unknown indices are ignored; infinities are clamped below.
    if (index >= morphs_.Size() || std::isnan(weight))
        return;
    // The model's buffers are copied only when a weight first turns positive, so models that never
    // morph keep drawing from the shared buffers. This check comes before clamping, so any
    // positive value, 5 included, triggers the copy.
    if (weight > 0.0f && morphVertexBuffers_.Empty())
        CloneGeometries();
    weight = Clamp(weight, 0.0f, 1.0f);
    // A weight that is unchanged after clamping does nothing: 1.5 on a morph already at 1 is
    // skipped.
    if (weight == morphs_[index].weight)
        return;
    morphs_[index].weight = weight;

    const StringHash nameHash = morphs_[index].nameHash;
    // Followers are reached by name hash because their morph indices need not match the master's.
    ForEachFollower([nameHash, weight](AnimatedModel* follower) { follower->SetMorphWeight(nameHash, weight); });
    // The morphed vertices are rebuilt in UpdateGeometry, on the main thread.
    morphsDirty_ = true;
    MarkNetworkUpdate();
}

void AnimatedModel::SetMorphWeight(const String& name, float weight)
{
    for (unsigned i = 0; i < morphs_.Size(); ++i)
    {
        // Only the first morph with that name is set.
        if (morphs_[i].name == name)
        {
            SetMorphWeight(i, weight);
            return;
        }
    }
}

void AnimatedModel::SetMorphWeight(StringHash nameHash, float weight)
{
    for (unsigned i = 0; i < morphs_.Size(); ++i)
    {
        if (morphs_[i].nameHash == nameHash)
        {
            SetMorphWeight(i, weight);
            return;
        }
    }
}

void AnimatedModel::ResetMorphWeights()
{
    // Unlike SetMorphWeight, this copies no buffers, and it marks the morphs dirty even when every
    // weight was already 0.
    for (ModelMorph& morph : morphs_)
        morph.weight = 0.0f;
    ForEachFollower([](AnimatedModel* follower) { follower->ResetMorphWeights(); });
    morphsDirty_ = true;
    MarkNetworkUpdate();
}

float AnimatedModel::GetMorphWeight(unsigned index) const
{
    return index < morphs_.Size() ? morphs_[index].weight : 0.0f;
}

float AnimatedModel::GetMorphWeight(const String& name) const
{
    for (const ModelMorph& morph : morphs_)
    {
        if (morph.name == name)
            return morph.weight;
    }
    return 0.0f;
}

float AnimatedModel::GetMorphWeight(StringHash nameHash) const
{
    for (const ModelMorph& morph : morphs_)
    {
        if (morph.nameHash == nameHash)
            return morph.weight;
    }
    return 0.0f;
}

void AnimatedModel::SetModelAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // During a load, bones are linked later; otherwise they are created. Without a resource cache,
    // the model is cleared.
    SetModel(cache ? cache->GetResource<Model>(value.name) : nullptr, !loading_);
}

void AnimatedModel::SetBonesEnabledAttr(const VariantVector& value)
{
    Vector<Bone>& bones = skeleton_.GetModifiableBones();
    // Extra entries on either side are ignored; bones past the end of value keep their flags.
    for (unsigned i = 0; i < bones.Size() && i < value.Size(); ++i)
        bones[i].animated = value[i].GetBool();
}

void AnimatedModel::SetAnimationStatesAttr(const VariantVector& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    animationStates_.Clear();
    // The layout is a count, then six values per state: animation reference, start bone name,
    // looped, weight, time and layer. A missing or non-integer count reads as 0.
    int count = !value.Empty() && value[0].GetType() == VAR_INT ? value[0].GetInt() : 0;
    count = Clamp(count, 0, (int)MAX_ANIMATION_STATES);

    unsigned index = 1;
    for (int i = 0; i < count; ++i)
    {
        // A record cut short still adds a state, without an animation, so the count is kept: with
        // a count of 2 and 7 values, the first state reads values 1..6 and the second gets no
        // animation.
        if (index + 5 < value.Size())
        {
            const ResourceRef& ref = value[index].GetResourceRef();
            Animation* animation = cache && !ref.name.Empty() ? cache->GetResource<Animation>(ref.name) : nullptr;
            SharedPtr<AnimationState> state(new AnimationState(this, animation));
            animationStates_.Push(state);
            state->SetStartBone(skeleton_.GetBone(value[index + 1].GetString()));
            state->SetLooped(value[index + 2].GetBool());
            state->SetWeight(value[index + 3].GetFloat());
            state->SetTime(value[index + 4].GetFloat());
            // Layers wrap into 0..255.
            state->SetLayer((unsigned char)value[index + 5].GetInt());
            index += 6;
        }
        else
            animationStates_.Push(SharedPtr<AnimationState>(new AnimationState(this, nullptr)));
    }
    // Animation and order are both marked, so the restored states get sorted and applied.
    if (!animationStates_.Empty())
    {
        MarkAnimationDirty();
        MarkAnimationOrderDirty();
    }
}

void AnimatedModel::SetMorphsAttr(const PODVector<unsigned char>& value)
{
    // Byte 255 gives 1.0 and byte 128 about 0.502; bytes beyond the morph count fail
    // SetMorphWeight's index check.
    for (unsigned i = 0; i < value.Size(); ++i)
        SetMorphWeight(i, value[i] / 255.0f);
}

ResourceRef AnimatedModel::GetModelAttr() const
{
    return ResourceRef(Model::GetTypeStatic(), model_ ? model_->GetName() : String::EMPTY);
}

VariantVector AnimatedModel::GetBonesEnabledAttr() const
{
    VariantVector ret;
    const Vector<Bone>& bones = skeleton_.GetBones();
    ret.Reserve(bones.Size());
    for (const Bone& bone : bones)
        ret.Push(bone.animated);
    return ret;
}

VariantVector AnimatedModel::GetAnimationStatesAttr() const
{
    VariantVector ret;
    ret.Reserve(animationStates_.Size() * 6 + 1);
    ret.Push((int)animationStates_.Size());
    for (const SharedPtr<AnimationState>& state : animationStates_)
    {
        const Animation* animation = state->GetAnimation();
        const Bone* startBone = state->GetStartBone();
        ret.Push(ResourceRef(Animation::GetTypeStatic(), animation ? animation->GetName() : String::EMPTY));
        ret.Push(startBone ? startBone->name : String::EMPTY);
        ret.Push(state->IsLooped());
        ret.Push(state->GetWeight());
        ret.Push(state->GetTime());
        ret.Push((int)state->GetLayer());
    }
    return ret;
}

const PODVector<unsigned char>& AnimatedModel::GetMorphsAttr() const
{
    attrBuffer_.Clear();
    for (const ModelMorph& morph : morphs_)
        attrBuffer_.WriteUByte((unsigned char)(morph.weight * 255.0f));
    return attrBuffer_.GetBuffer();
}

void AnimatedModel::OnNodeSet(Node* node)
{
    StaticModel::OnNodeSet(node);
    // The first AnimatedModel of the node is the master; later ones follow it.
    if (node)
        master_ = node->GetComponent<AnimatedModel>() == this;
}

void AnimatedModel::OnMarkedDirty(Node* node)
{
    if (bonesMovedPending_)
    {
        // Run by the scene after the threaded drawable update: the marking the animation update left.
        bonesMovedPending_ = false;
        if (Node* ownNode = GetNode())
            ownNode->MarkDirty();
        UpdateBoneBoundingBox();
        return;
    }
    StaticModel::OnMarkedDirty(node);
    // A moved node or bone means new skin matrices and a new bone box; models without bones need
    // only what StaticModel does.
    if (skeleton_.GetNumBones())
    {
        skinningDirty_ = true;
        boneBoundingBoxDirty_ = true;
    }
}

void AnimatedModel::OnWorldBoundingBoxUpdate()
{
    Node* node = GetNode();
    if (!node)
        return;
    if (master_)
    {
        // The master's bone box is kept in model space and moved to world space here.
        worldBoundingBox_ = boneBoundingBox_.Transformed(node->GetWorldTransform());
        return;
    }
    AnimatedModel* first = node->GetComponent<AnimatedModel>();
    // A follower that has become the node's first AnimatedModel takes over as master; any other
    // follower copies the first model's world box.
    if (first == this)
        master_ = true;
    if (first)
        worldBoundingBox_ = first->GetWorldBoundingBox();
}

void AnimatedModel::UpdateAnimation(const FrameInfo& frame)
{
    // Throttling applies only with a positive bias and a known LOD distance. The timer grows by
    // bias × timeStep × 2500, and the animation runs only when the timer reaches the LOD distance.
    // With bias 1 at 60 frames per second it gains about 41.7 per frame, so at distance 100 it
    // runs on the third frame, carries 25 over, and runs again on the fifth. A negative timer is
    // set to 0 and lets this frame animate at once.
    if (animationLodBias_ > 0.0f && animationLodDistance_ > 0.0f)
    {
        if (animationLodTimer_ >= 0.0f)
        {
            animationLodTimer_ += animationLodBias_ * frame.timeStep * 2500.0f;
            // A skipped frame returns with animationDirty_ still set, so the next Update tries
            // again; fmod keeps the remainder instead of dropping it.
            if (animationLodTimer_ >= animationLodDistance_)
                animationLodTimer_ = std::fmod(animationLodTimer_, animationLodDistance_);
            else
                return;
        }
        else
            animationLodTimer_ = 0.0f;
    }

    if (animationOrderDirty_)
    {
        // Lower layers come first, as CompareAnimationOrder orders them.
        Sort(animationStates_.Begin(), animationStates_.End(), CompareAnimationOrder);
        animationOrderDirty_ = false;
    }

    if (master_)
    {
        // Bones go back to their initial pose silently, the states are applied over it, and the
        // whole change is marked once.
        skeleton_.ResetSilent();
        for (const SharedPtr<AnimationState>& state : animationStates_)
            state->Apply();
        MarkBonesMoved();
    }
    animationDirty_ = false;
}

void AnimatedModel::MarkBonesMoved()
{
    Node* node = GetNode();
    if (!node)
        return;
    Scene* scene = node->GetScene();
    // Unless the bone nodes are private to this model, marking them dirty during a threaded update
    // is deferred.
    if (scene && scene->IsThreadedUpdate() && !MarkingStaysPrivate())
    {
        // Marking reaches the listeners of the nodes below, among them drawables attached to bones that other
        // threads may be updating now: the marking runs on the main thread once the threaded update ends.
        skinningDirty_ = true;
        boneBoundingBoxDirty_ = true;
        // The flag allows one deferral per update, so repeated calls do not queue this model
        // twice; OnMarkedDirty clears it.
        if (!bonesMovedPending_)
        {
            bonesMovedPending_ = true;
            scene->DelayedMarkedDirty(this);
        }
        return;
    }
    // Outside a threaded update, or with private bones, marking and measuring happen at once.
    node->MarkDirty();
    UpdateBoneBoundingBox();
}

bool AnimatedModel::MarkingStaysPrivate() const
{
    // Expects a node; MarkBonesMoved checks for one before calling. Returns true only when this
    // master is the sole listener of its node, the node's only child is the root bone, and every
    // bone node has no components, the right parent and exactly its bone children, so marking
    // cannot reach any other drawable.
    const Node* node = GetNode();
    const Vector<Bone>& bones = skeleton_.GetBones();
    const unsigned rootIndex = skeleton_.GetRootBoneIndex();
    if (!master_ || !node->IsOnlyListener(this) || node->GetNumChildren() != 1 || rootIndex >= bones.Size() ||
        node->GetChildren()[0] != bones[rootIndex].node.Get() || boneChildCounts_.Size() != bones.Size())
        return false;
    for (unsigned i = 0; i < bones.Size(); ++i)
    {
        const Node* boneNode = bones[i].node.Get();
        // A bone node with components or extra children could carry drawables of its own.
        if (!boneNode || boneNode->GetNumComponents() || boneNode->GetNumChildren() != boneChildCounts_[i])
            return false;
        // Each bone node under its parent bone's: with the counts equal, no other node hangs below them.
        const unsigned parent = bones[i].parentIndex;
        const Node* expectedParent =
            i == rootIndex ? node : (parent < bones.Size() ? bones[parent].node.Get() : nullptr);
        if (boneNode->GetParent() != expectedParent)
            return false;
    }
    return true;
}

void AnimatedModel::UpdateBoneBoundingBox()
{
    Node* node = GetNode();
    // Another model of the node takes the master's box, and its update may run beside the master's: it leaves
    // the shared bone nodes' transforms to the master.
    if (skeleton_.GetNumBones() && node && master_)
    {
        // The box is built in the model's space by taking each bone's world shape back through the
        // inverse node transform.
        boneBoundingBox_ = BoundingBox();
        const Matrix3x4 inverse = node->GetWorldTransform().Inverse();
        for (const Bone& bone : skeleton_.GetBones())
        {
            Node* boneNode = bone.node.Get();
            if (!boneNode)
                continue;
            if (bone.collisionMask & BONECOLLISION_BOX)
                boneBoundingBox_.Merge(bone.boundingBox.Transformed(inverse * boneNode->GetWorldTransform()));
            else if (bone.collisionMask & BONECOLLISION_SPHERE)
                boneBoundingBox_.Merge(Sphere(inverse * boneNode->GetWorldPosition(), bone.radius * 0.5f));
        }
    }
    // A follower keeps its old box. The flag is cleared either way, and the world box is rebuilt
    // lazily in OnWorldBoundingBoxUpdate.
    boneBoundingBoxDirty_ = false;
    worldBoundingBoxDirty_ = true;
}

void AnimatedModel::UpdateSkinning()
{
    Node* node = GetNode();
    const Matrix3x4& modelTransform = node ? node->GetWorldTransform() : Matrix3x4::IDENTITY;
    const Vector<Bone>& bones = skeleton_.GetBones();
    // Relies on skinMatrices_ having one entry per bone and, when copies exist, on
    // skinMatrixCopies_ having one too, as SetSkeleton and SetGeometryBoneMappings arrange.
    const bool copies = !geometrySkinMatrices_.Empty();
    for (unsigned i = 0; i < bones.Size(); ++i)
    {
        const Bone& bone = bones[i];
        const Node* boneNode = bone.node.Get();
        // A bone with a node skins with its current world transform times its offset matrix; a
        // bone without a node skins with the model's transform.
        skinMatrices_[i] = boneNode ? boneNode->GetWorldTransform() * bone.offsetMatrix : modelTransform;
        if (copies)
        {
            // Each geometry with its own mapping receives the same matrix in its own slot.
            for (Matrix3x4* dest : skinMatrixCopies_[i])
                *dest = skinMatrices_[i];
        }
    }
    skinningDirty_ = false;
}

void AnimatedModel::CloneGeometries()
{
    if (!model_)
        return;
    const Vector<SharedPtr<VertexBuffer>>& sources = model_->GetVertexBuffers();
    HashMap<VertexBuffer*, SharedPtr<VertexBuffer>> clones;
    morphVertexBuffers_.Resize(sources.Size());
    for (unsigned i = 0; i < sources.Size(); ++i)
    {
        VertexBuffer* source = sources[i];
        morphVertexBuffers_[i].Reset();
        const unsigned mask = morphElementMask_ & (source ? source->GetElementMask() : 0);
        // Only buffers with shadow data, a morph range and some element a morph changes get a
        // copy; the others stay shared and their entry stays empty.
        if (!source || !source->GetShadowData() || !model_->GetMorphRangeCount(i) || !mask)
            continue;
        SharedPtr<VertexBuffer> clone(new VertexBuffer(context_));
        clone->SetShadowed(true);
        // The copy holds only the morphable elements the buffer has; a failed resize leaves this
        // buffer unmorphed.
        if (!clone->SetSize(source->GetVertexCount(), mask, true))
            continue;
        if (void* dest = clone->Lock(0, source->GetVertexCount()))
        {
            // The copy starts with all vertices unmorphed; UpdateMorphs later rewrites only the
            // morph range.
            CopyMorphVertices(static_cast<unsigned char*>(dest), clone, source, 0, source->GetVertexCount());
            clone->Unlock();
        }
        // Maps each source buffer to its copy, for rewiring the geometries below.
        clones[source] = clone;
        morphVertexBuffers_[i] = clone;
    }

    for (unsigned i = 0; i < geometries_.Size(); ++i)
    {
        for (unsigned j = 0; j < geometries_[i].Size(); ++j)
        {
            Geometry* original = geometries_[i][j];
            if (!original)
                continue;
            SharedPtr<Geometry> clone(new Geometry(context_));
            const unsigned numStreams = original->GetNumVertexBuffers();
            // Each stream that has a copy becomes two: the original without the morphed elements,
            // and the copy with them. A stream holding position, normal and texture coordinate,
            // copied as position and normal, becomes the original for the texture coordinate plus
            // the copy.
            unsigned total = numStreams;
            for (unsigned k = 0; k < numStreams; ++k)
            {
                if (clones.Contains(original->GetVertexBuffer(k)))
                    ++total;
            }
            clone->SetNumVertexBuffers(total);
            unsigned stream = 0;
            for (unsigned k = 0; k < numStreams; ++k)
            {
                VertexBuffer* buffer = original->GetVertexBuffer(k);
                const unsigned streamMask = original->GetVertexElementMask(k);
                auto found = clones.Find(buffer);
                if (found != clones.End())
                {
                    const unsigned cloneMask = found->second_->GetElementMask();
                    clone->SetVertexBuffer(stream++, buffer, streamMask & ~cloneMask);
                    clone->SetVertexBuffer(stream++, found->second_, streamMask & cloneMask);
                }
                else
                    clone->SetVertexBuffer(stream++, buffer, streamMask);
            }
            // Indices and draw range are shared with the original geometry.
            clone->SetIndexBuffer(original->GetIndexBuffer());
            clone->SetDrawRange(original->GetPrimitiveType(), original->GetIndexStart(), original->GetIndexCount());
            clone->SetLodDistance(original->GetLodDistance());
            // Only this model's geometry list changes; the Model resource keeps its own.
            geometries_[i][j] = clone;
        }
    }
    ResetLodLevels();
    morphsDirty_ = true;
}

void AnimatedModel::UpdateMorphs()
{
    // Without Graphics nothing runs and morphsDirty_ stays set, so a later update tries again.
    if (!GetSubsystem<Graphics>())
        return;
    if (!morphs_.Empty() && model_)
    {
        const Vector<SharedPtr<VertexBuffer>>& sources = model_->GetVertexBuffers();
        for (unsigned i = 0; i < morphVertexBuffers_.Size() && i < sources.Size(); ++i)
        {
            VertexBuffer* clone = morphVertexBuffers_[i];
            VertexBuffer* source = sources[i];
            if (!clone || !source)
                continue;
            const unsigned start = model_->GetMorphRangeStart(i);
            const unsigned count = model_->GetMorphRangeCount(i);
            // Written this way so that start + count cannot wrap: start 10 with count 4294967295
            // fails the second test, where a sum that overflowed could pass.
            if (start > clone->GetVertexCount() || count > clone->GetVertexCount() - start)
                continue;
            void* dest = clone->Lock(start, count, false);
            if (!dest)
                continue;
            // The range is restored from the source first, then every positive-weight morph is
            // added, so weights never pile up across updates.
            CopyMorphVertices(static_cast<unsigned char*>(dest), clone, source, start, count);
            for (const ModelMorph& morph : morphs_)
            {
                if (morph.weight <= 0.0f)
                    continue;
                auto found = morph.buffers.Find(i);
                if (found != morph.buffers.End())
                    ApplyMorph(clone, dest, start, count, morph.name, found->second_, morph.weight);
            }
            clone->Unlock();
        }
    }
    morphsDirty_ = false;
}

void AnimatedModel::ApplyMorph(VertexBuffer* buffer, void* lockedData, unsigned rangeStart, unsigned rangeCount,
    const String& morphName, const VertexBufferMorph& morph, float weight)
{
    const unsigned vertexSize = buffer->GetVertexSize();
    const unsigned cloneMask = buffer->GetElementMask();
    unsigned recordFloats = 0;
    for (unsigned e = 0; e < 3; ++e)
    {
        if (morph.elementMask & MORPH_ELEMENT_MASKS[e])
            recordFloats += 3;
    }
    // A record is a vertex index followed by three floats per element in the morph's mask:
    // position and normal make 4 + 24 = 28 bytes.
    const unsigned recordSize = sizeof(unsigned) + recordFloats * sizeof(float);
    const unsigned char* data = morph.morphData.Get();
    if (!data)
        return;
    // The loader bounds the records by the data it read; the count is trusted no further than that.
    const unsigned numRecords = Min(morph.vertexCount, morph.dataSize / recordSize);
    auto* dest = static_cast<unsigned char*>(lockedData);
    // Elements the copy lacks are left out.
    bool badMorphData = (morph.elementMask & ~cloneMask & (MASK_POSITION | MASK_NORMAL | MASK_TANGENT)) != 0;

    // Where each element both have sits in the copy's vertex and in the record's deltas, as runs of floats:
    // elements adjacent in both join, so position and normal are usually one run of six.
    unsigned vertexOffsets[3];
    unsigned deltaOffsets[3];
    unsigned runFloats[3];
    unsigned numRuns = 0;
    unsigned vertexOffset = 0;
    unsigned deltaOffset = sizeof(unsigned);
    for (unsigned e = 0; e < 3; ++e)
    {
        const unsigned elementMask = MORPH_ELEMENT_MASKS[e];
        const bool inMorph = (morph.elementMask & elementMask) != 0;
        const bool inClone = (cloneMask & elementMask) != 0;
        if (inMorph && inClone)
        {
            // With numRuns at 0 this value wraps, but the short-circuit keeps it from being used.
            const unsigned last = numRuns - 1;
            if (numRuns && vertexOffsets[last] + runFloats[last] * sizeof(float) == vertexOffset &&
                deltaOffsets[last] + runFloats[last] * sizeof(float) == deltaOffset)
                runFloats[last] += 3;
            else
            {
                vertexOffsets[numRuns] = vertexOffset;
                deltaOffsets[numRuns] = deltaOffset;
                runFloats[numRuns] = 3;
                ++numRuns;
            }
        }
        // The offsets advance by each element's own size on each side: a tangent takes 16 bytes in
        // the vertex but 12 in the record. With position and tangent in both but a normal only in
        // the copy, position forms a run at vertex 0 and delta 4, and tangent, at vertex 24 and
        // delta 16, starts another.
        if (inClone)
            vertexOffset += MORPH_ELEMENT_FLOATS[e] * sizeof(float);
        if (inMorph)
            deltaOffset += 3 * sizeof(float);
    }

    // The record walk, with the work per vertex given by the caller: the usual layouts get a loop whose float
    // count the compiler knows.
    auto forEachRecord = [&](auto applyRecord) {
        const unsigned char* record = data;
        for (unsigned r = 0; r < numRecords; ++r, record += recordSize)
        {
            unsigned vertexIndex;
            memcpy(&vertexIndex, record, sizeof vertexIndex);
            // Records outside the morphable range would write outside the locked vertices.
            const unsigned local = vertexIndex - rangeStart;
            if (vertexIndex < rangeStart || local >= rangeCount)
            {
                badMorphData = true;
                continue;
            }
            applyRecord(dest + (size_t)local * vertexSize, record);
        }
    };
    // Position plus normal, and a single element, get the fixed-count loops; other layouts walk
    // the runs.
    if (numRuns == 1 && runFloats[0] == 6)
    {
        const unsigned out = vertexOffsets[0];
        const unsigned in = deltaOffsets[0];
        forEachRecord([=](unsigned char* vertex, const unsigned char* record) {
            AddWeightedDeltas<6>(vertex + out, record + in, weight);
        });
    }
    else if (numRuns == 1 && runFloats[0] == 3)
    {
        const unsigned out = vertexOffsets[0];
        const unsigned in = deltaOffsets[0];
        forEachRecord([=](unsigned char* vertex, const unsigned char* record) {
            AddWeightedDeltas<3>(vertex + out, record + in, weight);
        });
    }
    else
    {
        forEachRecord([&](unsigned char* vertex, const unsigned char* record) {
            for (unsigned k = 0; k < numRuns; ++k)
                AddWeightedDeltas(vertex + vertexOffsets[k], record + deltaOffsets[k], runFloats[k], weight);
        });
    }
    // There is one report per morph and buffer, however many records were skipped.
    if (badMorphData && model_)
    {
        ReportFailure("Model", model_->GetName(),
            ToString("morph '%s' changes vertices or elements its buffer cannot morph; they are left out",
                morphName.CString()));
    }
}

void AnimatedModel::HandleModelReloadFinished(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // The local reference keeps the model alive while model_ is cleared, and clearing model_ stops
    // SetModel from returning early on the same pointer. Creating bones lets SetSkeleton keep the
    // links when the reloaded skeleton is compatible.
    SharedPtr<Model> model = model_;
    UnsubscribeFromEvent(model, E_RELOADFINISHED);
    model_.Reset();
    SetModel(model, true);
}

}
