// The renderer subsystem: its quality settings and the frame's drawing step.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class XMLFile;

/// Holds the quality settings that textures, materials and shadows are rendered with, and draws the frame's
/// prepared views between the graphics device's begin and end of frame. Created by the engine when it runs
/// with a window. This renderer keeps its settings but has no views to draw yet.
class Renderer : public Object
{
    MORVEK_OBJECT(Renderer, Object);

public:
    explicit Renderer(Context* context);
    ~Renderer() override;

    /// Make a render path description the default; a null file changes nothing.
    void SetDefaultRenderPath(XMLFile* file);
    /// Enable or disable shadows; enabling is refused without a graphics device that has shadow maps.
    void SetDrawShadows(bool enable);
    /// Material quality, clamped to QUALITY_LOW..QUALITY_MAX.
    void SetMaterialQuality(int quality);
    /// Texture quality (0 low, 1 medium, 2 high): which of a texture's mip skips applies; clamped to 0..2.
    void SetTextureQuality(int quality);
    /// Default texture filter mode, stored as given.
    void SetTextureFilterMode(TextureFilterMode mode);
    /// Anisotropy level; values below 2 become 1.
    void SetTextureAnisotropy(int level);
    /// Shadow map quality, SHADOWQUALITY_LOW_16BIT..SHADOWQUALITY_HIGH_24BIT; ignored without a graphics device.
    void SetShadowQuality(int quality);

    /// Draw the frame's prepared views; called by the engine once a frame inside the graphics frame.
    void Render();

    XMLFile* GetDefaultRenderPathFile() const { return defaultRenderPathFile_; }
    bool GetDrawShadows() const { return drawShadows_; }
    int GetMaterialQuality() const { return materialQuality_; }
    int GetTextureQuality() const { return textureQuality_; }
    TextureFilterMode GetTextureFilterMode() const { return textureFilterMode_; }
    int GetTextureAnisotropy() const { return textureAnisotropy_; }
    int GetShadowQuality() const { return shadowQuality_; }

private:
    SharedPtr<XMLFile> defaultRenderPathFile_;
    bool drawShadows_ = true;
    int materialQuality_ = QUALITY_HIGH;
    int textureQuality_ = QUALITY_HIGH;
    TextureFilterMode textureFilterMode_ = FILTER_TRILINEAR;
    int textureAnisotropy_ = 4;
    int shadowQuality_ = SHADOWQUALITY_HIGH_16BIT;
};

}
