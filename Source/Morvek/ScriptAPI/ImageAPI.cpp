/*
 * Makes Image usable from scripts. It registers the CompressedFormat enum, then the shared
 * resource members through BindResourceMembers, then Image's own size, pixel, flip, LUT, save and
 * query methods. Most methods bind straight to Image members as thiscall. The LUT loaders and the
 * savers go through small free functions that take the image last. The enum is registered first
 * because the get_compressedFormat declaration names it.
 */
#include <Morvek/Resources/Image.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// A null File handle from the script returns false without touching the image; otherwise the
// result of LoadColorLUT is passed back.
bool ImageLoadColorLUTFile(File* file, Image* image) { return file && image->LoadColorLUT(*file); }

// A VectorBuffer reference is always bound, so this form needs no null check.
bool ImageLoadColorLUTVectorBuffer(VectorBuffer& buffer, Image* image) { return image->LoadColorLUT(buffer); }

// Scripts get no result from the writers.
void ImageSaveBMP(const String& fileName, const Image* image) { image->SaveBMP(fileName); }
void ImageSavePNG(const String& fileName, const Image* image) { image->SavePNG(fileName); }
void ImageSaveTGA(const String& fileName, const Image* image) { image->SaveTGA(fileName); }
// The quality integer goes to SaveJPG unchanged, with no range check here.
void ImageSaveJPG(const String& fileName, int quality, const Image* image) { image->SaveJPG(fileName, quality); }

// Each script value is the C++ enumerator itself, so the numbers scripts compare against equal the
// ones GetCompressedFormat returns.
void RegisterCompressedFormat(asIScriptEngine* engine)
{
    engine->RegisterEnum("CompressedFormat");
    engine->RegisterEnumValue("CompressedFormat", "CF_NONE", CF_NONE);
    engine->RegisterEnumValue("CompressedFormat", "CF_RGBA", CF_RGBA);
    engine->RegisterEnumValue("CompressedFormat", "CF_DXT1", CF_DXT1);
    engine->RegisterEnumValue("CompressedFormat", "CF_DXT3", CF_DXT3);
    engine->RegisterEnumValue("CompressedFormat", "CF_DXT5", CF_DXT5);
    engine->RegisterEnumValue("CompressedFormat", "CF_ETC1", CF_ETC1);
    engine->RegisterEnumValue("CompressedFormat", "CF_PVRTC_RGB_2BPP", CF_PVRTC_RGB_2BPP);
    engine->RegisterEnumValue("CompressedFormat", "CF_PVRTC_RGBA_2BPP", CF_PVRTC_RGBA_2BPP);
    engine->RegisterEnumValue("CompressedFormat", "CF_PVRTC_RGB_4BPP", CF_PVRTC_RGB_4BPP);
    engine->RegisterEnumValue("CompressedFormat", "CF_PVRTC_RGBA_4BPP", CF_PVRTC_RGBA_4BPP);
}

}

void BindImageScriptApi(asIScriptEngine* engine)
{
    RegisterCompressedFormat(engine);
    BindResourceMembers<Image>(engine, "Image");

    const char* name = "Image";
    // The image checks the sizes itself, the byte count in 64 bits before allocating.
    engine->RegisterObjectMethod(name, "bool SetSize(int, int, uint)",
        asMETHODPR(Image, SetSize, (int, int, unsigned), bool), asCALL_THISCALL);
    // The second SetSize adds a third dimension. asMETHODPR picks each overload by its exact
    // parameter list and return type.
    engine->RegisterObjectMethod(name, "bool SetSize(int, int, int, uint)",
        asMETHODPR(Image, SetSize, (int, int, int, unsigned), bool), asCALL_THISCALL);
    // SetPixel, SetPixelInt and their getters come in 2D and 3D overloads. The Int forms carry the
    // colour as a uint instead of a Color.
    engine->RegisterObjectMethod(name, "void SetPixel(int, int, const Color&in)",
        asMETHODPR(Image, SetPixel, (int, int, const Color&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetPixel(int, int, int, const Color&in)",
        asMETHODPR(Image, SetPixel, (int, int, int, const Color&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetPixelInt(int, int, uint)",
        asMETHODPR(Image, SetPixelInt, (int, int, unsigned), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetPixelInt(int, int, int, uint)",
        asMETHODPR(Image, SetPixelInt, (int, int, int, unsigned), void), asCALL_THISCALL);
    // File@+ lets a null handle through to the adapter, which reports it as false.
    engine->RegisterObjectMethod(name, "bool LoadColorLUT(File@+)", asFUNCTION(ImageLoadColorLUTFile),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool LoadColorLUT(VectorBuffer&)", asFUNCTION(ImageLoadColorLUTVectorBuffer),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool FlipHorizontal()", asMETHOD(Image, FlipHorizontal), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool FlipVertical()", asMETHOD(Image, FlipVertical), asCALL_THISCALL);
    // Resize and the two flips return Image's bool result to the script.
    engine->RegisterObjectMethod(name, "bool Resize(int, int)", asMETHOD(Image, Resize), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void Clear(const Color&in)", asMETHOD(Image, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void ClearInt(uint)", asMETHOD(Image, ClearInt), asCALL_THISCALL);
    // Declared const in the script to match the const Image* the adapter takes, so saving also
    // works through const handles.
    engine->RegisterObjectMethod(name, "void SaveBMP(const String&in) const", asFUNCTION(ImageSaveBMP),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void SavePNG(const String&in) const", asFUNCTION(ImageSavePNG),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void SaveTGA(const String&in) const", asFUNCTION(ImageSaveTGA),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void SaveJPG(const String&in, int) const", asFUNCTION(ImageSaveJPG),
        asCALL_CDECL_OBJLAST);
    // GetPixel is overloaded, so asMETHODPR spells out the parameter list and the constness; plain
    // asMETHOD could not choose between the overloads.
    engine->RegisterObjectMethod(name, "Color GetPixel(int, int) const",
        asMETHODPR(Image, GetPixel, (int, int) const, Color), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Color GetPixel(int, int, int) const",
        asMETHODPR(Image, GetPixel, (int, int, int) const, Color), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint GetPixelInt(int, int) const",
        asMETHODPR(Image, GetPixelInt, (int, int) const, unsigned), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint GetPixelInt(int, int, int) const",
        asMETHODPR(Image, GetPixelInt, (int, int, int) const, unsigned), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Color GetPixelBilinear(float, float) const", asMETHOD(Image, GetPixelBilinear),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Color GetPixelTrilinear(float, float, float) const",
        asMETHOD(Image, GetPixelTrilinear), asCALL_THISCALL);
    // The get_ prefix turns these into read-only script properties such as width, depth and
    // compressedFormat.
    engine->RegisterObjectMethod(name, "int get_width() const", asMETHOD(Image, GetWidth), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "int get_height() const", asMETHOD(Image, GetHeight), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "int get_depth() const", asMETHOD(Image, GetDepth), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint get_components() const", asMETHOD(Image, GetComponents), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_compressed() const", asMETHOD(Image, IsCompressed), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "CompressedFormat get_compressedFormat() const",
        asMETHOD(Image, GetCompressedFormat), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint get_numCompressedLevels() const", asMETHOD(Image, GetNumCompressedLevels),
        asCALL_THISCALL);
    // A new image without references: the auto handle gives the script the only one.
    engine->RegisterObjectMethod(name, "Image@+ GetSubimage(const IntRect&in) const", asMETHOD(Image, GetSubimage),
        asCALL_THISCALL);
}

}
