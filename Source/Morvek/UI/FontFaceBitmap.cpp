/*
 * Bitmap font faces: read from an XML description with page images, made from another face, and
 * written back out. The first Load parses the description's pages, chars and kernings, and uploads
 * each page and registers it with the resource cache. The second Load copies another face, either
 * sharing its pages whole or packing only its used glyphs into new pages with a rectangle
 * allocator and copying their pixels with Blit. Save writes the description plus one image file
 * per page. Font::SaveXML chains the second Load and Save.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFaceBitmap.h>
#include <Morvek/UI/RectangleAllocator.h>

#include <cstring>

namespace Morvek
{

namespace
{

constexpr int PAGE_START_SIZE = 128;

}

FontFaceBitmap::FontFaceBitmap(Font* font) : FontFace(font) {}

FontFaceBitmap::~FontFaceBitmap() = default;

bool FontFaceBitmap::Load(const unsigned char* fontData, unsigned fontDataSize, int /*pointSize*/)
{
    // Faces hold their font weakly; without it there is no context, and no name to find page files
    // beside.
    Font* font = font_.Get();
    if (!font)
        return false;
    Context* context = font->GetContext();

    SharedPtr<XMLFile> xml(new XMLFile(context));
    MemoryBuffer buffer(fontData, fontDataSize);
    // A null buffer and bytes that do not parse as XML give the same error text.
    if (!fontData || !xml->Load(buffer))
    {
        loadError_ = "the description is not readable XML";
        return false;
    }
    XMLElement root = xml->GetRoot();
    XMLElement pagesElem = root.GetChild("pages");
    if (root.GetName() != "font" || !pagesElem)
    {
        loadError_ = "the description has no \"font\" root with \"pages\"";
        return false;
    }

    // Size and line height stay 0 when info or common is missing. Without common, numPages stays 0
    // and the face loads with no pages.
    if (XMLElement infoElem = root.GetChild("info"))
        pointSize_ = infoElem.GetInt("size");

    int numPages = 0;
    if (XMLElement commonElem = root.GetChild("common"))
    {
        rowHeight_ = commonElem.GetInt("lineHeight");
        numPages = commonElem.GetInt("pages");
    }
    // The stated count only bounds the pages read: storage follows the page elements present.
    unsigned presentPages = 0;
    for (XMLElement pageElem = pagesElem.GetChild("page"); pageElem; pageElem = pageElem.GetNext("page"))
        ++presentPages;
    // Example: pages="3" with two page elements reserves 2 and then fails on the third pass.
    // pages="1" with two elements reserves 1 and ignores the second. A negative count reserves and
    // reads nothing.
    textures_.Reserve(Min((unsigned)Max(numPages, 0), presentPages));

    auto* cache = context->GetSubsystem<ResourceCache>();
    const String fontPath = GetPath(font->GetName());
    unsigned totalMemory = 0;
    XMLElement pageElem = pagesElem.GetChild("page");
    for (int i = 0; i < numPages; ++i)
    {
        if (!pageElem)
        {
            loadError_ = ToString("the description states %d pages but lists %u", numPages, presentPages);
            return false;
        }
        // The file attribute is appended to the directory part of the font's own name, so pages
        // are looked up beside the description.
        const String fileName = fontPath + pageElem.GetAttribute("file");
        SharedPtr<File> file = cache ? cache->GetFile(fileName) : SharedPtr<File>();
        SharedPtr<Image> image(new Image(context));
        if (!file || !image->Load(*file))
        {
            loadError_ = "the page image '" + fileName + "' could not be read";
            return false;
        }
        // A failed upload aborts the load. Pages already pushed remain in textures_, but
        // Font::GetFace never caches a face whose Load failed.
        SharedPtr<Texture2D> texture = UploadPageImage(image);
        if (!texture)
        {
            loadError_ = "the page image '" + fileName + "' could not be uploaded";
            return false;
        }
        textures_.Push(texture);
        // Shared and listed like any loaded texture.
        texture->SetName(file->GetName());
        cache->AddManualResource(texture);
        // Counts the decoded size: width times height times components. For example, 256 x 256
        // with 4 components adds 262144 bytes.
        totalMemory += (unsigned)image->GetWidth() * (unsigned)image->GetHeight() * image->GetComponents();
        pageElem = pageElem.GetNext("page");
    }

    if (XMLElement charsElem = root.GetChild("chars"))
    {
        for (XMLElement charElem = charsElem.GetChild("char"); charElem; charElem = charElem.GetNext("char"))
        {
            Glyph glyph;
            // Each field is narrowed to short. A later char with the same id replaces the earlier
            // one in the map.
            glyph.x_ = (short)charElem.GetInt("x");
            glyph.y_ = (short)charElem.GetInt("y");
            glyph.width_ = (short)charElem.GetInt("width");
            glyph.height_ = (short)charElem.GetInt("height");
            glyph.offsetX_ = (short)charElem.GetInt("xoffset");
            glyph.offsetY_ = (short)charElem.GetInt("yoffset");
            glyph.advance_ = (short)charElem.GetInt("xadvance");
            glyph.page_ = charElem.GetUInt("page");
            glyphs_[charElem.GetUInt("id")] = glyph;
        }
    }

    if (XMLElement kerningsElem = root.GetChild("kernings"))
    {
        for (XMLElement kerningElem = kerningsElem.GetChild("kerning"); kerningElem;
             kerningElem = kerningElem.GetNext("kerning"))
        {
            const unsigned first = kerningElem.GetUInt("first");
            const unsigned second = kerningElem.GetUInt("second");
            // Pairs that do not fit the two 16-bit halves of the key are dropped, matching
            // GetKerning, which never looks them up.
            if (first <= 0xffff && second <= 0xffff)
                kerningMapping_[(first << 16u) + second] = (short)kerningElem.GetInt("amount");
        }
    }

    // Added only after every page has loaded, so a failed load leaves the font's memory use
    // unchanged.
    AddPageMemory(totalMemory);
    return true;
}

bool FontFaceBitmap::Load(FontFace* fontFace, bool usedGlyphs)
{
    if (fontFace == this)
        return true;
    if (!fontFace)
        return false;

    // Without usedGlyphs the page textures are shared with the source face rather than copied, and
    // their memory stays counted by the source alone.
    if (!usedGlyphs)
    {
        glyphs_ = fontFace->GetGlyphs();
        kerningMapping_ = fontFace->GetKerningPairs();
        textures_ = fontFace->GetTextures();
        pointSize_ = fontFace->GetPointSize();
        rowHeight_ = fontFace->GetRowHeight();
        return true;
    }

    pointSize_ = fontFace->GetPointSize();
    rowHeight_ = fontFace->GetRowHeight();
    const Vector<SharedPtr<Texture2D>>& sourceTextures = fontFace->GetTextures();
    // A source with no pages has nothing to read glyph pixels from.
    if (sourceTextures.Empty())
        return false;

    const int maxSize = GetMaxTextureSize();
    unsigned numPages = 1;
    // Each used glyph asks for its size plus one pixel, which leaves a gap of one pixel to the
    // right of and below every cell on a packed page.
    RectangleAllocator allocator(PAGE_START_SIZE, PAGE_START_SIZE, maxSize, maxSize);
    for (auto it = fontFace->GetGlyphs().Begin(); it != fontFace->GetGlyphs().End(); ++it)
    {
        const Glyph& source = it->second_;
        if (!source.used_)
            continue;
        int x, y;
        // When the current page is full, that page is closed at maxSize and a fresh allocator
        // starts the next one. A glyph too big even for an empty page fails the whole copy.
        if (!allocator.Allocate(source.width_ + 1, source.height_ + 1, x, y))
        {
            ++numPages;
            allocator.Reset(PAGE_START_SIZE, PAGE_START_SIZE, maxSize, maxSize);
            if (!allocator.Allocate(source.width_ + 1, source.height_ + 1, x, y))
                return false;
        }
        Glyph glyph = source;
        glyph.x_ = (short)x;
        glyph.y_ = (short)y;
        // Example: glyphs that fill the first page and spill onto a second get page_ 0 and 1. Each
        // copy starts unused, so a used-only save of this face keeps only what text asks for
        // again.
        glyph.page_ = numPages - 1;
        glyph.used_ = false;
        glyphs_[it->first_] = glyph;
    }

    // Every new page takes the component count of the first source page.
    const unsigned components = ComponentsOfFormat(sourceTextures[0]->GetFormat());
    Vector<SharedPtr<Image>> sourceImages;
    for (const SharedPtr<Texture2D>& texture : sourceTextures)
    {
        SharedPtr<Image> image = ReadPageImage(texture);
        if (!image)
            return false;
        sourceImages.Push(image);
    }

    Vector<SharedPtr<Image>> pageImages;
    for (unsigned i = 0; i < numPages; ++i)
    {
        SharedPtr<Image> image(new Image(font_->GetContext()));
        const bool last = i + 1 == numPages;
        // Earlier pages were filled to the limit, so they take maxSize. The last page is only as
        // large as its allocator's current size.
        const int width = last ? allocator.GetWidth() : maxSize;
        const int height = last ? allocator.GetHeight() : maxSize;
        if (!image->SetSize(width, height, components))
            return false;
        // Zeroed, so the gaps between cells, and cells whose source page is missing, stay zero
        // bytes.
        memset(image->GetData(), 0, (size_t)width * (size_t)height * components);
        pageImages.Push(image);
    }

    // Glyphs whose page or cell a description got wrong are left blank rather than read out of bounds.
    for (auto it = glyphs_.Begin(); it != glyphs_.End(); ++it)
    {
        const Glyph& glyph = it->second_;
        const Glyph& source = fontFace->GetGlyphs().Find(it->first_)->second_;
        if (source.page_ >= sourceImages.Size())
            continue;
        // Each cell is copied from the source glyph's own position on its own page. Blit refuses
        // rectangles that leave either image, and such cells stay blank.
        Blit(pageImages[glyph.page_], glyph.x_, glyph.y_, glyph.width_, glyph.height_, sourceImages[source.page_],
            source.x_, source.y_);
    }

    for (const SharedPtr<Image>& image : pageImages)
    {
        // Each new page becomes its own texture. Unlike the pages read from a description, these
        // are not added to the resource cache.
        SharedPtr<Texture2D> texture = UploadPageImage(image);
        if (!texture)
            return false;
        textures_.Push(texture);
    }

    const HashMap<unsigned, short>& sourceKerning = fontFace->GetKerningPairs();
    for (auto it = sourceKerning.Begin(); it != sourceKerning.End(); ++it)
    {
        // A pair is kept only when both code points, decoded from the high and low 16 bits of the
        // key, survived the copy.
        if (glyphs_.Contains(it->first_ >> 16u) && glyphs_.Contains(it->first_ & 0xffffu))
            kerningMapping_[it->first_] = it->second_;
    }
    return true;
}

bool FontFaceBitmap::Blit(Image* dest, int x, int y, int width, int height, Image* source, int sourceX, int sourceY)
{
    // Negative sizes or positions are refused before any bounds sums, so the byte offsets below
    // never start from a negative value.
    if (!dest || !source || width < 0 || height < 0 || x < 0 || y < 0 || sourceX < 0 || sourceY < 0)
        return false;
    if (x + width > dest->GetWidth() || y + height > dest->GetHeight() || sourceX + width > source->GetWidth() ||
        sourceY + height > source->GetHeight())
        return false;

    const unsigned destComponents = dest->GetComponents();
    const unsigned sourceComponents = source->GetComponents();
    // With differing component counts, only the first min(dest, source) bytes of each texel are
    // copied. For example, 4 into 1 copies just the first byte.
    const unsigned copied = Min(destComponents, sourceComponents);
    for (int row = 0; row < height; ++row)
    {
        unsigned char* d =
            dest->GetData() + ((size_t)(y + row) * (size_t)dest->GetWidth() + (size_t)x) * destComponents;
        const unsigned char* s = source->GetData() +
            ((size_t)(sourceY + row) * (size_t)source->GetWidth() + (size_t)sourceX) * sourceComponents;
        // Equal layouts copy a whole row at once.
        if (destComponents == sourceComponents)
            memcpy(d, s, (size_t)width * destComponents);
        else
        {
            for (int col = 0; col < width; ++col)
                memcpy(d + (size_t)col * destComponents, s + (size_t)col * sourceComponents, copied);
        }
    }
    return true;
}

bool FontFaceBitmap::Save(Serializer& dest, int pointSize, const String& indentation)
{
    Font* font = font_.Get();
    if (!font)
        return false;
    Context* context = font->GetContext();

    SharedPtr<XMLFile> xml(new XMLFile(context));
    XMLElement rootElem = xml->CreateRoot("font");

    // Page files are named from the file-name part of the font's name, followed by _0.png, _1.png
    // and so on.
    const String faceName = GetFileName(font->GetName());
    XMLElement infoElem = rootElem.CreateChild("info");
    infoElem.SetAttribute("face", faceName);
    infoElem.SetAttribute("size", String(pointSize));

    XMLElement commonElem = rootElem.CreateChild("common");
    commonElem.SetInt("lineHeight", rowHeight_);
    commonElem.SetInt("pages", (int)textures_.Size());

    // Pages go beside a file destination; other destinations put them under the program's Data
    // directory, never wherever the process happens to run.
    String pagePath;
    // Only a File destination has a name to place the pages beside.
    if (auto* file = dynamic_cast<File*>(&dest))
        pagePath = GetPath(file->GetName());
    else
    {
        auto* fileSystem = context->GetSubsystem<FileSystem>();
        const String programDir = fileSystem ? fileSystem->GetProgramDir() : String::EMPTY;
        pagePath = programDir + "Data/" + GetPath(font->GetName());
    }

    XMLElement pagesElem = rootElem.CreateChild("pages");
    for (unsigned i = 0; i < textures_.Size(); ++i)
    {
        XMLElement pageElem = pagesElem.CreateChild("page");
        pageElem.SetInt("id", (int)i);
        const String fileName = faceName + "_" + String(i) + ".png";
        pageElem.SetAttribute("file", fileName);
        // A page that fails to write leaves the description as it is.
        SavePageImage(textures_[i], pagePath + fileName);
    }

    XMLElement charsElem = rootElem.CreateChild("chars");
    // The count equals the number of char elements written, one per glyph.
    charsElem.SetInt("count", (int)glyphs_.Size());
    for (auto it = glyphs_.Begin(); it != glyphs_.End(); ++it)
    {
        const Glyph& glyph = it->second_;
        XMLElement charElem = charsElem.CreateChild("char");
        charElem.SetInt("id", (int)it->first_);
        charElem.SetInt("x", glyph.x_);
        charElem.SetInt("y", glyph.y_);
        charElem.SetInt("width", glyph.width_);
        charElem.SetInt("height", glyph.height_);
        charElem.SetInt("xoffset", glyph.offsetX_);
        charElem.SetInt("yoffset", glyph.offsetY_);
        charElem.SetInt("xadvance", glyph.advance_);
        charElem.SetUInt("page", glyph.page_);
    }

    // No kernings element is written for a face without pairs; the loader reads its absence as no
    // kerning.
    if (!kerningMapping_.Empty())
    {
        XMLElement kerningsElem = rootElem.CreateChild("kernings");
        for (auto it = kerningMapping_.Begin(); it != kerningMapping_.End(); ++it)
        {
            XMLElement kerningElem = kerningsElem.CreateChild("kerning");
            kerningElem.SetInt("first", (int)(it->first_ >> 16u));
            kerningElem.SetInt("second", (int)(it->first_ & 0xffffu));
            kerningElem.SetInt("amount", it->second_);
        }
    }

    return xml->Save(dest, indentation);
}

}
