/*
 * Loads, holds and saves a material resource: its techniques, texture units, named shader
 * parameters, animations of those parameters and cull and depth-bias states. BeginLoad parses the
 * XML and, during an asynchronous load, queues background loads of the named techniques and
 * textures; EndLoad then applies the parsed document through Load, which fetches those resources
 * from the cache. Shader parameters are kept in a map keyed by name hash, and a content hash and a
 * memory estimate are derived from that map. Each store refreshes them unless
 * batchedParameterUpdate_ is set, in which case the caller must refresh once afterwards. Parameter
 * animations run from update events and write back through SetShaderParameter.
 */
#include <Morvek/Renderer/Material.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <cmath>
#include <cstring>

namespace Morvek
{

namespace
{

// Indexed by TextureUnit value, so the order must follow that enum; the trailing nullptr ends the
// list for GetStringListIndex, and NUM_NAMED_TEXTURE_UNITS counts the 14 names before it.
const char* textureUnitNames[] = {"diffuse", "normal", "specular", "emissive", "environment", "lightramp", "lightshape",
    "shadowmap", "faceselect", "indirection", "depth", "light", "volume", "zone", nullptr};
constexpr unsigned NUM_NAMED_TEXTURE_UNITS = 14;

/// Short forms files may use for a unit: the first letters of its name.
struct TextureUnitShortForm
{
    TextureUnit unit;
    unsigned length;
};
// Each entry matches only a text of exactly that length, e.g. "norm" reads as TU_NORMAL and "env"
// as TU_ENVIRONMENT, but "norma" matches no entry.
constexpr TextureUnitShortForm textureUnitShortForms[] = {{TU_DIFFUSE, 4}, {TU_NORMAL, 4}, {TU_SPECULAR, 4},
    {TU_ENVIRONMENT, 3}};

// Indexed by CullMode value when saving; index 1, "ccw", is also the fallback for a mode outside
// the list.
const char* cullModeNames[] = {"none", "ccw", "cw", nullptr};

// Indexed by WrapMode from WM_LOOP to WM_CLAMP, both for reading the "wrapmode" attribute and for
// writing it back.
const char* wrapModeNames[] = {"Loop", "Once", "Clamp", nullptr};

// Every material starts with this technique in slot 0 after a reset.
const String DEFAULT_TECHNIQUE("Techniques/NoTexture.xml");

// Folds written bytes into the parameter hash as they come, so refreshing the hash allocates nothing.
class ParameterHasher : public Serializer
{
public:
    // Computes hash = hash * 65599 + byte for each byte; four steps fold into one line because
    // h*P1 + b0, repeated four times, expands to h*P4 + b0*P3 + b1*P2 + b2*P1 + b3, and unsigned
    // arithmetic wraps the same way either way. Returning size reports every byte as written.
    unsigned Write(const void* data, unsigned size) override
    {
        // Four bytes at a time with the powers of the multiplier: the same sum, without a multiply chain.
        constexpr unsigned P1 = 65599u;
        constexpr unsigned P2 = P1 * P1;
        constexpr unsigned P3 = P2 * P1;
        constexpr unsigned P4 = P3 * P1;
        const auto* bytes = static_cast<const unsigned char*>(data);
        // A local: the bytes could alias the member, which would then be stored on every step.
        unsigned hash = hash_;
        unsigned i = 0;
        for (; i + 4 <= size; i += 4)
            hash = hash * P4 + bytes[i] * P3 + bytes[i + 1] * P2 + bytes[i + 2] * P1 + bytes[i + 3];
        for (; i < size; ++i)
            hash = hash * P1 + bytes[i];
        hash_ = hash;
        return size;
    }

    // Starts at 0 for each hasher, so a parameter set always hashes the same way from scratch.
    unsigned hash_ = 0;
};

// Only a space and a tab count as blank here; newlines are not skipped.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// LOD distance as a sort key: NaN from a broken file sorts last instead of breaking the order.
float SortDistance(float distance) { return std::isnan(distance) ? -M_INFINITY : distance; }

// ASCII letters only, so text starting with a digit, a sign or a dot is read as numbers.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}

// The material is passed as the animation target; ApplyValue casts it back to Material.
ShaderParameterAnimationInfo::ShaderParameterAnimationInfo(Material* material, const String& name,
    ValueAnimation* animation, WrapMode wrapMode, float speed) :
    ValueAnimationInfo(material, animation, wrapMode, speed),
    name_(name)
{
}

ShaderParameterAnimationInfo::~ShaderParameterAnimationInfo() = default;

// When GetTarget returns null the value is dropped. Going through SetShaderParameter refreshes the
// parameter hash on every applied value.
void ShaderParameterAnimationInfo::ApplyValue(const Variant& newValue)
{
    if (auto* material = static_cast<Material*>(GetTarget()))
        material->SetShaderParameter(name_, newValue);
}

// ApplyDefaults does nothing off the main thread, so a material built elsewhere keeps its member
// initializers until reset; RefreshMemoryUse runs either way so the cache sees a size.
Material::Material(Context* context) : Resource(context)
{
    ApplyDefaults();
    RefreshMemoryUse();
}

Material::~Material() = default;

void Material::RegisterObject(Context* context) { context->RegisterFactory<Material>(); }

// Without a Graphics subsystem nothing is parsed, and EndLoad also returns true, so the material
// keeps its defaults. On a parse failure the defaults are restored and the file dropped, so
// EndLoad then returns false.
bool Material::BeginLoad(Deserializer& source)
{
    // A headless engine keeps materials as named placeholders: nothing of the file is used without a device.
    if (!GetSubsystem<Graphics>())
        return true;

    loadXMLFile_ = new XMLFile(context_);
    if (!loadXMLFile_->Load(source))
    {
        ReportFailure("Material", GetName(), loadXMLFile_->GetLoadFailureReason());
        ApplyDefaults();
        loadXMLFile_.Reset();
        return false;
    }

    // Only an asynchronous load queues the resources here; a synchronous Load fetches each one
    // itself. The texture type is chosen from the file name by TextureTypeOf, the same way Load
    // chooses it.
    if (GetAsyncLoadState() == ASYNC_STATE_LOADING)
    {
        ResourceCache* cache = GetSubsystem<ResourceCache>();
        const XMLElement root = loadXMLFile_->GetRoot();
        if (cache && root)
        {
            for (XMLElement element = root.GetChild("technique"); element; element = element.GetNext("technique"))
                cache->BackgroundLoadResource<Technique>(element.GetAttribute("name"), true, this);
            for (XMLElement element = root.GetChild("texture"); element; element = element.GetNext("texture"))
            {
                const char* name = element.GetAttributeChars("name");
                cache->BackgroundLoadResource(TextureTypeOf(name), name, true, this);
            }
        }
    }
    return true;
}

// Applies the document kept by BeginLoad; when BeginLoad failed there is none and the result is
// false. The document is released in both cases.
bool Material::EndLoad()
{
    if (!GetSubsystem<Graphics>())
        return true;
    bool success = false;
    if (loadXMLFile_)
        success = Load(loadXMLFile_->GetRoot());
    loadXMLFile_.Reset();
    return success;
}

// The document is only written to dest after every child was filled.
bool Material::Save(Serializer& dest) const
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("material");
    // A document that could not be filled is not written: it would replace a whole file with part of one.
    if (!Save(root))
        return false;
    return xml->Save(dest);
}

// A null element restores the defaults and fails. Otherwise ResetToDefaults runs first and the
// technique list is then cleared, so a file without technique elements leaves the material with no
// techniques rather than the default one.
bool Material::Load(const XMLElement& source)
{
    if (source.IsNull())
    {
        ApplyDefaults();
        return false;
    }
    // The parameters are read below, and the hash is refreshed then.
    ResetToDefaults();
    techniques_.Clear();

    // One walk over the children: techniques, textures and parameters change separate state, so taking them in
    // document order together gives what one pass per kind would. Render states are applied after the
    // animations, which may end the load early.
    XMLElement cull;
    XMLElement shadowCull;
    XMLElement depthBias;
    bool hasAnimations = false;
    // While this flag is set, each StoreShaderParameter skips the hash and memory refresh; they
    // run once below. A parameter named twice keeps the later value.
    batchedParameterUpdate_ = true;
    for (XMLElement child = source.GetChild(); child; child.MoveToNext())
    {
        const char* kind = child.GetNameChars();
        if (!strcmp(kind, "parameter"))
        {
            const char* name = child.GetAttributeChars("name");
            StoreShaderParameter(StringHash(name), name, ParameterValueFromText(child.GetAttributeChars("value")));
        }
        else if (!strcmp(kind, "texture"))
        {
            // Without a unit attribute the texture goes to the diffuse unit; a name that
            // TextureUnitFromName cannot read gives MAX_TEXTURE_UNITS and the element is skipped.
            const char* unitText = child.FindAttributeChars("unit");
            const TextureUnit unit = unitText ? TextureUnitFromName(unitText) : TU_DIFFUSE;
            if (unit >= MAX_TEXTURE_UNITS)
                continue;
            const char* name = child.GetAttributeChars("name");
            auto* texture = static_cast<Texture*>(FetchResource(TextureTypeOf(name), name));
            if (!texture)
                ReportMissing("texture", name);
            // A texture that could not be found is still set, as null, which clears that unit.
            SetTexture(unit, texture);
        }
        else if (!strcmp(kind, "technique"))
        {
            const char* name = child.GetAttributeChars("name");
            auto* technique = static_cast<Technique*>(FetchResource(Technique::GetTypeStatic(), name));
            if (!technique)
            {
                ReportMissing("technique", name);
                continue;
            }
            // Missing quality and LOD distance default to 0; the entries are sorted after the
            // walk, so their order in the file does not matter.
            const char* quality = child.FindAttributeChars("quality");
            const char* distance = child.FindAttributeChars("loddistance");
            techniques_.Push(
                TechniqueEntry(technique, quality ? ToInt(quality) : 0, distance ? ToFloat(distance) : 0.0f));
        }
        else if (!strcmp(kind, "parameteranimation"))
            hasAnimations = true;
        else if (!cull && !strcmp(kind, "cull"))
            cull = child;
        else if (!shadowCull && !strcmp(kind, "shadowcull"))
            shadowCull = child;
        else if (!depthBias && !strcmp(kind, "depthbias"))
            depthBias = child;
    }
    batchedParameterUpdate_ = false;
    SortTechniques();
    RefreshOcclusion();
    RefreshShaderParameterHash();
    RefreshMemoryUse();

    // Animations are read after every parameter is stored, because SetShaderParameterAnimation
    // ignores a name that is not already a parameter. A failing animation returns false with
    // techniques, textures and parameters already applied and the render states left at their
    // defaults.
    for (XMLElement child = hasAnimations ? source.GetChild("parameteranimation") : XMLElement(); child;
         child.MoveToNext("parameteranimation"))
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        if (!animation->LoadXML(child))
        {
            ReportFailure("Material", GetName(),
                "the animation of parameter '" + String(child.GetAttributeChars("name")) + "' is not valid");
            return false;
        }
        // An unknown wrap mode reads as WM_LOOP; a negative speed is raised to 0 when the
        // animation is added.
        const auto wrapMode = static_cast<WrapMode>(
            GetStringListIndex(child.GetAttributeChars("wrapmode"), wrapModeNames, WM_LOOP, true));
        SetShaderParameterAnimation(child.GetAttributeChars("name"), animation, wrapMode,
            ToFloat(child.GetAttributeChars("speed")));
    }

    // A value outside "none", "ccw", "cw" falls back to CULL_CCW, the same default that
    // ResetToDefaults sets.
    if (cull)
        cullMode_ = static_cast<CullMode>(GetStringListIndex(cull.GetAttributeChars("value"), cullModeNames, CULL_CCW));
    if (shadowCull)
    {
        shadowCullMode_ =
            static_cast<CullMode>(GetStringListIndex(shadowCull.GetAttributeChars("value"), cullModeNames, CULL_CCW));
    }
    if (depthBias)
    {
        // Goes through SetDepthBias so the parameters are validated.
        SetDepthBias(BiasParameters(ToFloat(depthBias.GetAttributeChars("constant")),
            ToFloat(depthBias.GetAttributeChars("slopescaled"))));
    }
    return true;
}

bool Material::Save(XMLElement& dest) const
{
    if (dest.IsNull())
        return false;
    return SaveChildren(dest);
}

// Failures of single attributes are gathered into the result and writing goes on, but an animation
// that cannot save ends it at once. Entries without a technique and empty units are not written.
bool Material::SaveChildren(XMLElement& dest) const
{
    bool success = true;
    for (const TechniqueEntry& entry : techniques_)
    {
        if (!entry.technique)
            continue;
        XMLElement element = dest.CreateChild("technique");
        success &= element.SetString("name", entry.technique->GetName());
        success &= element.SetInt("quality", entry.qualityLevel);
        success &= element.SetFloat("loddistance", entry.lodDistance);
    }

    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        if (!textures_[unit])
            continue;
        XMLElement element = dest.CreateChild("texture");
        // Units past the named ones are written as numbers; TextureUnitFromName reads a text back
        // as a number only when it is shorter than 3 characters.
        const String unitName =
            unit < NUM_NAMED_TEXTURE_UNITS ? String(textureUnitNames[unit]) : String(static_cast<int>(unit));
        success &= element.SetString("unit", unitName);
        success &= element.SetString("name", textures_[unit]->GetName());
    }

    for (auto it = shaderParameters_.Begin(); it != shaderParameters_.End(); ++it)
    {
        XMLElement element = dest.CreateChild("parameter");
        success &= element.SetString("name", it->second_.name);
        // Values of other types (Bool, empty) have no text form and are left out.
        switch (it->second_.value.GetType())
        {
        case VAR_FLOAT:
        case VAR_VECTOR2:
        case VAR_VECTOR3:
        case VAR_VECTOR4:
        case VAR_MATRIX3:
        case VAR_MATRIX3X4:
        case VAR_MATRIX4:
            success &= element.SetVectorVariant("value", it->second_.value);
            break;
        default:
            break;
        }
    }

    for (auto it = shaderParameterAnimationInfos_.Begin(); it != shaderParameterAnimationInfos_.End(); ++it)
    {
        const ShaderParameterAnimationInfo* info = it->second_;
        XMLElement element = dest.CreateChild("parameteranimation");
        success &= element.SetString("name", info->GetName());
        if (!info->GetAnimation()->SaveXML(element))
            return false;
        const WrapMode wrapMode = info->GetWrapMode();
        // A wrap mode outside the name list is written as "Loop".
        success &= element.SetAttribute("wrapmode",
            wrapMode >= WM_LOOP && wrapMode <= WM_CLAMP ? wrapModeNames[wrapMode] : wrapModeNames[WM_LOOP]);
        success &= element.SetFloat("speed", info->GetSpeed());
    }

    XMLElement cull = dest.CreateChild("cull");
    // A cull mode outside the list is written as "ccw" (index 1).
    success &= cull.SetString("value", cullModeNames[cullMode_ >= CULL_NONE && cullMode_ <= CULL_CW ? cullMode_ : 1]);
    XMLElement shadowCull = dest.CreateChild("shadowcull");
    success &= shadowCull.SetString("value",
        cullModeNames[shadowCullMode_ >= CULL_NONE && shadowCullMode_ <= CULL_CW ? shadowCullMode_ : 1]);
    XMLElement depthBias = dest.CreateChild("depthbias");
    success &= depthBias.SetFloat("constant", depthBias_.constantBias);
    success &= depthBias.SetFloat("slopescaled", depthBias_.slopeScaledBias);
    return success;
}

// Zero is ignored, so at least one slot remains. New slots hold default entries until SetTechnique
// fills them, and occlusion is not recomputed here.
void Material::SetNumTechniques(unsigned num)
{
    if (!num)
        return;
    techniques_.Resize(num);
    RefreshMemoryUse();
}

// An index past the end is ignored. The list is not re-sorted; SortTechniques does that when the
// caller needs the order.
void Material::SetTechnique(unsigned index, Technique* tech, unsigned qualityLevel, float lodDistance)
{
    if (index >= techniques_.Size())
        return;
    techniques_[index] = TechniqueEntry(tech, static_cast<int>(qualityLevel), lodDistance);
    RefreshOcclusion();
}

// Orders by LOD distance, largest first, then by quality level, highest first. Example: (distance
// 0, quality 0), (50, 0), (50, 2) become (50, 2), (50, 0), (0, 0). SortDistance keeps a NaN
// distance from breaking the ordering the sort relies on.
void Material::SortTechniques()
{
    Sort(techniques_.Begin(), techniques_.End(), [](const TechniqueEntry& lhs, const TechniqueEntry& rhs) {
        const float lhsDistance = SortDistance(lhs.lodDistance);
        const float rhsDistance = SortDistance(rhs.lodDistance);
        if (lhsDistance != rhsDistance)
            return lhsDistance > rhsDistance;
        return lhs.qualityLevel > rhs.qualityLevel;
    });
}

// numUsedTextureUnits_ stays one past the highest unit holding a texture. Example: units 0 and 3
// set give 4; clearing unit 3 walks down past empty units 2 and 1 to 1, while clearing unit 0
// leaves 4.
void Material::SetTexture(TextureUnit unit, Texture* texture)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    const auto index = static_cast<unsigned>(unit);
    textures_[index] = texture;
    if (texture)
    {
        if (index >= numUsedTextureUnits_)
            numUsedTextureUnits_ = index + 1;
    }
    else if (index + 1 == numUsedTextureUnits_)
    {
        while (numUsedTextureUnits_ && !textures_[numUsedTextureUnits_ - 1])
            --numUsedTextureUnits_;
    }
}

void Material::SetShaderParameter(const String& name, const Variant& value)
{
    StoreShaderParameter(StringHash(name), name, value);
}

// Name is either a C string or a String and is stored as a String. An existing key has its name
// and value overwritten.
template <class Name> void Material::StoreShaderParameter(StringHash key, const Name& name, const Variant& value)
{
    auto it = shaderParameters_.Find(key);
    if (it != shaderParameters_.End())
    {
        it->second_.name = name;
        it->second_.value = value;
    }
    else
        shaderParameters_.Insert(key, ShaderParameterEntry{String(name), value});

    // The specular flag follows the RGB part of MatSpecColor: any component above 0 sets it.
    // Example: the default (0, 0, 0, 1) clears it. Values of other types leave the flag unchanged.
    if (key == PSP_MATSPECCOLOR)
    {
        const VariantType type = value.GetType();
        if (type == VAR_VECTOR3)
        {
            const Vector3& color = value.GetVector3();
            specular_ = color.x > 0.0f || color.y > 0.0f || color.z > 0.0f;
        }
        else if (type == VAR_VECTOR4)
        {
            const Vector4& color = value.GetVector4();
            specular_ = color.x > 0.0f || color.y > 0.0f || color.z > 0.0f;
        }
    }

    if (!batchedParameterUpdate_)
    {
        RefreshShaderParameterHash();
        RefreshMemoryUse();
    }
}

// Erasing MatSpecColor clears the specular flag, because there is no colour left to enable it.
void Material::RemoveShaderParameter(const String& name)
{
    const StringHash key(name);
    shaderParameters_.Erase(key);
    if (key == PSP_MATSPECCOLOR)
        specular_ = false;
    RefreshShaderParameterHash();
    RefreshMemoryUse();
}

// Builds the UV transform as repeat, then rotation, then offset, and stores its two rows as
// UOffset and VOffset. Repeat and rotation act about the texture centre: with repeat 2, u' = 2u -
// 0.5, so u = 0.5 stays 0.5; the rotation translation 0.5 - 0.5*(cos + sin) likewise maps (0.5,
// 0.5) to itself.
void Material::SetUVTransform(const Vector2& offset, float rotation, const Vector2& repeat)
{
    Matrix3x4 repeatMatrix(Matrix3x4::IDENTITY);
    repeatMatrix.m00 = repeat.x;
    repeatMatrix.m11 = repeat.y;
    repeatMatrix.m03 = -0.5f * repeat.x + 0.5f;
    repeatMatrix.m13 = -0.5f * repeat.y + 0.5f;

    Matrix3x4 rotationMatrix(Matrix3x4::IDENTITY);
    rotationMatrix.m00 = Cos(rotation);
    rotationMatrix.m01 = Sin(rotation);
    rotationMatrix.m10 = -rotationMatrix.m01;
    rotationMatrix.m11 = rotationMatrix.m00;
    rotationMatrix.m03 = 0.5f - 0.5f * (rotationMatrix.m00 + rotationMatrix.m01);
    rotationMatrix.m13 = 0.5f - 0.5f * (rotationMatrix.m10 + rotationMatrix.m11);

    Matrix3x4 offsetMatrix(Matrix3x4::IDENTITY);
    offsetMatrix.m03 = offset.x;
    offsetMatrix.m13 = offset.y;

    const Matrix3x4 transform = offsetMatrix * (rotationMatrix * repeatMatrix);
    SetShaderParameter("UOffset", Vector4(transform.m00, transform.m01, transform.m02, transform.m03));
    SetShaderParameter("VOffset", Vector4(transform.m10, transform.m11, transform.m12, transform.m13));
}

void Material::SetUVTransform(const Vector2& offset, float rotation, float repeat)
{
    SetUVTransform(offset, rotation, Vector2(repeat, repeat));
}

// Passing the animation already set for the name only updates its wrap mode and speed. A new
// animation is accepted only for an existing parameter; a null animation removes the current one.
// Both add and remove re-check the event subscription.
void Material::SetShaderParameterAnimation(const String& name, ValueAnimation* animation, WrapMode wrapMode,
    float speed)
{
    const StringHash key(name);
    auto it = shaderParameterAnimationInfos_.Find(key);
    if (animation)
    {
        if (it != shaderParameterAnimationInfos_.End() && it->second_->GetAnimation() == animation)
        {
            it->second_->SetWrapMode(wrapMode);
            it->second_->SetSpeed(speed);
            return;
        }
        if (!shaderParameters_.Contains(key))
            return;
        shaderParameterAnimationInfos_.Insert(key,
            SharedPtr<ShaderParameterAnimationInfo>(
                new ShaderParameterAnimationInfo(this, name, animation, wrapMode, Max(speed, 0.0f))));
        UpdateAnimationSubscription();
    }
    else if (it != shaderParameterAnimationInfos_.End())
    {
        shaderParameterAnimationInfos_.Erase(it);
        UpdateAnimationSubscription();
    }
}

void Material::SetShaderParameterAnimationWrapMode(const String& name, WrapMode wrapMode)
{
    auto it = shaderParameterAnimationInfos_.Find(StringHash(name));
    if (it != shaderParameterAnimationInfos_.End())
        it->second_->SetWrapMode(wrapMode);
}

void Material::SetShaderParameterAnimationSpeed(const String& name, float speed)
{
    auto it = shaderParameterAnimationInfos_.Find(StringHash(name));
    if (it != shaderParameterAnimationInfos_.End())
        it->second_->SetSpeed(speed);
}

// Both events are dropped first so the material is never subscribed to the old scene and the new
// one together; UpdateAnimationSubscription then picks the new source.
void Material::SetScene(Scene* scene)
{
    UnsubscribeFromEvent(E_UPDATE);
    UnsubscribeFromEvent(E_ATTRIBUTEANIMATIONUPDATE);
    subscribed_ = false;
    scene_ = scene;
    UpdateAnimationSubscription();
}

// Stored first, then validated in place, so out-of-range values never stay in depthBias_.
void Material::SetDepthBias(const BiasParameters& parameters)
{
    depthBias_ = parameters;
    depthBias_.Validate();
}

// The new material first runs its constructor defaults, and the fields below then overwrite them.
// The hash and memory use are recomputed because they are derived from the copied technique and
// parameter lists.
SharedPtr<Material> Material::Clone(const String& cloneName) const
{
    SharedPtr<Material> ret(new Material(context_));
    ret->SetName(cloneName);
    ret->techniques_ = techniques_;
    ret->shaderParameters_ = shaderParameters_;
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        ret->textures_[unit] = textures_[unit];
    ret->occlusion_ = occlusion_;
    ret->specular_ = specular_;
    ret->cullMode_ = cullMode_;
    ret->shadowCullMode_ = shadowCullMode_;
    ret->numUsedTextureUnits_ = numUsedTextureUnits_;
    ret->RefreshShaderParameterHash();
    ret->RefreshMemoryUse();
    return ret;
}

void Material::ReleaseTechniqueShaders()
{
    for (const TechniqueEntry& entry : techniques_)
    {
        if (entry.technique)
            entry.technique->ReleaseShaders();
    }
}

// A static default entry is returned for an index past the end, so callers always get a valid
// reference.
const TechniqueEntry& Material::GetTechniqueEntry(unsigned index) const
{
    static const TechniqueEntry noEntry;
    return index < techniques_.Size() ? techniques_[index] : noEntry;
}

Technique* Material::GetTechnique(unsigned index) const
{
    return index < techniques_.Size() ? techniques_[index].technique.Get() : nullptr;
}

Texture* Material::GetTexture(TextureUnit unit) const
{
    return unit >= 0 && unit < MAX_TEXTURE_UNITS ? textures_[unit].Get() : nullptr;
}

const Variant& Material::GetShaderParameter(const String& name) const
{
    auto it = shaderParameters_.Find(StringHash(name));
    return it != shaderParameters_.End() ? it->second_.value : Variant::EMPTY;
}

ValueAnimation* Material::GetShaderParameterAnimation(const String& name) const
{
    auto it = shaderParameterAnimationInfos_.Find(StringHash(name));
    return it != shaderParameterAnimationInfos_.End() ? it->second_->GetAnimation() : nullptr;
}

WrapMode Material::GetShaderParameterAnimationWrapMode(const String& name) const
{
    auto it = shaderParameterAnimationInfos_.Find(StringHash(name));
    return it != shaderParameterAnimationInfos_.End() ? it->second_->GetWrapMode() : WM_LOOP;
}

float Material::GetShaderParameterAnimationSpeed(const String& name) const
{
    auto it = shaderParameterAnimationInfos_.Find(StringHash(name));
    return it != shaderParameterAnimationInfos_.End() ? it->second_->GetSpeed() : 0.0f;
}

Scene* Material::GetScene() const { return scene_; }

// Only the 14 named units have names; any other unit gives an empty string.
String Material::GetTextureUnitName(TextureUnit unit)
{
    return unit >= 0 && static_cast<unsigned>(unit) < NUM_NAMED_TEXTURE_UNITS ? String(textureUnitNames[unit])
                                                                              : String::EMPTY;
}

// Tries, in order, full names, the short forms, "albedo", and then short texts as unit numbers.
// Lower-casing and trimming come first. Examples: " Spec" gives TU_SPECULAR, "7" gives unit 7
// (clamped to the last unit), and "foo" gives MAX_TEXTURE_UNITS, which callers treat as unknown.
TextureUnit Material::TextureUnitFromName(const String& name)
{
    const String text = name.ToLower().Trimmed();
    const unsigned unit = GetStringListIndex(text, textureUnitNames, MAX_TEXTURE_UNITS);
    if (unit != MAX_TEXTURE_UNITS)
        return static_cast<TextureUnit>(unit);
    for (const TextureUnitShortForm& form : textureUnitShortForms)
    {
        if (text.Length() == form.length && !strncmp(text.CString(), textureUnitNames[form.unit], form.length))
            return form.unit;
    }
    if (text == "albedo")
        return TU_DIFFUSE;
    // Short texts are unit numbers; anything that is no number reads as unit 0.
    if (text.Length() < 3)
        return static_cast<TextureUnit>(Clamp(ToInt(text), 0, MAX_TEXTURE_UNITS - 1));
    return MAX_TEXTURE_UNITS;
}

Variant Material::ParameterValueFromText(const String& value) { return ParameterValueFromText(value.CString()); }

// Leading blanks are skipped. Text that then starts with a letter becomes a Bool through ToBool;
// anything else is read as a vector variant.
Variant Material::ParameterValueFromText(const char* value)
{
    while (IsBlank(*value))
        ++value;
    if (IsAsciiLetter(*value))
        return Variant(ToBool(value));
    // Spaces between and around numbers separate them; a tab at the end would count as one more.
    const size_t length = strlen(value);
    if (length && IsBlank(value[length - 1]))
        return ToVectorVariant(String(value).Trimmed());
    return ToVectorVariant(value);
}

// Resets and then refreshes the derived hash and memory use, which ResetToDefaults alone leaves to
// its caller; off the main thread nothing changes.
void Material::ApplyDefaults()
{
    if (!Thread::IsMainThread())
        return;
    ResetToDefaults();
    RefreshShaderParameterHash();
    RefreshMemoryUse();
}

// Does not refresh the parameter hash or memory use; ApplyDefaults and Load do that afterwards.
void Material::ResetToDefaults()
{
    if (!Thread::IsMainThread())
        return;

    techniques_.Resize(1);
    if (ResourceCache* cache = GetSubsystem<ResourceCache>())
    {
        // A hash lookup finds the already loaded technique without going through GetResource.
        static const StringHash defaultTechniqueHash(DEFAULT_TECHNIQUE);
        auto* technique =
            static_cast<Technique*>(cache->FindResource(Technique::GetTypeStatic(), defaultTechniqueHash));
        if (!technique)
        {
            // An engine file every material starts from: when it is missing, the engine's data is, which the
            // renderer tells when a view draws (its default render path is missing too).
            CallerReportsResourceFailures engineData;
            technique = cache->GetResource<Technique>(DEFAULT_TECHNIQUE);
        }
        techniques_[0] = TechniqueEntry(technique, 0, 0.0f);
    }
    else
        techniques_[0] = TechniqueEntry();
    RefreshOcclusion();

    // All units are emptied, so the used count drops to 0.
    for (SharedPtr<Texture>& texture : textures_)
        texture.Reset();
    numUsedTextureUnits_ = 0;

    static const struct
    {
        String name;
        StringHash key;
        Variant value;
    } defaults[] = {{"UOffset", StringHash("UOffset"), Vector4(1.0f, 0.0f, 0.0f, 0.0f)},
        {"VOffset", StringHash("VOffset"), Vector4(0.0f, 1.0f, 0.0f, 0.0f)},
        {"MatDiffColor", StringHash("MatDiffColor"), Vector4::ONE},
        {"MatEmissiveColor", StringHash("MatEmissiveColor"), Vector3::ZERO},
        {"MatEnvMapColor", StringHash("MatEnvMapColor"), Vector3::ONE},
        {"MatSpecColor", PSP_MATSPECCOLOR, Vector4(0.0f, 0.0f, 0.0f, 1.0f)}};
    constexpr unsigned numDefaults = sizeof defaults / sizeof defaults[0];

    // A material that holds just the defaults' names (every new one) only takes their values again.
    bool sameNames = shaderParameters_.Size() == numDefaults;
    unsigned i = 0;
    for (auto it = shaderParameters_.Begin(); sameNames && it != shaderParameters_.End(); ++it, ++i)
        sameNames = it->first_ == defaults[i].key && it->second_.name == defaults[i].name;
    if (!sameNames)
        shaderParameters_.Clear();
    // The default MatSpecColor passes through StoreShaderParameter, so it also clears the specular
    // flag.
    batchedParameterUpdate_ = true;
    for (const auto& parameter : defaults)
        StoreShaderParameter(parameter.key, parameter.name, parameter.value);
    batchedParameterUpdate_ = false;

    cullMode_ = CULL_CCW;
    shadowCullMode_ = CULL_CCW;
    depthBias_ = BiasParameters();
}

// Hashes each key and value in map order; stored names are not included, so only the keys and
// values affect the result.
void Material::RefreshShaderParameterHash()
{
    ParameterHasher hasher;
    for (auto it = shaderParameters_.Begin(); it != shaderParameters_.End(); ++it)
    {
        hasher.WriteStringHash(it->first_);
        hasher.WriteVariant(it->second_.value);
    }
    shaderParameterHash_ = hasher.hash_;
}

// A fixed estimate: 260 bytes, plus 12 for each technique slot and 32 for each parameter. Example:
// one technique and the six default parameters give 260 + 12 + 192 = 464.
void Material::RefreshMemoryUse() { SetMemoryUse(260 + 12 * techniques_.Size() + 32 * shaderParameters_.Size()); }

// A material occludes when any technique's base pass writes depth without alpha masking; entries
// without a technique are skipped.
void Material::RefreshOcclusion()
{
    occlusion_ = false;
    for (const TechniqueEntry& entry : techniques_)
    {
        if (!entry.technique)
            continue;
        const Pass* pass = entry.technique->GetPass(PASS_BASE);
        if (pass && pass->GetDepthWrite() && !pass->GetAlphaMask())
            occlusion_ = true;
    }
}

// With a scene, animations follow that scene's attribute-animation update; without one, they
// follow the global update. subscribed_ keeps the subscription from being added twice and limits
// removal to when it exists.
void Material::UpdateAnimationSubscription()
{
    if (!shaderParameterAnimationInfos_.Empty() && !subscribed_)
    {
        if (Scene* scene = scene_)
        {
            SubscribeToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE,
                MORVEK_HANDLER(Material, HandleParameterAnimationUpdate));
        }
        else
            SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(Material, HandleParameterAnimationUpdate));
        subscribed_ = true;
    }
    else if (shaderParameterAnimationInfos_.Empty() && subscribed_)
    {
        UnsubscribeFromEvent(E_UPDATE);
        UnsubscribeFromEvent(E_ATTRIBUTEANIMATIONUPDATE);
        subscribed_ = false;
    }
}

void Material::HandleParameterAnimationUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // A missing time step counts as 0, which advances nothing.
    auto step = eventData.Find(Update::P_TIMESTEP);
    const float timeStep = step != eventData.End() ? step->second_.GetFloat() : 0.0f;

    // Event frames reach script handlers that may change the animations, or drop the material: update a
    // snapshot, holding each record, and drop only the records that are still in place afterwards.
    updatingInfos_.Clear();
    for (auto it = shaderParameterAnimationInfos_.Begin(); it != shaderParameterAnimationInfos_.End(); ++it)
        updatingInfos_.Push(it->second_);
    // The reference is taken only when the material is already reference-counted: holding one on
    // an object with no owners would delete it when keepAlive is released.
    SharedPtr<Material> keepAlive(Refs() > 0 ? this : nullptr);
    finishedInfos_.Clear();
    for (const SharedPtr<ShaderParameterAnimationInfo>& info : updatingInfos_)
    {
        if (info->Update(timeStep))
            finishedInfos_.Push(info);
    }
    updatingInfos_.Clear();

    // A handler may have replaced the record under this name during the updates, so only the same
    // record that finished is erased.
    for (const SharedPtr<ShaderParameterAnimationInfo>& info : finishedInfos_)
    {
        auto it = shaderParameterAnimationInfos_.Find(StringHash(info->GetName()));
        if (it != shaderParameterAnimationInfos_.End() && it->second_ == info)
            shaderParameterAnimationInfos_.Erase(it);
    }
    finishedInfos_.Clear();
    UpdateAnimationSubscription();
}

// A name ending in ".xml", in any letter case, means a cube texture; any other name means a 2D
// texture. Example: "Sky.XML" gives a cube and "Stone.png" a 2D texture. The length check keeps
// the index inside the name.
StringHash Material::TextureTypeOf(const char* name)
{
    const size_t length = strlen(name);
    const bool xml = length >= 4 && name[length - 4] == '.' && ToLowerAscii(name[length - 3]) == 'x' &&
        ToLowerAscii(name[length - 2]) == 'm' && ToLowerAscii(name[length - 1]) == 'l';
    return xml ? TextureCube::GetTypeStatic() : Texture2D::GetTypeStatic();
}

// Builds the message through the renderer's description of the missing resource and reports it
// under the material's name.
void Material::ReportMissing(const char* what, const char* name) const
{
    // The material still loads, drawn without what is missing.
    ReportFailure("Material", GetName(), Renderer::DescribeMissing(GetSubsystem<ResourceCache>(), what, name));
}

// Without a cache nothing can be fetched and the result is null.
Resource* Material::FetchResource(StringHash type, const char* name) const
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return nullptr;
    // Names in files are usually written as the cache keeps them: look the hash up before cleaning the name.
    if (Resource* cached = cache->FindResource(type, StringHash(name)))
        return cached;
    // What is missing is told by the material (ReportMissing).
    CallerReportsResourceFailures reportedByMaterial;
    // The scoped object marks failures as reported by the caller, so a missing resource is
    // reported once, by ReportMissing.
    return cache->GetResource(type, name);
}

}
