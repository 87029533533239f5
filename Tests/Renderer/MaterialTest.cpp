// Materials with a graphics device: defaults, the material file (techniques, textures, parameters, animations,
// render states), the parameter hash, clones, UV transforms, parameter animations and saving; and what a
// headless engine does with material files.
#include <Common/GraphicsHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <pugixml.hpp>

#include <cstring>
#include <thread>

using namespace Morvek;

namespace
{

// The length comes from GetSize rather than a terminator, so embedded NUL bytes are kept.
std::string Text(const VectorBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Cache over the engine's CoreData and a folder of the test's own files (searched first).
class MaterialTest : public MorvekTest::GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // If the base setup failed fatally, for example with no device to test on, the rest of the
        // setup is skipped and the test body is not run.
        if (HasFatalFailure())
            return;
        Thread::SetMainThread();
        // A window, and so a graphics device, is needed. The headless test at the end shows that a
        // material loaded without one reads nothing from its file.
        OpenWindow(64, 64);
        RegisterSceneLibrary(context_);
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // The test's own folder is added before CoreData, so files written into it by a test
        // override CoreData files of the same name.
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    }

    void TearDown() override
    {
        // The fixture's reference is dropped and the subsystem removed before the base teardown
        // runs, so the cache and the resources it holds are released first.
        cache_.Reset();
        context_->RemoveSubsystem<ResourceCache>();
        GraphicsTest::TearDown();
    }

    SharedPtr<Material> Parse(const std::string& xml, bool expectSuccess = true)
    {
        SharedPtr<Material> material(new Material(context_));
        MemoryBuffer source(xml.data(), static_cast<unsigned>(xml.size()));
        // The material is returned whether or not the load matched the expectation, so callers can
        // also inspect what a failed load left behind. On a mismatch, the XML is printed with the
        // failure.
        EXPECT_EQ(material->Load(source), expectSuccess) << xml;
        return material;
    }

    static std::string SaveText(const Material* material)
    {
        VectorBuffer out;
        EXPECT_TRUE(material->Save(out));
        return Text(out);
    }

    // Tests compare these pointers directly with material contents, relying on the cache returning
    // the same object for the same name.
    Technique* GetTechnique(const char* name) { return cache_->GetResource<Technique>(name); }

    MorvekTest::TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
};

// The hash of a parameter set as the renderer is promised it: each name hash and binary value, byte by byte.
unsigned ExpectedHash(const HashMap<StringHash, ShaderParameterEntry>& parameters)
{
    // Each entry is written in the map's iteration order, so two sets with the same entries in a
    // different order would hash differently.
    VectorBuffer buffer;
    for (auto it = parameters.Begin(); it != parameters.End(); ++it)
    {
        buffer.WriteStringHash(it->first_);
        buffer.WriteVariant(it->second_.value);
    }
    unsigned hash = 0;
    for (unsigned i = 0; i < buffer.GetSize(); ++i)
        hash = hash * 65599u + buffer.GetData()[i];
    return hash;
}

}

TEST_F(MaterialTest, NewMaterialDefaults)
{
    SharedPtr<Material> material(new Material(context_));
    // A fresh material made on the main thread carries exactly one technique, the CoreData
    // NoTexture technique, at quality 0 and distance 0.
    ASSERT_EQ(material->GetNumTechniques(), 1u);
    EXPECT_EQ(material->GetTechnique(0), GetTechnique("Techniques/NoTexture.xml"));
    EXPECT_EQ(material->GetTechniqueEntry(0).qualityLevel, 0);
    EXPECT_EQ(material->GetTechniqueEntry(0).lodDistance, 0.0f);
    // Reading past the list returns null: GetTechnique does so directly, and GetTechniqueEntry
    // returns an entry whose technique is null, for any index.
    EXPECT_EQ(material->GetTechnique(1), nullptr);
    EXPECT_EQ(material->GetTechniqueEntry(5).technique, nullptr);

    const struct
    {
        const char* name;
        Variant value;
    } expected[] = {{"UOffset", Vector4(1, 0, 0, 0)}, {"VOffset", Vector4(0, 1, 0, 0)},
        {"MatDiffColor", Vector4(1, 1, 1, 1)}, {"MatEmissiveColor", Vector3(0, 0, 0)},
        {"MatEnvMapColor", Vector3(1, 1, 1)}, {"MatSpecColor", Vector4(0, 0, 0, 1)}};
    const auto& parameters = material->GetShaderParameters();
    ASSERT_EQ(parameters.Size(), 6u);
    unsigned i = 0;
    // Comparison is by position, so this relies on the parameter map iterating in the order the
    // six defaults were added.
    for (auto it = parameters.Begin(); it != parameters.End(); ++it, ++i)
    {
        EXPECT_EQ(it->second_.name, expected[i].name);
        // The type is checked on its own so that, for example, a Vector3 stored where a Vector4 is
        // expected is reported as a type mismatch.
        EXPECT_EQ(it->second_.value.GetType(), expected[i].value.GetType()) << expected[i].name;
        EXPECT_EQ(it->second_.value, expected[i].value) << expected[i].name;
    }
    EXPECT_EQ(material->GetCullMode(), CULL_CCW);
    EXPECT_EQ(material->GetShadowCullMode(), CULL_CCW);
    EXPECT_EQ(material->GetDepthBias().constantBias, 0.0f);
    EXPECT_EQ(material->GetDepthBias().slopeScaledBias, 0.0f);
    EXPECT_TRUE(material->GetOcclusion());
    // The default MatSpecColor has zero red, green and blue, which SpecularFlag shows keeps
    // specular off.
    EXPECT_FALSE(material->GetSpecular());
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 0u);
    EXPECT_EQ(material->GetParameterHash(), ExpectedHash(parameters));
    // Across these tests, memory use is 260 plus 12 per technique entry plus 32 per shader
    // parameter; textures do not count. With one entry and six parameters, that is 260 + 12 + 192
    // = 464.
    EXPECT_EQ(material->GetMemoryUse(), 260u + 12u + 6u * 32u);

    // Made off the main thread (a background load asked for it), a material starts empty.
    SharedPtr<Material> background;
    // join() completes before the checks, so the assignment made on the other thread is visible to
    // them.
    std::thread([&] { background = new Material(context_); }).join();
    EXPECT_EQ(background->GetNumTechniques(), 0u);
    EXPECT_EQ(background->GetShaderParameters().Size(), 0u);
}

TEST_F(MaterialTest, TechniqueEntriesSortedAndMissingSkipped)
{
    SharedPtr<Material> material = Parse(R"(<material>
        <technique name="Techniques/Unlit.xml" quality="0" loddistance="0" />
        <technique name="Techniques/Missing.xml" quality="1" />
        <technique name="Techniques/NoTexture.xml" quality="2" loddistance="50" />
        <technique name="Techniques/Textured.xml" quality="1" loddistance="50" />
        <technique name="Techniques/TexturedUnlit.xml" quality="-1" />
        </material>)");
    // Missing.xml is dropped, leaving four entries. The expected order sorts by LOD distance from
    // far to near, then by quality from high to low where distances tie. NoTexture (50, 2) comes
    // before Textured (50, 1), then Unlit (0, 0) before TexturedUnlit, whose distance defaults to
    // 0 and whose quality is -1.
    ASSERT_EQ(material->GetNumTechniques(), 4u);
    const struct
    {
        const char* name;
        int quality;
        float distance;
    } expected[] = {{"Techniques/NoTexture.xml", 2, 50}, {"Techniques/Textured.xml", 1, 50},
        {"Techniques/Unlit.xml", 0, 0}, {"Techniques/TexturedUnlit.xml", -1, 0}};
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_EQ(material->GetTechnique(i)->GetName(), expected[i].name);
        EXPECT_EQ(material->GetTechniqueEntry(i).qualityLevel, expected[i].quality);
        EXPECT_EQ(material->GetTechniqueEntry(i).lodDistance, expected[i].distance);
    }
    // Four entries and six parameters: 260 + 48 + 192 = 500.
    EXPECT_EQ(material->GetMemoryUse(), 260u + 4u * 12u + 6u * 32u);

    // No technique child: no technique at all, and nothing to occlude with.
    SharedPtr<Material> bare = Parse("<material><parameter name=\"MatDiffColor\" value=\"1 0 0 1\" /></material>");
    EXPECT_EQ(bare->GetNumTechniques(), 0u);
    EXPECT_FALSE(bare->GetOcclusion());
}

TEST_F(MaterialTest, OcclusionFollowsTheBasePass)
{
    dir_.WriteFile("Techniques/Masked.xml", R"(<technique><pass name="base" alphamask="true" /></technique>)");
    dir_.WriteFile("Techniques/NoDepth.xml", R"(<technique><pass name="base" depthwrite="false" /></technique>)");
    const struct
    {
        const char* technique;
        bool occlusion;
    } cases[] = {{"Techniques/NoTexture.xml", true}, {"Techniques/Unlit.xml", true},
        {"Techniques/UnlitAlpha.xml", false}, {"Techniques/Masked.xml", false}, {"Techniques/NoDepth.xml", false}};
    SharedPtr<Material> material(new Material(context_));
    for (const auto& c : cases)
    {
        // Each case replaces entry 0, and occlusion is recomputed on every SetTechnique. An alpha
        // technique, an alpha-masked base pass, or a base pass without depth writes each turns it
        // off.
        material->SetTechnique(0, GetTechnique(c.technique));
        EXPECT_EQ(material->GetOcclusion(), c.occlusion) << c.technique;
    }
    // Any technique of the list may provide it.
    material->SetNumTechniques(2);
    material->SetTechnique(1, GetTechnique("Techniques/Unlit.xml"));
    EXPECT_TRUE(material->GetOcclusion());
    material->SetTechnique(9, GetTechnique("Techniques/Unlit.xml"));
    material->SetNumTechniques(0);
    // Neither the out-of-range index 9 nor a count of zero changes the list: it still holds two
    // entries.
    EXPECT_EQ(material->GetNumTechniques(), 2u);
}

TEST_F(MaterialTest, TextureUnitNames)
{
    const struct
    {
        const char* text;
        unsigned unit;
    } cases[] = {{"diffuse", 0}, {"Diffuse ", 0}, {"\tDIFFUSE", 0}, {"ALBEDO", 0}, {"diff", 0}, {"norm", 1},
        {"normal", 1}, {"emissive", 3}, {"env", 4}, {"environment", 4}, {"lightramp", 5}, {"lightshape", 6},
        {"shadowmap", 7}, {"faceselect", 8}, {"indirection", 9}, {"depth", 10}, {"light", 11}, {"volume", 12},
        {"zone", 13}, {"3", 3}, {"15", 15}, {"99", 15}, {"-5", 0}, {"xy", 0}, {"", 0}, {"bump", MAX_TEXTURE_UNITS},
        {"100", MAX_TEXTURE_UNITS}, {"diffusemap", MAX_TEXTURE_UNITS}};
    // The cases pin the mapping: matching ignores case and surrounding whitespace, several short
    // forms are accepted, and numbers are read directly with large two-digit values capped at 15.
    // MAX_TEXTURE_UNITS is returned for names that match no unit.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<unsigned>(Material::TextureUnitFromName(c.text)), c.unit) << '"' << c.text << '"';
    // The specular unit's short form: the first four letters of its name.
    EXPECT_EQ(Material::TextureUnitFromName(String("specular").Substring(0, 4)), TU_SPECULAR);

    // Units 0 to 13 each have a name that maps back to the same unit. That is why units 14 and 15
    // are saved as numbers in SaveLoadSaveIsStable.
    for (unsigned unit = 0; unit < 14; ++unit)
    {
        const String name = Material::GetTextureUnitName(static_cast<TextureUnit>(unit));
        EXPECT_FALSE(name.Empty());
        EXPECT_EQ(static_cast<unsigned>(Material::TextureUnitFromName(name)), unit);
    }
    // Units without a name, including the out-of-range 16 and the negative -1, give an empty
    // string rather than reading out of bounds.
    for (int unit : {14, 15, 16, -1})
        EXPECT_EQ(Material::GetTextureUnitName(static_cast<TextureUnit>(unit)), String::EMPTY);
}

TEST_F(MaterialTest, TexturesFromTheFile)
{
    SharedPtr<Material> material = Parse(R"(<material>
        <texture name="Textures/Checker.png" />
        <texture unit=" Norm" name="Textures/Checker.png" />
        <texture unit="15" name="Textures/Checker.png" />
        <texture unit="bumpmap" name="Textures/Checker.png" />
        <texture unit="env" name="Textures/Missing.png" />
        </material>)");
    Texture* checker = cache_->GetResource<Texture2D>("Textures/Checker.png");
    ASSERT_NE(checker, nullptr);
    // A texture element without a unit attribute goes to the diffuse unit, and " Norm" reaches the
    // normal unit despite its space and case.
    EXPECT_EQ(material->GetTexture(TU_DIFFUSE), checker);
    EXPECT_EQ(material->GetTexture(TU_NORMAL), checker);
    EXPECT_EQ(material->GetTexture(static_cast<TextureUnit>(15)), checker);
    // The missing file leaves the environment unit empty, and "bumpmap" matches no unit, so
    // neither texture is set.
    EXPECT_EQ(material->GetTexture(TU_ENVIRONMENT), nullptr);
    EXPECT_EQ(material->GetTexture(static_cast<TextureUnit>(16)), nullptr);
    // The count is one past the highest unit with a texture: unit 15 gives 16, even though only
    // three units are set.
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 16u);
    unsigned set = 0;
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        set += material->GetTextures()[unit] ? 1 : 0;
    EXPECT_EQ(set, 3u);
}

TEST_F(MaterialTest, XMLNamesAreCubeTextures)
{
    std::string faces;
    for (int i = 0; i < 6; ++i)
        faces += "<face name=\"Textures/Checker.png\" />";
    // The three names differ only in the case of the .xml extension, checking that the extension
    // test ignores case.
    for (const char* name : {"Textures/Sky.xml", "Textures/Sky2.XML", "Textures/Sky3.Xml"})
        dir_.WriteFile(name, "<cubemap>" + faces + "</cubemap>");
    SharedPtr<Material> material = Parse(R"(<material>
        <texture unit="environment" name="Textures/Sky.xml" />
        <texture unit="emissive" name="Textures/Sky2.XML" />
        <texture unit="specular" name="Textures/Sky3.Xml" />
        <texture unit="diffuse" name="Textures/Checker.png" />
        </material>)");
    // A name ending in .xml is loaded as a cube texture; any other name, such as the PNG on the
    // diffuse unit, is loaded as a 2D texture.
    for (TextureUnit unit : {TU_ENVIRONMENT, TU_EMISSIVE, TU_SPECULAR})
    {
        ASSERT_NE(material->GetTexture(unit), nullptr) << unit;
        EXPECT_EQ(material->GetTexture(unit)->GetType(), TextureCube::GetTypeStatic()) << unit;
    }
    ASSERT_NE(material->GetTexture(TU_DIFFUSE), nullptr);
    EXPECT_EQ(material->GetTexture(TU_DIFFUSE)->GetType(), Texture2D::GetTypeStatic());
}

TEST_F(MaterialTest, TextureUnitCounting)
{
    SharedPtr<Material> material(new Material(context_));
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    material->SetTexture(TU_DIFFUSE, texture);
    material->SetTexture(TU_SPECULAR, texture);
    // Diffuse (0) and specular (2) are set, so the count is one past unit 2, which is 3.
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 3u);
    material->SetTexture(TU_LIGHTRAMP, texture);
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 6u);
    material->SetTexture(TU_LIGHTRAMP, nullptr);
    // Clearing the top unit, lightramp at 5, drops the count back to one past the highest unit
    // still set, specular at 2.
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 3u);
    // Clearing a unit below the top leaves the count.
    material->SetTexture(TU_DIFFUSE, nullptr);
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 3u);
    material->SetTexture(TU_SPECULAR, nullptr);
    // Once specular is cleared as well, no unit holds a texture and the count falls to zero.
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 0u);
    // Units outside the table are ignored.
    material->SetTexture(static_cast<TextureUnit>(16), texture);
    material->SetTexture(static_cast<TextureUnit>(-1), texture);
    EXPECT_EQ(material->GetNumUsedTextureUnits(), 0u);
    EXPECT_EQ(material->GetTexture(static_cast<TextureUnit>(-1)), nullptr);
}

TEST_F(MaterialTest, ParameterValueTexts)
{
    const struct
    {
        const char* text;
        Variant value;
    } cases[] = {{"0.5", 0.5f}, {"1 2", Vector2(1, 2)}, {"1 2 3", Vector3(1, 2, 3)}, {" 1 2 3 4 ", Vector4(1, 2, 3, 4)},
        {"1 0 0 0 1 0 0 0 1", Matrix3::IDENTITY}, {"1 0 0 0 0 1 0 0 0 0 1 0", Matrix3x4::IDENTITY},
        {"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", Matrix4::IDENTITY}, {"true", true}, {"Yes", true}, {"no", false},
        {"false", false}, {" \tyes", true}, {"maybe", false}, {"1 2 3 4 5", Variant()}, {"", Variant()},
        {"   ", Variant()}};
    // The count of whitespace-separated numbers picks the type: 1 gives a float, 2 to 4 give
    // vectors, 9 a Matrix3, 12 a Matrix3x4 and 16 a Matrix4. Any other count of numbers, like the
    // 5 here, or blank text gives an empty value. Text that is not numeric is read as a bool, true
    // only for "true" or "yes" in any case.
    for (const auto& c : cases)
    {
        const Variant value = Material::ParameterValueFromText(c.text);
        EXPECT_EQ(value.GetType(), c.value.GetType()) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }

    // From the file: each parameter in order, replacing defaults in place and appending new ones.
    SharedPtr<Material> material = Parse(R"(<material>
        <parameter name="MatDiffColor" value="1 0 0 1" />
        <parameter name="Roughness" value="0.25" />
        <parameter name="Flag" value="yes" />
        <parameter name="Broken" value="1 2 3 4 5" />
        </material>)");
    const auto& parameters = material->GetShaderParameters();
    // Six defaults plus Roughness, Flag and Broken make nine. MatDiffColor is replaced in place,
    // so UOffset stays first and Broken, added last, is at the back.
    ASSERT_EQ(parameters.Size(), 9u);
    EXPECT_EQ(material->GetShaderParameter("MatDiffColor"), Vector4(1, 0, 0, 1));
    EXPECT_EQ(parameters.Front().second_.name, "UOffset");
    // Lookup is case-insensitive: "roughness" finds the parameter added as "Roughness".
    EXPECT_EQ(material->GetShaderParameter("roughness"), 0.25f);
    EXPECT_EQ(material->GetShaderParameter("Flag"), true);
    // A value that could not be parsed is still stored, as an empty value, rather than being
    // skipped.
    EXPECT_EQ(material->GetShaderParameter("Broken").GetType(), VAR_NONE);
    EXPECT_EQ(parameters.Back().second_.name, "Broken");
    EXPECT_EQ(material->GetShaderParameter("Missing").GetType(), VAR_NONE);
    EXPECT_EQ(material->GetParameterHash(), ExpectedHash(parameters));
    // Without technique elements, the parsed material has no entries: 260 + 9 × 32 = 548.
    EXPECT_EQ(material->GetMemoryUse(), 260u + 9u * 32u);
}

TEST_F(MaterialTest, SpecularFlag)
{
    SharedPtr<Material> material(new Material(context_));
    const struct
    {
        Variant value;
        bool specular;
    } steps[] = {{Vector4(0, 0, 0, 1), false}, {Vector4(0.5f, 0, 0, 1), true}, {Color(0, 0, 0, 1), true},
        {Vector3(0, 0, 0), false}, {Vector3(0, 0, 0.1f), true}, {1.0f, true}, {Vector4(0, 0, 0, 8), false},
        {Vector4(0, -1, 0, 1), false}};
    // For Vector3 and Vector4 values, only a positive red, green or blue component turns specular
    // on. The alpha component and negative components do not count, while the Color and float
    // values given here turn it on.
    for (const auto& step : steps)
    {
        material->SetShaderParameter("MatSpecColor", step.value);
        EXPECT_EQ(material->GetSpecular(), step.specular) << step.value.ToString().CString();
    }
    material->SetShaderParameter("matspeccolor", Vector3(1, 1, 1));
    EXPECT_TRUE(material->GetSpecular());
    // Removing the parameter turns specular off and leaves the other five defaults.
    material->RemoveShaderParameter("MatSpecColor");
    EXPECT_FALSE(material->GetSpecular());
    EXPECT_EQ(material->GetShaderParameters().Size(), 5u);
}

TEST_F(MaterialTest, ParameterHash)
{
    SharedPtr<Material> a(new Material(context_));
    SharedPtr<Material> b(new Material(context_));
    EXPECT_EQ(a->GetParameterHash(), b->GetParameterHash());

    // Every kind of change moves the hash; making the sets equal again makes the hashes equal.
    const std::function<void(Material*)> changes[] = {
        [](Material* m) { m->SetShaderParameter("MatDiffColor", Vector4(1, 1, 1, 0.999f)); },
        [](Material* m) { m->SetShaderParameter("Extra", 0.0f); },
        [](Material* m) { m->SetShaderParameter("Extra", 0); },
        [](Material* m) { m->RemoveShaderParameter("UOffset"); },
        [](Material* m) { m->SetUVTransform(Vector2(0.1f, 0.0f), 0.0f, 1.0f); },
        [](Material* m) { m->SetShaderParameter("MatEnvMapColor", Variant()); },
    };
    for (const auto& change : changes)
    {
        SharedPtr<Material> changed(new Material(context_));
        change(changed);
        EXPECT_NE(changed->GetParameterHash(), a->GetParameterHash());
        EXPECT_EQ(changed->GetParameterHash(), ExpectedHash(changed->GetShaderParameters()));
        change(b);
        EXPECT_EQ(changed->GetParameterHash(), b->GetParameterHash());
        // b is replaced with a new material so that the next change starts from the defaults
        // rather than stacking on this one.
        b = new Material(context_);
    }
    // A name of different case is the same parameter.
    b->SetShaderParameter("matdiffcolor", Vector4(1, 1, 1, 1));
    EXPECT_EQ(b->GetParameterHash(), a->GetParameterHash());
    // The size staying at 6 confirms that the differently cased name updated MatDiffColor rather
    // than adding a new entry.
    EXPECT_EQ(b->GetShaderParameters().Size(), 6u);
}

TEST_F(MaterialTest, CloneCarriesTheState)
{
    SharedPtr<Material> source(new Material(context_));
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    source->SetNumTechniques(2);
    // SetTechnique writes at the given index without re-sorting, so the far entry (distance 20)
    // stays at index 1 behind NoTexture at distance 0.
    source->SetTechnique(1, GetTechnique("Techniques/UnlitAlpha.xml"), 1, 20.0f);
    source->SetTexture(TU_EMISSIVE, texture);
    source->RemoveShaderParameter("UOffset");
    source->SetShaderParameter("Glow", Vector2(1, 2));
    source->SetShaderParameter("MatSpecColor", Vector3(1, 1, 1));
    source->SetCullMode(CULL_NONE);
    source->SetShadowCullMode(CULL_CW);
    source->SetDepthBias(BiasParameters(0.5f, 2.0f));
    SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
    animation->SetKeyFrame(0.0f, Vector2(0, 0));
    animation->SetKeyFrame(1.0f, Vector2(1, 1));
    source->SetShaderParameterAnimation("Glow", animation);

    SharedPtr<Material> clone = source->Clone("Copy");
    EXPECT_EQ(clone->GetName(), "Copy");
    ASSERT_EQ(clone->GetNumTechniques(), 2u);
    EXPECT_EQ(clone->GetTechnique(0), source->GetTechnique(0));
    EXPECT_EQ(clone->GetTechnique(1), source->GetTechnique(1));
    EXPECT_EQ(clone->GetTechniqueEntry(1).qualityLevel, 1);
    EXPECT_EQ(clone->GetTechniqueEntry(1).lodDistance, 20.0f);
    EXPECT_EQ(clone->GetTexture(TU_EMISSIVE), texture);
    // The only texture is on the emissive unit, 3, so the clone reports 4 used units.
    EXPECT_EQ(clone->GetNumUsedTextureUnits(), 4u);
    ASSERT_EQ(clone->GetShaderParameters().Size(), source->GetShaderParameters().Size());
    // UOffset was removed before cloning, so VOffset leads, and the clone keeps the source's
    // parameter order.
    EXPECT_EQ(clone->GetShaderParameters().Front().second_.name, "VOffset");
    EXPECT_EQ(clone->GetShaderParameter("Glow"), Vector2(1, 2));
    EXPECT_EQ(clone->GetParameterHash(), source->GetParameterHash());
    // Removing UOffset and adding Glow move the hash away from a default material's.
    EXPECT_NE(clone->GetParameterHash(), Material(context_).GetParameterHash());
    EXPECT_EQ(clone->GetOcclusion(), source->GetOcclusion());
    EXPECT_TRUE(clone->GetSpecular());
    EXPECT_EQ(clone->GetCullMode(), CULL_NONE);
    EXPECT_EQ(clone->GetShadowCullMode(), CULL_CW);
    // Two entries, and six parameters (five defaults left plus Glow, with MatSpecColor replaced
    // rather than added): 260 + 24 + 192 = 476.
    EXPECT_EQ(clone->GetMemoryUse(), 260u + 2u * 12u + 6u * 32u);
    // What a clone does not take: the depth bias and the animations.
    EXPECT_EQ(clone->GetDepthBias().constantBias, 0.0f);
    EXPECT_EQ(clone->GetShaderParameterAnimation("Glow"), nullptr);
}

TEST_F(MaterialTest, UVTransformAboutTheCentre)
{
    SharedPtr<Material> material(new Material(context_));
    // Applies the UOffset and VOffset rows as an affine map: u' = u.x·u + u.y·v + u.w, and
    // likewise for v'. The z column is never used here, and the test requires it to be 0.
    const auto map = [&](const Vector2& uv) {
        const Vector4 u = material->GetShaderParameter("UOffset").GetVector4();
        const Vector4 v = material->GetShaderParameter("VOffset").GetVector4();
        return Vector2(u.x * uv.x + u.y * uv.y + u.w, v.x * uv.x + v.y * uv.y + v.w);
    };
    const struct
    {
        Vector2 offset;
        float rotation;
        Vector2 repeat;
        Vector2 in;
        Vector2 out;
    } cases[] = {
        {Vector2::ZERO, 0.0f, Vector2::ONE, Vector2(0.2f, 0.7f), Vector2(0.2f, 0.7f)},
        // Repeat and rotation keep the centre where it is; the offset moves it.
        {Vector2::ZERO, 37.0f, Vector2(3, 2), Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f)},
        {Vector2(0.25f, -0.5f), 37.0f, Vector2(3, 2), Vector2(0.5f, 0.5f), Vector2(0.75f, 0.0f)},
        {Vector2::ZERO, 0.0f, Vector2(2, 4), Vector2(1, 1), Vector2(1.5f, 2.5f)},
        {Vector2::ZERO, 90.0f, Vector2::ONE, Vector2(1, 0.5f), Vector2(0.5f, 0.0f)},
        {Vector2(0.1f, 0.0f), 90.0f, Vector2(2, 2), Vector2(1, 0.5f), Vector2(0.6f, -0.5f)},
    };
    for (const auto& c : cases)
    {
        material->SetUVTransform(c.offset, c.rotation, c.repeat);
        const Vector2 out = map(c.in);
        EXPECT_NEAR(out.x, c.out.x, 1e-5f) << c.rotation;
        EXPECT_NEAR(out.y, c.out.y, 1e-5f) << c.rotation;
        EXPECT_EQ(material->GetShaderParameter("UOffset").GetVector4().z, 0.0f);
    }
    material->SetUVTransform(Vector2::ZERO, 0.0f, 2.0f);
    // The overload with one float repeat applies it to both axes. Scaling by 2 about the centre
    // needs a -0.5 shift on each, since 2 × 0.5 - 0.5 = 0.5.
    EXPECT_EQ(material->GetShaderParameter("UOffset"), Vector4(2, 0, 0, -0.5f));
    EXPECT_EQ(material->GetShaderParameter("VOffset"), Vector4(0, 2, 0, -0.5f));
}

TEST_F(MaterialTest, RenderStatesFromTheFile)
{
    const struct
    {
        const char* xml;
        CullMode cull;
        CullMode shadowCull;
        float constant;
        float slope;
    } cases[] = {
        {"<material />", CULL_CCW, CULL_CCW, 0, 0},
        {R"(<material><cull value="NONE" /><shadowcull value="Cw" /></material>)", CULL_NONE, CULL_CW, 0, 0},
        {R"(<material><cull value="back" /><shadowcull /></material>)", CULL_CCW, CULL_CCW, 0, 0},
        // Only the first of each is read.
        {R"(<material><cull value="cw" /><cull value="none" /></material>)", CULL_CW, CULL_CCW, 0, 0},
        {R"(<material><depthbias constant="0.001" slopescaled="0.5" /></material>)", CULL_CCW, CULL_CCW, 0.001f, 0.5f},
        {R"(<material><depthbias constant="2" slopescaled="-20" /></material>)", CULL_CCW, CULL_CCW, 1, -16},
        {R"(<material><depthbias slopescaled="3" /></material>)", CULL_CCW, CULL_CCW, 0, 3},
    };
    // Cull names ignore case, and an unknown name ("back") or a missing value leaves the default.
    // The constant depth bias is kept within -1 to 1 and the slope-scaled bias within -16 to 16,
    // so 2 becomes 1 and -20 becomes -16. An attribute left out reads as 0.
    for (const auto& c : cases)
    {
        SharedPtr<Material> material = Parse(c.xml);
        EXPECT_EQ(material->GetCullMode(), c.cull) << c.xml;
        EXPECT_EQ(material->GetShadowCullMode(), c.shadowCull) << c.xml;
        EXPECT_FLOAT_EQ(material->GetDepthBias().constantBias, c.constant) << c.xml;
        EXPECT_FLOAT_EQ(material->GetDepthBias().slopeScaledBias, c.slope) << c.xml;
    }
    SharedPtr<Material> material(new Material(context_));
    // The setter applies the same limits as the loader: -3 becomes -1 and 100 becomes 16.
    material->SetDepthBias(BiasParameters(-3.0f, 100.0f));
    EXPECT_EQ(material->GetDepthBias().constantBias, -1.0f);
    EXPECT_EQ(material->GetDepthBias().slopeScaledBias, 16.0f);
    material->SetAuxViewFrameNumber(7);
    EXPECT_EQ(material->GetAuxViewFrameNumber(), 7u);
}

TEST_F(MaterialTest, BadDocumentsKeepTheDefaults)
{
    for (const char* xml : {"", "<material>", "<material><technique name=\"Techniques/Unlit.xml\"></material>", "\x01"})
    {
        SharedPtr<Material> material(new Material(context_));
        material->SetCullMode(CULL_NONE);
        material->SetShaderParameter("Extra", 1.0f);
        MemoryBuffer source(xml, static_cast<unsigned>(strlen(xml)));
        // Every document fails. Afterwards, the cull mode and the extra parameter set just before
        // the call are gone, so a failed load leaves the defaults rather than the earlier state.
        EXPECT_FALSE(material->Load(source)) << xml;
        EXPECT_EQ(material->GetCullMode(), CULL_CCW);
        EXPECT_EQ(material->GetShaderParameters().Size(), 6u);
        EXPECT_EQ(material->GetTechnique(0), GetTechnique("Techniques/NoTexture.xml"));
    }
    SharedPtr<Material> material(new Material(context_));
    // A null element is rejected when loading, and when saving just below.
    EXPECT_FALSE(material->Load(XMLElement()));
    XMLElement none;
    EXPECT_FALSE(material->Save(none));
    // Finishing a load that never began fails.
    EXPECT_FALSE(material->EndLoad());
}

TEST_F(MaterialTest, ShippedMaterials)
{
    const struct
    {
        const char* material;
        const char* technique;
        bool textured;
    } cases[] = {{"NoTexture", "NoTexture", false}, {"NoTextureAlpha", "NoTextureAlpha", false},
        {"Unlit", "Unlit", false}, {"UnlitAlpha", "UnlitAlpha", false}, {"Textured", "Textured", true},
        {"TexturedUnlit", "TexturedUnlit", true}};
    for (const auto& c : cases)
    {
        // Each CoreData material loads through the cache with a single technique of its own name.
        // Only the textured ones have a diffuse texture.
        auto* material = cache_->GetResource<Material>(String("Materials/") + c.material + ".xml");
        ASSERT_NE(material, nullptr) << c.material;
        ASSERT_EQ(material->GetNumTechniques(), 1u) << c.material;
        EXPECT_EQ(material->GetTechnique(0)->GetName(), String("Techniques/") + c.technique + ".xml");
        EXPECT_EQ(material->GetTexture(TU_DIFFUSE) != nullptr, c.textured) << c.material;
    }
}

namespace
{

// Two keyframes, from at time 0 and to at time length, so values at times in between are
// interpolated.
SharedPtr<ValueAnimation> Ramp(Context* context, float from, float to, float length = 1.0f)
{
    SharedPtr<ValueAnimation> animation(new ValueAnimation(context));
    animation->SetKeyFrame(0.0f, from);
    animation->SetKeyFrame(length, to);
    return animation;
}

// The event is sent with the given object as its sender. The test sends from the Graphics
// subsystem and expects the material to react, so the material does not require a particular
// sender for the global update.
void SendUpdate(Object* sender, float timeStep)
{
    VariantMap& data = sender->GetEventDataMap();
    data[Update::P_TIMESTEP] = timeStep;
    sender->SendEvent(E_UPDATE, data);
}

}

TEST_F(MaterialTest, ParameterAnimations)
{
    SharedPtr<Material> material(new Material(context_));
    material->SetShaderParameter("A", 0.0f);
    material->SetShaderParameter("B", 0.0f);
    material->SetShaderParameter("C", 0.0f);

    // No parameter of that name: nothing happens.
    material->SetShaderParameterAnimation("Missing", Ramp(context_, 0, 1));
    EXPECT_EQ(material->GetShaderParameterAnimation("Missing"), nullptr);
    EXPECT_FALSE(material->HasSubscribedToEvent(E_UPDATE));

    SharedPtr<ValueAnimation> a = Ramp(context_, 0, 1);
    material->SetShaderParameterAnimation("A", a, WM_LOOP, -2.0f);
    // A negative speed passed with a newly set animation reads back as 0, whereas
    // SetShaderParameterAnimationSpeed below stores -1 as given.
    EXPECT_EQ(material->GetShaderParameterAnimationSpeed("A"), 0.0f);
    // The same animation again changes only the wrap mode and speed, stored as given.
    material->SetShaderParameterAnimation("A", a, WM_CLAMP, 2.0f);
    EXPECT_EQ(material->GetShaderParameterAnimationWrapMode("A"), WM_CLAMP);
    EXPECT_EQ(material->GetShaderParameterAnimationSpeed("A"), 2.0f);
    material->SetShaderParameterAnimationSpeed("A", -1.0f);
    EXPECT_EQ(material->GetShaderParameterAnimationSpeed("A"), -1.0f);
    material->SetShaderParameterAnimationSpeed("A", 1.0f);
    material->SetShaderParameterAnimationWrapMode("A", WM_LOOP);
    material->SetShaderParameterAnimationWrapMode("Nothing", WM_ONCE);
    // For a parameter with no animation, the getters fall back to WM_LOOP and a speed of 0, and
    // the setters change nothing.
    EXPECT_EQ(material->GetShaderParameterAnimationWrapMode("Nothing"), WM_LOOP);
    EXPECT_EQ(material->GetShaderParameterAnimationSpeed("Nothing"), 0.0f);
    material->SetShaderParameterAnimation("B", Ramp(context_, 10, 20));
    material->SetShaderParameterAnimation("C", Ramp(context_, 100, 200), WM_ONCE, 1.0f);
    EXPECT_TRUE(material->HasSubscribedToEvent(E_UPDATE));

    // Without a scene the global update drives every animation.
    SendUpdate(context_->GetSubsystem<Graphics>(), 0.25f);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("A").GetFloat(), 0.25f);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("B").GetFloat(), 12.5f);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("C").GetFloat(), 125.0f);
    EXPECT_EQ(material->GetParameterHash(), ExpectedHash(material->GetShaderParameters()));

    // The Once animation removes itself at its end and leaves the end value.
    SendUpdate(context_->GetSubsystem<Graphics>(), 1.0f);
    EXPECT_EQ(material->GetShaderParameterAnimation("C"), nullptr);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("C").GetFloat(), 200.0f);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("A").GetFloat(), 0.25f);
    EXPECT_NE(material->GetShaderParameterAnimation("A"), nullptr);
    // Time reaches 1.75, so A reads 0.75 and C, no longer animated, keeps 200.
    SendUpdate(context_->GetSubsystem<Graphics>(), 0.5f);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("C").GetFloat(), 200.0f);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("A").GetFloat(), 0.75f);

    // With a scene, the scene's attribute animation update drives them instead.
    SharedPtr<Scene> scene(new Scene(context_));
    material->SetScene(scene);
    EXPECT_EQ(material->GetScene(), scene);
    EXPECT_FALSE(material->HasSubscribedToEvent(E_UPDATE));
    EXPECT_TRUE(material->HasSubscribedToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE));
    VariantMap& data = context_->GetEventDataMap();
    data[AttributeAnimationUpdate::P_TIMESTEP] = 0.1f;
    // The event comes from the Graphics object rather than the scene, so A does not move: the
    // material listens only to its own scene as sender.
    graphics_->SendEvent(E_ATTRIBUTEANIMATIONUPDATE, data);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("A").GetFloat(), 0.75f);
    // The scene's update sends its attribute animation event with the step, taking A from time
    // 1.75 to 1.875, which reads 0.875.
    scene->Update(0.125f);
    EXPECT_FLOAT_EQ(material->GetShaderParameter("A").GetFloat(), 0.875f);

    // Removing the last animation unsubscribes.
    material->SetShaderParameterAnimation("A", nullptr);
    // B is still animated, so the subscription to the scene stays.
    EXPECT_TRUE(material->HasSubscribedToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE));
    material->SetShaderParameterAnimation("B", nullptr);
    // Removing B a second time, when it has no animation, is a no-op and must not disturb the
    // unsubscribe.
    material->SetShaderParameterAnimation("B", nullptr);
    EXPECT_FALSE(material->HasSubscribedToEvent(E_ATTRIBUTEANIMATIONUPDATE));
    EXPECT_FALSE(material->HasSubscribedToEvent(E_UPDATE));

    // A scene that is gone falls back to the global update.
    material->SetShaderParameterAnimation("A", a);
    scene.Reset();
    material->SetScene(nullptr);
    EXPECT_TRUE(material->HasSubscribedToEvent(E_UPDATE));
}

TEST_F(MaterialTest, AnimationsFromTheFile)
{
    SharedPtr<Material> material = Parse(R"(<material>
        <parameter name="MatEmissiveColor" value="0 0 0" />
        <parameteranimation name="MatEmissiveColor" wrapmode="Clamp" speed="2">
            <keyframe time="0" type="Vector3" value="0 0 0" />
            <keyframe time="1" type="Vector3" value="1 1 1" />
        </parameteranimation>
        <parameteranimation name="Missing" wrapmode="Once">
            <keyframe time="0" type="Float" value="0" />
            <keyframe time="1" type="Float" value="1" />
        </parameteranimation>
        <parameteranimation name="MatDiffColor" wrapmode="clamp">
            <keyframe time="0" type="Vector4" value="0 0 0 1" />
            <keyframe time="1" type="Vector4" value="1 1 1 1" />
        </parameteranimation>
        </material>)");
    // The file's wrap mode and speed are applied as written, "Clamp" and 2. The animation for
    // Missing is skipped because the material has no parameter of that name.
    ASSERT_NE(material->GetShaderParameterAnimation("MatEmissiveColor"), nullptr);
    EXPECT_EQ(material->GetShaderParameterAnimationWrapMode("MatEmissiveColor"), WM_CLAMP);
    EXPECT_EQ(material->GetShaderParameterAnimationSpeed("MatEmissiveColor"), 2.0f);
    EXPECT_EQ(material->GetShaderParameterAnimation("Missing"), nullptr);
    // Wrap mode names are compared with their case.
    EXPECT_EQ(material->GetShaderParameterAnimationWrapMode("MatDiffColor"), WM_LOOP);
    // A speed attribute left out reads as 0, so this animation is stored but does not advance.
    EXPECT_EQ(material->GetShaderParameterAnimationSpeed("MatDiffColor"), 0.0f);
    SendUpdate(context_->GetSubsystem<Graphics>(), 0.25f);
    // At speed 2, a step of 0.25 reaches time 0.5, halfway along the 0-to-1 ramp.
    EXPECT_EQ(material->GetShaderParameter("MatEmissiveColor"), Vector3(0.5f, 0.5f, 0.5f));
}

TEST_F(MaterialTest, SaveLoadSaveIsStable)
{
    dir_.WriteFile("Textures/Cube.xml", "<cubemap />");
    SharedPtr<Material> material = Parse(R"(<material>
        <technique name="Techniques/NoTexture.xml" quality="1" loddistance="0" />
        <technique name="Techniques/Unlit.xml" quality="0" loddistance="40.5" />
        <texture unit="diffuse" name="Textures/Checker.png" />
        <texture unit="14" name="Textures/Checker.png" />
        <parameter name="MatDiffColor" value="0.5 0.25 1 1" />
        <parameter name="Shine" value="3.5" />
        <parameter name="Rows" value="1 0 0 0 1 0 0 0 1" />
        <parameter name="Flag" value="true" />
        <parameteranimation name="Shine" wrapmode="Once" speed="0.5">
            <keyframe time="0" type="Float" value="1" />
            <keyframe time="2" type="Float" value="3" />
        </parameteranimation>
        <cull value="cw" />
        <shadowcull value="none" />
        <depthbias constant="0.25" slopescaled="-2" />
        </material>)");
    const std::string first = SaveText(material);
    SharedPtr<Material> again = Parse(first);
    const std::string second = SaveText(again);
    // Comparing the second save with the first, rather than with the source text, checks that
    // saving is a fixed point after one round trip.
    EXPECT_EQ(first, second);

    // Bool parameters have no text form: they come back without a value.
    EXPECT_EQ(material->GetShaderParameter("Flag"), true);
    EXPECT_EQ(again->GetShaderParameter("Flag").GetType(), VAR_NONE);
    EXPECT_NE(first.find("<parameter name=\"Flag\" />"), std::string::npos) << first;
    // Units 14 and 15 are written as numbers.
    EXPECT_NE(first.find("unit=\"14\""), std::string::npos) << first;
    EXPECT_EQ(again->GetTexture(static_cast<TextureUnit>(14)), material->GetTexture(static_cast<TextureUnit>(14)));
    // After the reload, Unlit, with the larger LOD distance of 40.5, sorts ahead of NoTexture at
    // 0.
    EXPECT_EQ(again->GetTechnique(0)->GetName(), "Techniques/Unlit.xml");
    EXPECT_EQ(again->GetShaderParameterAnimationWrapMode("Shine"), WM_ONCE);
    EXPECT_EQ(again->GetCullMode(), CULL_CW);
    EXPECT_EQ(again->GetShadowCullMode(), CULL_NONE);
    EXPECT_EQ(again->GetDepthBias().slopeScaledBias, -2.0f);

    // The element form writes into any element; a new material writes its defaults.
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    // The element form writes its children into whatever element it is given; the root need not be
    // named "material".
    XMLElement root = xml->CreateRoot("anything");
    SharedPtr<Material> fresh(new Material(context_));
    ASSERT_TRUE(fresh->Save(root));
    EXPECT_EQ(root.GetChild("technique").GetAttribute("name"), "Techniques/NoTexture.xml");
    EXPECT_EQ(root.GetChild("cull").GetAttribute("value"), "ccw");
    // A fresh material writes its default technique, cull mode "ccw" and a zero depth bias.
    EXPECT_EQ(root.GetChild("depthbias").GetFloat("slopescaled"), 0.0f);
}

namespace
{

// An allocator that always fails, used to make any pugixml node or page allocation fail.
void* RefuseAllocation(size_t) { return nullptr; }

}

TEST_F(MaterialTest, SaveReportsAFailedFill)
{
    SharedPtr<Material> material(new Material(context_));
    // Two hundred parameters make the document large enough that filling it needs new allocations.
    for (int i = 0; i < 200; ++i)
        material->SetShaderParameter("Parameter" + String(i), static_cast<float>(i));
    const std::string complete = SaveText(material);

    // The document cannot grow: filling it fails, and so does the save, which writes nothing.
    const pugi::allocation_function allocate = pugi::get_memory_allocation_function();
    const pugi::deallocation_function deallocate = pugi::get_memory_deallocation_function();
    pugi::set_memory_management_functions(RefuseAllocation, deallocate);
    VectorBuffer out;
    const bool saved = material->Save(out);
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    // The document and its root are created while allocation is refused, so saving into that root
    // has to allocate and fail.
    XMLElement root = xml->CreateRoot("material");
    const bool filled = material->Save(root);
    // The real allocator is restored before any expectation runs, so the test framework and later
    // tests never see the refusing one.
    pugi::set_memory_management_functions(allocate, deallocate);
    EXPECT_FALSE(saved);
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_FALSE(filled);

    // Afterwards the same material saves in full again.
    EXPECT_EQ(SaveText(material), complete);
}

// A headless engine keeps a loaded material as it was made: the file is not read at all.
TEST(MaterialHeadless, BeginLoadLoadsNothing)
{
    // Unlike the fixture, no window is opened, so this context has no graphics device.
    Thread::SetMainThread();
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    context->RegisterSubsystem(new FileSystem(context));
    SharedPtr<ResourceCache> cache(new ResourceCache(context));
    context->RegisterSubsystem(cache);
    ASSERT_TRUE(cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));

    for (const char* xml :
        {R"(<material><technique name="Techniques/Unlit.xml" /><cull value="none" /></material>)", "not a document"})
    {
        SharedPtr<Material> material(new Material(context));
        MemoryBuffer source(xml, static_cast<unsigned>(strlen(xml)));
        // Loading reports success even for text that is not XML, yet the technique and cull mode
        // keep their defaults, so nothing from the file was applied.
        EXPECT_TRUE(material->Load(source)) << xml;
        EXPECT_EQ(material->GetTechnique(0)->GetName(), "Techniques/NoTexture.xml");
        EXPECT_EQ(material->GetCullMode(), CULL_CCW);
    }
    auto* shipped = cache->GetResource<Material>("Materials/Textured.xml");
    ASSERT_NE(shipped, nullptr);
    // A CoreData material loaded through the cache shows the same: no diffuse texture and the
    // default technique instead of its own.
    EXPECT_EQ(shipped->GetTexture(TU_DIFFUSE), nullptr);
    EXPECT_EQ(shipped->GetTechnique(0)->GetName(), "Techniques/NoTexture.xml");
}
