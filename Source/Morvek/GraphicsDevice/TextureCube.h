// Cube texture, loaded from an XML description naming one image in a cube layout or six face images.
#pragma once

#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>

namespace Morvek
{

class Image;
class XMLFile;

/// A cube texture of six square faces, addressed with clamping. Its description file holds an "image" element
/// ("name", "layout": horizontal, horizontalnvidia, horizontalcross, verticalcross or blender) or up to six
/// "face" elements in face order. Render-target cubes carry one render surface per face.
class TextureCube : public Texture
{
    MORVEK_RESOURCE(TextureCube, Texture);

public:
    explicit TextureCube(Context* context);
    ~TextureCube() override;

    /// Read the description and load its images (with their mip levels on the loader thread).
    bool BeginLoad(Deserializer& source) override;
    /// Apply the description's sampling parameters and upload the faces that were found.
    bool EndLoad() override;

    /// Size and format every face and create the texture with undefined contents. False for a size below 1 and
    /// for depth-stencil usage; render targets get six face surfaces.
    bool SetSize(int size, unsigned format, TextureUsage usage = TEXTURE_STATIC);
    /// Upload a region of a face's mip level; false for a face outside the six.
    bool SetData(CubeMapFace face, unsigned level, int x, int y, int width, int height, const void* data);
    /// Fill a face from a square image as 2D textures do from images. The positive X face sizes the texture;
    /// the others must match its size and format after mip skipping.
    bool SetData(CubeMapFace face, SharedPtr<Image> image, bool useAlpha = false);
    /// The render surface of a face; null for a face outside the six and unless a render target.
    RenderSurface* GetRenderSurface(CubeMapFace face) const;

    bool Create() override;
    /// Forget the texture, then every face surface's renderbuffer.
    void OnDeviceLost() override;
    /// Delete the texture, unbinding it from every unit, and release the face surfaces.
    void Release() override;

private:
    /// Queue the always-updated face surfaces for rendering.
    void QueueAlwaysUpdatedSurfaces() override;
    /// Cut the six faces out of one image in a cube layout.
    bool LoadLayoutImage(const XMLElement& element);

    SharedPtr<RenderSurface> renderSurfaces_[MAX_CUBEMAP_FACES];
    unsigned faceMemoryUse_[MAX_CUBEMAP_FACES] = {};
    Vector<SharedPtr<Image>> loadImages_;
    SharedPtr<XMLFile> loadParameters_;
};

}
