#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/XMLFile.h>

namespace Morvek
{

Renderer::Renderer(Context* context) : Object(context) {}

Renderer::~Renderer() = default;

void Renderer::SetDefaultRenderPath(XMLFile* file)
{
    if (file)
        defaultRenderPathFile_ = file;
}

void Renderer::SetDrawShadows(bool enable)
{
    Graphics* graphics = GetSubsystem<Graphics>();
    if (!graphics || (enable && !graphics->GetShadowMapFormat()))
        return;
    drawShadows_ = enable;
}

void Renderer::SetMaterialQuality(int quality) { materialQuality_ = Clamp(quality, QUALITY_LOW, QUALITY_MAX); }

void Renderer::SetTextureQuality(int quality) { textureQuality_ = Clamp(quality, QUALITY_LOW, QUALITY_HIGH); }

void Renderer::SetTextureFilterMode(TextureFilterMode mode) { textureFilterMode_ = mode; }

void Renderer::SetTextureAnisotropy(int level) { textureAnisotropy_ = level < 2 ? 1 : level; }

void Renderer::SetShadowQuality(int quality)
{
    Graphics* graphics = GetSubsystem<Graphics>();
    if (!graphics)
        return;
    quality &= SHADOWQUALITY_HIGH_24BIT;
    // Without a 24-bit shadow map format only the 16-bit qualities remain.
    if (!graphics->GetHiresShadowMapFormat())
        quality &= SHADOWQUALITY_HIGH_16BIT;
    shadowQuality_ = quality;
}

void Renderer::Render()
{
    // Nothing is drawn until the renderer has views.
}

}
