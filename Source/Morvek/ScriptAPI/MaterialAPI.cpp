// Script classes of materials, techniques, passes and models.
#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/ValueAnimation.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Each script value is given the C++ enumerator itself, so values cross between scripts and engine
// with no translation. These enums have to exist before RegisterPass and RegisterMaterial run,
// since their declarations name BlendMode, CompareMode, PassLightingMode and CullMode.
void RegisterRenderStateEnums(asIScriptEngine* engine)
{
    engine->RegisterEnum("BlendMode");
    engine->RegisterEnumValue("BlendMode", "BLEND_REPLACE", BLEND_REPLACE);
    engine->RegisterEnumValue("BlendMode", "BLEND_ADD", BLEND_ADD);
    engine->RegisterEnumValue("BlendMode", "BLEND_MULTIPLY", BLEND_MULTIPLY);
    engine->RegisterEnumValue("BlendMode", "BLEND_ALPHA", BLEND_ALPHA);
    engine->RegisterEnumValue("BlendMode", "BLEND_ADDALPHA", BLEND_ADDALPHA);
    engine->RegisterEnumValue("BlendMode", "BLEND_PREMULALPHA", BLEND_PREMULALPHA);
    engine->RegisterEnumValue("BlendMode", "BLEND_INVDESTALPHA", BLEND_INVDESTALPHA);
    engine->RegisterEnumValue("BlendMode", "BLEND_SUBTRACT", BLEND_SUBTRACT);
    engine->RegisterEnumValue("BlendMode", "BLEND_SUBTRACTALPHA", BLEND_SUBTRACTALPHA);

    engine->RegisterEnum("CompareMode");
    engine->RegisterEnumValue("CompareMode", "CMP_ALWAYS", CMP_ALWAYS);
    engine->RegisterEnumValue("CompareMode", "CMP_EQUAL", CMP_EQUAL);
    engine->RegisterEnumValue("CompareMode", "CMP_NOTEQUAL", CMP_NOTEQUAL);
    engine->RegisterEnumValue("CompareMode", "CMP_LESS", CMP_LESS);
    engine->RegisterEnumValue("CompareMode", "CMP_LESSEQUAL", CMP_LESSEQUAL);
    engine->RegisterEnumValue("CompareMode", "CMP_GREATER", CMP_GREATER);
    engine->RegisterEnumValue("CompareMode", "CMP_GREATEREQUAL", CMP_GREATEREQUAL);

    engine->RegisterEnum("CullMode");
    engine->RegisterEnumValue("CullMode", "CULL_NONE", CULL_NONE);
    engine->RegisterEnumValue("CullMode", "CULL_CCW", CULL_CCW);
    engine->RegisterEnumValue("CullMode", "CULL_CW", CULL_CW);

    engine->RegisterEnum("PassLightingMode");
    engine->RegisterEnumValue("PassLightingMode", "LIGHTING_UNLIT", LIGHTING_UNLIT);
    engine->RegisterEnumValue("PassLightingMode", "LIGHTING_PERVERTEX", LIGHTING_PERVERTEX);
    engine->RegisterEnumValue("PassLightingMode", "LIGHTING_PERPIXEL", LIGHTING_PERPIXEL);
}

// Each get_/set_ pair below becomes one script property, so pass.blendMode = BLEND_ALPHA calls
// SetBlendMode and reading it calls GetBlendMode. All are bound straight to Pass members with
// asCALL_THISCALL, so no wrapper sits between script and engine. Shader names and define strings
// are taken as const String&in, as input only.
void RegisterPass(asIScriptEngine* engine)
{
    BindRefCountedMembers<Pass>(engine, "Pass");
    engine->RegisterObjectMethod("Pass", "void set_blendMode(BlendMode)", asMETHOD(Pass, SetBlendMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "BlendMode get_blendMode() const", asMETHOD(Pass, GetBlendMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_depthTestMode(CompareMode)", asMETHOD(Pass, SetDepthTestMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "CompareMode get_depthTestMode() const", asMETHOD(Pass, GetDepthTestMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_lightingMode(PassLightingMode)", asMETHOD(Pass, SetLightingMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "PassLightingMode get_lightingMode() const", asMETHOD(Pass, GetLightingMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_depthWrite(bool)", asMETHOD(Pass, SetDepthWrite), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "bool get_depthWrite() const", asMETHOD(Pass, GetDepthWrite), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_alphaMask(bool)", asMETHOD(Pass, SetAlphaMask), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "bool get_alphaMask() const", asMETHOD(Pass, GetAlphaMask), asCALL_THISCALL);
    // The script names sm3 and desktop map onto SetIsSM3/IsSM3 and SetIsDesktop/IsDesktop;
    // Technique gets the same pair of properties further down.
    engine->RegisterObjectMethod("Pass", "void set_sm3(bool)", asMETHOD(Pass, SetIsSM3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "bool get_sm3() const", asMETHOD(Pass, IsSM3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_desktop(bool)", asMETHOD(Pass, SetIsDesktop), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "bool get_desktop() const", asMETHOD(Pass, IsDesktop), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_vertexShader(const String&in)", asMETHOD(Pass, SetVertexShader),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "const String& get_vertexShader() const", asMETHOD(Pass, GetVertexShader),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_pixelShader(const String&in)", asMETHOD(Pass, SetPixelShader),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "const String& get_pixelShader() const", asMETHOD(Pass, GetPixelShader),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_vertexShaderDefines(const String&in)",
        asMETHOD(Pass, SetVertexShaderDefines), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "const String& get_vertexShaderDefines() const",
        asMETHOD(Pass, GetVertexShaderDefines), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "void set_pixelShaderDefines(const String&in)",
        asMETHOD(Pass, SetPixelShaderDefines), asCALL_THISCALL);
    engine->RegisterObjectMethod("Pass", "const String& get_pixelShaderDefines() const",
        asMETHOD(Pass, GetPixelShaderDefines), asCALL_THISCALL);
}

// Builds a script array of type Array<StringHash> from the technique's pass types at each call.
// The declaration returns a plain @ handle, so the engine takes over the reference the new array
// comes with and adds none; the script owns it.
CScriptArray* TechniqueGetPassTypes(const Technique* technique)
{
    return VectorToArray(technique->GetPassTypes(), "Array<StringHash>");
}

// The element type Array<Pass@> holds handles, so each element refers to one of the technique's
// own Pass objects rather than to a copy of it.
CScriptArray* TechniqueGetPasses(const Technique* technique)
{
    return VectorToHandleArray(technique->GetPasses(), "Array<Pass@>");
}

// CreatePass, GetPass and GetSupportedPass return Pass@+, so the engine adds a reference to the
// pass before a script holds it. Pass, registered just before, and StringHash have to be known
// types by now. Only the two array getters need wrappers, because they turn C++ vectors into
// script arrays.
void RegisterTechnique(asIScriptEngine* engine)
{
    BindResourceMembers<Technique>(engine, "Technique");
    engine->RegisterObjectMethod("Technique", "Pass@+ CreatePass(StringHash)", asMETHOD(Technique, CreatePass),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "void RemovePass(StringHash)", asMETHOD(Technique, RemovePass),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "bool HasPass(StringHash) const", asMETHOD(Technique, HasPass),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "Pass@+ GetPass(StringHash)", asMETHOD(Technique, GetPass),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "Pass@+ GetSupportedPass(StringHash)",
        asMETHOD(Technique, GetSupportedPass), asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "bool get_supported() const", asMETHOD(Technique, IsSupported),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "void set_sm3(bool)", asMETHOD(Technique, SetIsSM3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "bool get_sm3() const", asMETHOD(Technique, IsSM3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "void set_desktop(bool)", asMETHOD(Technique, SetIsDesktop),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "bool get_desktop() const", asMETHOD(Technique, IsDesktop),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "uint get_numPasses() const", asMETHOD(Technique, GetNumPasses),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Technique", "Array<StringHash>@ get_passTypes() const",
        asFUNCTION(TechniqueGetPassTypes), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Technique", "Array<Pass@>@ get_passes() const", asFUNCTION(TechniqueGetPasses),
        asCALL_CDECL_OBJLAST);
}

// Backs entry.technique = t. With a Technique@+ parameter the engine releases the script's own
// reference after the call, so once this returns only the entry's technique member keeps the
// pointer.
void TechniqueEntrySetTechnique(Technique* technique, TechniqueEntry* entry) { entry->technique = technique; }

// Gives the raw pointer held in the technique member; the @+ return makes the engine add the
// reference the script takes, leaving the entry's own untouched.
Technique* TechniqueEntryGetTechnique(const TechniqueEntry* entry) { return entry->technique.Get(); }

// Registered as opAssign, so a = b in script copies every member through TechniqueEntry's own
// assignment and returns the target, which lets chained assignments such as a = b = c work.
TechniqueEntry& TechniqueEntryAssign(const TechniqueEntry& other, TechniqueEntry* entry)
{
    *entry = other;
    return *entry;
}

// TechniqueEntry is a value type that scripts copy by value in sizeof(TechniqueEntry) bytes.
// qualityLevel and lodDistance are plain fields read and written at their byte offsets; technique
// goes through the two accessor functions above, which read it with Get() and assign it, rather
// than being exposed by offset.
void RegisterTechniqueEntry(asIScriptEngine* engine)
{
    engine->RegisterObjectType("TechniqueEntry", sizeof(TechniqueEntry), ValueTypeFlags<TechniqueEntry>());
    BindValueConstructors<TechniqueEntry>(engine, "TechniqueEntry");
    engine->RegisterObjectMethod("TechniqueEntry", "TechniqueEntry& opAssign(const TechniqueEntry&in)",
        asFUNCTION(TechniqueEntryAssign), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("TechniqueEntry", "void set_technique(Technique@+)",
        asFUNCTION(TechniqueEntrySetTechnique), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("TechniqueEntry", "Technique@+ get_technique() const",
        asFUNCTION(TechniqueEntryGetTechnique), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectProperty("TechniqueEntry", "int qualityLevel", asOFFSET(TechniqueEntry, qualityLevel));
    engine->RegisterObjectProperty("TechniqueEntry", "float lodDistance", asOFFSET(TechniqueEntry, lodDistance));
}

/// The script keeps the one reference the clone is created with.
Material* MaterialClone(const String& cloneName, const Material* material)
{
    // An empty cloneName comes from the script's default argument String(); what name the clone
    // then carries is decided inside Material::Clone.
    return material->Clone(cloneName).Detach();
}

// Backs the read-only indexed property material.techniqueEntries[i]. With two techniques, index 2
// fails the check: the running script gets an "Index out of bounds" exception and the shared empty
// entry is returned. Called while no script context is active, it returns the empty entry without
// any exception.
const TechniqueEntry& MaterialGetTechniqueEntry(unsigned index, const Material* material)
{
    // One entry that nothing changes, so that the reference stays valid after the exception.
    static const TechniqueEntry noEntry;
    if (index >= material->GetNumTechniques())
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Index out of bounds");
        return noEntry;
    }
    // In range, a reference into the material is returned; the const TechniqueEntry& declaration
    // lets scripts read the entry but not assign through it.
    return material->GetTechniqueEntry(index);
}

// Backs the string-indexed property material.shaderParameters["Name"] = value; the name and the
// Variant both arrive as const references.
void MaterialSetShaderParameter(const String& name, const Variant& value, Material* material)
{
    material->SetShaderParameter(name, value);
}

const Variant& MaterialGetShaderParameter(const String& name, const Material* material)
{
    return material->GetShaderParameter(name);
}

// Only the names are gathered, then sorted, so scripts see an order that does not depend on how
// the parameter container iterates: parameters added as B then A come back as [A, B]. Reserve
// sizes the vector once for the known count, and each call hands the script a new array it owns.
CScriptArray* MaterialGetShaderParameterNames(const Material* material)
{
    Vector<String> names;
    names.Reserve(material->GetShaderParameters().Size());
    for (auto i = material->GetShaderParameters().Begin(); i != material->GetShaderParameters().End(); ++i)
        names.Push(i->second_.name);
    Sort(names.Begin(), names.End());
    return VectorToArray(names);
}

// An out-of-range unit is dropped without an exception, e.g. unit == MAX_TEXTURE_UNITS does
// nothing; the check also keeps the cast to TextureUnit within the units the material has. Backs
// material.textures[unit] = tex.
void MaterialSetTexture(unsigned unit, Texture* texture, Material* material)
{
    if (unit < MAX_TEXTURE_UNITS)
        material->SetTexture(static_cast<TextureUnit>(unit), texture);
}

// Same bound as the setter: an out-of-range unit returns nullptr, which scripts receive as a null
// handle.
Texture* MaterialGetTexture(unsigned unit, const Material* material)
{
    return unit < MAX_TEXTURE_UNITS ? material->GetTexture(static_cast<TextureUnit>(unit)) : nullptr;
}

// Both wrappers pass Load's and Save's bool back unchanged, so scripts can test whether the XML
// element was read or written.
bool MaterialLoadXML(const XMLElement& source, Material* material) { return material->Load(source); }

bool MaterialSaveXML(XMLElement& dest, const Material* material) { return material->Save(dest); }

// This wrapper and the next share the script name SetUVTransform and differ only in the last
// argument: a Vector2 repeat reaches this one, a float reaches the uniform one, e.g.
// SetUVTransform(offset, 0.0f, 2.0f).
void MaterialSetUVTransform(const Vector2& offset, float rotation, const Vector2& repeat, Material* material)
{
    material->SetUVTransform(offset, rotation, repeat);
}

void MaterialSetUVTransformUniform(const Vector2& offset, float rotation, float repeat, Material* material)
{
    material->SetUVTransform(offset, rotation, repeat);
}

// Declarations here name Technique, TechniqueEntry and CullMode from this file, and XMLElement,
// Vector2, Variant, ValueAnimation, WrapMode, Texture, BiasParameters and Scene, which have to be
// registered before this runs, since AngelScript rejects a declaration naming an unknown type.
// Methods the C++ class exposes directly use asMETHOD; the rest go through the wrappers above with
// the material passed last.
void RegisterMaterial(asIScriptEngine* engine)
{
    BindResourceMembers<Material>(engine, "Material");
    engine->RegisterObjectMethod("Material", "bool Load(const XMLElement&in)", asFUNCTION(MaterialLoadXML),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "bool Save(XMLElement&in) const", asFUNCTION(MaterialSaveXML),
        asCALL_CDECL_OBJLAST);
    // Default arguments live in the script declaration: SetTechnique(0, tech) is compiled as
    // SetTechnique(0, tech, 0, 0.0), so the C++ method always receives all four values.
    engine->RegisterObjectMethod("Material",
        "void SetTechnique(uint, Technique@+, uint qualityLevel = 0, float lodDistance = 0.0)",
        asMETHOD(Material, SetTechnique), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void SetUVTransform(const Vector2&in, float, const Vector2&in)",
        asFUNCTION(MaterialSetUVTransform), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "void SetUVTransform(const Vector2&in, float, float)",
        asFUNCTION(MaterialSetUVTransformUniform), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "void RemoveShaderParameter(const String&in)",
        asMETHOD(Material, RemoveShaderParameter), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void SortTechniques()", asMETHOD(Material, SortTechniques),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "Material@ Clone(const String&in cloneName = String()) const",
        asFUNCTION(MaterialClone), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material",
        "void SetShaderParameterAnimation(const String&in, ValueAnimation@+, WrapMode wrapMode = WM_LOOP, "
        "float speed = 1.0f)",
        asMETHOD(Material, SetShaderParameterAnimation), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "ValueAnimation@+ GetShaderParameterAnimation(const String&in) const",
        asMETHOD(Material, GetShaderParameterAnimation), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void SetShaderParameterAnimationWrapMode(const String&in, WrapMode)",
        asMETHOD(Material, SetShaderParameterAnimationWrapMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "WrapMode GetShaderParameterAnimationWrapMode(const String&in) const",
        asMETHOD(Material, GetShaderParameterAnimationWrapMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void SetShaderParameterAnimationSpeed(const String&in, float)",
        asMETHOD(Material, SetShaderParameterAnimationSpeed), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "float GetShaderParameterAnimationSpeed(const String&in) const",
        asMETHOD(Material, GetShaderParameterAnimationSpeed), asCALL_THISCALL);

    // numTechniques is read-write: assigning it calls SetNumTechniques, and get_techniqueEntries
    // checks its index against GetNumTechniques.
    engine->RegisterObjectMethod("Material", "void set_numTechniques(uint)", asMETHOD(Material, SetNumTechniques),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "uint get_numTechniques() const", asMETHOD(Material, GetNumTechniques),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "Technique@+ get_techniques(uint)", asMETHOD(Material, GetTechnique),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "const TechniqueEntry& get_techniqueEntries(uint) const",
        asFUNCTION(MaterialGetTechniqueEntry), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "void set_shaderParameters(const String&in, const Variant&in)",
        asFUNCTION(MaterialSetShaderParameter), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "const Variant& get_shaderParameters(const String&in) const",
        asFUNCTION(MaterialGetShaderParameter), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "Array<String>@ get_shaderParameterNames() const",
        asFUNCTION(MaterialGetShaderParameterNames), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "void set_textures(uint, Texture@+)", asFUNCTION(MaterialSetTexture),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "Texture@+ get_textures(uint) const", asFUNCTION(MaterialGetTexture),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Material", "bool get_occlusion()", asMETHOD(Material, GetOcclusion), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void set_cullMode(CullMode)", asMETHOD(Material, SetCullMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "CullMode get_cullMode() const", asMETHOD(Material, GetCullMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void set_shadowCullMode(CullMode)", asMETHOD(Material, SetShadowCullMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "CullMode get_shadowCullMode() const",
        asMETHOD(Material, GetShadowCullMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void set_depthBias(const BiasParameters&in)",
        asMETHOD(Material, SetDepthBias), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "const BiasParameters& get_depthBias() const",
        asMETHOD(Material, GetDepthBias), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "uint get_numUsedTextureUnits() const",
        asMETHOD(Material, GetNumUsedTextureUnits), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "void set_scene(Scene@+)", asMETHOD(Material, SetScene), asCALL_THISCALL);
    engine->RegisterObjectMethod("Material", "Scene@+ get_scene() const", asMETHOD(Material, GetScene),
        asCALL_THISCALL);
}

// Forwards to the static member so scripts can call it as a global function; TextureUnit must
// already be a registered script type.
String GetTextureUnitName(TextureUnit unit) { return Material::GetTextureUnitName(unit); }

// Same ownership pattern as MaterialClone: Detach hands over the clone's single reference, and the
// Model@ return, without +, keeps the engine from adding another.
Model* ModelClone(const String& cloneName, const Model* model) { return model->Clone(cloneName).Detach(); }

// Returns the address of the skeleton that GetSkeleton refers to, not a copy, so the script handle
// points into the model's own data.
Skeleton* ModelGetSkeleton(Model* model) { return &model->GetSkeleton(); }

// With Material@+ on the return, the engine adds the reference the script holds.
Material* RendererGetDefaultMaterial(const Renderer* renderer) { return renderer->GetDefaultMaterial(); }

}

// The order follows the type dependencies: the enums before Pass, Pass before Technique (Pass@+
// returns), Technique before TechniqueEntry (Technique@+ accessors), and TechniqueEntry before
// Material (get_techniqueEntries). Swapping two steps makes the later declarations name a type
// that does not yet exist, and AngelScript rejects them.
void BindMaterialScriptApi(asIScriptEngine* engine)
{
    RegisterRenderStateEnums(engine);
    RegisterPass(engine);
    RegisterTechnique(engine);
    RegisterTechniqueEntry(engine);
    RegisterMaterial(engine);
    engine->RegisterGlobalFunction("String GetTextureUnitName(TextureUnit)", asFUNCTION(GetTextureUnitName),
        asCALL_CDECL);
}

// get_boundingBox and get_skeleton name BoundingBox and Skeleton, so those types must be
// registered first. get_numGeometryLodLevels takes an index, so scripts write
// model.numGeometryLodLevels[i]; Clone defaults the name to an empty String().
void BindModelScriptApi(asIScriptEngine* engine)
{
    BindResourceMembers<Model>(engine, "Model");
    engine->RegisterObjectMethod("Model", "Model@ Clone(const String&in cloneName = String()) const",
        asFUNCTION(ModelClone), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Model", "const BoundingBox& get_boundingBox() const", asMETHOD(Model, GetBoundingBox),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Model", "Skeleton@+ get_skeleton()", asFUNCTION(ModelGetSkeleton),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Model", "uint get_numGeometries() const", asMETHOD(Model, GetNumGeometries),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Model", "uint get_numGeometryLodLevels(uint) const",
        asMETHOD(Model, GetNumGeometryLodLevels), asCALL_THISCALL);
    engine->RegisterObjectMethod("Model", "uint get_numMorphs() const", asMETHOD(Model, GetNumMorphs), asCALL_THISCALL);
}

// Adds a method to the existing Renderer type, so this has to run after Renderer is registered and
// after BindMaterialScriptApi has registered Material.
void BindRendererMaterialScriptApi(asIScriptEngine* engine)
{
    engine->RegisterObjectMethod("Renderer", "Material@+ get_defaultMaterial() const",
        asFUNCTION(RendererGetDefaultMaterial), asCALL_CDECL_OBJLAST);
}

}
