// A font face read from a bitmap font description with ready-made page images, or repacked from
// another face to be written out as one.
#pragma once

#include <Morvek/UI/FontFace.h>

namespace Morvek
{

class Image;
class Serializer;

// Never adds glyphs after loading.
class FontFaceBitmap : public FontFace
{
public:
    explicit FontFaceBitmap(Font* font);
    ~FontFaceBitmap() override;

    // Reads a description and its pages (the point size comes from the description).
    bool Load(const unsigned char* fontData, unsigned fontDataSize, int pointSize) override;
    // A copy of another face, or with usedGlyphs its used glyphs repacked onto fresh pages.
    bool Load(FontFace* fontFace, bool usedGlyphs);
    // Writes the description and its pages as PNG files named after the font file.
    bool Save(Serializer& dest, int pointSize, const String& indentation = "\t");

    // Copies a rectangle of texels; each image is addressed with its own component count and the
    // common components are copied. False, copying nothing, when the rectangle leaves either image.
    static bool Blit(Image* dest, int x, int y, int width, int height, Image* source, int sourceX, int sourceY);
};

}
