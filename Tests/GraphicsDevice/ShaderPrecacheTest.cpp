// The shader precache: recording activated pairs once each after the entries a file holds, leaving files that
// are not shader lists alone, replaying a list, and when recordings end.
#include "ShaderTestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/ShaderPrecache.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/XMLFile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture that writes two files with the same FLAT_SHADER source, so "Flat" and "Plain" differ
// only in name and every define string compiles for both.
class ShaderPrecacheTest : public ShaderWindowTest
{
protected:
    void SetUp() override
    {
        ShaderWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Write("Shaders/GLSL/Flat.glsl", FLAT_SHADER);
        Write("Shaders/GLSL/Plain.glsl", FLAT_SHADER);
        // Only the path is set here. Tests that start without a list first write "Lists/.keep", so
        // the folder exists when the list is saved.
        list_ = data_ / "Lists/Used.xml";
    }

    // Looks both variations up by name and defines through the device and activates them as one
    // pair, which is the step the precache records.
    void Activate(const char* vs, const char* vsDefines, const char* ps, const char* psDefines)
    {
        graphics_->SetShaders(graphics_->GetShader(VS, vs, vsDefines), graphics_->GetShader(PS, ps, psDefines));
    }

    /// The entries of a list file as "vs|vsdefines|ps|psdefines"; the root's name first.
    std::vector<std::string> Entries(const std::string& path)
    {
        // Stays empty when the file cannot be opened or parsed, so the comparison with the
        // expected list fails instead of reading a missing root.
        std::vector<std::string> entries;
        SharedPtr<XMLFile> xml(new XMLFile(context_));
        File file(context_, String(path.c_str()));
        if (!file.IsOpen() || !xml->Load(file))
            return entries;
        entries.push_back(Str(xml->GetRoot().GetName()));
        for (XMLElement e = xml->GetRoot().GetChild("shader"); e; e = e.GetNext("shader"))
        {
            // Empty attributes leave adjacent bars: vs "Flat" and ps "Flat" with no defines give
            // "Flat||Flat|".
            entries.push_back(Str(e.GetAttribute("vs") + "|" + e.GetAttribute("vsdefines") + "|" +
                e.GetAttribute("ps") + "|" + e.GetAttribute("psdefines")));
        }
        return entries;
    }

    std::string list_;
};

}

TEST_F(ShaderPrecacheTest, EachDistinctPairIsRecordedOnce)
{
    Write("Lists/.keep", "");
    graphics_->BeginDumpShaders(String(list_.c_str()));
    ASSERT_NE(graphics_->GetShaderPrecache(), nullptr);
    EXPECT_TRUE(graphics_->GetShaderPrecache()->IsRecording());
    Activate("Flat", "", "Flat", "");
    // The list stores these defines as "A B", so the later activation with "A B" matches this one.
    Activate("Flat", "B A", "Flat", "");
    Activate("Flat", "", "Flat", "");
    // The same defines in another order are the same variation.
    Activate("Flat", "A B", "Flat", "");
    Activate("Plain", "", "Flat", "X");
    // A pair that does not exist activates nothing and records nothing.
    Activate("Missing", "", "Flat", "");
    // Other variation objects of the same names and defines, as after a reload.
    SharedPtr<Shader> copy = cache_->GetTempResource<Shader>("Shaders/GLSL/Flat.glsl");
    ASSERT_NE(copy, nullptr);
    graphics_->SetShaders(copy->GetVariation(VS, ""), copy->GetVariation(PS, ""));
    ASSERT_NE(graphics_->GetShaderProgram(), nullptr);
    // Three entries: "Flat||Flat|", "Flat|A B|Flat|" and "Plain||Flat|X". The repeats, the
    // reordered defines, the missing shader and the copy add none.
    EXPECT_EQ(graphics_->GetShaderPrecache()->GetNumShaders(), 3u);
    graphics_->EndDumpShaders();
    EXPECT_EQ(graphics_->GetShaderPrecache(), nullptr);

    const std::vector<std::string> expected{"shaders", "Flat||Flat|", "Flat|A B|Flat|", "Plain||Flat|X"};
    EXPECT_EQ(Entries(list_), expected);
}

TEST_F(ShaderPrecacheTest, AnExistingListKeepsItsEntriesFirst)
{
    Write("Lists/Used.xml",
        "<shaders><shader vs=\"Old\" vsdefines=\"\" ps=\"Old\" psdefines=\"Q\"/>"
        "<shader vs=\"Flat\" vsdefines=\"\" ps=\"Flat\" psdefines=\"\"/></shaders>");
    graphics_->BeginDumpShaders(String(list_.c_str()));
    // This pair is already in the file, so it is not appended again. The "Plain" pair goes after
    // both old entries, and the "Old" entry stays although no such shader exists.
    Activate("Flat", "", "Flat", "");
    Activate("Plain", "", "Plain", "");
    graphics_->EndDumpShaders();
    const std::vector<std::string> expected{"shaders", "Old||Old|Q", "Flat||Flat|", "Plain||Plain|"};
    EXPECT_EQ(Entries(list_), expected);

    // A missing file starts an empty list; one that records nothing is not written.
    const std::string fresh = data_ / "Lists/Fresh.xml";
    // The folder exists from the list written above, so the empty read comes from the empty
    // recording and not from a missing folder.
    graphics_->BeginDumpShaders(String(fresh.c_str()));
    graphics_->EndDumpShaders();
    EXPECT_EQ(TempDirectory::ReadFile(fresh), "");
}

TEST_F(ShaderPrecacheTest, FilesThatAreNotShaderListsAreLeftAlone)
{
    // A wrong root, text that is not XML, and a single shader element without the "shaders" root.
    const std::string contents[] = {"<material><technique name=\"T.xml\"/></material>", "not xml at all <<<",
        "<shader vs=\"Flat\" vsdefines=\"\" ps=\"Flat\" psdefines=\"\"/>"};
    for (const std::string& content : contents)
    {
        SCOPED_TRACE(content);
        const std::string path = Write("Lists/Other.xml", content);
        graphics_->BeginDumpShaders(String(path.c_str()));
        // The precache still exists, since the test reads it, but it does not record into such a
        // file.
        EXPECT_FALSE(graphics_->GetShaderPrecache()->IsRecording());
        Activate("Flat", "", "Flat", "");
        Activate("Plain", "", "Plain", "");
        graphics_->EndDumpShaders();
        EXPECT_EQ(TempDirectory::ReadFile(path), content);
        // Clears the active pair so that every pass activates its pairs from the same starting
        // state.
        graphics_->SetShaders(nullptr, nullptr);
    }
}

TEST_F(ShaderPrecacheTest, ASecondRecordingIntoTheSameFileKeepsTheFirstOnesPairs)
{
    Write("Lists/.keep", "");
    graphics_->BeginDumpShaders(String(list_.c_str()));
    Activate("Flat", "", "Flat", "");
    // A second begin into the same file while the first recording is still running, with no end
    // between them.
    graphics_->BeginDumpShaders(String(list_.c_str()));
    Activate("Plain", "", "Plain", "");
    graphics_->EndDumpShaders();
    const std::vector<std::string> expected{"shaders", "Flat||Flat|", "Plain||Plain|"};
    EXPECT_EQ(Entries(list_), expected);
}

TEST_F(ShaderPrecacheTest, DestroyingTheDeviceEndsTheRecording)
{
    Write("Lists/.keep", "");
    graphics_->BeginDumpShaders(String(list_.c_str()));
    Activate("Flat", "", "Flat", "");
    // Destroying the device writes the list although EndDumpShaders was never called.
    DestroyGraphics();
    const std::vector<std::string> expected{"shaders", "Flat||Flat|"};
    EXPECT_EQ(Entries(list_), expected);
}

TEST_F(ShaderPrecacheTest, ReplayCompilesAndLinksEveryPairLeavingTheLastActive)
{
    Write("Lists/Used.xml",
        "<shaders><shader vs=\"Flat\" vsdefines=\"\" ps=\"Flat\" psdefines=\"\"/>"
        "<shader vs=\"Missing\" vsdefines=\"\" ps=\"Flat\" psdefines=\"\"/>"
        "<shader vs=\"Plain\" vsdefines=\"B A\" ps=\"Flat\" psdefines=\"\"/>"
        "<shader vs=\"Flat\" vsdefines=\"\" ps=\"Plain\" psdefines=\"Z\"/></shaders>");
    File file(context_, String(list_.c_str()));
    ASSERT_TRUE(file.IsOpen());
    // The "Missing" entry builds nothing. The other three entries are each compiled and linked.
    graphics_->PrecacheShaders(file);

    EXPECT_EQ(graphics_->GetNumShaderPrograms(), 3u);
    // Looked up as "A B" while the list says "B A". Both spellings name the same variation, so
    // this finds the program built from the list.
    ShaderVariation* vs = graphics_->GetShader(VS, "Plain", "A B");
    ShaderVariation* ps = graphics_->GetShader(PS, "Flat", "");
    ASSERT_NE(graphics_->GetShaderProgram(vs, ps), nullptr);
    // A nonzero object name means the program was linked, not only cached.
    EXPECT_NE(graphics_->GetShaderProgram(vs, ps)->GetGPUObjectName(), 0u);
    ASSERT_NE(graphics_->GetVertexShader(), nullptr);
    EXPECT_EQ(Str(graphics_->GetVertexShader()->GetName()), "Flat");
    EXPECT_EQ(Str(graphics_->GetPixelShader()->GetName()), "Plain");
    EXPECT_EQ(Str(graphics_->GetPixelShader()->GetDefines()), "Z");
    EXPECT_NE(graphics_->GetShaderProgram(), nullptr);
}
