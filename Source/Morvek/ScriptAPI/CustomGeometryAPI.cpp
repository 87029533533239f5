// Script classes of the custom geometry and its vertex record.
#include <Morvek/Drawables/CustomGeometry.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

void CustomGeometrySetMaterial(Material* material, CustomGeometry* geometry) { geometry->SetMaterial(material); }
// The geometry comes last in the parameter list because asCALL_CDECL_OBJLAST passes the script
// object as the final argument; the bool from the indexed SetMaterial is handed back to the script
// unchanged.
bool CustomGeometrySetMaterialAt(unsigned index, Material* material, CustomGeometry* geometry)
{
    return geometry->SetMaterial(index, material);
}
// Registered as "get_materials(uint)", so together with set_materials it forms an indexed property
// that scripts read and write as geometry.materials[i].
Material* CustomGeometryGetMaterialAt(unsigned index, const CustomGeometry* geometry)
{
    return geometry->GetMaterial(index);
}
// Free-function wrapper so the const getter can be registered with asCALL_CDECL_OBJLAST under the
// script name get_zone.
Zone* CustomGeometryGetZone(const CustomGeometry* geometry) { return geometry->GetZone(); }

}

// Registration order matters because AngelScript parses each declaration when it is registered.
// PrimitiveType and CustomGeometryVertex are registered before the methods whose signatures name
// them. Vector3, Color, Material and Zone must already exist on the engine for these declarations
// to succeed.
void BindCustomGeometryScriptApi(asIScriptEngine* engine)
{
    engine->RegisterEnum("PrimitiveType");
    // Each script name is bound to the C++ enumerator's own value, so a PrimitiveType passed to
    // BeginGeometry or DefineGeometry reaches the C++ method unchanged.
    engine->RegisterEnumValue("PrimitiveType", "TRIANGLE_LIST", TRIANGLE_LIST);
    engine->RegisterEnumValue("PrimitiveType", "LINE_LIST", LINE_LIST);
    engine->RegisterEnumValue("PrimitiveType", "POINT_LIST", POINT_LIST);
    engine->RegisterEnumValue("PrimitiveType", "TRIANGLE_STRIP", TRIANGLE_STRIP);
    engine->RegisterEnumValue("PrimitiveType", "LINE_STRIP", LINE_STRIP);
    engine->RegisterEnumValue("PrimitiveType", "TRIANGLE_FAN", TRIANGLE_FAN);

    // Vertices live in their geometry's list: handles are valid until that list changes.
    RegisterUncountedType(engine, "CustomGeometryVertex");
    // asOFFSET gives each field's byte offset inside the C++ struct. Script reads and writes
    // therefore go straight to the vertex the handle points at, with no copy.
    engine->RegisterObjectProperty("CustomGeometryVertex", "Vector3 position",
        asOFFSET(CustomGeometryVertex, position));
    engine->RegisterObjectProperty("CustomGeometryVertex", "Vector3 normal", asOFFSET(CustomGeometryVertex, normal));
    // The color field is exposed as a raw uint, unlike DefineColor, which takes a Color value.
    engine->RegisterObjectProperty("CustomGeometryVertex", "uint color", asOFFSET(CustomGeometryVertex, color));
    engine->RegisterObjectProperty("CustomGeometryVertex", "Vector2 texCoord",
        asOFFSET(CustomGeometryVertex, texCoord));
    engine->RegisterObjectProperty("CustomGeometryVertex", "Vector4 tangent", asOFFSET(CustomGeometryVertex, tangent));

    // The members shared by all drawables are bound first; the calls below add the
    // CustomGeometry-specific ones to the same script type, named n.
    BindDrawableMembers<CustomGeometry>(engine, "CustomGeometry");
    const char* n = "CustomGeometry";
    engine->RegisterObjectMethod(n, "void Clear()", asMETHOD(CustomGeometry, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void BeginGeometry(uint, PrimitiveType)", asMETHOD(CustomGeometry, BeginGeometry),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void DefineVertex(const Vector3&in)", asMETHOD(CustomGeometry, DefineVertex),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void DefineNormal(const Vector3&in)", asMETHOD(CustomGeometry, DefineNormal),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void DefineColor(const Color&in)", asMETHOD(CustomGeometry, DefineColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void DefineTexCoord(const Vector2&in)", asMETHOD(CustomGeometry, DefineTexCoord),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void DefineTangent(const Vector4&in)", asMETHOD(CustomGeometry, DefineTangent),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void DefineGeometry(uint, PrimitiveType, uint, bool, bool, bool, bool)",
        asMETHOD(CustomGeometry, DefineGeometry), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Commit()", asMETHOD(CustomGeometry, Commit), asCALL_THISCALL);
    // Returns a handle into the stored vertex list that is selected by the two uint arguments;
    // edits made through it change the stored vertex directly.
    engine->RegisterObjectMethod(n, "CustomGeometryVertex@+ GetVertex(uint, uint)", asMETHOD(CustomGeometry, GetVertex),
        asCALL_THISCALL);
    // A get_/set_ pair with matching names becomes the single read/write script property
    // "dynamic".
    engine->RegisterObjectMethod(n, "void set_dynamic(bool)", asMETHOD(CustomGeometry, SetDynamic), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_dynamic() const", asMETHOD(CustomGeometry, IsDynamic), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_material(Material@+)", asFUNCTION(CustomGeometrySetMaterial),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool set_materials(uint, Material@+)", asFUNCTION(CustomGeometrySetMaterialAt),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Material@+ get_materials(uint) const", asFUNCTION(CustomGeometryGetMaterialAt),
        asCALL_CDECL_OBJLAST);
    // numGeometries is read/write, while numVertices has only an indexed getter and is therefore
    // read-only from script.
    engine->RegisterObjectMethod(n, "void set_numGeometries(uint)", asMETHOD(CustomGeometry, SetNumGeometries),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numGeometries() const", asMETHOD(CustomGeometry, GetNumGeometries),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numVertices(uint) const", asMETHOD(CustomGeometry, GetNumVertices),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Zone@+ get_zone() const", asFUNCTION(CustomGeometryGetZone), asCALL_CDECL_OBJLAST);
}

}
