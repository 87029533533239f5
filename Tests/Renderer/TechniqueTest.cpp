// Techniques and passes: the technique file's defaults, defines, state names and pass table, and the shipped
// techniques.
#include "RendererTestSupport.h"

#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>

#include <cstring>
#include <functional>
#include <string>

using namespace MorvekTest;

namespace
{

class TechniqueTest : public HeadlessFixture
{
protected:
    SharedPtr<Technique> Parse(const char* xml)
    {
        SharedPtr<Technique> technique(new Technique(context_));
        MemoryBuffer source(xml, static_cast<unsigned>(strlen(xml)));
        EXPECT_TRUE(technique->Load(source)) << xml;
        return technique;
    }
};

}

// A Pass built from only a type hash takes its lighting mode from the pass name, and every other
// setting starts at a fixed default whatever the name.
TEST_F(TechniqueTest, PassDefaultsByName)
{
    struct Case
    {
        const char* name;
        PassLightingMode lighting;
    };
    // The names not listed in the per-vertex or per-pixel groups, including the made-up "custom",
    // come out unlit. "LitAlpha" is expected per-pixel like "litalpha", so matching the name must
    // not depend on case.
    const Case cases[] = {{"base", LIGHTING_PERVERTEX}, {"alpha", LIGHTING_PERVERTEX}, {"material", LIGHTING_PERVERTEX},
        {"deferred", LIGHTING_PERVERTEX}, {"litbase", LIGHTING_PERPIXEL}, {"light", LIGHTING_PERPIXEL},
        {"litalpha", LIGHTING_PERPIXEL}, {"shadow", LIGHTING_UNLIT}, {"prepass", LIGHTING_UNLIT},
        {"postopaque", LIGHTING_UNLIT}, {"refract", LIGHTING_UNLIT}, {"postalpha", LIGHTING_UNLIT},
        {"custom", LIGHTING_UNLIT}, {"LitAlpha", LIGHTING_PERPIXEL}};
    for (const Case& c : cases)
    {
        const Pass pass{StringHash(c.name)};
        EXPECT_EQ(pass.GetLightingMode(), c.lighting) << c.name;
        EXPECT_EQ(pass.GetBlendMode(), BLEND_REPLACE);
        EXPECT_EQ(pass.GetDepthTestMode(), CMP_LESSEQUAL);
        EXPECT_TRUE(pass.GetDepthWrite());
        EXPECT_FALSE(pass.GetAlphaMask());
        EXPECT_FALSE(pass.IsSM3());
        EXPECT_FALSE(pass.IsDesktop());
        // Until MarkShadersLoaded is called on the pass, this frame number stays at zero.
        EXPECT_EQ(pass.GetShadersLoadedFrameNumber(), 0u);
    }
}

TEST_F(TechniqueTest, PassAttributes)
{
    // One pass element per case under a root with shaders and defines; what the pass ends up with.
    struct Case
    {
        const char* pass;
        const char* vs;
        const char* vsDefines;
        const char* ps;
        const char* psDefines;
        PassLightingMode lighting;
        BlendMode blend;
        CompareMode depthTest;
        bool depthWrite;
        bool alphaMask;
    };
    // Trace of the first case: root vsdefines "B" plus pass vsdefines "A" gives "B A", root first.
    // The empty depthtest string falls into the unknown-name branch and gives CMP_LESS, unlike
    // "false", which gives CMP_ALWAYS.
    const Case cases[] = {
        // Root shaders; root defines, a space, then the pass's own.
        {R"(<pass name="base" vsdefines="A" psdefines="C" />)", "RootVS", "B A", "RootPS", "D C", LIGHTING_PERVERTEX,
            BLEND_REPLACE, CMP_LESSEQUAL, true, false},
        // Without own defines the root's keep their space.
        {R"(<pass name="base" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_PERVERTEX, BLEND_REPLACE, CMP_LESSEQUAL,
            true, false},
        // An own shader takes only the pass's defines, stage by stage.
        {R"(<pass name="base" vs="Own" vsdefines="A" />)", "Own", "A", "RootPS", "D ", LIGHTING_PERVERTEX,
            BLEND_REPLACE, CMP_LESSEQUAL, true, false},
        {R"(<pass name="base" ps="OwnPS" />)", "RootVS", "B ", "OwnPS", "", LIGHTING_PERVERTEX, BLEND_REPLACE,
            CMP_LESSEQUAL, true, false},
        // Names in any case; unknown lighting is unlit, unknown blend replaces.
        {R"(<pass name="base" lighting="PerPixel" blend="AddAlpha" />)", "RootVS", "B ", "RootPS", "D ",
            LIGHTING_PERPIXEL, BLEND_ADDALPHA, CMP_LESSEQUAL, true, false},
        {R"(<pass name="base" lighting="bright" blend="mix" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_UNLIT,
            BLEND_REPLACE, CMP_LESSEQUAL, true, false},
        {R"(<pass name="alpha" blend="subtractalpha" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_PERVERTEX,
            BLEND_SUBTRACTALPHA, CMP_LESSEQUAL, true, false},
        // Depth test: false in any case is always, names by index, unknown is less.
        {R"(<pass name="base" depthtest="FALSE" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_PERVERTEX, BLEND_REPLACE,
            CMP_ALWAYS, true, false},
        {R"(<pass name="base" depthtest="False" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_PERVERTEX, BLEND_REPLACE,
            CMP_ALWAYS, true, false},
        {R"(<pass name="base" depthtest="GreaterEqual" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_PERVERTEX,
            BLEND_REPLACE, CMP_GREATEREQUAL, true, false},
        {R"(<pass name="base" depthtest="sometimes" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_PERVERTEX,
            BLEND_REPLACE, CMP_LESS, true, false},
        {R"(<pass name="base" depthtest="" />)", "RootVS", "B ", "RootPS", "D ", LIGHTING_PERVERTEX, BLEND_REPLACE,
            CMP_LESS, true, false},
        {R"(<pass name="base" depthwrite="false" alphamask="true" />)", "RootVS", "B ", "RootPS", "D ",
            LIGHTING_PERVERTEX, BLEND_REPLACE, CMP_LESSEQUAL, false, true},
    };
    for (const Case& c : cases)
    {
        // Every case is wrapped in the same root, so "RootVS", "RootPS", "B" and "D" are the
        // inherited values the expected columns are traced against.
        const String xml =
            String(R"(<technique vs="RootVS" ps="RootPS" vsdefines="B" psdefines="D">)") + c.pass + "</technique>";
        SharedPtr<Technique> technique = Parse(xml.CString());
        // This is asserted, not just expected, because GetPasses()[0] below would read past an
        // empty vector.
        ASSERT_EQ(technique->GetNumPasses(), 1u) << c.pass;
        const Pass* pass = technique->GetPasses()[0];
        EXPECT_EQ(pass->GetVertexShader(), c.vs) << c.pass;
        EXPECT_EQ(pass->GetVertexShaderDefines(), c.vsDefines) << c.pass;
        EXPECT_EQ(pass->GetPixelShader(), c.ps) << c.pass;
        EXPECT_EQ(pass->GetPixelShaderDefines(), c.psDefines) << c.pass;
        EXPECT_EQ(pass->GetLightingMode(), c.lighting) << c.pass;
        EXPECT_EQ(pass->GetBlendMode(), c.blend) << c.pass;
        EXPECT_EQ(pass->GetDepthTestMode(), c.depthTest) << c.pass;
        EXPECT_EQ(pass->GetDepthWrite(), c.depthWrite) << c.pass;
        EXPECT_EQ(pass->GetAlphaMask(), c.alphaMask) << c.pass;
    }
}

// The root element's name is not checked. Its attributes act as defaults for each pass. A pass
// element without a name adds nothing, and a name repeated in another case merges into the
// existing pass.
TEST_F(TechniqueTest, RootDefaultsAndRepeatedPasses)
{
    SharedPtr<Technique> technique = Parse(R"(
        <anything vs="V" alphamask="true" sm3="true" desktop="true">
            <pass name="base" blend="add" depthwrite="false" />
            <pass vs="Nameless" />
            <pass name="BASE" alphamask="false" />
            <pass name="shadow" sm3="true" desktop="true" />
        </anything>)");
    EXPECT_TRUE(technique->IsSM3());
    EXPECT_TRUE(technique->IsDesktop());
    // This device has both: marked techniques and passes stay usable.
    EXPECT_TRUE(technique->IsSupported());
    // Only two passes exist: base, from "base" and "BASE", and shadow. The nameless element is
    // dropped.
    ASSERT_EQ(technique->GetNumPasses(), 2u);

    // The second element configured the same pass: its attributes win, the first one's others stay.
    const Pass* base = technique->GetPass(PASS_BASE);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetBlendMode(), BLEND_ADD);
    EXPECT_FALSE(base->GetDepthWrite());
    EXPECT_FALSE(base->GetAlphaMask());
    // The shadow pass is marked sm3 and desktop, yet it is still returned as supported.
    const Pass* shadow = technique->GetSupportedPass(PASS_SHADOW);
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->IsSM3());
    EXPECT_TRUE(shadow->IsDesktop());
    // The shadow element sets no alphamask, so it inherits true from the root.
    EXPECT_TRUE(shadow->GetAlphaMask());
    // For a type with no pass, GetSupportedPass gives nullptr and HasPass gives false.
    EXPECT_EQ(technique->GetSupportedPass(PASS_ALPHA), nullptr);
    EXPECT_FALSE(technique->HasPass(PASS_ALPHA));

    // Loading again starts from no passes.
    const char* other = R"(<technique><pass name="alpha" /></technique>)";
    MemoryBuffer source(other, static_cast<unsigned>(strlen(other)));
    // Base and shadow are still held at this point, so the results below show that Load clears
    // them before reading.
    ASSERT_TRUE(technique->Load(source));
    EXPECT_EQ(technique->GetNumPasses(), 1u);
    EXPECT_TRUE(technique->HasPass(PASS_ALPHA));
    EXPECT_FALSE(technique->HasPass(PASS_BASE));
}

// Each bad document makes Load fail and leaves the technique empty, even when it held a pass
// beforehand.
TEST_F(TechniqueTest, BadDocumentsFail)
{
    // The cases are empty input, an unclosed root, text that is not XML, and a pass left open
    // before the closing root tag.
    const char* documents[] = {"", "<technique>", "not xml at all", "<technique><pass name=\"base\"></technique>"};
    for (const char* xml : documents)
    {
        SharedPtr<Technique> technique(new Technique(context_));
        // This pass exists before the load so that the check below shows a failed load clears
        // earlier passes.
        technique->CreatePass(PASS_LIGHT);
        MemoryBuffer source(xml, static_cast<unsigned>(strlen(xml)));
        EXPECT_FALSE(technique->Load(source)) << xml;
        EXPECT_EQ(technique->GetNumPasses(), 0u) << xml;
        // Memory use is sizeof(Technique) plus one sizeof(Pass) per pass, so with no passes only
        // the bare size is left.
        EXPECT_EQ(technique->GetMemoryUse(), sizeof(Technique));
    }
}

// The pass table groups types into buckets by the low four bits of the hash. Enumeration runs
// bucket by bucket, and within a bucket the newest pass comes first.
TEST_F(TechniqueTest, PassTableOrderAndMemory)
{
    SharedPtr<Technique> technique(new Technique(context_));
    // Types chosen by their low four bits: two in bucket 1, one in bucket 0, one in bucket 15.
    const StringHash types[] = {StringHash(0x11u), StringHash(0x20u), StringHash(0x21u), StringHash(0x3fu)};
    for (StringHash type : types)
        EXPECT_EQ(technique->CreatePass(type)->GetType(), type);
    // Creating an existing type returns the pass already there, so the count stays at four.
    EXPECT_EQ(technique->CreatePass(types[0]), technique->GetPass(types[0]));
    EXPECT_EQ(technique->GetNumPasses(), 4u);
    EXPECT_EQ(technique->GetMemoryUse(), sizeof(Technique) + 4 * sizeof(Pass));

    // Bucket by bucket, newest first within one.
    const Vector<StringHash> expected{types[1], types[2], types[0], types[3]};
    EXPECT_EQ(technique->GetPassTypes(), expected);
    const PODVector<Pass*> passes = technique->GetPasses();
    ASSERT_EQ(passes.Size(), 4u);
    for (unsigned i = 0; i < passes.Size(); ++i)
        EXPECT_EQ(passes[i]->GetType(), expected[i]);

    technique->RemovePass(types[2]);
    // The absent type 0x99 maps to bucket 9, which is empty, so removing it changes nothing.
    technique->RemovePass(StringHash(0x99u));
    EXPECT_EQ(technique->GetNumPasses(), 3u);
    EXPECT_EQ(technique->GetPass(types[2]), nullptr);
    EXPECT_EQ(technique->GetMemoryUse(), sizeof(Technique) + 3 * sizeof(Pass));
}

// Each setter of a shader name or defines, and ReleaseShaders on the owning technique, empties the
// pass's cached vertex and pixel variations.
TEST_F(TechniqueTest, ShaderChangesReleaseVariations)
{
    SharedPtr<Shader> shader(new Shader(context_));
    SharedPtr<Technique> technique(new Technique(context_));
    Pass* pass = technique->CreatePass(PASS_BASE);
    // The lists are refilled before every change, so each change is tested against non-empty
    // lists.
    const auto fill = [&] {
        pass->GetVertexShaders().Push(SharedPtr<ShaderVariation>(new ShaderVariation(shader, VS)));
        pass->GetPixelShaders().Push(SharedPtr<ShaderVariation>(new ShaderVariation(shader, PS)));
    };
    // These are held as std::function so that pass setters and the technique-wide release run
    // through the same loop.
    const std::function<void()> changes[] = {[&] { pass->SetVertexShader("A"); }, [&] { pass->SetPixelShader("B"); },
        [&] { pass->SetVertexShaderDefines("C"); }, [&] { pass->SetPixelShaderDefines("D"); },
        [&] { technique->ReleaseShaders(); }};
    for (const auto& change : changes)
    {
        fill();
        change();
        EXPECT_TRUE(pass->GetVertexShaders().Empty());
        EXPECT_TRUE(pass->GetPixelShaders().Empty());
    }
    // The frame number is stored as given; 42 has no special meaning.
    pass->MarkShadersLoaded(42);
    EXPECT_EQ(pass->GetShadersLoadedFrameNumber(), 42u);
}

TEST_F(TechniqueTest, ShippedTechniques)
{
    context_->RegisterSubsystem(new FileSystem(context_));
    SharedPtr<ResourceCache> cache(new ResourceCache(context_));
    context_->RegisterSubsystem(cache);
    // The directory is joined as adjacent string literals, so MORVEK_SOURCE_DIR must expand to a
    // string literal.
    ASSERT_TRUE(cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));

    struct PassCase
    {
        const char* technique;
        const char* pass;
        PassLightingMode lighting;
        BlendMode blend;
        bool depthWrite;
    };
    // Where a file sets nothing, the lighting matches the name defaults checked in
    // PassDefaultsByName. The base pass of Unlit and TexturedUnlit is unlit instead of per-vertex,
    // so those files set it.
    const PassCase cases[] = {
        {"NoTexture", "base", LIGHTING_PERVERTEX, BLEND_REPLACE, true},
        {"NoTexture", "litbase", LIGHTING_PERPIXEL, BLEND_REPLACE, true},
        {"NoTexture", "light", LIGHTING_PERPIXEL, BLEND_ADD, false},
        {"NoTexture", "prepass", LIGHTING_UNLIT, BLEND_REPLACE, true},
        {"NoTexture", "material", LIGHTING_PERVERTEX, BLEND_REPLACE, false},
        {"NoTexture", "deferred", LIGHTING_PERVERTEX, BLEND_REPLACE, true},
        {"NoTexture", "shadow", LIGHTING_UNLIT, BLEND_REPLACE, true},
        {"NoTextureAlpha", "alpha", LIGHTING_PERVERTEX, BLEND_ALPHA, false},
        {"NoTextureAlpha", "litalpha", LIGHTING_PERPIXEL, BLEND_ADDALPHA, false},
        {"Unlit", "base", LIGHTING_UNLIT, BLEND_REPLACE, true},
        {"UnlitAlpha", "alpha", LIGHTING_UNLIT, BLEND_ALPHA, false},
        {"Textured", "base", LIGHTING_PERVERTEX, BLEND_REPLACE, true},
        {"Textured", "litbase", LIGHTING_PERPIXEL, BLEND_REPLACE, true},
        {"Textured", "light", LIGHTING_PERPIXEL, BLEND_ADD, false},
        {"Textured", "prepass", LIGHTING_UNLIT, BLEND_REPLACE, true},
        {"Textured", "material", LIGHTING_PERVERTEX, BLEND_REPLACE, false},
        {"Textured", "deferred", LIGHTING_PERVERTEX, BLEND_REPLACE, true},
        {"Textured", "shadow", LIGHTING_UNLIT, BLEND_REPLACE, true},
        {"TexturedUnlit", "base", LIGHTING_UNLIT, BLEND_REPLACE, true},
    };
    const struct
    {
        const char* name;
        unsigned numPasses;
    } counts[] = {{"NoTexture", 7}, {"NoTextureAlpha", 2}, {"Unlit", 1}, {"UnlitAlpha", 1}, {"Textured", 7},
        {"TexturedUnlit", 1}};
    for (const auto& count : counts)
    {
        // The cache returns a raw pointer and keeps the resource itself, so no SharedPtr is taken
        // here.
        auto* technique = cache->GetResource<Technique>(String("Techniques/") + count.name + ".xml");
        ASSERT_NE(technique, nullptr) << count.name;
        EXPECT_EQ(technique->GetNumPasses(), count.numPasses) << count.name;
        for (const Pass* pass : technique->GetPasses())
        {
            EXPECT_FALSE(pass->GetVertexShader().Empty()) << count.name;
            EXPECT_FALSE(pass->GetPixelShader().Empty()) << count.name;
        }
    }
    for (const PassCase& c : cases)
    {
        auto* technique = cache->GetResource<Technique>(String("Techniques/") + c.technique + ".xml");
        ASSERT_NE(technique, nullptr);
        // GetPass is used rather than GetSupportedPass, so the result does not depend on what the
        // device supports.
        const Pass* pass = technique->GetPass(StringHash(c.pass));
        ASSERT_NE(pass, nullptr) << c.technique << " " << c.pass;
        EXPECT_EQ(pass->GetLightingMode(), c.lighting) << c.technique << " " << c.pass;
        EXPECT_EQ(pass->GetBlendMode(), c.blend) << c.technique << " " << c.pass;
        EXPECT_EQ(pass->GetDepthWrite(), c.depthWrite) << c.technique << " " << c.pass;
    }
    // The textured ones sample the diffuse map in every pass that draws colour.
    for (const char* name : {"Textured", "TexturedUnlit"})
    {
        // No null check is made here, because the loop above already asserted that both techniques
        // have a base pass.
        const Pass* base = cache->GetResource<Technique>(String("Techniques/") + name + ".xml")->GetPass(PASS_BASE);
        EXPECT_TRUE(base->GetPixelShaderDefines().Contains("DIFFMAP")) << name;
    }
}

TEST_F(TechniqueTest, PassCountsUpToTheLimitLoadAndBeyondItAreRefused)
{
    // Builds a document with the requested number of passes named pass0, pass1 and so on. The root
    // shaders give each pass non-empty shader names.
    const auto document = [](unsigned passes) {
        std::string text = "<technique vs=\"A\" ps=\"B\">";
        for (unsigned i = 0; i < passes; ++i)
            text += "<pass name=\"pass" + std::to_string(i) + "\"/>";
        return text + "</technique>";
    };
    SharedPtr<Technique> technique(new Technique(context_));
    const std::string most = document(MAX_TECHNIQUE_PASSES);
    MemoryBuffer mostSource(most.data(), static_cast<unsigned>(most.size()));
    ASSERT_TRUE(technique->Load(mostSource));
    EXPECT_EQ(technique->GetNumPasses(), MAX_TECHNIQUE_PASSES);
    // This name exists only when the limit is at least 256.
    EXPECT_TRUE(technique->HasPass(StringHash("pass255")));

    // A hundred thousand passes would take seconds in the pass table: refused after counting, with no passes
    // left as for any failed load.
    const std::string absurd = document(100000);
    MemoryBuffer absurdSource(absurd.data(), static_cast<unsigned>(absurd.size()));
    // The technique still holds the passes from the first load, and the refusal clears them.
    EXPECT_FALSE(technique->Load(absurdSource));
    EXPECT_EQ(technique->GetNumPasses(), 0u);
}
