/*
 * Registers the renderer's script interface with an AngelScript engine: the render-path enums,
 * RenderTargetInfo and RenderPathCommand as value types, RenderPath, Viewport and Renderer as
 * handle types, and the quality constants. The free functions in the anonymous namespace adapt C++
 * members whose shape doesn't fit a script declaration: enum-to-index casts, bounds-checked
 * element getters that fall back to static defaults, factories, and const wrappers. Order matters,
 * because a script declaration can only name types and enums that are already registered.
 * RegisterRenderPathAPI therefore lays down the enums first, then the two value types, then
 * RenderPath, which uses both in its signatures.
 */
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Sets a script exception on the context running the current call. AngelScript raises it only
// after the registered function returns, so callers must still return a valid value. Outside a
// script call there is no active context, nothing is raised, and a C++ caller just gets the
// fallback value.
void RaiseIndexOutOfBounds()
{
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Index out of bounds");
}

// Render paths

void RegisterEnumValue(asIScriptEngine* engine, const char* enumName, const char* name, int value)
{
    // Forwards to the engine unchanged. The enum named by enumName must already exist through
    // RegisterEnum, which is why each block below calls RegisterEnum first.
    engine->RegisterEnumValue(enumName, name, value);
}

// Registers four script enums using the C++ value behind each name, so a script constant and its
// C++ counterpart compare equal across the boundary. This must run before RenderTargetInfo and
// RenderPathCommand, whose declarations name RenderTargetSizeMode, RenderCommandType,
// RenderCommandSortMode and TextureUnit.
void RegisterRenderPathEnums(asIScriptEngine* engine)
{
    engine->RegisterEnum("RenderCommandType");
    RegisterEnumValue(engine, "RenderCommandType", "CMD_NONE", CMD_NONE);
    RegisterEnumValue(engine, "RenderCommandType", "CMD_CLEAR", CMD_CLEAR);
    RegisterEnumValue(engine, "RenderCommandType", "CMD_SCENEPASS", CMD_SCENEPASS);
    RegisterEnumValue(engine, "RenderCommandType", "CMD_QUAD", CMD_QUAD);
    RegisterEnumValue(engine, "RenderCommandType", "CMD_FORWARDLIGHTS", CMD_FORWARDLIGHTS);
    RegisterEnumValue(engine, "RenderCommandType", "CMD_LIGHTVOLUMES", CMD_LIGHTVOLUMES);
    RegisterEnumValue(engine, "RenderCommandType", "CMD_RENDERUI", CMD_RENDERUI);

    engine->RegisterEnum("RenderCommandSortMode");
    RegisterEnumValue(engine, "RenderCommandSortMode", "SORT_FRONTTOBACK", SORT_FRONTTOBACK);
    RegisterEnumValue(engine, "RenderCommandSortMode", "SORT_BACKTOFRONT", SORT_BACKTOFRONT);

    engine->RegisterEnum("RenderTargetSizeMode");
    RegisterEnumValue(engine, "RenderTargetSizeMode", "SIZE_ABSOLUTE", SIZE_ABSOLUTE);
    RegisterEnumValue(engine, "RenderTargetSizeMode", "SIZE_VIEWPORTDIVISOR", SIZE_VIEWPORTDIVISOR);
    RegisterEnumValue(engine, "RenderTargetSizeMode", "SIZE_VIEWPORTMULTIPLIER", SIZE_VIEWPORTMULTIPLIER);

    // The deferred buffers share the units of the diffuse and normal maps; the counts are values of the enum too.
    const char* unit = "TextureUnit";
    engine->RegisterEnum(unit);
    RegisterEnumValue(engine, unit, "TU_DIFFUSE", TU_DIFFUSE);
    RegisterEnumValue(engine, unit, "TU_NORMAL", TU_NORMAL);
    RegisterEnumValue(engine, unit, "TU_SPECULAR", TU_SPECULAR);
    RegisterEnumValue(engine, unit, "TU_EMISSIVE", TU_EMISSIVE);
    RegisterEnumValue(engine, unit, "TU_ENVIRONMENT", TU_ENVIRONMENT);
    RegisterEnumValue(engine, unit, "TU_LIGHTRAMP", TU_LIGHTRAMP);
    RegisterEnumValue(engine, unit, "TU_LIGHTSHAPE", TU_LIGHTSHAPE);
    RegisterEnumValue(engine, unit, "TU_SHADOWMAP", TU_SHADOWMAP);
    RegisterEnumValue(engine, unit, "TU_FACESELECT", TU_FACESELECT);
    RegisterEnumValue(engine, unit, "TU_INDIRECTION", TU_INDIRECTION);
    RegisterEnumValue(engine, unit, "TU_ALBEDOBUFFER", TU_ALBEDOBUFFER);
    RegisterEnumValue(engine, unit, "TU_NORMALBUFFER", TU_NORMALBUFFER);
    RegisterEnumValue(engine, unit, "TU_DEPTHBUFFER", TU_DEPTHBUFFER);
    RegisterEnumValue(engine, unit, "TU_LIGHTBUFFER", TU_LIGHTBUFFER);
    RegisterEnumValue(engine, unit, "TU_VOLUMEMAP", TU_VOLUMEMAP);
    RegisterEnumValue(engine, unit, "TU_ZONE", TU_ZONE);
    // The three counts are plain enum values to scripts, so they pass through the textureNames
    // accessors like any other TextureUnit would.
    RegisterEnumValue(engine, unit, "MAX_MATERIAL_TEXTURE_UNITS", MAX_MATERIAL_TEXTURE_UNITS);
    RegisterEnumValue(engine, unit, "MAX_NAMED_TEXTURE_UNITS", MAX_NAMED_TEXTURE_UNITS);
    RegisterEnumValue(engine, unit, "MAX_TEXTURE_UNITS", MAX_TEXTURE_UNITS);
}

// Setter behind the indexed property textureNames. A script line cmd.textureNames[TU_DIFFUSE] =
// "viewport" arrives here with unit TU_DIFFUSE, the string, and the command last, as
// asCALL_CDECL_OBJLAST passes it. The enum becomes the unsigned slot index that SetTextureName
// takes, and this wrapper adds no range check of its own.
void RenderPathCommandSetTextureName(TextureUnit unit, const String& name, RenderPathCommand* command)
{
    command->SetTextureName((unsigned)unit, name);
}

// Getter side of textureNames. It returns the command's stored string by reference, so this
// wrapper makes no copy.
const String& RenderPathCommandGetTextureName(TextureUnit unit, const RenderPathCommand* command)
{
    return command->GetTextureName((unsigned)unit);
}

// Factory for the script expression RenderPath(). Its declaration returns @+, so the engine adds
// its own reference to the new object on return.
RenderPath* CreateRenderPath() { return new RenderPath(); }

/// The clone goes to the script with the reference it owns.
RenderPath* RenderPathClone(const RenderPath* renderPath) { return renderPath->Clone().Detach(); }

/// Past the end the script stops with "Index out of bounds" and reads a default record that nothing changes.
const RenderTargetInfo& RenderPathGetRenderTarget(unsigned index, RenderPath* renderPath)
{
    // A non-null pointer is passed straight through as a reference into the path's own list. The
    // script sees it as const, so edits have to go through set_renderTargets.
    if (const RenderTargetInfo* info = renderPath->GetRenderTarget(index))
        return *info;
    RaiseIndexOutOfBounds();
    // Static so the reference outlives this call, since a local would dangle once the script reads
    // it. Because it is const, a script can't change it and affect later fallbacks.
    static const RenderTargetInfo none;
    return none;
}

// Same pattern as the render-target getter: a reference into the path when the index resolves,
// otherwise an exception and a shared default. A script edits a command by copy and write-back,
// for example RenderPathCommand c = rp.commands[0]; c.enabled = false; rp.commands[0] = c;
const RenderPathCommand& RenderPathGetCommand(unsigned index, RenderPath* renderPath)
{
    if (const RenderPathCommand* command = renderPath->GetCommand(index))
        return *command;
    RaiseIndexOutOfBounds();
    static const RenderPathCommand none;
    return none;
}

// Exposes RenderTargetInfo as a value type of its C++ size. Its properties are bound by field
// offset, so scripts read and write the struct's memory directly. opAssign uses the C++ copy
// assignment, which is what lets script code copy a target returned by get_renderTargets.
void RegisterRenderTargetInfo(asIScriptEngine* engine)
{
    const char* n = "RenderTargetInfo";
    engine->RegisterObjectType(n, sizeof(RenderTargetInfo), ValueTypeFlags<RenderTargetInfo>());
    BindValueConstructors<RenderTargetInfo>(engine, n);
    engine->RegisterObjectMethod(n, "RenderTargetInfo& opAssign(const RenderTargetInfo&in)",
        asMETHODPR(RenderTargetInfo, operator=, (const RenderTargetInfo&), RenderTargetInfo&), asCALL_THISCALL);
    // Each asOFFSET entry ties a script name to a field offset. The declared script type must
    // match the C++ field's type, because the engine accesses that memory as the declared type.
    engine->RegisterObjectProperty(n, "String name", asOFFSET(RenderTargetInfo, name_));
    engine->RegisterObjectProperty(n, "String tag", asOFFSET(RenderTargetInfo, tag_));
    engine->RegisterObjectProperty(n, "uint format", asOFFSET(RenderTargetInfo, format_));
    engine->RegisterObjectProperty(n, "Vector2 size", asOFFSET(RenderTargetInfo, size_));
    engine->RegisterObjectProperty(n, "RenderTargetSizeMode sizeMode", asOFFSET(RenderTargetInfo, sizeMode_));
    engine->RegisterObjectProperty(n, "bool enabled", asOFFSET(RenderTargetInfo, enabled_));
    engine->RegisterObjectProperty(n, "bool filtered", asOFFSET(RenderTargetInfo, filtered_));
    engine->RegisterObjectProperty(n, "bool sRGB", asOFFSET(RenderTargetInfo, sRGB_));
    engine->RegisterObjectProperty(n, "bool persistent", asOFFSET(RenderTargetInfo, persistent_));
}

// Plain fields become offset properties. Fields kept behind C++ accessors (texture names, shader
// parameters, outputs, depth-stencil name) become get_/set_ pairs, which AngelScript turns into
// properties. Pairs that take a key become indexed properties, such as
// cmd.shaderParameters["Name"].
void RegisterRenderPathCommand(asIScriptEngine* engine)
{
    const char* n = "RenderPathCommand";
    engine->RegisterObjectType(n, sizeof(RenderPathCommand), ValueTypeFlags<RenderPathCommand>());
    BindValueConstructors<RenderPathCommand>(engine, n);
    engine->RegisterObjectProperty(n, "String tag", asOFFSET(RenderPathCommand, tag_));
    engine->RegisterObjectProperty(n, "RenderCommandType type", asOFFSET(RenderPathCommand, type_));
    engine->RegisterObjectProperty(n, "RenderCommandSortMode sortMode", asOFFSET(RenderPathCommand, sortMode_));
    engine->RegisterObjectProperty(n, "String pass", asOFFSET(RenderPathCommand, pass_));
    engine->RegisterObjectProperty(n, "String metadata", asOFFSET(RenderPathCommand, metadata_));
    engine->RegisterObjectProperty(n, "uint clearFlags", asOFFSET(RenderPathCommand, clearFlags_));
    engine->RegisterObjectProperty(n, "Color clearColor", asOFFSET(RenderPathCommand, clearColor_));
    engine->RegisterObjectProperty(n, "float clearDepth", asOFFSET(RenderPathCommand, clearDepth_));
    engine->RegisterObjectProperty(n, "uint clearStencil", asOFFSET(RenderPathCommand, clearStencil_));
    engine->RegisterObjectProperty(n, "bool enabled", asOFFSET(RenderPathCommand, enabled_));
    engine->RegisterObjectProperty(n, "bool useFogColor", asOFFSET(RenderPathCommand, useFogColor_));
    engine->RegisterObjectProperty(n, "bool markToStencil", asOFFSET(RenderPathCommand, markToStencil_));
    engine->RegisterObjectProperty(n, "bool vertexLights", asOFFSET(RenderPathCommand, vertexLights_));
    engine->RegisterObjectProperty(n, "bool useLitBase", asOFFSET(RenderPathCommand, useLitBase_));
    engine->RegisterObjectProperty(n, "String vertexShaderName", asOFFSET(RenderPathCommand, vertexShaderName_));
    engine->RegisterObjectProperty(n, "String pixelShaderName", asOFFSET(RenderPathCommand, pixelShaderName_));
    engine->RegisterObjectProperty(n, "String vertexShaderDefines", asOFFSET(RenderPathCommand, vertexShaderDefines_));
    engine->RegisterObjectProperty(n, "String pixelShaderDefines", asOFFSET(RenderPathCommand, pixelShaderDefines_));

    engine->RegisterObjectMethod(n, "void RemoveShaderParameter(const String&in)",
        asMETHOD(RenderPathCommand, RemoveShaderParameter), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "RenderPathCommand& opAssign(const RenderPathCommand&in)",
        asMETHODPR(RenderPathCommand, operator=, (const RenderPathCommand&), RenderPathCommand&), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_textureNames(TextureUnit, const String&in)",
        asFUNCTION(RenderPathCommandSetTextureName), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "const String& get_textureNames(TextureUnit) const",
        asFUNCTION(RenderPathCommandGetTextureName), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_shaderParameters(const String&in, const Variant&in)",
        asMETHOD(RenderPathCommand, SetShaderParameter), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Variant& get_shaderParameters(const String&in) const",
        asMETHOD(RenderPathCommand, GetShaderParameter), asCALL_THISCALL);
    // numOutputs and outputNames[i] map onto separate C++ calls, and this layer adds no check that
    // i is below numOutputs.
    engine->RegisterObjectMethod(n, "void set_numOutputs(uint)", asMETHOD(RenderPathCommand, SetNumOutputs),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numOutputs() const", asMETHOD(RenderPathCommand, GetNumOutputs),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_outputNames(uint, const String&in)",
        asMETHOD(RenderPathCommand, SetOutputName), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_outputNames(uint) const",
        asMETHOD(RenderPathCommand, GetOutputName), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_depthStencilName(const String&in)",
        asMETHOD(RenderPathCommand, SetDepthStencilName), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_depthStencilName() const",
        asMETHOD(RenderPathCommand, GetDepthStencilName), asCALL_THISCALL);
}

// RenderPath becomes a reference-counted handle type with a factory, loading and appending from
// XML, enable switches keyed by string, and indexed properties over render targets and commands.
// Its declarations use RenderTargetInfo and RenderPathCommand, so those two must be registered
// before this runs.
void RegisterRenderPath(asIScriptEngine* engine)
{
    BindRefCountedMembers<RenderPath>(engine, "RenderPath");

    const char* n = "RenderPath";
    engine->RegisterObjectBehaviour(n, asBEHAVE_FACTORY, "RenderPath@+ f()", asFUNCTION(CreateRenderPath),
        asCALL_CDECL);
    // Declared with @ rather than @+ because RenderPathClone already hands over a counted
    // reference. An engine-added reference on top would never be released, and the clone would
    // never be freed.
    engine->RegisterObjectMethod(n, "RenderPath@ Clone()", asFUNCTION(RenderPathClone), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool Load(XMLFile@+)", asMETHOD(RenderPath, Load), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool Append(XMLFile@+)", asMETHOD(RenderPath, Append), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetEnabled(const String&in, bool)", asMETHOD(RenderPath, SetEnabled),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void ToggleEnabled(const String&in)", asMETHOD(RenderPath, ToggleEnabled),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void AddRenderTarget(const RenderTargetInfo&in)",
        asMETHOD(RenderPath, AddRenderTarget), asCALL_THISCALL);
    // RemoveRenderTarget is overloaded in C++, so asMETHODPR fixes each script overload to one
    // signature: by index here, and by name in the next registration.
    engine->RegisterObjectMethod(n, "void RemoveRenderTarget(uint)",
        asMETHODPR(RenderPath, RemoveRenderTarget, (unsigned), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveRenderTarget(const String&in)",
        asMETHODPR(RenderPath, RemoveRenderTarget, (const String&), void), asCALL_THISCALL);
    // The script name is spelled so in the published interface.
    engine->RegisterObjectMethod(n, "void RemoveRenderTargts(const String&in)",
        asMETHOD(RenderPath, RemoveRenderTargets), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void AddCommand(const RenderPathCommand&in)", asMETHOD(RenderPath, AddCommand),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void InsertCommand(uint, const RenderPathCommand&in)",
        asMETHOD(RenderPath, InsertCommand), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveCommand(uint)", asMETHOD(RenderPath, RemoveCommand), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveCommands(const String&in)", asMETHOD(RenderPath, RemoveCommands),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numRenderTargets() const", asMETHOD(RenderPath, GetNumRenderTargets),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_renderTargets(uint, const RenderTargetInfo&in)",
        asMETHOD(RenderPath, SetRenderTarget), asCALL_THISCALL);
    // Both list getters go through the bounds-checked wrappers above, while both setters bind the
    // C++ members directly.
    engine->RegisterObjectMethod(n, "const RenderTargetInfo& get_renderTargets(uint) const",
        asFUNCTION(RenderPathGetRenderTarget), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint get_numCommands() const", asMETHOD(RenderPath, GetNumCommands),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_commands(uint, const RenderPathCommand&in)",
        asMETHOD(RenderPath, SetCommand), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const RenderPathCommand& get_commands(uint) const",
        asFUNCTION(RenderPathGetCommand), asCALL_CDECL_OBJLAST);
    // The path has its own shaderParameters indexed property, separate from the one on each
    // command.
    engine->RegisterObjectMethod(n, "void set_shaderParameters(const String&in, const Variant&in)",
        asMETHOD(RenderPath, SetShaderParameter), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Variant& get_shaderParameters(const String&in) const",
        asMETHOD(RenderPath, GetShaderParameter), asCALL_THISCALL);
}

// Viewports

Viewport* CreateViewport() { return new Viewport(GetScriptContext()); }

// With the trailing default renderPath = null, the script call Viewport(scene, camera) reaches
// here with a null path.
Viewport* CreateViewportWithScene(Scene* scene, Camera* camera, RenderPath* renderPath)
{
    return new Viewport(GetScriptContext(), scene, camera, renderPath);
}

// The script picks this overload when an IntRect is the third argument. renderPath may be omitted
// here as well and then arrives as null.
Viewport* CreateViewportWithRect(Scene* scene, Camera* camera, const IntRect& rect, RenderPath* renderPath)
{
    return new Viewport(GetScriptContext(), scene, camera, rect, renderPath);
}

// Adapter for the XMLFile overload of SetRenderPath. set_renderPath binds the RenderPath* overload
// instead, so scripts get a method for a file and a property for a ready path.
void ViewportSetRenderPathFile(XMLFile* file, Viewport* viewport) { viewport->SetRenderPath(file); }

// Renderer

const int qualityLow = QUALITY_LOW;
// These namespace-level copies give the engine a fixed address to bind. RegisterRendererAPI
// declares them as const int in script, so the const_cast there only satisfies the engine's
// pointer parameter, and script code can't assign them.
const int qualityMedium = QUALITY_MEDIUM;
const int qualityHigh = QUALITY_HIGH;
const int qualityMax = QUALITY_MAX;
const int shadowQualityLow16 = SHADOWQUALITY_LOW_16BIT;
const int shadowQualityLow24 = SHADOWQUALITY_LOW_24BIT;
const int shadowQualityHigh16 = SHADOWQUALITY_HIGH_16BIT;
const int shadowQualityHigh24 = SHADOWQUALITY_HIGH_24BIT;

// The script declaration is const, so a script holding a const Renderer handle can call it. The
// cast reaches the non-const C++ member.
void RendererDrawDebugGeometry(bool depthTest, const Renderer* renderer)
{
    const_cast<Renderer*>(renderer)->DrawDebugGeometry(depthTest);
}

// Same const adaptation as DrawDebugGeometry, for a call with no arguments.
void RendererReloadShaders(const Renderer* renderer) { const_cast<Renderer*>(renderer)->ReloadShaders(); }

}

// Reordering breaks registration. For example, putting RegisterRenderPathCommand before the enums
// would make its "RenderCommandType type" property declaration name an unknown type.
void RegisterRenderPathAPI(asIScriptEngine* engine)
{
    RegisterRenderPathEnums(engine);
    RegisterRenderTargetInfo(engine);
    RegisterRenderPathCommand(engine);
    RegisterRenderPath(engine);
}

// Viewport gets three factories that scripts tell apart by argument count and types, plus scene,
// camera, path and rect properties.
void RegisterViewportAPI(asIScriptEngine* engine)
{
    BindObjectMembers<Viewport>(engine, "Viewport");

    const char* n = "Viewport";
    // Viewport() takes no arguments. The scene, camera and render path are set afterwards through
    // the properties registered below.
    engine->RegisterObjectBehaviour(n, asBEHAVE_FACTORY, "Viewport@+ f()", asFUNCTION(CreateViewport), asCALL_CDECL);
    engine->RegisterObjectBehaviour(n, asBEHAVE_FACTORY,
        "Viewport@+ f(Scene@+, Camera@+, RenderPath@+ renderPath = null)", asFUNCTION(CreateViewportWithScene),
        asCALL_CDECL);
    engine->RegisterObjectBehaviour(n, asBEHAVE_FACTORY,
        "Viewport@+ f(Scene@+, Camera@+, const IntRect&in, RenderPath@+ renderPath = null)",
        asFUNCTION(CreateViewportWithRect), asCALL_CDECL);
    engine->RegisterObjectMethod(n, "void SetRenderPath(XMLFile@+)", asFUNCTION(ViewportSetRenderPathFile),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_scene(Scene@+)", asMETHOD(Viewport, SetScene), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Scene@+ get_scene() const", asMETHOD(Viewport, GetScene), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_camera(Camera@+)", asMETHOD(Viewport, SetCamera), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Camera@+ get_camera() const", asMETHOD(Viewport, GetCamera), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_renderPath(RenderPath@+)",
        asMETHODPR(Viewport, SetRenderPath, (RenderPath*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "RenderPath@+ get_renderPath() const", asMETHOD(Viewport, GetRenderPath),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_rect(const IntRect&in)", asMETHOD(Viewport, SetRect), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntRect& get_rect() const", asMETHOD(Viewport, GetRect), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_drawDebug(bool)", asMETHOD(Viewport, SetDrawDebug), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_drawDebug() const", asMETHOD(Viewport, GetDrawDebug), asCALL_THISCALL);
    // GetScreenRay, WorldToScreenPoint and ScreenToWorldPoint return by value, so scripts get
    // their own copies of the Ray, IntVector2 and Vector3 results.
    engine->RegisterObjectMethod(n, "Ray GetScreenRay(int, int) const", asMETHOD(Viewport, GetScreenRay),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "IntVector2 WorldToScreenPoint(const Vector3&in) const",
        asMETHOD(Viewport, WorldToScreenPoint), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Vector3 ScreenToWorldPoint(int, int, float) const",
        asMETHOD(Viewport, ScreenToWorldPoint), asCALL_THISCALL);
}

// Registers the quality constants, then Renderer's methods and properties, and finally the global
// accessor that scripts use to reach the Renderer subsystem.
void RegisterRendererAPI(asIScriptEngine* engine)
{
    // The script declaration must stay const int. The address points at a const object, so a
    // writable declaration would let a script store into const storage.
    engine->RegisterGlobalProperty("const int QUALITY_LOW", const_cast<int*>(&qualityLow));
    engine->RegisterGlobalProperty("const int QUALITY_MEDIUM", const_cast<int*>(&qualityMedium));
    engine->RegisterGlobalProperty("const int QUALITY_HIGH", const_cast<int*>(&qualityHigh));
    engine->RegisterGlobalProperty("const int QUALITY_MAX", const_cast<int*>(&qualityMax));
    engine->RegisterGlobalProperty("const int SHADOWQUALITY_LOW_16BIT", const_cast<int*>(&shadowQualityLow16));
    engine->RegisterGlobalProperty("const int SHADOWQUALITY_LOW_24BIT", const_cast<int*>(&shadowQualityLow24));
    engine->RegisterGlobalProperty("const int SHADOWQUALITY_HIGH_16BIT", const_cast<int*>(&shadowQualityHigh16));
    engine->RegisterGlobalProperty("const int SHADOWQUALITY_HIGH_24BIT", const_cast<int*>(&shadowQualityHigh24));

    BindObjectMembers<Renderer>(engine, "Renderer");

    const char* n = "Renderer";
    engine->RegisterObjectMethod(n, "void DrawDebugGeometry(bool) const", asFUNCTION(RendererDrawDebugGeometry),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void ReloadShaders() const", asFUNCTION(RendererReloadShaders),
        asCALL_CDECL_OBJLAST);
    // The two C++ overloads of SetDefaultRenderPath are split across the script API: this method
    // takes an XMLFile, and the defaultRenderPath property setter takes a RenderPath.
    engine->RegisterObjectMethod(n, "void SetDefaultRenderPath(XMLFile@+)",
        asMETHODPR(Renderer, SetDefaultRenderPath, (XMLFile*), void), asCALL_THISCALL);

    // numViewports and the indexed viewports property map onto separate calls. This layer neither
    // resizes the list on an indexed write nor checks the index.
    engine->RegisterObjectMethod(n, "void set_numViewports(uint)", asMETHOD(Renderer, SetNumViewports),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numViewports() const", asMETHOD(Renderer, GetNumViewports),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_viewports(uint, Viewport@+)", asMETHOD(Renderer, SetViewport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Viewport@+ get_viewports(uint) const", asMETHOD(Renderer, GetViewport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_defaultRenderPath(RenderPath@+)",
        asMETHODPR(Renderer, SetDefaultRenderPath, (RenderPath*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "RenderPath@+ get_defaultRenderPath() const",
        asMETHOD(Renderer, GetDefaultRenderPath), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Zone@+ get_defaultZone() const", asMETHOD(Renderer, GetDefaultZone),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Texture2D@+ get_defaultLightRamp() const", asMETHOD(Renderer, GetDefaultLightRamp),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Texture2D@+ get_defaultLightSpot() const", asMETHOD(Renderer, GetDefaultLightSpot),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_hdrRendering(bool)", asMETHOD(Renderer, SetHDRRendering),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_hdrRendering() const", asMETHOD(Renderer, GetHDRRendering),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_specularLighting(bool)", asMETHOD(Renderer, SetSpecularLighting),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_specularLighting() const", asMETHOD(Renderer, GetSpecularLighting),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_textureAnisotropy(int)", asMETHOD(Renderer, SetTextureAnisotropy),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_textureAnisotropy() const", asMETHOD(Renderer, GetTextureAnisotropy),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_textureFilterMode(TextureFilterMode)",
        asMETHOD(Renderer, SetTextureFilterMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "TextureFilterMode get_textureFilterMode() const",
        asMETHOD(Renderer, GetTextureFilterMode), asCALL_THISCALL);
    // textureQuality and materialQuality take plain ints. The QUALITY_ globals registered above
    // give scripts named values to pass.
    engine->RegisterObjectMethod(n, "void set_textureQuality(int)", asMETHOD(Renderer, SetTextureQuality),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_textureQuality() const", asMETHOD(Renderer, GetTextureQuality),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_materialQuality(int)", asMETHOD(Renderer, SetMaterialQuality),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_materialQuality() const", asMETHOD(Renderer, GetMaterialQuality),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_drawShadows(bool)", asMETHOD(Renderer, SetDrawShadows), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_drawShadows() const", asMETHOD(Renderer, GetDrawShadows),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_shadowMapSize(int)", asMETHOD(Renderer, SetShadowMapSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_shadowMapSize() const", asMETHOD(Renderer, GetShadowMapSize),
        asCALL_THISCALL);
    // shadowQuality is also a plain int. The SHADOWQUALITY_ globals are its named values.
    engine->RegisterObjectMethod(n, "void set_shadowQuality(int)", asMETHOD(Renderer, SetShadowQuality),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_shadowQuality() const", asMETHOD(Renderer, GetShadowQuality),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_maxShadowMaps(int)", asMETHOD(Renderer, SetMaxShadowMaps),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_maxShadowMaps() const", asMETHOD(Renderer, GetMaxShadowMaps),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_reuseShadowMaps(bool)", asMETHOD(Renderer, SetReuseShadowMaps),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_reuseShadowMaps() const", asMETHOD(Renderer, GetReuseShadowMaps),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_dynamicInstancing(bool)", asMETHOD(Renderer, SetDynamicInstancing),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_dynamicInstancing() const", asMETHOD(Renderer, GetDynamicInstancing),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_minInstances(int)", asMETHOD(Renderer, SetMinInstances), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_minInstances() const", asMETHOD(Renderer, GetMinInstances),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_maxInstanceTriangles(int)", asMETHOD(Renderer, SetMaxInstanceTriangles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_maxInstanceTriangles() const", asMETHOD(Renderer, GetMaxInstanceTriangles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_maxSortedInstances(int)", asMETHOD(Renderer, SetMaxSortedInstances),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_maxSortedInstances() const", asMETHOD(Renderer, GetMaxSortedInstances),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_maxOccluderTriangles(int)", asMETHOD(Renderer, SetMaxOccluderTriangles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_maxOccluderTriangles() const", asMETHOD(Renderer, GetMaxOccluderTriangles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_occlusionBufferSize(int)", asMETHOD(Renderer, SetOcclusionBufferSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_occlusionBufferSize() const", asMETHOD(Renderer, GetOcclusionBufferSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_occluderSizeThreshold(float)",
        asMETHOD(Renderer, SetOccluderSizeThreshold), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_occluderSizeThreshold() const",
        asMETHOD(Renderer, GetOccluderSizeThreshold), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_mobileShadowBiasMul(float)", asMETHOD(Renderer, SetMobileShadowBiasMul),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_mobileShadowBiasMul() const", asMETHOD(Renderer, GetMobileShadowBiasMul),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_mobileShadowBiasAdd(float)", asMETHOD(Renderer, SetMobileShadowBiasAdd),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_mobileShadowBiasAdd() const", asMETHOD(Renderer, GetMobileShadowBiasAdd),
        asCALL_THISCALL);
    // These statistics have only getters registered, so scripts can read them but not assign them.
    // The ones taking a bool are indexed getters and are read as, for example,
    // renderer.numLights[true].
    engine->RegisterObjectMethod(n, "uint get_numPrimitives() const", asMETHOD(Renderer, GetNumPrimitives),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numBatches() const", asMETHOD(Renderer, GetNumBatches), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numViews() const", asMETHOD(Renderer, GetNumViews), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numGeometries(bool) const", asMETHOD(Renderer, GetNumGeometries),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numLights(bool) const", asMETHOD(Renderer, GetNumLights),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numShadowMaps(bool) const", asMETHOD(Renderer, GetNumShadowMaps),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numOccluders(bool) const", asMETHOD(Renderer, GetNumOccluders),
        asCALL_THISCALL);

    // Declared as a global get_ accessor, so scripts reach the subsystem through the property
    // renderer.
    BindSubsystemGetter<Renderer>(engine, "Renderer@+ get_renderer()");
}

}
