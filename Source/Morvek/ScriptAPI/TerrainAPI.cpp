// Script classes of the height-map terrain and its patches.
#include <Morvek/Drawables/Terrain.h>
#include <Morvek/Drawables/TerrainPatch.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// A refused image leaves the terrain as it was; the property setter has no result to give.
void TerrainSetHeightMap(Image* image, Terrain* terrain) { terrain->SetHeightMap(image); }

}

void BindTerrainScriptApi(asIScriptEngine* engine)
{
    // TerrainPatch gets only the drawable family members. Terrain itself is bound as a component,
    // and its drawable-style settings are registered one by one below against Terrain's own
    // methods.
    BindDrawableMembers<TerrainPatch>(engine, "TerrainPatch");

    BindComponentMembers<Terrain>(engine, "Terrain", true, true);
    // n shortens the repeated class name in the registrations below.
    const char* n = "Terrain";
    // The effect of ApplyHeightMap on the terrain comes from Terrain's own method; scripts call it
    // by name with no arguments.
    engine->RegisterObjectMethod(n, "void ApplyHeightMap()", asMETHOD(Terrain, ApplyHeightMap), asCALL_THISCALL);
    // Height and normal queries take a world-space Vector3 by reference and return their results
    // by value.
    engine->RegisterObjectMethod(n, "float GetHeight(const Vector3&in) const", asMETHOD(Terrain, GetHeight),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Vector3 GetNormal(const Vector3&in) const", asMETHOD(Terrain, GetNormal),
        asCALL_THISCALL);
    // GetPatch is overloaded. asMETHODPR picks the (int, int) grid form here and the (unsigned)
    // index form for get_patches below.
    engine->RegisterObjectMethod(n, "TerrainPatch@+ GetPatch(int, int) const",
        asMETHODPR(Terrain, GetPatch, (int, int) const, TerrainPatch*), asCALL_THISCALL);
    // WorldToHeightMap returns integer height-map coordinates as an IntVector2 for a world-space
    // position.
    engine->RegisterObjectMethod(n, "IntVector2 WorldToHeightMap(const Vector3&in) const",
        asMETHOD(Terrain, WorldToHeightMap), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_material(Material@+)", asMETHOD(Terrain, SetMaterial), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Material@+ get_material() const", asMETHOD(Terrain, GetMaterial), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_smoothing(bool)", asMETHOD(Terrain, SetSmoothing), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_smoothing() const", asMETHOD(Terrain, GetSmoothing), asCALL_THISCALL);
    // The setter goes through TerrainSetHeightMap and not asMETHOD, so any result from
    // SetHeightMap is dropped before it reaches the script.
    engine->RegisterObjectMethod(n, "void set_heightMap(Image@+)", asFUNCTION(TerrainSetHeightMap),
        asCALL_CDECL_OBJLAST);
    // The getter binds the method directly and returns a handle to the stored image.
    engine->RegisterObjectMethod(n, "Image@+ get_heightMap() const", asMETHOD(Terrain, GetHeightMap), asCALL_THISCALL);
    // The patch size is an int and the spacing a Vector3; both are set through Terrain's own
    // setters.
    engine->RegisterObjectMethod(n, "void set_patchSize(int)", asMETHOD(Terrain, SetPatchSize), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_patchSize() const", asMETHOD(Terrain, GetPatchSize), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_spacing(const Vector3&in)", asMETHOD(Terrain, SetSpacing),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector3& get_spacing() const", asMETHOD(Terrain, GetSpacing),
        asCALL_THISCALL);
    // numVertices and numPatches are read-only for scripts because only getters are registered.
    engine->RegisterObjectMethod(n, "const IntVector2& get_numVertices() const", asMETHOD(Terrain, GetNumVertices),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntVector2& get_numPatches() const", asMETHOD(Terrain, GetNumPatches),
        asCALL_THISCALL);
    // get_patches takes a flat index, while GetPatch above takes grid coordinates; both return the
    // same TerrainPatch type.
    engine->RegisterObjectMethod(n, "TerrainPatch@+ get_patches(uint) const",
        asMETHODPR(Terrain, GetPatch, (unsigned) const, TerrainPatch*), asCALL_THISCALL);
    // From here on, setters and getters pair into script properties by their set_ and get_
    // prefixes. Getters such as get_occluder and get_occludee bind to Is methods.
    engine->RegisterObjectMethod(n, "void set_castShadows(bool)", asMETHOD(Terrain, SetCastShadows), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_castShadows() const", asMETHOD(Terrain, GetCastShadows), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_occluder(bool)", asMETHOD(Terrain, SetOccluder), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_occluder() const", asMETHOD(Terrain, IsOccluder), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_occludee(bool)", asMETHOD(Terrain, SetOccludee), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_occludee() const", asMETHOD(Terrain, IsOccludee), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_drawDistance(float)", asMETHOD(Terrain, SetDrawDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_drawDistance() const", asMETHOD(Terrain, GetDrawDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_shadowDistance(float)", asMETHOD(Terrain, SetShadowDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_shadowDistance() const", asMETHOD(Terrain, GetShadowDistance),
        asCALL_THISCALL);
    // lodBias is a float, like drawDistance and shadowDistance above.
    engine->RegisterObjectMethod(n, "void set_lodBias(float)", asMETHOD(Terrain, SetLodBias), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_lodBias() const", asMETHOD(Terrain, GetLodBias), asCALL_THISCALL);
    // The masks are registered as uint properties and passed to Terrain unchanged.
    engine->RegisterObjectMethod(n, "void set_viewMask(uint)", asMETHOD(Terrain, SetViewMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_viewMask() const", asMETHOD(Terrain, GetViewMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_lightMask(uint)", asMETHOD(Terrain, SetLightMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_lightMask() const", asMETHOD(Terrain, GetLightMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_shadowMask(uint)", asMETHOD(Terrain, SetShadowMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_shadowMask() const", asMETHOD(Terrain, GetShadowMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_zoneMask(uint)", asMETHOD(Terrain, SetZoneMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_zoneMask() const", asMETHOD(Terrain, GetZoneMask), asCALL_THISCALL);
    // maxLights is the last property. Every getter in this run is declared const.
    engine->RegisterObjectMethod(n, "void set_maxLights(uint)", asMETHOD(Terrain, SetMaxLights), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_maxLights() const", asMETHOD(Terrain, GetMaxLights), asCALL_THISCALL);
}

}
