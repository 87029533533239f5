// A font file: outline fonts give a face per point size, bitmap font descriptions exactly one.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/UI/FontFace.h>

namespace Morvek
{

enum FontType
{
    FONT_NONE = 0,
    FONT_FREETYPE,
    FONT_BITMAP
};

// Holds the file's bytes and makes faces on first request, on the main thread. Loading keeps
// nothing without a graphics device, and then no face is ever made.
class Font : public Resource
{
    MORVEK_RESOURCE(Font, Resource);

public:
    explicit Font(Context* context);
    ~Font() override;
    // The factory only: fonts have no attributes.
    static void RegisterObject(Context* context);

    // Keeps the bytes; the extension (any case) decides the kind. May run on the loader thread.
    bool BeginLoad(Deserializer& source) override;

    // The face for a point size (clamped to 1..96; one face for bitmap fonts), made on first request
    // and made again after its pages lost their data. Null headless or when the face cannot be built.
    FontFace* GetFace(int pointSize);
    // Drops every face; faces held elsewhere live on until released.
    void ClearFaces();

    // Writes the face of a point size as a bitmap font description with PNG pages beside it.
    bool SaveXML(Serializer& dest, int pointSize, bool usedGlyphs = false, const String& indentation = "\t");
    // The same into a file, opened through the file system so that its access checks apply.
    bool SaveXML(const String& fileName, int pointSize, bool usedGlyphs = false, const String& indentation = "\t");

    void SetAbsoluteGlyphOffset(const IntVector2& offset) { absoluteOffset_ = offset; }
    void SetScaledGlyphOffset(const Vector2& offset) { scaledOffset_ = offset; }
    const IntVector2& GetAbsoluteGlyphOffset() const { return absoluteOffset_; }
    const Vector2& GetScaledGlyphOffset() const { return scaledOffset_; }
    // The absolute offset plus the scaled one for a point size, truncated.
    IntVector2 GetTotalGlyphOffset(int pointSize) const;

    FontType GetFontType() const { return fontType_; }
    bool IsDistanceFieldFont() const { return sdfFont_; }
    const unsigned char* GetFontData() const { return fontData_.Get(); }
    // Shared, so that a face that keeps reading the bytes outlives a reload.
    const SharedArrayPtr<unsigned char>& GetSharedFontData() const { return fontData_; }
    unsigned GetFontDataSize() const { return fontDataSize_; }

private:
    // Reads the glyph offsets from the XML file beside an outline font, when there is one.
    void LoadParameters();

    HashMap<int, SharedPtr<FontFace>> faces_;
    SharedArrayPtr<unsigned char> fontData_;
    unsigned fontDataSize_ = 0;
    IntVector2 absoluteOffset_;
    Vector2 scaledOffset_;
    FontType fontType_ = FONT_NONE;
    bool sdfFont_ = false;
    bool faceFailureReported_ = false;
};

}
