// Outline font files of any content loaded as faces of several sizes, with glyphs and kerning asked of each: loading
// must end without a crash, a leak or a sanitizer report, in bounded time and memory (run with -malloc_limit_mb=512
// -timeout=10), and every glyph a face gives must lie on one of its pages. The first byte picks the settings: bit 0
// forced auto-hinting, bits 1-2 the largest page (2048, 512, 128 or 2048 pixels), bits 3-7 one of the sizes (1 to
// 32 points; the others are 10, 24 and 96). Needs an X display with OpenGL (Xvfb): faces are made only with a
// context. Seed with the fonts of bin/CoreData/Fonts and DejaVuSans.ttf with its units per em set to 16 and to 99,
// each behind a byte 0.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFaceFreeType.h>
#include <Morvek/UI/UI.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Morvek;

namespace
{

// Latin pairs that fonts kern, a space, accented Latin, Greek, Cyrillic, the euro sign, a private-use code point and
// one beyond 16 bits.
const unsigned ASKED[] = {'A', 'V', 'T', 'a', ' ', 'y', 'o', '.', 0xe9, 0x3a9, 0x416, 0x20ac, 0xe000, 0x1f600};

// Every glyph with texels lies inside a page of the face, and the pages stay within what a face may hold.
void CheckFace(FontFace* face, int pageSize)
{
    const Vector<SharedPtr<Texture2D>>& pages = face->GetTextures();
    unsigned long long pageBytes = 0;
    for (const SharedPtr<Texture2D>& page : pages)
        pageBytes += (unsigned long long)page->GetWidth() * (unsigned long long)page->GetHeight();
    const unsigned long long firstPage = (unsigned long long)pageSize * (unsigned long long)pageSize;
    if (pageBytes > Max(firstPage, (unsigned long long)FontFaceFreeType::MAX_PAGE_BYTES))
        abort();
    for (auto it = face->GetGlyphs().Begin(); it != face->GetGlyphs().End(); ++it)
    {
        const Glyph& glyph = it->second_;
        if (glyph.width_ <= 0 || glyph.height_ <= 0)
            continue;
        if (glyph.page_ >= pages.Size() || glyph.x_ < 0 || glyph.y_ < 0 ||
            glyph.x_ + glyph.width_ > pages[glyph.page_]->GetWidth() ||
            glyph.y_ + glyph.height_ > pages[glyph.page_]->GetHeight())
            abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        Thread::SetMainThread();
        auto* ret = new Context();
        ret->AddRef();
        auto* graphics = new Graphics(ret);
        ret->RegisterSubsystem(graphics);
        if (!graphics->SetMode(64, 64))
        {
            fprintf(stderr, "FontFaceFuzzer: no OpenGL window: %s\n", graphics->GetFailureReason().CString());
            abort();
        }
        ret->RegisterSubsystem(new FileSystem(ret));
        ret->RegisterSubsystem(new ResourceCache(ret));
        ret->RegisterSubsystem(new UI(ret));
        Font::RegisterObject(ret);
        return ret;
    }();

    if (size < 2)
        return 0;
    DiagnosticCapture capture;
    const uint8_t settings = data[0];
    const int pageSizes[] = {2048, 512, 128, 2048};
    const int pageSize = pageSizes[(settings >> 1u) & 3u];
    auto* ui = context->GetSubsystem<UI>();
    ui->SetForceAutoHint((settings & 1u) != 0);
    ui->SetMaxFontTextureSize(pageSize);

    SharedPtr<Font> font(new Font(context));
    font->SetName("Fonts/Fuzz.ttf");
    MemoryBuffer source(data + 1, (unsigned)(size - 1));
    if (font->Load(source))
    {
        for (int pointSize : {10, 24, 96, 1 + (settings >> 3u)})
        {
            FontFace* face = font->GetFace(pointSize);
            if (!face)
                continue;
            for (unsigned i = 0; i < sizeof ASKED / sizeof ASKED[0]; ++i)
            {
                face->GetGlyph(ASKED[i]);
                face->GetKerning(ASKED[i], ASKED[(i + 1) % (sizeof ASKED / sizeof ASKED[0])]);
            }
            CheckFace(face, pageSize);
        }
    }
    ForgetReportedFailures();
    capture.TakeText();
    return 0;
}
