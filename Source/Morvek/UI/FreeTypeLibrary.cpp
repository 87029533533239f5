/*
 * Creates one FreeType library handle on construction and releases it on destruction; if
 * initialisation fails, the handle stays null.
 */
#include <Morvek/UI/FreeTypeLibrary.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Morvek
{

FreeTypeLibrary::FreeTypeLibrary(Context* context) : Object(context)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0)
        library_ = library;
}

FreeTypeLibrary::~FreeTypeLibrary()
{
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

}
