// Script classes of the cursor, windows, 3D views and tool tips of the UI area.
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/Cursor.h>
#include <Morvek/UI/ToolTip.h>
#include <Morvek/UI/View3D.h>
#include <Morvek/UI/Window.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Pairs each script name with its C++ cursor shape value. BindCursor registers them all under the
// CursorShape enum, so scripts use the same CS_ names as C++.
const EnumValue cursorShapes[] = {{"CS_NORMAL", CS_NORMAL}, {"CS_IBEAM", CS_IBEAM}, {"CS_CROSS", CS_CROSS},
    {"CS_RESIZEVERTICAL", CS_RESIZEVERTICAL}, {"CS_RESIZEDIAGONAL_TOPRIGHT", CS_RESIZEDIAGONAL_TOPRIGHT},
    {"CS_RESIZEHORIZONTAL", CS_RESIZEHORIZONTAL}, {"CS_RESIZEDIAGONAL_TOPLEFT", CS_RESIZEDIAGONAL_TOPLEFT},
    {"CS_RESIZE_ALL", CS_RESIZE_ALL}, {"CS_ACCEPTDROP", CS_ACCEPTDROP}, {"CS_REJECTDROP", CS_REJECTDROP},
    {"CS_BUSY", CS_BUSY}, {"CS_BUSY_ARROW", CS_BUSY_ARROW}};

}

// Registers the Window property accessors listed below on the script type className, in table
// order. Each entry points at a Window member, so the call only fits types whose objects are
// Windows.
void RegisterWindowMethods(asIScriptEngine* engine, const char* className)
{
    // One row of the table: the script declaration and the C++ member it binds.
    struct Method
    {
        const char* declaration;
        asSFuncPtr function;
    };
    // The table is static, so it is built once. Getters and setters come in set_/get_ pairs that
    // scripts use as properties; for example, win.modal = true calls SetModal(true).
    static const Method methods[] = {
        {"void set_movable(bool)", asMETHOD(Window, SetMovable)},
        {"bool get_movable() const", asMETHOD(Window, GetMovable)},
        {"void set_resizable(bool)", asMETHOD(Window, SetResizable)},
        {"bool get_resizable() const", asMETHOD(Window, GetResizable)},
        {"void set_resizeBorder(const IntRect&in)", asMETHOD(Window, SetResizeBorder)},
        {"const IntRect& get_resizeBorder() const", asMETHOD(Window, GetResizeBorder)},
        {"void set_modal(bool)", asMETHOD(Window, SetModal)},
        {"bool get_modal() const", asMETHOD(Window, GetModal)},
        {"void set_modalShadeColor(const Color&in)", asMETHOD(Window, SetModalShadeColor)},
        {"const Color& get_modalShadeColor() const", asMETHOD(Window, GetModalShadeColor)},
        {"void set_modalFrameColor(const Color&in)", asMETHOD(Window, SetModalFrameColor)},
        {"const Color& get_modalFrameColor() const", asMETHOD(Window, GetModalFrameColor)},
        {"void set_modalFrameSize(const IntVector2&in)", asMETHOD(Window, SetModalFrameSize)},
        {"const IntVector2& get_modalFrameSize() const", asMETHOD(Window, GetModalFrameSize)},
        {"void set_modalAutoDismiss(bool)", asMETHOD(Window, SetModalAutoDismiss)},
        {"bool get_modalAutoDismiss() const", asMETHOD(Window, GetModalAutoDismiss)},
        {"void set_fixedWidthResizing(bool)", asMETHOD(Window, SetFixedWidthResizing)},
        {"bool get_fixedWidthResizing() const", asMETHOD(Window, GetFixedWidthResizing)},
        {"void set_fixedHeightResizing(bool)", asMETHOD(Window, SetFixedHeightResizing)},
        {"bool get_fixedHeightResizing() const", asMETHOD(Window, GetFixedHeightResizing)},
    };
    // Every row is registered with the same thiscall convention. The return codes are not checked,
    // so one failing declaration does not stop the rows after it.
    for (const Method& method : methods)
        engine->RegisterObjectMethod(className, method.declaration, method.function, asCALL_THISCALL);
}

// CursorShape is registered before any member declaration that names it, because the engine
// resolves the types in a declaration as it registers that declaration.
void BindCursor(asIScriptEngine* engine)
{
    RegisterEnumValues(engine, "CursorShape", cursorShapes);
    BindBorderImageMembers<Cursor>(engine, "Cursor");
    const char* n = "Cursor";
    // The shapes are defined from images (Cursor::DefineShape reads the image for the system pointer), so the
    // scripts pass an Image rather than a texture.
    engine->RegisterObjectMethod(n, "void DefineShape(const String&in, Image@+, const IntRect&in, const IntVector2&in)",
        asMETHODPR(Cursor, DefineShape, (const String&, Image*, const IntRect&, const IntVector2&), void),
        asCALL_THISCALL);
    // Each shape can be defined and chosen either by a string name or by a CursorShape value, so
    // both DefineShape and SetShape need asMETHODPR to choose the overload.
    engine->RegisterObjectMethod(n, "void DefineShape(CursorShape, Image@+, const IntRect&in, const IntVector2&in)",
        asMETHODPR(Cursor, DefineShape, (CursorShape, Image*, const IntRect&, const IntVector2&), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetShape(const String&in)",
        asMETHODPR(Cursor, SetShape, (const String&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetShape(CursorShape)", asMETHODPR(Cursor, SetShape, (CursorShape), void),
        asCALL_THISCALL);
    // The shape property goes through the string forms only: the setter takes a name, and the
    // getter returns the name held by the cursor.
    engine->RegisterObjectMethod(n, "void set_shape(const String&in)",
        asMETHODPR(Cursor, SetShape, (const String&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_shape() const", asMETHOD(Cursor, GetShape), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_useSystemShapes(bool)", asMETHOD(Cursor, SetUseSystemShapes),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_useSystemShapes() const", asMETHOD(Cursor, GetUseSystemShapes),
        asCALL_THISCALL);
}

void BindWindow(asIScriptEngine* engine) { BindWindowMembers<Window>(engine, "Window"); }

// View3D gets the full Window interface first, then the view-specific members.
void BindView3D(asIScriptEngine* engine)
{
    BindWindowMembers<View3D>(engine, "View3D");
    const char* n = "View3D";
    // ownScene defaults to true in the script declaration, so a script call with two arguments
    // passes true to View3D::SetView.
    engine->RegisterObjectMethod(n, "void SetView(Scene@+, Camera@+, bool ownScene = true)", asMETHOD(View3D, SetView),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void QueueUpdate()", asMETHOD(View3D, QueueUpdate), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_format(uint)", asMETHOD(View3D, SetFormat), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_format() const", asMETHOD(View3D, GetFormat), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_autoUpdate(bool)", asMETHOD(View3D, SetAutoUpdate), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_autoUpdate() const", asMETHOD(View3D, GetAutoUpdate), asCALL_THISCALL);
    // The returned handles are auto handles, so the engine itself adds the script's reference to
    // the texture, viewport, scene or node.
    engine->RegisterObjectMethod(n, "Texture2D@+ get_renderTexture() const", asMETHOD(View3D, GetRenderTexture),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Texture2D@+ get_depthTexture() const", asMETHOD(View3D, GetDepthTexture),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Viewport@+ get_viewport() const", asMETHOD(View3D, GetViewport), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Scene@+ get_scene() const", asMETHOD(View3D, GetScene), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Node@+ get_cameraNode() const", asMETHOD(View3D, GetCameraNode), asCALL_THISCALL);
}

void BindToolTip(asIScriptEngine* engine)
{
    // ToolTip passes false where Sprite passes true, so it keeps the element members that Sprite
    // leaves out; delay is its only property of its own.
    BindUIElementMembers<ToolTip>(engine, "ToolTip", false);
    engine->RegisterObjectMethod("ToolTip", "void set_delay(float)", asMETHOD(ToolTip, SetDelay), asCALL_THISCALL);
    engine->RegisterObjectMethod("ToolTip", "float get_delay() const", asMETHOD(ToolTip, GetDelay), asCALL_THISCALL);
}

}
