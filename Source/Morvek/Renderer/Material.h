// The material resource as drawables refer to it.
#pragma once

#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

/// How a surface is drawn. This holds what drawables and the occlusion pass read: the cull mode and whether
/// the surface hides what lies behind it. Loaded from an XML file whose root element is "material".
class Material : public Resource
{
    MORVEK_RESOURCE(Material, Resource);

public:
    explicit Material(Context* context);
    ~Material() override;
    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;

    void SetCullMode(CullMode mode) { cullMode_ = mode; }
    void SetOcclusion(bool enable) { occlusion_ = enable; }
    CullMode GetCullMode() const { return cullMode_; }
    /// Whether geometry with this material is drawn into the occlusion buffer.
    bool GetOcclusion() const { return occlusion_; }

private:
    CullMode cullMode_ = CULL_CCW;
    bool occlusion_ = true;
};

}
