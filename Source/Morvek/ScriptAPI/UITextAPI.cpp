// Script classes of fonts, text elements and line edits of the UI area.
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/Text3D.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// A null File makes the call return false before SaveXML runs, since && stops at the first false
// operand.
bool FontSaveXMLFile(File* file, int pointSize, bool usedGlyphs, const String& indentation, Font* font)
{
    return file && font->SaveXML(*file, pointSize, usedGlyphs, indentation);
}

// The buffer is a reference, not a handle, so it cannot be null and is passed straight through.
bool FontSaveXMLBuffer(VectorBuffer& buffer, int pointSize, bool usedGlyphs, const String& indentation, Font* font)
{
    return font->SaveXML(buffer, pointSize, usedGlyphs, indentation);
}

/// An empty name writes nothing; any other goes through the file system's access checks.
bool FontSaveXMLFileName(const String& fileName, int pointSize, bool usedGlyphs, const String& indentation, Font* font)
{
    return !fileName.Empty() && font->SaveXML(fileName, pointSize, usedGlyphs, indentation);
}

// These free functions forward to Text3D with the object last, to match asCALL_CDECL_OBJLAST.
bool Text3DSetFontName(const String& fontName, int size, Text3D* text) { return text->SetFont(fontName, size); }
bool Text3DSetFont(Font* font, int size, Text3D* text) { return text->SetFont(font, size); }
void Text3DSetMaterial(Material* material, Text3D* text) { text->SetMaterial(material); }
Material* Text3DGetMaterial(const Text3D* text) { return text->GetMaterial(); }
// SetColor has two overloads, and these two wrappers each pick one by their call, so no asMETHODPR
// is needed at registration.
void Text3DSetColor(const Color& color, Text3D* text) { text->SetColor(color); }
void Text3DSetCornerColor(Corner corner, const Color& color, Text3D* text) { text->SetColor(corner, color); }

// Kept at namespace scope so BindText can register "TextEffect". BindText3D names that enum too,
// which is why step 12 comes before step 13.
const EnumValue textEffects[] = {{"TE_NONE", TE_NONE}, {"TE_SHADOW", TE_SHADOW}, {"TE_STROKE", TE_STROKE}};

/// A row of a class's own members, each a this-call on the object.
struct ThisCallMethod
{
    // The script declaration as registered with the engine; each row holds a string literal.
    const char* declaration_;
    // The member pointer that asMETHOD or asMETHODPR produces for the row.
    asSFuncPtr function_;
};

// N is deduced from the table, so the caller passes the array itself and the loop covers every
// row.
template <size_t N>
void RegisterThisCalls(asIScriptEngine* engine, const char* className, const ThisCallMethod (&methods)[N])
{
    // Rows are registered in table order, one RegisterObjectMethod call each.
    for (const ThisCallMethod& method : methods)
        engine->RegisterObjectMethod(className, method.declaration_, method.function_, asCALL_THISCALL);
}

}

// Step 1: Resource members, then XML saving and glyph offsets. The declarations name "File",
// "VectorBuffer", "IntVector2" and "Vector2", which this routine does not register, so those types
// must exist before it runs.
void BindFont(asIScriptEngine* engine)
{
    BindResourceMembers<Font>(engine, "Font");
    const char* n = "Font";
    // The three SaveXML overloads differ only in where they write: a File handle, a VectorBuffer
    // or a file name. In the C++ literal the default indentation is escaped twice, so the script
    // compiler sees the escape \t and the default is one tab.
    engine->RegisterObjectMethod(n,
        "bool SaveXML(File@+, int, bool usedGlyphs = false, const String&in indentation = \"\\t\")",
        asFUNCTION(FontSaveXMLFile), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n,
        "bool SaveXML(VectorBuffer&, int, bool usedGlyphs = false, const String&in indentation = \"\\t\")",
        asFUNCTION(FontSaveXMLBuffer), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n,
        "bool SaveXML(const String&in, int, bool usedGlyphs = false, const String&in indentation = \"\\t\")",
        asFUNCTION(FontSaveXMLFileName), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "IntVector2 GetTotalGlyphOffset(int) const", asMETHOD(Font, GetTotalGlyphOffset),
        asCALL_THISCALL);
    // The absolute offset is an IntVector2 and the scaled one a Vector2, and each has its own
    // getter and setter.
    engine->RegisterObjectMethod(n, "void set_absoluteGlyphOffset(const IntVector2&)",
        asMETHOD(Font, SetAbsoluteGlyphOffset), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntVector2& get_absoluteGlyphOffset() const",
        asMETHOD(Font, GetAbsoluteGlyphOffset), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scaledGlyphOffset(const Vector2&)", asMETHOD(Font, SetScaledGlyphOffset),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector2& get_scaledGlyphOffset() const",
        asMETHOD(Font, GetScaledGlyphOffset), asCALL_THISCALL);
}

// Step 12. "TextEffect" is registered first so the effect rows can name it. "Font" from step 1 and
// "HorizontalAlignment", which this routine does not register, must already exist.
void BindText(asIScriptEngine* engine)
{
    RegisterEnumValues(engine, "TextEffect", textEffects);
    // Passing false keeps the full UIElement set, position and layout members included.
    BindUIElementMembers<Text>(engine, "Text", false);

    // Every row is a member of Text; font and size are set only together.
    const ThisCallMethod methods[] = {
        {"bool SetFont(const String&in, int)", asMETHODPR(Text, SetFont, (const String&, int), bool)},
        {"bool SetFont(Font@+, int)", asMETHODPR(Text, SetFont, (Font*, int), bool)},
        {"void SetSelection(uint, uint arg1 = M_MAX_UNSIGNED)", asMETHOD(Text, SetSelection)},
        {"void ClearSelection()", asMETHOD(Text, ClearSelection)},
        {"Font@+ get_font() const", asMETHOD(Text, GetFont)},
        {"int get_fontSize() const", asMETHOD(Text, GetFontSize)},
        {"void set_text(const String&in)", asMETHOD(Text, SetText)},
        {"const String& get_text() const", asMETHOD(Text, GetText)},
        {"void set_textAlignment(HorizontalAlignment)", asMETHOD(Text, SetTextAlignment)},
        {"HorizontalAlignment get_textAlignment() const", asMETHOD(Text, GetTextAlignment)},
        {"void set_rowSpacing(float)", asMETHOD(Text, SetRowSpacing)},
        {"float get_rowSpacing() const", asMETHOD(Text, GetRowSpacing)},
        {"void set_wordwrap(bool)", asMETHOD(Text, SetWordwrap)},
        {"bool get_wordwrap() const", asMETHOD(Text, GetWordwrap)},
        {"uint get_selectionStart() const", asMETHOD(Text, GetSelectionStart)},
        {"uint get_selectionLength() const", asMETHOD(Text, GetSelectionLength)},
        {"void set_selectionColor(const Color&in)", asMETHOD(Text, SetSelectionColor)},
        {"const Color& get_selectionColor() const", asMETHOD(Text, GetSelectionColor)},
        {"void set_hoverColor(const Color&in)", asMETHOD(Text, SetHoverColor)},
        {"const Color& get_hoverColor() const", asMETHOD(Text, GetHoverColor)},
        {"void set_textEffect(TextEffect)", asMETHOD(Text, SetTextEffect)},
        {"TextEffect get_textEffect() const", asMETHOD(Text, GetTextEffect)},
        {"void set_effectColor(const Color&in)", asMETHOD(Text, SetEffectColor)},
        {"const Color& get_effectColor() const", asMETHOD(Text, GetEffectColor)},
        {"uint get_numRows() const", asMETHOD(Text, GetNumRows)},
        {"uint get_numChars() const", asMETHOD(Text, GetNumChars)},
        {"int get_rowWidths(uint) const", asMETHOD(Text, GetRowWidths)},
        {"IntVector2 get_charPositions(uint)", asMETHOD(Text, GetCharPositions)},
        {"IntVector2 get_charSizes(uint)", asMETHOD(Text, GetCharSizes)},
        {"int get_rowHeight() const", asMETHOD(Text, GetRowHeight)},
    };
    // The table's SetSelection row defaults its second argument to M_MAX_UNSIGNED when a script
    // passes only the start.
    RegisterThisCalls(engine, "Text", methods);
}

// Step 14: the BorderImage family, then the editing members. get_textElement returns a "Text"
// handle, so step 12 must run first.
void BindLineEdit(asIScriptEngine* engine)
{
    BindBorderImageMembers<LineEdit>(engine, "LineEdit");
    // Three getters map to Is-named members: cursorMovable, textSelectable and textCopyable read
    // through IsCursorMovable, IsTextSelectable and IsTextCopyable.
    const ThisCallMethod methods[] = {
        {"void set_text(const String&in)", asMETHOD(LineEdit, SetText)},
        {"const String& get_text() const", asMETHOD(LineEdit, GetText)},
        {"void set_cursorPosition(uint)", asMETHOD(LineEdit, SetCursorPosition)},
        {"uint get_cursorPosition() const", asMETHOD(LineEdit, GetCursorPosition)},
        {"void set_cursorBlinkRate(float)", asMETHOD(LineEdit, SetCursorBlinkRate)},
        {"float get_cursorBlinkRate() const", asMETHOD(LineEdit, GetCursorBlinkRate)},
        {"void set_maxLength(uint)", asMETHOD(LineEdit, SetMaxLength)},
        {"uint get_maxLength() const", asMETHOD(LineEdit, GetMaxLength)},
        {"void set_echoCharacter(uint)", asMETHOD(LineEdit, SetEchoCharacter)},
        {"uint get_echoCharacter() const", asMETHOD(LineEdit, GetEchoCharacter)},
        {"void set_cursorMovable(bool)", asMETHOD(LineEdit, SetCursorMovable)},
        {"bool get_cursorMovable() const", asMETHOD(LineEdit, IsCursorMovable)},
        {"void set_textSelectable(bool)", asMETHOD(LineEdit, SetTextSelectable)},
        {"bool get_textSelectable() const", asMETHOD(LineEdit, IsTextSelectable)},
        {"void set_textCopyable(bool)", asMETHOD(LineEdit, SetTextCopyable)},
        {"bool get_textCopyable() const", asMETHOD(LineEdit, IsTextCopyable)},
        {"Text@+ get_textElement() const", asMETHOD(LineEdit, GetTextElement)},
        {"BorderImage@+ get_cursor() const", asMETHOD(LineEdit, GetCursor)},
    };
    // Registered on "LineEdit" in table order, after the BorderImage family.
    RegisterThisCalls(engine, "LineEdit", methods);
}

// Step 13. Text3D is bound as a drawable, not as a UI element, so it has no UIElement members or
// casts. Its declarations name "TextEffect" from step 12, plus "Material", "FaceCameraMode" and
// "Corner", none of which are registered here.
void BindText3D(asIScriptEngine* engine)
{
    BindDrawableMembers<Text3D>(engine, "Text3D");
    const char* n = "Text3D";
    // Both SetFont forms go through the wrappers above, taking a name or a Font handle plus a
    // size, and they return SetFont's bool.
    engine->RegisterObjectMethod(n, "bool SetFont(const String&in, int)", asFUNCTION(Text3DSetFontName),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool SetFont(Font@+, int)", asFUNCTION(Text3DSetFont), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void SetAlignment(HorizontalAlignment, VerticalAlignment)",
        asMETHOD(Text3D, SetAlignment), asCALL_THISCALL);
    // font and fontSize are read-only here and change only through SetFont.
    engine->RegisterObjectMethod(n, "Font@+ get_font() const", asMETHOD(Text3D, GetFont), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_fontSize() const", asMETHOD(Text3D, GetFontSize), asCALL_THISCALL);
    // The material is set and read through the wrappers above rather than asMETHOD.
    engine->RegisterObjectMethod(n, "void set_material(Material@+)", asFUNCTION(Text3DSetMaterial),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Material@+ get_material() const", asFUNCTION(Text3DGetMaterial),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_text(const String&in)", asMETHOD(Text3D, SetText), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_text() const", asMETHOD(Text3D, GetText), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_textAlignment(HorizontalAlignment)", asMETHOD(Text3D, SetTextAlignment),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "HorizontalAlignment get_textAlignment() const", asMETHOD(Text3D, GetTextAlignment),
        asCALL_THISCALL);
    // horizontalAlignment and verticalAlignment are properties separate from textAlignment.
    // SetAlignment above takes both a horizontal and a vertical alignment in one call.
    engine->RegisterObjectMethod(n, "void set_horizontalAlignment(HorizontalAlignment)",
        asMETHOD(Text3D, SetHorizontalAlignment), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "HorizontalAlignment get_horizontalAlignment() const",
        asMETHOD(Text3D, GetHorizontalAlignment), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_verticalAlignment(VerticalAlignment)",
        asMETHOD(Text3D, SetVerticalAlignment), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "VerticalAlignment get_verticalAlignment() const",
        asMETHOD(Text3D, GetVerticalAlignment), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_rowSpacing(float)", asMETHOD(Text3D, SetRowSpacing), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_rowSpacing() const", asMETHOD(Text3D, GetRowSpacing), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_wordwrap(bool)", asMETHOD(Text3D, SetWordwrap), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_wordwrap() const", asMETHOD(Text3D, GetWordwrap), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_textEffect(TextEffect)", asMETHOD(Text3D, SetTextEffect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "TextEffect get_textEffect() const", asMETHOD(Text3D, GetTextEffect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_effectColor(const Color&in)", asMETHOD(Text3D, SetEffectColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Color& get_effectColor() const", asMETHOD(Text3D, GetEffectColor),
        asCALL_THISCALL);
    // effectDepthBias has no counterpart among the Text rows.
    engine->RegisterObjectMethod(n, "void set_effectDepthBias(float)", asMETHOD(Text3D, SetEffectDepthBias),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_effectDepthBias() const", asMETHOD(Text3D, GetEffectDepthBias),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_width(int)", asMETHOD(Text3D, SetWidth), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_width() const", asMETHOD(Text3D, GetWidth), asCALL_THISCALL);
    // set_color goes through SetColor(const Color&) and has no getter. colors is an indexed
    // property keyed by Corner, so scripts write text.colors[corner].
    engine->RegisterObjectMethod(n, "void set_color(const Color&in)", asFUNCTION(Text3DSetColor), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_colors(Corner, const Color&in)", asFUNCTION(Text3DSetCornerColor),
        asCALL_CDECL_OBJLAST);
    // The getter binds GetColor directly, taking the corner, whereas the setter needs the wrapper
    // to reach the two-argument SetColor.
    engine->RegisterObjectMethod(n, "const Color& get_colors(Corner) const", asMETHOD(Text3D, GetColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_opacity(float)", asMETHOD(Text3D, SetOpacity), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_opacity() const", asMETHOD(Text3D, GetOpacity), asCALL_THISCALL);
    // FaceCameraMode is registered elsewhere; this routine only uses it.
    engine->RegisterObjectMethod(n, "void set_faceCameraMode(FaceCameraMode)", asMETHOD(Text3D, SetFaceCameraMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "FaceCameraMode get_faceCameraMode() const", asMETHOD(Text3D, GetFaceCameraMode),
        asCALL_THISCALL);
    // These row and character queries mirror the ones registered for Text at step 12.
    engine->RegisterObjectMethod(n, "uint get_numRows() const", asMETHOD(Text3D, GetNumRows), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numChars() const", asMETHOD(Text3D, GetNumChars), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_rowWidths(uint) const", asMETHOD(Text3D, GetRowWidths), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "IntVector2 get_charPositions(uint)", asMETHOD(Text3D, GetCharPositions),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "IntVector2 get_charSizes(uint)", asMETHOD(Text3D, GetCharSizes), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_rowHeight() const", asMETHOD(Text3D, GetRowHeight), asCALL_THISCALL);
}

}
