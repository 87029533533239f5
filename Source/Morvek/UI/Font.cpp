/*
 * Loads a font file's bytes once and hands out faces made from them on demand, one per point size.
 * BeginLoad keeps the bytes and picks the kind from the extension. For outline fonts it also reads
 * glyph offsets from an XML file with the same name. GetFace builds a FreeType or bitmap face from
 * the kept bytes the first time a size is asked for, and caches it until its pages lose their
 * data. SaveXML turns any face into a packed bitmap face and writes it out.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFaceBitmap.h>
#include <Morvek/UI/FontFaceFreeType.h>

namespace Morvek
{

namespace
{

constexpr int MIN_POINT_SIZE = 1;
constexpr int MAX_POINT_SIZE = 96;

}

Font::Font(Context* context) : Resource(context) {}

Font::~Font() { ClearFaces(); }

void Font::RegisterObject(Context* context) { context->RegisterFactory<Font>(); }

bool Font::BeginLoad(Deserializer& source)
{
    // Faces need textures; without a device the font stays empty and never makes one.
    if (!GetSubsystem<Graphics>())
        return true;

    // Clears what a previous load left behind, so a reload starts with no cached faces and can
    // report a face failure again.
    fontType_ = FONT_NONE;
    faces_.Clear();
    faceFailureReported_ = false;

    fontDataSize_ = source.GetSize();
    // An empty source is refused before anything is allocated, since a zero-length buffer leaves
    // nothing for a face to parse.
    if (!fontDataSize_)
    {
        fontData_.Reset();
        ReportFailure("Font", GetName(), "the file is empty");
        return false;
    }
    fontData_ = new unsigned char[fontDataSize_];
    // On a short read the buffer is dropped and the size is zeroed together, so GetFontData and
    // GetFontDataSize never disagree.
    if (source.Read(fontData_.Get(), fontDataSize_) != fontDataSize_)
    {
        fontData_.Reset();
        fontDataSize_ = 0;
        ReportFailure("Font", GetName(), "the file could not be read whole");
        return false;
    }

    // Any other extension leaves the type at FONT_NONE. The load still succeeds, but GetFace then
    // returns null for every size.
    const String ext = GetExtension(GetName());
    if (ext == ".ttf" || ext == ".otf" || ext == ".woff")
    {
        fontType_ = FONT_FREETYPE;
        LoadParameters();
    }
    else if (ext == ".xml" || ext == ".fnt" || ext == ".sdf")
        fontType_ = FONT_BITMAP;
    sdfFont_ = ext == ".sdf";

    // Memory use starts at the file size; faces later add their page bytes through AddPageMemory.
    SetMemoryUse(fontDataSize_);
    return true;
}

FontFace* Font::GetFace(int pointSize)
{
    if (!GetSubsystem<Graphics>())
        return nullptr;

    // Bitmap fonts keep their one face under key 0 whatever size is asked for. Outline sizes are
    // clamped, so requests for 0 and 200 points get the 1-point and 96-point faces.
    const int key = fontType_ == FONT_BITMAP ? 0 : Clamp(pointSize, MIN_POINT_SIZE, MAX_POINT_SIZE);
    auto it = faces_.Find(key);
    if (it != faces_.End())
    {
        // A face whose page textures lost their contents with the device is dropped here and built
        // again from the kept bytes.
        if (!it->second_->IsDataLost())
            return it->second_;
        faces_.Erase(it);
    }

    SharedPtr<FontFace> face;
    if (fontType_ == FONT_FREETYPE)
        face = new FontFaceFreeType(this);
    else if (fontType_ == FONT_BITMAP)
        face = new FontFaceBitmap(this);
    else
        return nullptr;

    // A face is cached only after it loads, so a failing size is tried again on every request.
    if (!face->Load(fontData_.Get(), fontDataSize_, key))
    {
        // One size that fails stands for the others: told once per load of the font.
        if (!faceFailureReported_)
        {
            faceFailureReported_ = true;
            const String& reason = face->GetLoadError();
            ReportFailure("Font", GetName(),
                ToString("no face of %d points: %s", key,
                    reason.Empty() ? "the face could not be built" : reason.CString()));
        }
        return nullptr;
    }
    faces_[key] = face;
    return face;
}

void Font::ClearFaces() { faces_.Clear(); }

// Example: absolute (1, 2) and scaled (0.5, -0.25) at 10 points give (1 + 5, 2 + (int)-2.5) = (6,
// 0). The scaled part is truncated toward zero.
IntVector2 Font::GetTotalGlyphOffset(int pointSize) const
{
    const float size = (float)pointSize;
    return IntVector2(absoluteOffset_.x + (int)(scaledOffset_.x * size),
        absoluteOffset_.y + (int)(scaledOffset_.y * size));
}

bool Font::SaveXML(Serializer& dest, int pointSize, bool usedGlyphs, const String& indentation)
{
    FontFace* face = GetFace(pointSize);
    if (!face)
        return false;
    // A fresh bitmap face copies the source face, either all of it or only its used glyphs
    // repacked, so any kind of face can be written as a description.
    SharedPtr<FontFaceBitmap> packed(new FontFaceBitmap(this));
    if (!packed->Load(face, usedGlyphs))
        return false;
    return packed->Save(dest, pointSize, indentation);
}

bool Font::SaveXML(const String& fileName, int pointSize, bool usedGlyphs, const String& indentation)
{
    // Opened through the file system, so a name outside the allowed directories is refused.
    File file(context_);
    if (!file.Open(fileName, FILE_WRITE))
        return false;
    return SaveXML(file, pointSize, usedGlyphs, indentation);
}

void Font::LoadParameters()
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    // The offsets come from a temporary resource named like the font but with .xml. When there is
    // no such file, both offsets stay unchanged.
    SharedPtr<XMLFile> xml = cache->GetTempResource<XMLFile>(ReplaceExtension(GetName(), ".xml"), false);
    if (!xml)
        return;
    XMLElement root = xml->GetRoot();

    // Each offset accepts a long or a short element name, and the long name is checked first.
    XMLElement absolute = root.GetChild("absoluteoffset");
    if (!absolute)
        absolute = root.GetChild("absolute");
    if (absolute)
        absoluteOffset_ = IntVector2(absolute.GetInt("x"), absolute.GetInt("y"));

    XMLElement scaled = root.GetChild("scaledoffset");
    if (!scaled)
        scaled = root.GetChild("scaled");
    if (scaled)
        scaledOffset_ = Vector2(scaled.GetFloat("x"), scaled.GetFloat("y"));
}

}
