// Script classes of the static model, the static model group and the skybox.
#include <Morvek/Drawables/Skybox.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Drawables/StaticModelGroup.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

/// Declared const for scripts, so that the level can be set through a const handle.
void StaticModelSetOcclusionLodLevel(unsigned level, const StaticModel* model)
{
    const_cast<StaticModel*>(model)->SetOcclusionLodLevel(level);
}

// This adapter exists so the getter takes the group as its trailing argument, matching
// asCALL_CDECL_OBJLAST for the indexed property get_instanceNodes(uint).
Node* StaticModelGroupGetInstanceNode(unsigned index, const StaticModelGroup* group)
{
    return group->GetInstanceNode(index);
}

}

void BindStaticModelScriptApi(asIScriptEngine* engine)
{
    using namespace GraphicsAPI;
    // The drawable family only: the model members follow here, without the zone the subclasses' family adds.
    BindDrawableMembers<StaticModel>(engine, "StaticModel");
    // The default empty file name is passed through unchanged to the adapter.
    engine->RegisterObjectMethod("StaticModel", "void ApplyMaterialList(const String&in fileName = String())",
        asFUNCTION(StaticModelApplyMaterialList<StaticModel>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("StaticModel", "bool IsInside(const Vector3&in) const",
        asMETHOD(StaticModel, IsInside), asCALL_THISCALL);
    engine->RegisterObjectMethod("StaticModel", "bool IsInsideLocal(const Vector3&in) const",
        asMETHOD(StaticModel, IsInsideLocal), asCALL_THISCALL);
    engine->RegisterObjectMethod("StaticModel", "void set_model(Model@+)", asFUNCTION(StaticModelSetModel<StaticModel>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("StaticModel", "Model@+ get_model() const",
        asFUNCTION(StaticModelGetModel<StaticModel>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("StaticModel", "void set_material(Material@+)",
        asFUNCTION(StaticModelSetMaterial<StaticModel>), asCALL_CDECL_OBJLAST);
    // The indexed material setter returns bool, so scripts can see whether the index was accepted
    // by StaticModelSetMaterialAt.
    engine->RegisterObjectMethod("StaticModel", "bool set_materials(uint, Material@+)",
        asFUNCTION(StaticModelSetMaterialAt<StaticModel>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("StaticModel", "Material@+ get_materials(uint) const",
        asFUNCTION(StaticModelGetMaterialAt<StaticModel>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("StaticModel", "uint get_numGeometries() const",
        asFUNCTION(StaticModelGetNumGeometries<StaticModel>), asCALL_CDECL_OBJLAST);
    // Scripts see this setter as const, and the same adapter is registered again for
    // StaticModelGroup below.
    engine->RegisterObjectMethod("StaticModel", "void set_occlusionLodLevel(uint) const",
        asFUNCTION(StaticModelSetOcclusionLodLevel), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("StaticModel", "uint get_occlusionLodLevel() const",
        asMETHOD(StaticModel, GetOcclusionLodLevel), asCALL_THISCALL);
}

void BindStaticModelGroupScriptApi(asIScriptEngine* engine)
{
    // The group and the skybox get the shared model members from BindStaticModelMembers, so only
    // the group's own members follow here.
    BindStaticModelMembers<StaticModelGroup>(engine, "StaticModelGroup", true);
    engine->RegisterObjectMethod("StaticModelGroup", "void set_occlusionLodLevel(uint) const",
        asFUNCTION(StaticModelSetOcclusionLodLevel), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("StaticModelGroup", "uint get_occlusionLodLevel() const",
        asMETHOD(StaticModelGroup, GetOcclusionLodLevel), asCALL_THISCALL);
    // The instance-node list is edited through the group's own methods. Scripts read it back with
    // numInstanceNodes and the indexed instanceNodes property.
    engine->RegisterObjectMethod("StaticModelGroup", "void AddInstanceNode(Node@+)",
        asMETHOD(StaticModelGroup, AddInstanceNode), asCALL_THISCALL);
    engine->RegisterObjectMethod("StaticModelGroup", "void RemoveInstanceNode(Node@+)",
        asMETHOD(StaticModelGroup, RemoveInstanceNode), asCALL_THISCALL);
    engine->RegisterObjectMethod("StaticModelGroup", "void RemoveAllInstanceNodes()",
        asMETHOD(StaticModelGroup, RemoveAllInstanceNodes), asCALL_THISCALL);
    engine->RegisterObjectMethod("StaticModelGroup", "uint get_numInstanceNodes() const",
        asMETHOD(StaticModelGroup, GetNumInstanceNodes), asCALL_THISCALL);
    engine->RegisterObjectMethod("StaticModelGroup", "Node@+ get_instanceNodes(uint) const",
        asFUNCTION(StaticModelGroupGetInstanceNode), asCALL_CDECL_OBJLAST);
}

// Skybox adds nothing of its own beyond the shared model members.
void BindSkyboxScriptApi(asIScriptEngine* engine) { BindStaticModelMembers<Skybox>(engine, "Skybox", true); }

}
