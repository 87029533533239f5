/*
 * Exposes textures, render surfaces, texture formats and the graphics device to AngelScript. The
 * enum tables become script enums. Thin free-function wrappers adapt calls that need a null check,
 * a SharedPtr or a fixed answer. The Register functions then bind each type's methods and
 * properties to the engine. AngelScript accepts a declaration only when its types already exist,
 * so RegisterTextureEnums must run before the texture and render surface bindings. Texture,
 * Viewport, Image, File and VectorBuffer must also be registered before the functions here that
 * name them.
 */
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Each table pairs a script-visible name with the engine's value and is handed to
// RegisterEnumValues under the enum name used in RegisterTextureEnums, so a constant left out of a
// table has no script name.
const EnumValue textureUsages[] = {{"TEXTURE_STATIC", TEXTURE_STATIC}, {"TEXTURE_DYNAMIC", TEXTURE_DYNAMIC},
    {"TEXTURE_RENDERTARGET", TEXTURE_RENDERTARGET}, {"TEXTURE_DEPTHSTENCIL", TEXTURE_DEPTHSTENCIL}};
const EnumValue filterModes[] = {{"FILTER_NEAREST", FILTER_NEAREST}, {"FILTER_BILINEAR", FILTER_BILINEAR},
    {"FILTER_TRILINEAR", FILTER_TRILINEAR}, {"FILTER_ANISOTROPIC", FILTER_ANISOTROPIC},
    {"FILTER_DEFAULT", FILTER_DEFAULT}};
const EnumValue addressModes[] = {{"ADDRESS_WRAP", ADDRESS_WRAP}, {"ADDRESS_MIRROR", ADDRESS_MIRROR},
    {"ADDRESS_CLAMP", ADDRESS_CLAMP}, {"ADDRESS_BORDER", ADDRESS_BORDER}};
const EnumValue coordinates[] = {{"COORD_U", COORD_U}, {"COORD_V", COORD_V}, {"COORD_W", COORD_W}};
const EnumValue cubeMapFaces[] = {{"FACE_POSITIVE_X", FACE_POSITIVE_X}, {"FACE_NEGATIVE_X", FACE_NEGATIVE_X},
    {"FACE_POSITIVE_Y", FACE_POSITIVE_Y}, {"FACE_NEGATIVE_Y", FACE_NEGATIVE_Y}, {"FACE_POSITIVE_Z", FACE_POSITIVE_Z},
    {"FACE_NEGATIVE_Z", FACE_NEGATIVE_Z}};
const EnumValue surfaceUpdateModes[] = {{"SURFACE_MANUALUPDATE", SURFACE_MANUALUPDATE},
    {"SURFACE_UPDATEVISIBLE", SURFACE_UPDATEVISIBLE}, {"SURFACE_UPDATEALWAYS", SURFACE_UPDATEALWAYS}};

// Textures and render surfaces

bool Texture2DSetData(Image* image, bool useAlpha, Texture2D* texture)
{
    // The script passes a bare Image pointer from an Image@+ parameter, so it is wrapped in the
    // SharedPtr that SetData takes; the texture arrives last because the method is bound with
    // asCALL_CDECL_OBJLAST.
    return texture->SetData(SharedPtr<Image>(image), useAlpha);
}

// Same adaptation as the 2D wrapper, for volume textures.
bool Texture3DSetData(Image* image, bool useAlpha, Texture3D* texture)
{
    return texture->SetData(SharedPtr<Image>(image), useAlpha);
}

// The script signature puts the face first, matching this parameter order, and the engine appends
// the cube texture as the last argument.
bool TextureCubeSetData(CubeMapFace face, Image* image, bool useAlpha, TextureCube* texture)
{
    return texture->SetData(face, SharedPtr<Image>(image), useAlpha);
}

/// Null for faces outside the six.
RenderSurface* TextureCubeGetRenderSurface(CubeMapFace face, const TextureCube* texture)
{
    // Both bounds are tested because a script enum variable is not limited to its listed
    // constants, so GetRenderSurface is only asked for a face inside the range.
    return face >= FACE_POSITIVE_X && face < MAX_CUBEMAP_FACES ? texture->GetRenderSurface(face) : nullptr;
}

// Graphics

void GraphicsSetWindowPosition(int x, int y, Graphics* graphics) { graphics->SetWindowPosition(x, y); }

/// False for a null image.
bool GraphicsTakeScreenShot(Image* image, Graphics* graphics) { return image && graphics->TakeScreenShot(*image); }

// A File@+ argument can be null in script, while PrecacheShaders takes a reference, so a null file
// is skipped.
void GraphicsPrecacheShadersFile(File* file, Graphics* graphics)
{
    if (file)
        graphics->PrecacheShaders(*file);
}

// VectorBuffer is a script value type passed by reference, so it cannot be null and goes straight
// through.
void GraphicsPrecacheShadersBuffer(VectorBuffer& buffer, Graphics* graphics) { graphics->PrecacheShaders(buffer); }

/// The settings are accepted and ignored on this device: they always read false.
bool GraphicsGetFalse(const Graphics* /*graphics*/) { return false; }
/// Every OpenGL 2 device runs the shader model 3 shaders and samples shadow maps with comparison.
bool GraphicsGetTrue(const Graphics* /*graphics*/) { return true; }

// Support is derived from the static format query: a zero format counts as no readable depth, and
// any other value counts as support.
bool GraphicsGetReadableDepthSupport(const Graphics* /*graphics*/) { return Graphics::GetReadableDepthFormat() != 0; }

// Declared in script as Array<IntVector2>@ with no plus, so the engine takes over the reference of
// the array VectorToArray returns; the type string here must match that declaration.
CScriptArray* GraphicsGetResolutions(const Graphics* graphics)
{
    return VectorToArray(graphics->GetResolutions(), "Array<IntVector2>");
}

// Same conversion for the multisample levels, producing an Array<int>.
CScriptArray* GraphicsGetMultiSampleLevels(const Graphics* graphics)
{
    return VectorToArray(graphics->GetMultiSampleLevels(), "Array<int>");
}

// The window position and desktop resolution getters are bound through these object-last wrappers,
// which return the IntVector2 by value.
IntVector2 GraphicsGetWindowPosition(const Graphics* graphics) { return graphics->GetWindowPosition(); }
IntVector2 GraphicsGetDesktopResolution(const Graphics* graphics) { return graphics->GetDesktopResolution(); }

/// A texture format function of the device for scripts.
template <unsigned (*F)()> void RegisterFormatFunction(asIScriptEngine* engine, const char* declaration)
{
    // F is a template argument, so each instantiation is a separate function with no state and can
    // be registered as a plain cdecl global; only functions taking nothing and returning unsigned
    // fit, such as the static Graphics format getters.
    engine->RegisterGlobalFunction(declaration, asFUNCTION(F), asCALL_CDECL);
}

}

// Must run before RegisterRenderSurfaceAPI and RegisterTextureClassesAPI, whose declarations use
// TextureUsage, RenderSurfaceUpdateMode, CubeMapFace and the TEXTURE_STATIC default.
void RegisterTextureEnums(asIScriptEngine* engine)
{
    RegisterEnumValues(engine, "TextureUsage", textureUsages);
    RegisterEnumValues(engine, "TextureFilterMode", filterModes);
    RegisterEnumValues(engine, "TextureAddressMode", addressModes);
    RegisterEnumValues(engine, "TextureCoordinate", coordinates);
    RegisterEnumValues(engine, "CubeMapFace", cubeMapFaces);
    RegisterEnumValues(engine, "RenderSurfaceUpdateMode", surfaceUpdateModes);
}

// RenderSurface's parentTexture getter names Texture, so this must run before
// RegisterRenderSurfaceAPI.
void RegisterTextureAPI(asIScriptEngine* engine) { BindTextureMembers<Texture>(engine, "Texture"); }

void RegisterRenderSurfaceAPI(asIScriptEngine* engine)
{
    const char* n = "RenderSurface";
    // A reference type with no factory: scripts cannot create a render surface and only reach one
    // through a texture getter. The AddRef and ReleaseRef behaviours tie script handles to the
    // object's own reference count.
    engine->RegisterObjectType(n, 0, asOBJ_REF);
    engine->RegisterObjectBehaviour(n, asBEHAVE_ADDREF, "void f()", asMETHODPR(RenderSurface, AddRef, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectBehaviour(n, asBEHAVE_RELEASE, "void f()", asMETHODPR(RenderSurface, ReleaseRef, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void QueueUpdate()", asMETHOD(RenderSurface, QueueUpdate), asCALL_THISCALL);
    // For a returned @+ handle, the engine adds a reference to the raw pointer it receives. For an
    // @+ parameter, it releases the script's reference after the call. So the C++ methods bound
    // here neither own nor free these pointers.
    engine->RegisterObjectMethod(n, "Texture@+ get_parentTexture() const", asMETHOD(RenderSurface, GetParentTexture),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_width() const", asMETHOD(RenderSurface, GetWidth), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_height() const", asMETHOD(RenderSurface, GetHeight), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "TextureUsage get_usage() const", asMETHOD(RenderSurface, GetUsage),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_numViewports(uint)", asMETHOD(RenderSurface, SetNumViewports),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numViewports() const", asMETHOD(RenderSurface, GetNumViewports),
        asCALL_THISCALL);
    // Paired with get_viewports as an indexed property, so scripts write surface.viewports[i]; the
    // index is passed unchanged to SetViewport and GetViewport.
    engine->RegisterObjectMethod(n, "void set_viewports(uint, Viewport@+)", asMETHOD(RenderSurface, SetViewport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Viewport@+ get_viewports(uint) const", asMETHOD(RenderSurface, GetViewport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_updateMode(RenderSurfaceUpdateMode)",
        asMETHOD(RenderSurface, SetUpdateMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "RenderSurfaceUpdateMode get_updateMode() const",
        asMETHOD(RenderSurface, GetUpdateMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_linkedRenderTarget(RenderSurface@+)",
        asMETHOD(RenderSurface, SetLinkedRenderTarget), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "RenderSurface@+ get_linkedRenderTarget() const",
        asMETHOD(RenderSurface, GetLinkedRenderTarget), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_linkedDepthStencil(RenderSurface@+)",
        asMETHOD(RenderSurface, SetLinkedDepthStencil), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "RenderSurface@+ get_linkedDepthStencil() const",
        asMETHOD(RenderSurface, GetLinkedDepthStencil), asCALL_THISCALL);
}

void RegisterTextureClassesAPI(asIScriptEngine* engine)
{
    // Each texture class first gets what BindTextureMembers binds. It then gets its own SetSize,
    // which takes two, three or one leading int arguments for 2D, 3D and cube. SetData goes
    // through the SharedPtr wrappers above, and a render surface getter follows.
    BindTextureMembers<Texture2D>(engine, "Texture2D");
    engine->RegisterObjectMethod("Texture2D", "bool SetSize(int, int, uint, TextureUsage usage = TEXTURE_STATIC)",
        asMETHOD(Texture2D, SetSize), asCALL_THISCALL);
    engine->RegisterObjectMethod("Texture2D", "bool SetData(Image@+, bool useAlpha = false)",
        asFUNCTION(Texture2DSetData), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Texture2D", "RenderSurface@+ get_renderSurface() const",
        asMETHOD(Texture2D, GetRenderSurface), asCALL_THISCALL);

    BindTextureMembers<Texture3D>(engine, "Texture3D");
    engine->RegisterObjectMethod("Texture3D", "bool SetSize(int, int, int, uint, TextureUsage usage = TEXTURE_STATIC)",
        asMETHOD(Texture3D, SetSize), asCALL_THISCALL);
    engine->RegisterObjectMethod("Texture3D", "bool SetData(Image@+, bool useAlpha = false)",
        asFUNCTION(Texture3DSetData), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Texture3D", "RenderSurface@+ get_renderSurface() const",
        asMETHOD(Texture3D, GetRenderSurface), asCALL_THISCALL);

    BindTextureMembers<TextureCube>(engine, "TextureCube");
    engine->RegisterObjectMethod("TextureCube", "bool SetSize(int, uint, TextureUsage usage = TEXTURE_STATIC)",
        asMETHOD(TextureCube, SetSize), asCALL_THISCALL);
    engine->RegisterObjectMethod("TextureCube", "bool SetData(CubeMapFace, Image@+, bool useAlpha = false)",
        asFUNCTION(TextureCubeSetData), asCALL_CDECL_OBJLAST);
    // The cube texture has one surface per face, so its getter is an indexed property taking the
    // face and bound through the range-checked wrapper rather than GetRenderSurface directly.
    engine->RegisterObjectMethod("TextureCube", "RenderSurface@+ get_renderSurfaces(CubeMapFace) const",
        asFUNCTION(TextureCubeGetRenderSurface), asCALL_CDECL_OBJLAST);
}

void RegisterTextureFormatsAPI(asIScriptEngine* engine)
{
    // Each static format getter becomes a parameterless global script function returning uint,
    // through RegisterFormatFunction.
    RegisterFormatFunction<&Graphics::GetAlphaFormat>(engine, "uint GetAlphaFormat()");
    RegisterFormatFunction<&Graphics::GetLuminanceFormat>(engine, "uint GetLuminanceFormat()");
    RegisterFormatFunction<&Graphics::GetLuminanceAlphaFormat>(engine, "uint GetLuminanceAlphaFormat()");
    RegisterFormatFunction<&Graphics::GetRGBFormat>(engine, "uint GetRGBFormat()");
    RegisterFormatFunction<&Graphics::GetRGBAFormat>(engine, "uint GetRGBAFormat()");
    RegisterFormatFunction<&Graphics::GetRGBA16Format>(engine, "uint GetRGBA16Format()");
    RegisterFormatFunction<&Graphics::GetRGBAFloat16Format>(engine, "uint GetRGBAFloat16Format()");
    RegisterFormatFunction<&Graphics::GetRGBAFloat32Format>(engine, "uint GetRGBAFloat32Format()");
    RegisterFormatFunction<&Graphics::GetRG16Format>(engine, "uint GetRG16Format()");
    RegisterFormatFunction<&Graphics::GetRGFloat16Format>(engine, "uint GetRGFloat16Format()");
    RegisterFormatFunction<&Graphics::GetRGFloat32Format>(engine, "uint GetRGFloat32Format()");
    RegisterFormatFunction<&Graphics::GetFloat16Format>(engine, "uint GetFloat16Format()");
    RegisterFormatFunction<&Graphics::GetFloat32Format>(engine, "uint GetFloat32Format()");
    RegisterFormatFunction<&Graphics::GetDepthStencilFormat>(engine, "uint GetDepthStencilFormat()");
    RegisterFormatFunction<&Graphics::GetReadableDepthFormat>(engine, "uint GetReadableDepthFormat()");
    // GetFormat is overloaded, so asFUNCTIONPR names the overload taking a String and returning
    // unsigned.
    engine->RegisterGlobalFunction("uint GetFormat(const String&in)",
        asFUNCTIONPR(Graphics::GetFormat, (const String&), unsigned), asCALL_CDECL);
}

void RegisterGraphicsAPI(asIScriptEngine* engine)
{
    BindObjectMembers<Graphics>(engine, "Graphics");

    const char* n = "Graphics";
    // SetMode has two overloads bound under one script name; asMETHODPR picks each by its full
    // parameter list so scripts can call either the eight-argument form or the width-and-height
    // form.
    engine->RegisterObjectMethod(n, "bool SetMode(int, int, bool, bool, bool, bool, bool, int)",
        asMETHODPR(Graphics, SetMode, (int, int, bool, bool, bool, bool, bool, int), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool SetMode(int, int)", asMETHODPR(Graphics, SetMode, (int, int), bool),
        asCALL_THISCALL);
    // Positions can be set two ways: this two-int method through a wrapper, and the windowPosition
    // property through the IntVector2 overload of SetWindowPosition.
    engine->RegisterObjectMethod(n, "void SetWindowPosition(int, int)", asFUNCTION(GraphicsSetWindowPosition),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool ToggleFullscreen()", asMETHOD(Graphics, ToggleFullscreen), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Maximize()", asMETHOD(Graphics, Maximize), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Minimize()", asMETHOD(Graphics, Minimize), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Close()", asMETHOD(Graphics, Close), asCALL_THISCALL);
    // Bound to the null-checking wrapper, so TakeScreenShot(null) in script returns false without
    // calling the device.
    engine->RegisterObjectMethod(n, "bool TakeScreenShot(Image@+)", asFUNCTION(GraphicsTakeScreenShot),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void BeginDumpShaders(const String&in)", asMETHOD(Graphics, BeginDumpShaders),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void EndDumpShaders()", asMETHOD(Graphics, EndDumpShaders), asCALL_THISCALL);
    // File@+ goes through the null check and VectorBuffer& through the direct wrapper; both types
    // come from the stream bindings, which must be registered before this function runs.
    engine->RegisterObjectMethod(n, "void PrecacheShaders(File@+)", asFUNCTION(GraphicsPrecacheShadersFile),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void PrecacheShaders(VectorBuffer&)", asFUNCTION(GraphicsPrecacheShadersBuffer),
        asCALL_CDECL_OBJLAST);

    engine->RegisterObjectMethod(n, "void set_windowTitle(const String&in)", asMETHOD(Graphics, SetWindowTitle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_windowTitle() const", asMETHOD(Graphics, GetWindowTitle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_windowIcon(Image@+)", asMETHOD(Graphics, SetWindowIcon), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_windowPosition(const IntVector2&in)",
        asMETHODPR(Graphics, SetWindowPosition, (const IntVector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "IntVector2 get_windowPosition() const", asFUNCTION(GraphicsGetWindowPosition),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_sRGB(bool)", asMETHOD(Graphics, SetSRGB), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_sRGB() const", asMETHOD(Graphics, GetSRGB), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_flushGPU(bool)", asMETHOD(Graphics, SetFlushGPU), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_flushGPU() const", asFUNCTION(GraphicsGetFalse), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_orientations(const String&in)", asMETHOD(Graphics, SetOrientations),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_orientations() const", asMETHOD(Graphics, GetOrientations),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_width() const", asMETHOD(Graphics, GetWidth), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_height() const", asMETHOD(Graphics, GetHeight), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_multiSample() const", asMETHOD(Graphics, GetMultiSample), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_fullscreen() const", asMETHOD(Graphics, GetFullscreen), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_resizable() const", asMETHOD(Graphics, GetResizable), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_borderless() const", asMETHOD(Graphics, GetBorderless), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_vsync() const", asMETHOD(Graphics, GetVSync), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_tripleBuffer() const", asMETHOD(Graphics, GetTripleBuffer),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_initialized() const", asMETHOD(Graphics, IsInitialized), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_deviceLost() const", asMETHOD(Graphics, IsDeviceLost), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numPrimitives() const", asMETHOD(Graphics, GetNumPrimitives),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numBatches() const", asMETHOD(Graphics, GetNumBatches), asCALL_THISCALL);
    // sm3Support and hardwareShadowSupport use the constant-true wrapper instead of a device
    // query.
    engine->RegisterObjectMethod(n, "bool get_sm3Support() const", asFUNCTION(GraphicsGetTrue), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool get_instancingSupport() const", asMETHOD(Graphics, GetInstancingSupport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_lightPrepassSupport() const", asMETHOD(Graphics, GetLightPrepassSupport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_deferredSupport() const", asMETHOD(Graphics, GetDeferredSupport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_hardwareShadowSupport() const", asFUNCTION(GraphicsGetTrue),
        asCALL_CDECL_OBJLAST);
    // The only capability here derived from a format query rather than a Graphics getter.
    engine->RegisterObjectMethod(n, "bool get_readableDepthSupport() const",
        asFUNCTION(GraphicsGetReadableDepthSupport), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool get_sRGBSupport() const", asMETHOD(Graphics, GetSRGBSupport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_sRGBWriteSupport() const", asMETHOD(Graphics, GetSRGBWriteSupport),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_forceSM2(bool)", asMETHOD(Graphics, SetForceSM2), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_forceSM2() const", asFUNCTION(GraphicsGetFalse), asCALL_CDECL_OBJLAST);
    // Each read of these properties queries the device and converts its list through the array
    // wrappers above.
    engine->RegisterObjectMethod(n, "Array<IntVector2>@ get_resolutions() const", asFUNCTION(GraphicsGetResolutions),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Array<int>@ get_multiSampleLevels() const",
        asFUNCTION(GraphicsGetMultiSampleLevels), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "IntVector2 get_desktopResolution() const",
        asFUNCTION(GraphicsGetDesktopResolution), asCALL_CDECL_OBJLAST);

    // Declares the global accessor get_graphics, which scripts read as the read-only global
    // property graphics.
    BindSubsystemGetter<Graphics>(engine, "Graphics@+ get_graphics()");
}

}
