/*
 * Gives scripts access to skeletons and their bones as uncounted types. Bone fields are bound
 * directly by offset. Small adapters, each taking the object last, handle the bone's node link and
 * the skeleton's lookups by name, by index and for the root.
 */
#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Bones and skeletons live inside the model or animated model that owns them: script handles neither own nor
// count anything and are valid while the owner exists and keeps its skeleton (see RegisterUncountedType).

void BoneSetNode(Node* node, Bone* bone) { bone->node = node; }
// Returns the raw node held in the bone's node member; set_node above writes the same member.
Node* BoneGetNode(const Bone* bone) { return bone->node.Get(); }

// The name and index lookups are separately named adapters, so asFUNCTION can take each one
// without choosing between GetBone overloads.
Bone* SkeletonGetBone(const String& name, Skeleton* skeleton) { return skeleton->GetBone(name); }
Bone* SkeletonGetRootBone(Skeleton* skeleton) { return skeleton->GetRootBone(); }
Bone* SkeletonGetBoneAt(unsigned index, Skeleton* skeleton) { return skeleton->GetBone(index); }

}

void RegisterSkeletonAPI(asIScriptEngine* engine)
{
    RegisterUncountedType(engine, "Bone");
    // The fields declared const are read-only for scripts. animated and radius are written in
    // place through their offsets.
    engine->RegisterObjectProperty("Bone", "const String name", asOFFSET(Bone, name));
    engine->RegisterObjectProperty("Bone", "const Vector3 initialPosition", asOFFSET(Bone, initialPosition));
    engine->RegisterObjectProperty("Bone", "const Quaternion initialRotation", asOFFSET(Bone, initialRotation));
    engine->RegisterObjectProperty("Bone", "const Vector3 initialScale", asOFFSET(Bone, initialScale));
    engine->RegisterObjectProperty("Bone", "bool animated", asOFFSET(Bone, animated));
    engine->RegisterObjectProperty("Bone", "float radius", asOFFSET(Bone, radius));
    engine->RegisterObjectProperty("Bone", "const BoundingBox boundingBox", asOFFSET(Bone, boundingBox));
    engine->RegisterObjectMethod("Bone", "void set_node(Node@+)", asFUNCTION(BoneSetNode), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Bone", "Node@+ get_node() const", asFUNCTION(BoneGetNode), asCALL_CDECL_OBJLAST);

    RegisterUncountedType(engine, "Skeleton");
    engine->RegisterObjectMethod("Skeleton", "void Reset()", asMETHOD(Skeleton, Reset), asCALL_THISCALL);
    engine->RegisterObjectMethod("Skeleton", "Bone@+ GetBone(const String&in) const", asFUNCTION(SkeletonGetBone),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Skeleton", "Bone@+ get_rootBone() const", asFUNCTION(SkeletonGetRootBone),
        asCALL_CDECL_OBJLAST);
    // numBones together with the indexed get_bones(uint) lets scripts loop over all bones by
    // index.
    engine->RegisterObjectMethod("Skeleton", "uint get_numBones() const", asMETHOD(Skeleton, GetNumBones),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Skeleton", "Bone@+ get_bones(uint)", asFUNCTION(SkeletonGetBoneAt),
        asCALL_CDECL_OBJLAST);
}

}
