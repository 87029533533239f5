// The material resource: techniques, textures, shader parameters and their animations, render states.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Renderer/BiasParameters.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/Scene/ValueAnimationInfo.h>

namespace Morvek
{

class Material;
class Scene;
class ValueAnimation;
class XMLElement;
class XMLFile;

/// One technique a material may be drawn with, for views at or above a material quality and drawables at
/// or beyond a LOD distance.
struct TechniqueEntry
{
    TechniqueEntry() = default;
    TechniqueEntry(Technique* tech, int quality, float distance) :
        technique(tech),
        qualityLevel(quality),
        lodDistance(distance)
    {
    }

    SharedPtr<Technique> technique;
    int qualityLevel = 0;
    float lodDistance = 0.0f;
};

/// A uniform value a material sets, under the name it was given.
struct ShaderParameterEntry
{
    String name;
    Variant value;
};

/// A running animation of one shader parameter of a material.
class ShaderParameterAnimationInfo : public ValueAnimationInfo
{
public:
    ShaderParameterAnimationInfo(Material* material, const String& name, ValueAnimation* animation, WrapMode wrapMode,
        float speed);
    ~ShaderParameterAnimationInfo() override;

    const String& GetName() const { return name_; }

protected:
    /// Set the animated value as the material's parameter.
    void ApplyValue(const Variant& newValue) override;

private:
    String name_;
};

/// How geometry is drawn: the technique choices by quality and distance, a texture per unit, the shader
/// parameters (with a hash that lets the device skip uploading an unchanged set) and their animations,
/// cull modes and depth bias. Read from and written to XML; shared by every drawable that names it.
class Material : public Resource
{
    MORVEK_RESOURCE(Material, Resource);

public:
    /// On the main thread the material starts with the default technique and parameters; elsewhere (a
    /// background load asked for it) it starts empty until its own load fills it.
    explicit Material(Context* context);
    ~Material() override;
    static void RegisterObject(Context* context);

    /// Parse the file and, in a background load, queue its techniques and textures. Without a graphics
    /// device nothing is read.
    bool BeginLoad(Deserializer& source) override;
    /// Apply the parsed file on the main thread.
    bool EndLoad() override;
    /// Write the material file; false when the document could not be filled or written.
    bool Save(Serializer& dest) const override;

    using Resource::Load;
    /// Replace the whole state with that of a material element.
    bool Load(const XMLElement& source);
    /// Write the whole state into an element; false for a null element or when a write fails.
    bool Save(XMLElement& dest) const;

    /// Resize the technique list (0 is ignored).
    void SetNumTechniques(unsigned num);
    /// Replace an entry (the list is not sorted again).
    void SetTechnique(unsigned index, Technique* tech, unsigned qualityLevel = 0, float lodDistance = 0.0f);
    /// Most distant first, then the highest quality first.
    void SortTechniques();
    void SetTexture(TextureUnit unit, Texture* texture);
    void SetShaderParameter(const String& name, const Variant& value);
    void RemoveShaderParameter(const String& name);
    /// Set "UOffset" and "VOffset" for an offset, a rotation in degrees and a repeat about the texture centre.
    void SetUVTransform(const Vector2& offset, float rotation, const Vector2& repeat);
    void SetUVTransform(const Vector2& offset, float rotation, float repeat);
    /// Animate an existing parameter; null stops its animation.
    void SetShaderParameterAnimation(const String& name, ValueAnimation* animation, WrapMode wrapMode = WM_LOOP,
        float speed = 1.0f);
    void SetShaderParameterAnimationWrapMode(const String& name, WrapMode wrapMode);
    void SetShaderParameterAnimationSpeed(const String& name, float speed);
    /// The scene whose attribute animation update drives the parameter animations; none: the global update.
    void SetScene(Scene* scene);
    void SetCullMode(CullMode mode) { cullMode_ = mode; }
    void SetShadowCullMode(CullMode mode) { shadowCullMode_ = mode; }
    /// Stored clamped (see BiasParameters::Validate).
    void SetDepthBias(const BiasParameters& parameters);
    void SetAuxViewFrameNumber(unsigned frameNumber) { auxViewFrameNumber_ = frameNumber; }
    /// A copy of techniques, textures, parameters and cull modes under a new name.
    SharedPtr<Material> Clone(const String& cloneName = String::EMPTY) const;
    /// Release the shader variations of every technique.
    void ReleaseTechniqueShaders();

    unsigned GetNumTechniques() const { return techniques_.Size(); }
    const Vector<TechniqueEntry>& GetTechniques() const { return techniques_; }
    /// The entry, or an empty one when out of range.
    const TechniqueEntry& GetTechniqueEntry(unsigned index) const;
    Technique* GetTechnique(unsigned index) const;
    Texture* GetTexture(TextureUnit unit) const;
    const SharedPtr<Texture>* GetTextures() const { return textures_; }
    /// Highest unit holding a texture, plus one.
    unsigned GetNumUsedTextureUnits() const { return numUsedTextureUnits_; }
    /// The value, or an empty one.
    const Variant& GetShaderParameter(const String& name) const;
    const HashMap<StringHash, ShaderParameterEntry>& GetShaderParameters() const { return shaderParameters_; }
    ValueAnimation* GetShaderParameterAnimation(const String& name) const;
    WrapMode GetShaderParameterAnimationWrapMode(const String& name) const;
    float GetShaderParameterAnimationSpeed(const String& name) const;
    Scene* GetScene() const;
    CullMode GetCullMode() const { return cullMode_; }
    CullMode GetShadowCullMode() const { return shadowCullMode_; }
    const BiasParameters& GetDepthBias() const { return depthBias_; }
    unsigned GetAuxViewFrameNumber() const { return auxViewFrameNumber_; }
    /// Whether some technique draws a base pass that writes depth without alpha masking, so the geometry
    /// may hide what lies behind it.
    bool GetOcclusion() const { return occlusion_; }
    /// Whether "MatSpecColor" has some colour.
    bool GetSpecular() const { return specular_; }
    /// Hash of the whole parameter set: equal sets give equal hashes.
    unsigned GetParameterHash() const { return shaderParameterHash_; }

    /// Name of a texture unit in material files; empty for units without one.
    static String GetTextureUnitName(TextureUnit unit);
    /// The unit of a name in a material file (names, short forms, numbers); MAX_TEXTURE_UNITS when none.
    static TextureUnit TextureUnitFromName(const String& name);
    /// A parameter value from its text: a Bool for words, else a float, vector or matrix by the count of
    /// numbers (empty for other counts).
    static Variant ParameterValueFromText(const String& value);
    static Variant ParameterValueFromText(const char* value);

private:
    /// The default technique, no textures, the six default parameters and default render states. Only on
    /// the main thread, as it fetches a technique.
    void ApplyDefaults();
    /// ApplyDefaults without refreshing the hash and memory use, for a load that refreshes them afterwards.
    void ResetToDefaults();
    /// Set a parameter by its precomputed name hash.
    template <class Name> void StoreShaderParameter(StringHash key, const Name& name, const Variant& value);
    void RefreshShaderParameterHash();
    void RefreshMemoryUse();
    void RefreshOcclusion();
    void UpdateAnimationSubscription();
    void HandleParameterAnimationUpdate(StringHash eventType, VariantMap& eventData);
    /// Texture type of a name in a material file: cube textures are described by ".xml" files.
    static StringHash TextureTypeOf(const char* name);
    /// A resource from the cache; null when it cannot be loaded.
    Resource* FetchResource(StringHash type, const char* name) const;
    /// Report a technique or texture named in the file that could not be had.
    void ReportMissing(const char* what, const char* name) const;
    /// Write the element's children; false when any write fails.
    bool SaveChildren(XMLElement& dest) const;

    Vector<TechniqueEntry> techniques_;
    SharedPtr<Texture> textures_[MAX_TEXTURE_UNITS];
    HashMap<StringHash, ShaderParameterEntry> shaderParameters_;
    HashMap<StringHash, SharedPtr<ShaderParameterAnimationInfo>> shaderParameterAnimationInfos_;
    CullMode cullMode_ = CULL_CCW;
    CullMode shadowCullMode_ = CULL_CCW;
    BiasParameters depthBias_;
    unsigned auxViewFrameNumber_ = 0;
    unsigned numUsedTextureUnits_ = 0;
    unsigned shaderParameterHash_ = 0;
    bool occlusion_ = false;
    bool specular_ = false;
    bool subscribed_ = false;
    bool batchedParameterUpdate_ = false;
    SharedPtr<XMLFile> loadXMLFile_;
    // Scratch lists of the animation update, kept to avoid allocating every frame.
    Vector<SharedPtr<ShaderParameterAnimationInfo>> updatingInfos_;
    Vector<SharedPtr<ShaderParameterAnimationInfo>> finishedInfos_;
    WeakPtr<Scene> scene_;
};

}
