// Techniques: the passes a material is drawn with, each with its render states and shaders.
#pragma once

#include <Morvek/Foundation/FixedHashTable.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class ShaderVariation;

/// Lighting model of a pass.
enum PassLightingMode : int
{
    LIGHTING_UNLIT = 0,
    LIGHTING_PERVERTEX,
    LIGHTING_PERPIXEL
};

/// One pass of a technique: the render states and shaders used when it is drawn in the scene pass of the
/// same type, and the shader variations the renderer caches for it.
class Pass : public RefCounted
{
public:
    /// A pass of the type, lit as its name suggests: the forward base and material passes per vertex, the
    /// light passes per pixel, everything else unlit.
    explicit Pass(StringHash type);
    ~Pass() override;

    void SetBlendMode(BlendMode mode) { blendMode_ = mode; }
    void SetDepthTestMode(CompareMode mode) { depthTestMode_ = mode; }
    void SetLightingMode(PassLightingMode mode) { lightingMode_ = mode; }
    void SetDepthWrite(bool enable) { depthWrite_ = enable; }
    void SetAlphaMask(bool enable) { alphaMask_ = enable; }
    void SetIsSM3(bool enable) { isSM3_ = enable; }
    void SetIsDesktop(bool enable) { isDesktop_ = enable; }
    // Changing a shader or its defines drops the cached variations so that the renderer fetches new ones.
    void SetVertexShader(const String& name);
    void SetPixelShader(const String& name);
    void SetVertexShaderDefines(const String& defines);
    void SetPixelShaderDefines(const String& defines);
    /// Empty both variation lists.
    void ReleaseShaders();
    /// Remember the frame in which the renderer loaded the variations.
    void MarkShadersLoaded(unsigned frameNumber) { shadersLoadedFrameNumber_ = frameNumber; }

    StringHash GetType() const { return type_; }
    BlendMode GetBlendMode() const { return blendMode_; }
    CompareMode GetDepthTestMode() const { return depthTestMode_; }
    PassLightingMode GetLightingMode() const { return lightingMode_; }
    unsigned GetShadersLoadedFrameNumber() const { return shadersLoadedFrameNumber_; }
    bool GetDepthWrite() const { return depthWrite_; }
    bool GetAlphaMask() const { return alphaMask_; }
    bool IsSM3() const { return isSM3_; }
    bool IsDesktop() const { return isDesktop_; }
    const String& GetVertexShader() const { return vertexShader_; }
    const String& GetPixelShader() const { return pixelShader_; }
    const String& GetVertexShaderDefines() const { return vertexShaderDefines_; }
    const String& GetPixelShaderDefines() const { return pixelShaderDefines_; }
    /// The variations the renderer filled in, one per combination of its own defines.
    Vector<SharedPtr<ShaderVariation>>& GetVertexShaders() { return vertexShaders_; }
    Vector<SharedPtr<ShaderVariation>>& GetPixelShaders() { return pixelShaders_; }

private:
    StringHash type_;
    BlendMode blendMode_ = BLEND_REPLACE;
    CompareMode depthTestMode_ = CMP_LESSEQUAL;
    PassLightingMode lightingMode_ = LIGHTING_UNLIT;
    unsigned shadersLoadedFrameNumber_ = 0;
    bool depthWrite_ = true;
    bool alphaMask_ = false;
    bool isSM3_ = false;
    bool isDesktop_ = false;
    String vertexShader_;
    String pixelShader_;
    String vertexShaderDefines_;
    String pixelShaderDefines_;
    Vector<SharedPtr<ShaderVariation>> vertexShaders_;
    Vector<SharedPtr<ShaderVariation>> pixelShaders_;
};

/// A technique file with more "pass" elements than this fails to load.
static constexpr unsigned MAX_TECHNIQUE_PASSES = 256;

/// A set of passes keyed by pass type, read from an XML file (it cannot be saved). Views ask it for the
/// pass of each scene pass of their render path.
class Technique : public Resource
{
    MORVEK_RESOURCE(Technique, Resource);

public:
    explicit Technique(Context* context);
    ~Technique() override;
    static void RegisterObject(Context* context);

    /// Replace every pass with those of a technique file; false, with no passes left, when the stream is no
    /// XML document or holds more than MAX_TECHNIQUE_PASSES passes.
    bool BeginLoad(Deserializer& source) override;

    void SetIsSM3(bool enable) { isSM3_ = enable; }
    void SetIsDesktop(bool enable) { isDesktop_ = enable; }
    /// The pass of the type, created when missing.
    Pass* CreatePass(StringHash type);
    void RemovePass(StringHash type);
    /// Release the cached shader variations of every pass.
    void ReleaseShaders();

    bool IsSM3() const { return isSM3_; }
    bool IsDesktop() const { return isDesktop_; }
    /// False when the technique needs hardware this device lacks (never here: the device is a desktop
    /// with shader model 3 class hardware).
    bool IsSupported() const { return (!isSM3_ || sm3Support_) && (!isDesktop_ || desktopSupport_); }
    bool HasPass(StringHash type) const { return passes_.Find(type.Value()) != nullptr; }
    /// The pass of the type or null.
    Pass* GetPass(StringHash type) const;
    /// The pass of the type when the hardware can draw it, else null.
    Pass* GetSupportedPass(StringHash type) const;
    unsigned GetNumPasses() const { return numPasses_; }
    /// Pass types and passes in table order: bucket 0 to 15, each from its newest entry.
    Vector<StringHash> GetPassTypes() const;
    PODVector<Pass*> GetPasses() const;

private:
    void RemoveAllPasses();
    void UpdateMemoryUse();

    bool isSM3_ = false;
    bool sm3Support_ = true;
    bool isDesktop_ = false;
    bool desktopSupport_ = true;
    FixedHashTable<SharedPtr<Pass>> passes_;
    unsigned numPasses_ = 0;
};

}
