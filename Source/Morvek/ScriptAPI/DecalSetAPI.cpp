// Script class of the decal set.
#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Object-last wrappers let asCALL_CDECL_OBJLAST expose the material and zone accessors under the
// script property names set_material, get_material and get_zone.
void DecalSetSetMaterial(Material* material, DecalSet* set) { set->SetMaterial(material); }
Material* DecalSetGetMaterial(const DecalSet* set) { return set->GetMaterial(); }
Zone* DecalSetGetZone(const DecalSet* set) { return set->GetZone(); }

}

void BindDecalSetScriptApi(asIScriptEngine* engine)
{
    // The shared drawable members are bound first, then the decal-specific methods are added to
    // the same script type.
    BindDrawableMembers<DecalSet>(engine, "DecalSet");
    const char* n = "DecalSet";
    // The defaults for the last three parameters exist only in the script declaration: the script
    // compiler fills them in when a caller omits them. The C++ AddDecal therefore always receives
    // all eleven arguments.
    engine->RegisterObjectMethod(n,
        "bool AddDecal(Drawable@+, const Vector3&in, const Quaternion&in, float, float, float, const Vector2&in, "
        "const Vector2&in, float timeToLive = 0.0, float normalCutoff = 0.1, uint subGeometry = 0xffffffff)",
        asMETHOD(DecalSet, AddDecal), asCALL_THISCALL);
    // RemoveDecals takes a uint count, unlike RemoveAllDecals, which takes no argument.
    engine->RegisterObjectMethod(n, "void RemoveDecals(uint)", asMETHOD(DecalSet, RemoveDecals), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveAllDecals()", asMETHOD(DecalSet, RemoveAllDecals), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_material(Material@+)", asFUNCTION(DecalSetSetMaterial),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Material@+ get_material() const", asFUNCTION(DecalSetGetMaterial),
        asCALL_CDECL_OBJLAST);
    // numDecals, numVertices and numIndices have only getters, so they are read-only script
    // properties.
    engine->RegisterObjectMethod(n, "uint get_numDecals() const", asMETHOD(DecalSet, GetNumDecals), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numVertices() const", asMETHOD(DecalSet, GetNumVertices),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numIndices() const", asMETHOD(DecalSet, GetNumIndices), asCALL_THISCALL);
    // Each set_/get_ pair becomes one read/write script property, maxVertices and maxIndices.
    engine->RegisterObjectMethod(n, "void set_maxVertices(uint)", asMETHOD(DecalSet, SetMaxVertices), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_maxVertices() const", asMETHOD(DecalSet, GetMaxVertices),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_maxIndices(uint)", asMETHOD(DecalSet, SetMaxIndices), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_maxIndices() const", asMETHOD(DecalSet, GetMaxIndices), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Zone@+ get_zone() const", asFUNCTION(DecalSetGetZone), asCALL_CDECL_OBJLAST);
}

}
