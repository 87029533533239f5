// The member families of the graphics script API (drawables, static models, textures) and the registering
// functions that BindGraphicsScriptApi calls in its fixed order.
#pragma once

#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace GraphicsAPI
{

// Adapters take the script object last and go through the engine base class, so that every class of a family
// shares the engine operation.

/// The reference behaviours of records that live inside an engine object: handles neither own nor count.
inline void NoReference(void* /*record*/) {}

// The camera comes first and the drawable last to fit asCALL_CDECL_OBJLAST. The static_cast
// compiles only when Drawable is an accessible base of T, and nothing is checked at run time.
template <class T> bool DrawableIsInView(Camera* camera, const T* drawable)
{
    // Calls the camera overload of IsInView, not the no-argument one that DrawableGetInView uses.
    return static_cast<const Drawable*>(drawable)->IsInView(camera);
}

template <class T> bool DrawableGetInView(const T* drawable)
{
    // Backs the read-only script property inView, since no set_inView is registered.
    return static_cast<const Drawable*>(drawable)->IsInView();
}

template <class T> Zone* DrawableGetZone(const T* drawable)
{
    // Used only by BindStaticModelMembers, so the zone property appears on static-model families
    // but not on types bound with BindDrawableMembers alone.
    return static_cast<const Drawable*>(drawable)->GetZone();
}

// Resolved through GPUObject, so it compiles only for texture classes with GPUObject as an
// accessible base. It pairs with TextureGetDataLost, which backs the read-only dataLost property.
template <class T> void TextureClearDataLost(T* texture) { static_cast<GPUObject*>(texture)->ClearDataLost(); }
template <class T> bool TextureGetDataLost(const T* texture)
{
    return static_cast<const GPUObject*>(texture)->IsDataLost();
}

/// Coordinates outside the three of the table are ignored.
template <class T> void TextureSetAddressMode(TextureCoordinate coord, TextureAddressMode mode, T* texture)
{
    // Bounds the enum value a script passes: anything below COORD_U, or equal to or above
    // MAX_COORDS, makes the call do nothing instead of reaching SetAddressMode.
    if (coord >= COORD_U && coord < MAX_COORDS)
        static_cast<Texture*>(texture)->SetAddressMode(coord, mode);
}

/// ADDRESS_WRAP for coordinates outside the table.
template <class T> TextureAddressMode TextureGetAddressMode(TextureCoordinate coord, const T* texture)
{
    // Uses the same bounds as the setter, so any coordinate the setter drops reads back as the
    // fallback instead of being passed on.
    if (coord < COORD_U || coord >= MAX_COORDS)
        return ADDRESS_WRAP;
    return static_cast<const Texture*>(texture)->GetAddressMode(coord);
}

// Takes the backup as a Texture pointer, matching the "Texture@+" parameter in the script
// declaration. Other texture classes reach it through the casts BindSubclassCasts registers.
template <class T> void TextureSetBackupTexture(Texture* backup, T* texture)
{
    static_cast<Texture*>(texture)->SetBackupTexture(backup);
}

template <class T> void StaticModelSetMaterial(Material* material, T* model)
{
    // The single-argument SetMaterial. In script it is the plain material property, unlike the
    // indexed materials property below.
    static_cast<StaticModel*>(model)->SetMaterial(material);
}

template <class T> bool StaticModelSetMaterialAt(unsigned index, Material* material, T* model)
{
    // The indexed SetMaterial overload. Its bool result is kept in the script declaration, so
    // scripts can read whether the call succeeded.
    return static_cast<StaticModel*>(model)->SetMaterial(index, material);
}

template <class T> Material* StaticModelGetMaterialAt(unsigned index, const T* model)
{
    return static_cast<const StaticModel*>(model)->GetMaterial(index);
}

// Registered only when BindStaticModelMembers is called with registerSetModel set.
template <class T> void StaticModelSetModel(Model* m, T* model) { static_cast<StaticModel*>(model)->SetModel(m); }
template <class T> Model* StaticModelGetModel(const T* model)
{
    return static_cast<const StaticModel*>(model)->GetModel();
}

template <class T> void StaticModelApplyMaterialList(const String& fileName, T* model)
{
    // The script declaration gives fileName a default, so scripts may call ApplyMaterialList()
    // with no argument.
    static_cast<StaticModel*>(model)->ApplyMaterialList(fileName);
}

template <class T> unsigned StaticModelGetNumGeometries(const T* model)
{
    return static_cast<const StaticModel*>(model)->GetNumGeometries();
}

}

/// The Component members (with the node getter and debug drawing), the casts with "Drawable" and the drawable
/// members. Needs Camera and BoundingBox.
template <class T> void BindDrawableMembers(asIScriptEngine* engine, const char* className)
{
    using namespace GraphicsAPI;
    // Runs first because every registration below adds to className. The two true arguments pick
    // the node getter and debug drawing.
    BindComponentMembers<T>(engine, className, true, true);
    // Makes handles of this class and "Drawable" convertible in script. For the Drawable class
    // itself, both names are the same.
    BindSubclassCasts<Drawable, T>(engine, "Drawable", className);

    const char* n = className;
    // The declaration names Camera, so this template can run only after the camera step of
    // BindGraphicsScriptApi.
    engine->RegisterObjectMethod(n, "bool IsInView(Camera@+) const", asFUNCTION(DrawableIsInView<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool get_inView() const", asFUNCTION(DrawableGetInView<T>), asCALL_CDECL_OBJLAST);
    // Member pointers taken through T reach the inherited Drawable accessors directly, so plain
    // get/set pairs need no adapter. Only calls that need a cast or a check go through
    // GraphicsAPI.
    engine->RegisterObjectMethod(n, "void set_castShadows(bool)", asMETHOD(T, SetCastShadows), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_castShadows() const", asMETHOD(T, GetCastShadows), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_occluder(bool)", asMETHOD(T, SetOccluder), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_occluder() const", asMETHOD(T, IsOccluder), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_occludee(bool)", asMETHOD(T, SetOccludee), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_occludee() const", asMETHOD(T, IsOccludee), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_drawDistance(float)", asMETHOD(T, SetDrawDistance), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_drawDistance() const", asMETHOD(T, GetDrawDistance), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_shadowDistance(float)", asMETHOD(T, SetShadowDistance), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_shadowDistance() const", asMETHOD(T, GetShadowDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_lodBias(float)", asMETHOD(T, SetLodBias), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_lodBias() const", asMETHOD(T, GetLodBias), asCALL_THISCALL);
    // The mask properties are plain uint bit masks. DEFAULT_VIEWMASK and DEFAULT_LIGHTMASK are
    // registered as script constants alongside the drawable constants.
    engine->RegisterObjectMethod(n, "void set_viewMask(uint)", asMETHOD(T, SetViewMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_viewMask() const", asMETHOD(T, GetViewMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_lightMask(uint)", asMETHOD(T, SetLightMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_lightMask() const", asMETHOD(T, GetLightMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_shadowMask(uint)", asMETHOD(T, SetShadowMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_shadowMask() const", asMETHOD(T, GetShadowMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_zoneMask(uint)", asMETHOD(T, SetZoneMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_zoneMask() const", asMETHOD(T, GetZoneMask), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_maxLights(uint)", asMETHOD(T, SetMaxLights), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_maxLights() const", asMETHOD(T, GetMaxLights), asCALL_THISCALL);
    // Returns a const reference, so script code reads the box but cannot change it through this
    // property.
    engine->RegisterObjectMethod(n, "const BoundingBox& get_boundingBox() const", asMETHOD(T, GetBoundingBox),
        asCALL_THISCALL);
    // Recomputed when dirty, hence not const.
    engine->RegisterObjectMethod(n, "const BoundingBox& get_worldBoundingBox()", asMETHOD(T, GetWorldBoundingBox),
        asCALL_THISCALL);
}

/// A reference type without factory whose handles point into an owner's storage (bones, custom geometry
/// vertices): scripts never create one and use it only while its owner keeps it.
inline void RegisterUncountedType(asIScriptEngine* engine, const char* className)
{
    // A size of 0 fits asOBJ_REF types, whose memory the application supplies. With no factory
    // registered, scripts can hold handles but never declare one.
    engine->RegisterObjectType(className, 0, asOBJ_REF);
    // AngelScript requires both ADDREF and RELEASE for a counted reference type. Mapping both to
    // the no-op satisfies that without tying the record's lifetime to script handles.
    engine->RegisterObjectBehaviour(className, asBEHAVE_ADDREF, "void f()", asFUNCTION(GraphicsAPI::NoReference),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(className, asBEHAVE_RELEASE, "void f()", asFUNCTION(GraphicsAPI::NoReference),
        asCALL_CDECL_OBJLAST);
}

/// The drawable members, the casts with "StaticModel" and the static model members; the model setter only with
/// registerSetModel (animated models register their own). Needs Model, Material and Zone.
template <class T> void BindStaticModelMembers(asIScriptEngine* engine, const char* className, bool registerSetModel)
{
    using namespace GraphicsAPI;
    // Registers the drawable members first, so a static model also gets every Drawable property
    // and the Drawable casts.
    BindDrawableMembers<T>(engine, className);
    // Adds casts between the class and "StaticModel" on top of the Drawable casts from the line
    // above.
    BindSubclassCasts<StaticModel, T>(engine, "StaticModel", className);

    const char* n = className;
    engine->RegisterObjectMethod(n, "void ApplyMaterialList(const String&in fileName = String())",
        asFUNCTION(StaticModelApplyMaterialList<T>), asCALL_CDECL_OBJLAST);
    // Without the flag, get_model is still registered, so model stays read-only unless the class
    // registers its own set_model.
    if (registerSetModel)
        engine->RegisterObjectMethod(n, "void set_model(Model@+)", asFUNCTION(StaticModelSetModel<T>),
            asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Model@+ get_model() const", asFUNCTION(StaticModelGetModel<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_material(Material@+)", asFUNCTION(StaticModelSetMaterial<T>),
        asCALL_CDECL_OBJLAST);
    // An indexed setter, so scripts write model.materials[i] = mat. The single-argument
    // set_material above backs the separate material property.
    engine->RegisterObjectMethod(n, "bool set_materials(uint, Material@+)", asFUNCTION(StaticModelSetMaterialAt<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Material@+ get_materials(uint) const", asFUNCTION(StaticModelGetMaterialAt<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint get_numGeometries() const", asFUNCTION(StaticModelGetNumGeometries<T>),
        asCALL_CDECL_OBJLAST);
    // Placed here rather than in BindDrawableMembers, and it needs Zone to be registered first.
    engine->RegisterObjectMethod(n, "Zone@+ get_zone() const", asFUNCTION(DrawableGetZone<T>), asCALL_CDECL_OBJLAST);
}

/// The resource members with both factories, the casts with "Texture" and the texture members. Needs the
/// texture enums.
template <class T> void BindTextureMembers(asIScriptEngine* engine, const char* className)
{
    using namespace GraphicsAPI;
    // Runs first so the resource members and factories exist before the texture methods are added
    // to className.
    BindResourceMembers<T>(engine, className);
    // Lets handles of this class convert to and from "Texture", which set_backupTexture and
    // get_backupTexture use.
    BindSubclassCasts<Texture, T>(engine, "Texture", className);

    const char* n = className;
    engine->RegisterObjectMethod(n, "void SetNumLevels(uint)", asMETHOD(T, SetNumLevels), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void ClearDataLost()", asFUNCTION(TextureClearDataLost<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "TextureUsage get_usage() const", asMETHOD(T, GetUsage), asCALL_THISCALL);
    // The format is handed to scripts as a plain uint, with no enum type.
    engine->RegisterObjectMethod(n, "uint get_format() const", asMETHOD(T, GetFormat), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_compressed() const", asMETHOD(T, IsCompressed), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_levels() const", asMETHOD(T, GetLevels), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_width() const", asMETHOD(T, GetWidth), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_height() const", asMETHOD(T, GetHeight), asCALL_THISCALL);
    // Indexed by mip level, read in script as tex.levelWidth[level].
    engine->RegisterObjectMethod(n, "int get_levelWidth(uint) const", asMETHOD(T, GetLevelWidth), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_levelHeight(uint) const", asMETHOD(T, GetLevelHeight), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_filterMode(TextureFilterMode)", asMETHOD(T, SetFilterMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "TextureFilterMode get_filterMode() const", asMETHOD(T, GetFilterMode),
        asCALL_THISCALL);
    // An indexed property: scripts write tex.addressMode[COORD_U] = ADDRESS_WRAP. The index goes
    // through the range check in TextureSetAddressMode.
    engine->RegisterObjectMethod(n, "void set_addressMode(TextureCoordinate, TextureAddressMode)",
        asFUNCTION(TextureSetAddressMode<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "TextureAddressMode get_addressMode(TextureCoordinate) const",
        asFUNCTION(TextureGetAddressMode<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_borderColor(const Color&in)", asMETHOD(T, SetBorderColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Color& get_borderColor() const", asMETHOD(T, GetBorderColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_sRGB(bool)", asMETHOD(T, SetSRGB), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_sRGB() const", asMETHOD(T, GetSRGB), asCALL_THISCALL);
    // The setter goes through an adapter, while the getter below binds GetBackupTexture directly,
    // since its return type already matches "Texture@+".
    engine->RegisterObjectMethod(n, "void set_backupTexture(Texture@+)", asFUNCTION(TextureSetBackupTexture<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Texture@+ get_backupTexture() const", asMETHOD(T, GetBackupTexture),
        asCALL_THISCALL);
    // An indexed property on the first int, read in script as tex.mipsToSkip[i].
    engine->RegisterObjectMethod(n, "void set_mipsToSkip(int, int)", asMETHOD(T, SetMipsToSkip), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_mipsToSkip(int) const", asMETHOD(T, GetMipsToSkip), asCALL_THISCALL);
    // Read-only in script. It is cleared through the ClearDataLost method registered above.
    engine->RegisterObjectMethod(n, "bool get_dataLost() const", asFUNCTION(TextureGetDataLost<T>),
        asCALL_CDECL_OBJLAST);
}

/// Parts of the graphics area, called by BindGraphicsScriptApi in its order (see GraphicsAPI.cpp).
void RegisterSkeletonAPI(asIScriptEngine* engine);
// Camera is registered at step 3, before BindDrawableMembers, whose IsInView declaration names it.
void RegisterCameraAPI(asIScriptEngine* engine);
void RegisterRenderPathAPI(asIScriptEngine* engine);
// Must run before RegisterTextureAPI and BindTextureMembers, because their declarations name
// TextureUsage, TextureFilterMode, TextureCoordinate and TextureAddressMode.
void RegisterTextureEnums(asIScriptEngine* engine);
void RegisterTextureAPI(asIScriptEngine* engine);
void RegisterViewportAPI(asIScriptEngine* engine);
void RegisterRenderSurfaceAPI(asIScriptEngine* engine);
void RegisterTextureClassesAPI(asIScriptEngine* engine);
void RegisterTextureFormatsAPI(asIScriptEngine* engine);
// Runs just before BindMaterialScriptApi in the same step, which expects "BiasParameters" to
// exist.
void RegisterBiasParametersAPI(asIScriptEngine* engine);
/// "AnimationTriggerPoint" and "Animation".
void RegisterAnimationAPI(asIScriptEngine* engine);
void RegisterLightAPI(asIScriptEngine* engine);
// Runs at step 11, ahead of the StaticModel step, because BindStaticModelMembers declares "Zone@+
// get_zone()".
void RegisterZoneAPI(asIScriptEngine* engine);
/// "AnimationState" and "AnimatedModel".
void RegisterAnimatedModelAPI(asIScriptEngine* engine);
/// "AnimationController".
void RegisterAnimationControllerAPI(asIScriptEngine* engine);
void RegisterGraphicsAPI(asIScriptEngine* engine);
// Registers "Renderer" before BindRendererMaterialScriptApi adds defaultMaterial to it.
void RegisterRendererAPI(asIScriptEngine* engine);

}
