// Font files of any content: reading must end without a crash, a leak or a sanitizer report. The first
// byte picks the input: 0 a raw kerning table read against a glyph table, 1 a whole font file opened by
// FreeType with its kerning table read as a face of 12 points reads it, 2 a bitmap font description. Faces of
// outline fonts are loaded whole by FontFaceFuzzer. Seed with
// bin/CoreData/Fonts (prefixed by 1), the kerning table of DejaVuSans.ttf (prefixed by 0) and a bitmap
// description (prefixed by 2).
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFaceBitmap.h>
#include <Morvek/UI/FontFaceFreeType.h>

#include <cstddef>
#include <cstdint>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        Thread::SetMainThread();
        auto* ret = new Context();
        ret->AddRef();
        ret->RegisterSubsystem(new FileSystem(ret));
        ret->RegisterSubsystem(new ResourceCache(ret));
        Font::RegisterObject(ret);
        return ret;
    }();
    static PODVector<unsigned> charCodes = [] {
        // Glyph i maps to code point 32 + i; a few glyphs map to nothing.
        PODVector<unsigned> codes;
        for (unsigned i = 0; i < 300; ++i)
            codes.Push(i % 17 ? 32 + i : 0);
        return codes;
    }();

    if (!size)
        return 0;
    const unsigned char* body = data + 1;
    const auto bodySize = static_cast<unsigned>(size - 1);
    switch (data[0] % 3)
    {
    case 0:
    {
        HashMap<unsigned, short> kerning;
        FontFaceFreeType::ReadKerningTable(bodySize ? body : nullptr, bodySize, charCodes, kerning);
        break;
    }
    case 1:
    {
        HashMap<unsigned, short> kerning;
        FontFaceFreeType::ReadFontKerning(context, body, bodySize, 12, kerning);
        break;
    }
    default:
    {
        SharedPtr<Font> font(new Font(context));
        font->SetName("Fonts/Fuzz.fnt");
        // Without a device the pages fail to upload: the description is read up to its first page.
        SharedPtr<FontFaceBitmap> face(new FontFaceBitmap(font));
        face->Load(body, bodySize, 0);
        break;
    }
    }
    return 0;
}
