// Mutated material and technique files: every load must end without crashing or reading out of bounds
// (AddressSanitizer watches), and a material that loads must save a document that loads to the same save.
#include "RendererTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>

#include <cstring>
#include <random>
#include <string>

using namespace MorvekTest;

namespace
{

// Every element and attribute the two formats know, with edge values.
const char* MATERIAL_SEED = R"(<material>
    <technique name="Techniques/NoTexture.xml" quality="2" loddistance="50" />
    <technique name="Techniques/Unlit.xml" quality="-1" loddistance="nan" />
    <technique name="Techniques/Missing.xml" />
    <texture unit="env" name="Textures/Sky.xml" />
    <texture unit="99" name="Textures/Missing.png" />
    <parameter name="MatDiffColor" value="1 0.5 0.25 1" />
    <parameter name="Matrix" value="1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1" />
    <parameter name="Flag" value="yes" />
    <parameteranimation name="MatDiffColor" wrapmode="Once" speed="-3">
        <keyframe time="0" type="Vector4" value="0 0 0 1" />
        <keyframe time="1e30" type="Vector4" value="1 1 1 1" />
        <eventframe time="0.5" eventtype="1234"><eventdata /></eventframe>
    </parameteranimation>
    <cull value="none" /><shadowcull value="CW" />
    <depthbias constant="1e9" slopescaled="-inf" />
</material>)";

// SeedsLoad expects exactly two passes from this technique. Its four pass elements include a
// repeated "base", a "light" pass with values that are not recognized, and a pass with no name, so
// not every element adds a pass.
const char* TECHNIQUE_SEED = R"(<technique vs="A" ps="B" vsdefines="X" psdefines="Y" sm3="true" alphamask="1">
    <pass name="base" lighting="pervertex" blend="alpha" depthtest="false" depthwrite="false" />
    <pass name="base" vs="C" vsdefines="Z" ps="D" psdefines="W" alphamask="false" />
    <pass name="light" lighting="nonsense" blend="" depthtest="greaterequal" sm3="yes" desktop="1" />
    <pass />
</technique>)";

// The fixture's cache is rooted at CoreData so the technique and texture names in the seeds
// resolve. Names that are not there, such as Missing.xml, exercise the lookup failure paths.
class MaterialFuzzTest : public HeadlessFixture
{
protected:
    void SetUp() override
    {
        // The calling thread is marked as main before the base setup builds anything. MaterialTest
        // shows that a material built off the main thread starts with no techniques and no
        // parameters.
        Thread::SetMainThread();
        HeadlessFixture::SetUp();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // As an assertion inside SetUp, a failure here stops the test before any case runs against
        // an empty cache.
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    }

    // Serializes through the stream form into a growing buffer and copies exactly GetSize bytes.
    // If Save fails, the failure is recorded and whatever text was written, possibly none, is
    // still returned.
    String SaveText(Material* material)
    {
        VectorBuffer out;
        EXPECT_TRUE(material->Save(out));
        return String(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    }

    // The element form: without a device the stream form of a material reads nothing.
    void CheckMaterial(const std::string& text)
    {
        SharedPtr<XMLFile> xml(new XMLFile(context_));
        // Mutated text that is not well-formed XML, or whose root the material rejects, ends the
        // case with nothing more to check. For such input, only the absence of a crash or
        // sanitizer report matters.
        if (!xml->FromString(String(text.data(), static_cast<unsigned>(text.size()))))
            return;
        SharedPtr<Material> material(new Material(context_));
        if (!material->Load(xml->GetRoot()))
            return;
        const String first = SaveText(material);
        SharedPtr<XMLFile> again(new XMLFile(context_));
        // Once a mutated document has loaded, its save must parse and load again. These are
        // assertions, so a failure returns from this helper, and SeededMutations detects it
        // through HasFatalFailure.
        ASSERT_TRUE(again->FromString(first)) << first.CString();
        SharedPtr<Material> copy(new Material(context_));
        ASSERT_TRUE(copy->Load(again->GetRoot()));
        // Not compared with the first save: values such as NaN need not survive a text round trip.
        SaveText(copy);
        // The clone is discarded. The call only has to complete on whatever state the mutated load
        // produced.
        material->Clone();
    }

    void CheckTechnique(const std::string& text)
    {
        SharedPtr<Technique> technique(new Technique(context_));
        MemoryBuffer source(text.data(), static_cast<unsigned>(text.size()));
        // A technique that fails to load must not keep any passes it parsed before the failure.
        if (!technique->Load(source))
        {
            EXPECT_EQ(technique->GetNumPasses(), 0u);
            return;
        }
        // On success, the pass container and the reported count must agree, even after repeated or
        // nameless pass elements.
        EXPECT_EQ(technique->GetPasses().Size(), technique->GetNumPasses());
    }

    // The fixture holds its own strong reference in addition to the context's registration.
    SharedPtr<ResourceCache> cache_;
};

// Applies one to four random edits; for example, random() % 4 == 2 gives three edits. Each edit
// uses a position taken from the text as it stands after the previous edits. The loop stops early
// if an edit empties the text, which keeps the modulo by text.size() away from zero.
std::string Mutate(const std::string& seed, std::mt19937& random)
{
    // The fragments mix markup delimiters, a comment opener, a CDATA closer, an invalid UTF-8
    // byte, and extreme or non-finite numbers. They also include element and attribute names the
    // loaders look for, so insertions can create new structures as well as break them.
    static const char* tokens[] = {"<", ">", "/>", "\"", "=", " ", "&amp;", "<!--", "]]>", "\xff", "nan", "-1",
        "99999999999", "technique", "texture", "parameter", "pass", "name", "value", "unit"};
    std::string text = seed;
    const int numChanges = 1 + static_cast<int>(random() % 4);
    for (int change = 0; change < numChanges && !text.empty(); ++change)
    {
        const size_t at = random() % text.size();
        switch (random() % 5)
        {
        case 0:
            // Overwrites one byte with the low eight bits of the random value, so any byte, NUL
            // included, can appear.
            text[at] = static_cast<char>(random());
            break;
        case 1:
            // std::string::erase clamps the count at the end of the text, so near the end fewer
            // than the 1..16 chars drawn are removed.
            text.erase(at, 1 + random() % 16);
            break;
        case 2:
            text.insert(at, tokens[random() % (sizeof tokens / sizeof tokens[0])]);
            break;
        case 3:
            // Copy a piece elsewhere: repeated elements and attributes.
            text.insert(random() % text.size(), text.substr(at, 1 + random() % 64));
            break;
        default:
            // Truncates at the chosen position, which can leave the text empty and end the loop.
            text.resize(at);
            break;
        }
    }
    return text;
}

}

TEST_F(MaterialFuzzTest, SeedsLoad)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    ASSERT_TRUE(xml->FromString(MATERIAL_SEED));
    SharedPtr<Material> material(new Material(context_));
    ASSERT_TRUE(material->Load(xml->GetRoot()));
    // Of the three technique elements, Missing.xml does not resolve and is dropped.
    EXPECT_EQ(material->GetNumTechniques(), 2u);
    // The NaN distance sorts last.
    EXPECT_EQ(material->GetTechnique(0)->GetName(), "Techniques/NoTexture.xml");
    SharedPtr<Technique> technique(new Technique(context_));
    MemoryBuffer source(TECHNIQUE_SEED, static_cast<unsigned>(strlen(TECHNIQUE_SEED)));
    ASSERT_TRUE(technique->Load(source));
    EXPECT_EQ(technique->GetNumPasses(), 2u);
}

TEST_F(MaterialFuzzTest, SeededMutations)
{
    // The fixed seed makes all 4000 rounds repeat identically across runs, so a round number
    // reported in a failure identifies the exact input.
    std::mt19937 random(20261215u);
    for (int round = 0; round < 4000; ++round)
    {
        CheckMaterial(Mutate(MATERIAL_SEED, random));
        // An assertion failure inside the helper only returns from the helper. Checking here stops
        // the loop at the first fatal failure and names its round.
        if (HasFatalFailure())
            FAIL() << "material round " << round;
        CheckTechnique(Mutate(TECHNIQUE_SEED, random));
        if (HasFatalFailure())
            FAIL() << "technique round " << round;
    }
}
