// Render paths read from XML, appended, cloned and edited; viewports and their screen conversions.
#include "RendererTestSupport.h"

#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/XMLFile.h>

#include <functional>

using namespace MorvekTest;

namespace
{

// Fixture that builds XML documents and render paths from literal text. Both helpers report a
// parse or load failure as a test failure but still return the object.
class RenderPathTest : public HeadlessFixture
{
protected:
    SharedPtr<XMLFile> Xml(const char* text)
    {
        SharedPtr<XMLFile> file(new XMLFile(context_));
        EXPECT_TRUE(file->FromString(text)) << text;
        return file;
    }

    /// A path loaded from one document.
    SharedPtr<RenderPath> Path(const char* text)
    {
        // The path starts empty, so it holds exactly what Load read from this one document.
        SharedPtr<RenderPath> path(new RenderPath());
        EXPECT_TRUE(path->Load(Xml(text)));
        return path;
    }
};

// A bare command with only a tag and a type set, for the edit tests where nothing else matters.
// The type defaults to a clear.
RenderPathCommand Command(const char* tag, RenderCommandType type = CMD_CLEAR)
{
    RenderPathCommand command;
    command.tag_ = tag;
    command.type_ = type;
    return command;
}

// A render target with only its name and tag set; every other field keeps the RenderTargetInfo
// defaults.
RenderTargetInfo Target(const char* name, const char* tag = "")
{
    RenderTargetInfo target;
    target.name_ = name;
    target.tag_ = tag;
    return target;
}

}

// Each case wraps one command element in a renderpath root, then runs its own checks on the single
// command loaded from it.
TEST_F(RenderPathTest, CommandsReadFromXML)
{
    struct Case
    {
        const char* name;
        const char* xml;
        std::function<void(const RenderPathCommand&)> check;
    };
    const Case cases[] = {
        {"clear to a colour with depth and stencil",
            "<command type=\"clear\" color=\"0.5 0.25 0 1\" depth=\"0.5\" stencil=\"3\" tag=\"T\" />",
            [](const RenderPathCommand& c) {
                EXPECT_EQ(c.type_, CMD_CLEAR);
                // The colour, depth and stencil attributes each add their own clear flag.
                EXPECT_EQ(c.clearFlags_, CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL);
                EXPECT_EQ(c.clearColor_, Color(0.5f, 0.25f, 0.0f, 1.0f));
                EXPECT_FALSE(c.useFogColor_);
                EXPECT_EQ(c.clearDepth_, 0.5f);
                EXPECT_EQ(c.clearStencil_, 3u);
                EXPECT_EQ(c.tag_, "T");
                // A command with no output attribute or child still has one output, named
                // viewport.
                ASSERT_EQ(c.GetNumOutputs(), 1u);
                EXPECT_EQ(c.GetOutputName(0), "viewport");
            }},
        {"type and fog in any case", "<command type=\"CLEAR\" color=\"FoG\" />",
            [](const RenderPathCommand& c) {
                EXPECT_EQ(c.type_, CMD_CLEAR);
                // Fog as the colour is matched regardless of case. It sets only the flag and
                // leaves the clear colour at white.
                EXPECT_EQ(c.clearFlags_, CLEAR_COLOR);
                EXPECT_TRUE(c.useFogColor_);
                EXPECT_EQ(c.clearColor_, Color::WHITE);
            }},
        {"depth only", "<command type=\"Clear\" depth=\"1\" />",
            [](const RenderPathCommand& c) { EXPECT_EQ(c.clearFlags_, CLEAR_DEPTH); }},
        {"scene pass",
            "<command type=\"ScenePass\" pass=\"alpha\" sort=\"BackToFront\" marktostencil=\"true\" "
            "vertexlights=\"true\" metadata=\"base\" enabled=\"false\" />",
            [](const RenderPathCommand& c) {
                EXPECT_EQ(c.type_, CMD_SCENEPASS);
                EXPECT_EQ(c.pass_, "alpha");
                EXPECT_EQ(c.sortMode_, SORT_BACKTOFRONT);
                EXPECT_TRUE(c.markToStencil_);
                EXPECT_TRUE(c.vertexLights_);
                EXPECT_EQ(c.metadata_, "base");
                EXPECT_FALSE(c.enabled_);
                // Clear flags come only from clear commands, so the scene pass has none.
                EXPECT_EQ(c.clearFlags_, 0u);
            }},
        {"unknown sort", "<command type=\"scenepass\" pass=\"base\" sort=\"sideways\" />",
            [](const RenderPathCommand& c) { EXPECT_EQ(c.sortMode_, SORT_FRONTTOBACK); }},
        {"forward lights", "<command type=\"forwardlights\" pass=\"light\" uselitbase=\"false\" color=\"1 0 0 1\" />",
            [](const RenderPathCommand& c) {
                EXPECT_EQ(c.type_, CMD_FORWARDLIGHTS);
                EXPECT_EQ(c.pass_, "light");
                EXPECT_FALSE(c.useLitBase_);
                // Attributes of other types are ignored.
                EXPECT_EQ(c.clearFlags_, 0u);
            }},
        {"quad with shaders, parameters, textures and outputs",
            "<command type=\"quad\" vs=\"Blur\" ps=\"Blur\" vsdefines=\"A\" psdefines=\"B C\" output=\"half\" "
            "depthstencil=\"ds\">"
            "<parameter name=\"BlurDir\" value=\"1 0\" /><parameter name=\"Sigma\" value=\"2\" />"
            "<parameter name=\"On\" value=\"yes\" /><parameter name=\"Odd\" value=\"1 2 3 4 5\" />"
            "<texture unit=\"normal\" name=\"a\" /><texture name=\"b\" /><texture unit=\"15\" name=\"c\" />"
            "<texture unit=\"nonsense\" name=\"d\" /><texture unit=\"env\" name=\"e\" />"
            "</command>",
            [](const RenderPathCommand& c) {
                EXPECT_EQ(c.type_, CMD_QUAD);
                EXPECT_EQ(c.vertexShaderName_, "Blur");
                EXPECT_EQ(c.pixelShaderName_, "Blur");
                EXPECT_EQ(c.vertexShaderDefines_, "A");
                EXPECT_EQ(c.pixelShaderDefines_, "B C");
                // Two numbers give a Vector2, one number a float, and yes a bool.
                EXPECT_EQ(c.GetShaderParameter("BlurDir"), Variant(Vector2(1.0f, 0.0f)));
                EXPECT_EQ(c.GetShaderParameter("Sigma"), Variant(2.0f));
                EXPECT_EQ(c.GetShaderParameter("On"), Variant(true));
                // Five numbers match no type, so the parameter is stored as an empty Variant; that
                // is why four parameters are counted.
                EXPECT_TRUE(c.GetShaderParameter("Odd").IsEmpty());
                EXPECT_EQ(c.shaderParameters_.Size(), 4u);
                // A texture without a unit binds unit 0 even after one that named another unit.
                EXPECT_EQ(c.GetTextureName(0), "b");
                // The unit named normal is 1, 15 is the last valid unit, and env reaches 4. The
                // nonsense unit resolves to 16, which has no slot, so d cannot be found there.
                EXPECT_EQ(c.GetTextureName(1), "a");
                EXPECT_EQ(c.GetTextureName(15), "c");
                EXPECT_EQ(c.GetTextureName(4), "e");
                EXPECT_EQ(c.GetTextureName(16), "");
                ASSERT_EQ(c.GetNumOutputs(), 1u);
                EXPECT_EQ(c.GetOutputName(0), "half");
                EXPECT_EQ(c.GetDepthStencilName(), "ds");
            }},
        {"output children at 0 and 2",
            "<command type=\"quad\"><output index=\"0\" name=\"a\" /><output index=\"2\" name=\"c\" />"
            "<output index=\"4\" name=\"ignored\" /></command>",
            [](const RenderPathCommand& c) {
                // The output count is one past the highest index kept. Index 4 lies beyond the
                // four-output limit and is ignored, and the gap at 1 reads empty.
                ASSERT_EQ(c.GetNumOutputs(), 3u);
                EXPECT_EQ(c.GetOutputName(0), "a");
                EXPECT_EQ(c.GetOutputName(1), "");
                EXPECT_EQ(c.GetOutputName(2), "c");
            }},
        {"output child without an index", "<command type=\"renderui\"><output name=\"rt\" /></command>",
            [](const RenderPathCommand& c) {
                // An output child without an index goes to index 0.
                EXPECT_EQ(c.type_, CMD_RENDERUI);
                ASSERT_EQ(c.GetNumOutputs(), 1u);
                EXPECT_EQ(c.GetOutputName(0), "rt");
            }},
        {"light volumes",
            "<command type=\"lightvolumes\" vs=\"Light\" ps=\"Light\"><parameter name=\"X\" "
            "value=\"1\" /></command>",
            [](const RenderPathCommand& c) {
                EXPECT_EQ(c.type_, CMD_LIGHTVOLUMES);
                EXPECT_EQ(c.vertexShaderName_, "Light");
                // Parameters belong to quads only.
                EXPECT_TRUE(c.shaderParameters_.Empty());
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The renderpath root makes the single command the document's only child.
        const std::string xml = std::string("<renderpath>") + c.xml + "</renderpath>";
        SharedPtr<RenderPath> path = Path(xml.c_str());
        ASSERT_EQ(path->GetNumCommands(), 1u);
        c.check(*path->GetCommand(0));
    }
}

TEST_F(RenderPathTest, CommandsWithoutATypeAreDropped)
{
    // The root element's name is not checked, and elements other than command are skipped.
    // Commands whose type is none, blit or missing are dropped, leaving the clear and the
    // upper-case QUAD.
    SharedPtr<RenderPath> path = Path("<anything><command type=\"clear\" color=\"fog\" /><command type=\"none\" />"
                                      "<command type=\"blit\" /><command /><other /><command type=\"QUAD\" />"
                                      "</anything>");
    ASSERT_EQ(path->GetNumCommands(), 2u);
    EXPECT_EQ(path->GetCommand(0)->type_, CMD_CLEAR);
    EXPECT_EQ(path->GetCommand(1)->type_, CMD_QUAD);
}

TEST_F(RenderPathTest, TargetsReadFromXML)
{
    struct Case
    {
        const char* xml;
        unsigned format;
        Vector2 size;
        RenderTargetSizeMode mode;
    };
    // Each row gives the element, the expected format, size and size mode; the defaults are the
    // RGB format, zero size and absolute mode. Format names ignore case and surrounding spaces,
    // unknown ones fall back to RGB, and lineardepth gives RGBA. sizedivisor wins over
    // rtsizedivisor, and width or height override one axis of size.
    const Case cases[] = {
        {"<rendertarget name=\"t\" />", Graphics::GetRGBFormat(), Vector2::ZERO, SIZE_ABSOLUTE},
        {"<rendertarget name=\"t\" format=\" RGBA \" size=\"64 32\" />", Graphics::GetRGBAFormat(),
            Vector2(64.0f, 32.0f), SIZE_ABSOLUTE},
        {"<rendertarget name=\"t\" format=\"rgba16f\" sizedivisor=\"2 4\" />", Graphics::GetRGBAFloat16Format(),
            Vector2(2.0f, 4.0f), SIZE_VIEWPORTDIVISOR},
        {"<rendertarget name=\"t\" format=\"float\" rtsizedivisor=\"3 3\" />", Graphics::GetFloat32Format(),
            Vector2(3.0f, 3.0f), SIZE_VIEWPORTDIVISOR},
        {"<rendertarget name=\"t\" format=\"r32f\" sizedivisor=\"2 2\" rtsizedivisor=\"8 8\" />",
            Graphics::GetFloat32Format(), Vector2(2.0f, 2.0f), SIZE_VIEWPORTDIVISOR},
        {"<rendertarget name=\"t\" format=\"lineardepth\" sizemultiplier=\"0.5 0.5\" />", Graphics::GetRGBAFormat(),
            Vector2(0.5f, 0.5f), SIZE_VIEWPORTMULTIPLIER},
        {"<rendertarget name=\"t\" format=\"d24s8\" size=\"10 10\" width=\"20\" />", Graphics::GetDepthStencilFormat(),
            Vector2(20.0f, 10.0f), SIZE_ABSOLUTE},
        {"<rendertarget name=\"t\" format=\"hwdepth\" sizedivisor=\"1 1\" height=\"7\" />",
            Graphics::GetReadableDepthFormat(), Vector2(1.0f, 7.0f), SIZE_VIEWPORTDIVISOR},
        {"<rendertarget name=\"t\" format=\"a\" />", Graphics::GetAlphaFormat(), Vector2::ZERO, SIZE_ABSOLUTE},
        {"<rendertarget name=\"t\" format=\"la\" />", Graphics::GetLuminanceAlphaFormat(), Vector2::ZERO,
            SIZE_ABSOLUTE},
        {"<rendertarget name=\"t\" format=\"rg16f\" />", Graphics::GetRGFloat16Format(), Vector2::ZERO, SIZE_ABSOLUTE},
        {"<rendertarget name=\"t\" format=\"purple\" />", Graphics::GetRGBFormat(), Vector2::ZERO, SIZE_ABSOLUTE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        const std::string xml = std::string("<renderpath>") + c.xml + "</renderpath>";
        SharedPtr<RenderPath> path = Path(xml.c_str());
        ASSERT_EQ(path->GetNumRenderTargets(), 1u);
        const RenderTargetInfo& target = *path->GetRenderTarget(0);
        EXPECT_EQ(target.format_, c.format);
        EXPECT_EQ(target.size_, c.size);
        EXPECT_EQ(target.sizeMode_, c.mode);
        // Every target loads enabled unless its element says otherwise.
        EXPECT_TRUE(target.enabled_);
    }

    // A name of only spaces and a missing name both drop the target, leaving only b with its flags
    // read as given. persistent accepts 1 as true.
    SharedPtr<RenderPath> path =
        Path("<renderpath><rendertarget name=\" \" /><rendertarget /><rendertarget name=\"b\" "
             "tag=\"Bloom\" enabled=\"false\" filter=\"true\" srgb=\"true\" persistent=\"1\" />"
             "</renderpath>");
    ASSERT_EQ(path->GetNumRenderTargets(), 1u);
    const RenderTargetInfo& target = *path->GetRenderTarget(0);
    EXPECT_EQ(target.name_, "b");
    EXPECT_EQ(target.tag_, "Bloom");
    EXPECT_FALSE(target.enabled_);
    EXPECT_TRUE(target.filtered_);
    EXPECT_TRUE(target.sRGB_);
    EXPECT_TRUE(target.persistent_);
}

TEST_F(RenderPathTest, LoadAppendAndFailures)
{
    // Append adds commands after the existing ones and leaves the one target alone.
    SharedPtr<RenderPath> path = Path("<a><rendertarget name=\"x\" /><command type=\"clear\" depth=\"1\" /></a>");
    EXPECT_TRUE(path->Append(Xml("<b><command type=\"scenepass\" pass=\"base\" /></b>")));
    EXPECT_EQ(path->GetNumRenderTargets(), 1u);
    ASSERT_EQ(path->GetNumCommands(), 2u);
    EXPECT_EQ(path->GetCommand(1)->pass_, "base");

    // Appending nothing fails and changes nothing; loading nothing fails with the lists emptied.
    EXPECT_FALSE(path->Append(nullptr));
    SharedPtr<XMLFile> empty(new XMLFile(context_));
    EXPECT_FALSE(path->Append(empty));
    EXPECT_EQ(path->GetNumCommands(), 2u);
    // Load empties both lists before it reports failure.
    EXPECT_FALSE(path->Load(empty));
    EXPECT_EQ(path->GetNumCommands(), 0u);
    EXPECT_EQ(path->GetNumRenderTargets(), 0u);

    // A malformed document does not parse at all.
    SharedPtr<XMLFile> broken(new XMLFile(context_));
    EXPECT_FALSE(broken->FromString("<renderpath><command type=\"clear\""));
    // Loading a file whose parse failed fails as well.
    EXPECT_FALSE(path->Load(broken));
}

TEST_F(RenderPathTest, CloneCopiesBothLists)
{
    SharedPtr<RenderPath> path = Path("<a><rendertarget name=\"x\" /><command type=\"clear\" depth=\"1\" /></a>");
    // The clone is a separate object with copied lists, so edits to it do not reach the original.
    SharedPtr<RenderPath> clone = path->Clone();
    ASSERT_NE(clone, path);
    clone->GetCommand(0)->clearDepth_ = 0.0f;
    clone->RemoveRenderTarget(0u);
    EXPECT_EQ(path->GetCommand(0)->clearDepth_, 1.0f);
    EXPECT_EQ(path->GetNumRenderTargets(), 1u);
    EXPECT_EQ(clone->GetNumCommands(), 1u);
}

TEST_F(RenderPathTest, EditsByTagNameAndIndex)
{
    // Tags are matched regardless of case throughout, so bLoOm matches bloom, Bloom and BLOOM.
    RenderPath path;
    path.AddRenderTarget(Target("A", "bloom"));
    path.AddRenderTarget(Target("b", "other"));
    path.AddRenderTarget(Target("a", "BLOOM"));
    path.AddCommand(Command("Bloom"));
    path.AddCommand(Command("x"));
    path.AddCommand(Command("bloom"));

    path.SetEnabled("bLoOm", false);
    EXPECT_FALSE(path.GetRenderTarget(0)->enabled_);
    EXPECT_TRUE(path.GetRenderTarget(1)->enabled_);
    EXPECT_FALSE(path.GetRenderTarget(2)->enabled_);
    EXPECT_FALSE(path.GetCommand(0)->enabled_);
    EXPECT_TRUE(path.GetCommand(1)->enabled_);
    EXPECT_FALSE(path.GetCommand(2)->enabled_);
    // Command 2 is re-enabled before the toggle to show that each match flips from its own state
    // rather than all being set alike.
    path.GetCommand(2)->enabled_ = true;
    path.ToggleEnabled("BLOOM");
    EXPECT_TRUE(path.GetCommand(0)->enabled_);
    EXPECT_FALSE(path.GetCommand(2)->enabled_);
    EXPECT_TRUE(path.GetRenderTarget(2)->enabled_);

    // By name only the first match goes; by tag all of them.
    path.RemoveRenderTarget(String("a"));
    // Name matching also ignores case: the first target, A, goes and the later a stays.
    ASSERT_EQ(path.GetNumRenderTargets(), 2u);
    EXPECT_EQ(path.GetRenderTarget(0)->name_, "b");
    EXPECT_EQ(path.GetRenderTarget(1)->name_, "a");
    path.AddRenderTarget(Target("c", "Bloom"));
    // Removal by tag takes every match: here a and the just-added c.
    path.RemoveRenderTargets("bloom");
    ASSERT_EQ(path.GetNumRenderTargets(), 1u);
    EXPECT_EQ(path.GetRenderTarget(0)->name_, "b");
    path.RemoveCommands("BLOOM");
    ASSERT_EQ(path.GetNumCommands(), 1u);
    EXPECT_EQ(path.GetCommand(0)->tag_, "x");

    // Insertion past the end appends; removal past the end does nothing.
    path.AddCommand(Command("y"));
    path.AddCommand(Command("z"));
    path.InsertCommand(100, Command("last"));
    // Index 1 inserts before the current second element, giving x, second, y, z, last.
    path.InsertCommand(1, Command("second"));
    const char* order[] = {"x", "second", "y", "z", "last"};
    ASSERT_EQ(path.GetNumCommands(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(path.GetCommand(i)->tag_, order[i]);
    // Index 5 equals the count, so nothing is removed.
    path.RemoveCommand(5);
    path.RemoveRenderTarget(7u);
    EXPECT_EQ(path.GetNumCommands(), 5u);
    EXPECT_EQ(path.GetNumRenderTargets(), 1u);
    // Removing second shifts y into slot 1 and leaves four commands.
    path.RemoveCommand(1);
    EXPECT_EQ(path.GetCommand(1)->tag_, "y");
    // Getters past the end return null.
    EXPECT_EQ(path.GetCommand(5), nullptr);
    EXPECT_EQ(path.GetRenderTarget(1), nullptr);

    // Setting at an index replaces, at the count appends, beyond it is ignored.
    path.SetCommand(0, Command("first"));
    // With four commands, index 4 equals the count and appends, while 9 lies beyond it and is
    // ignored.
    path.SetCommand(4, Command("appended"));
    path.SetCommand(9, Command("ignored"));
    ASSERT_EQ(path.GetNumCommands(), 5u);
    EXPECT_EQ(path.GetCommand(0)->tag_, "first");
    EXPECT_EQ(path.GetCommand(4)->tag_, "appended");
    // The single target is replaced, index 1 then appends, and 3 is ignored, leaving two.
    path.SetRenderTarget(0, Target("r"));
    path.SetRenderTarget(1, Target("s"));
    path.SetRenderTarget(3, Target("t"));
    ASSERT_EQ(path.GetNumRenderTargets(), 2u);
    EXPECT_EQ(path.GetRenderTarget(0)->name_, "r");
    EXPECT_EQ(path.GetRenderTarget(1)->name_, "s");
}

TEST_F(RenderPathTest, ShaderParameters)
{
    RenderPath path;
    // Command 0 lacks the parameter, command 1 has 1.0, and command 2 has 3.0. Changing with after
    // AddCommand does not touch the command already added.
    RenderPathCommand with = Command("a", CMD_QUAD);
    with.SetShaderParameter("Strength", 1.0f);
    path.AddCommand(Command("b", CMD_QUAD));
    path.AddCommand(with);
    with.SetShaderParameter("Strength", 3.0f);
    path.AddCommand(with);

    // The path answers with the first command that has the parameter, which is command 1.
    EXPECT_EQ(path.GetShaderParameter("Strength"), Variant(1.0f));
    EXPECT_TRUE(path.GetShaderParameter("Missing").IsEmpty());
    // Only commands that have the parameter take it.
    path.SetShaderParameter("Strength", 2.0f);
    EXPECT_TRUE(path.GetCommand(0)->GetShaderParameter("Strength").IsEmpty());
    EXPECT_EQ(path.GetCommand(1)->GetShaderParameter("Strength"), Variant(2.0f));
    EXPECT_EQ(path.GetCommand(2)->GetShaderParameter("Strength"), Variant(2.0f));

    RenderPathCommand& command = *path.GetCommand(1);
    // The lower-case name still removes the parameter that was set as Strength.
    command.RemoveShaderParameter("strength");
    EXPECT_TRUE(command.GetShaderParameter("Strength").IsEmpty());
}

TEST_F(RenderPathTest, CommandOutputsAndTextures)
{
    RenderPathCommand command;
    EXPECT_EQ(command.GetNumOutputs(), 0u);
    // Pairs of requested and resulting count. Outputs are clamped to between 1 and 4, so 0 gives
    // 1, and 9 or the largest unsigned value gives 4.
    const std::pair<unsigned, unsigned> counts[] = {{0, 1}, {9, 4}, {2, 2}, {0xffffffffu, 4}, {1, 1}};
    for (const auto& count : counts)
    {
        command.SetNumOutputs(count.first);
        EXPECT_EQ(command.GetNumOutputs(), count.second) << count.first;
    }
    // Starting from one output, a name at index 1 equals the count and appends, while index 3 lies
    // past the count and is ignored.
    command.SetOutputName(0, "a");
    command.SetOutputName(1, "b");
    command.SetOutputName(3, "ignored");
    EXPECT_EQ(command.GetNumOutputs(), 2u);
    // Filling 2 and then 3 grows the command to four outputs; index 4 exceeds the limit and is
    // ignored.
    command.SetOutputName(2, "c");
    command.SetOutputName(3, "d");
    command.SetOutputName(4, "ignored");
    ASSERT_EQ(command.GetNumOutputs(), 4u);
    EXPECT_EQ(command.GetOutputName(3), "d");
    EXPECT_EQ(command.GetOutputName(4), "");

    // Texture units run from 0 to 15. Names set at 16 or at the largest unsigned value are ignored
    // and read back empty.
    command.SetTextureName(15, "t");
    command.SetTextureName(16, "u");
    command.SetTextureName(0xffffffffu, "v");
    EXPECT_EQ(command.GetTextureName(15), "t");
    EXPECT_EQ(command.GetTextureName(16), "");
    command.SetDepthStencilName("ds");
    EXPECT_EQ(command.GetDepthStencilName(), "ds");
}

TEST_F(RenderPathTest, TextureUnitNames)
{
    // Whitespace and case are ignored, and short aliases such as diff, albedo, norm and env map to
    // their units. Numeric and unknown names are pinned to the listed results: 99 gives 15, 100
    // and nonsense give 16, and -1, x and the empty name give 0.
    const std::pair<const char*, unsigned> cases[] = {{"diffuse", 0}, {" Normal\t", 1}, {"SPECULAR", 2},
        {"emissive", 3}, {"environment", 4}, {"lightramp", 5}, {"lightshape", 6}, {"shadowmap", 7}, {"faceselect", 8},
        {"indirection", 9}, {"depth", 10}, {"light", 11}, {"volume", 12}, {"zone", 13}, {"diff", 0}, {"albedo", 0},
        {"norm", 1}, {"env", 4}, {"14", 14}, {"99", 15}, {"-1", 0}, {"x", 0}, {"", 0}, {"100", 16}, {"nonsense", 16}};
    for (const auto& c : cases)
        EXPECT_EQ((unsigned)Material::TextureUnitFromName(c.first), c.second) << c.first;
    // A prefix cut from a longer String, spec, resolves like the aliases in the table.
    EXPECT_EQ(Material::TextureUnitFromName(String("specular").Substring(0, 4)), TU_SPECULAR);
}

TEST_F(RenderPathTest, ParameterValuesFromText)
{
    // Surrounding spaces and case are ignored; yes, true and t read as true, no and false as
    // false. One to four numbers give a float or a Vector2 to Vector4, while empty text and five
    // numbers give an empty Variant.
    const std::pair<const char*, Variant> cases[] = {{"true", Variant(true)}, {" Yes", Variant(true)},
        {"no", Variant(false)}, {"false", Variant(false)}, {"t", Variant(true)}, {"1.5", Variant(1.5f)},
        {"1 2", Variant(Vector2(1.0f, 2.0f))}, {"1 2 3", Variant(Vector3(1.0f, 2.0f, 3.0f))},
        {" 1 2 3 4 ", Variant(Vector4(1.0f, 2.0f, 3.0f, 4.0f))}, {"", Variant()}, {"1 2 3 4 5", Variant()}};
    for (const auto& c : cases)
        EXPECT_EQ(Material::ParameterValueFromText(c.first), c.second) << c.first;
    // Nine, twelve and sixteen numbers give the three matrix types.
    EXPECT_EQ(Material::ParameterValueFromText("1 0 0 0 1 0 0 0 1").GetType(), VAR_MATRIX3);
    EXPECT_EQ(Material::ParameterValueFromText("1 0 0 0 0 1 0 0 0 0 1 0").GetType(), VAR_MATRIX3X4);
    EXPECT_EQ(Material::ParameterValueFromText("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1").GetType(), VAR_MATRIX4);
}

namespace
{

// Camera ten units behind the origin on z. The conversions below expect it to look along +z, since
// (0, 0, 10) lands on the viewport centre.
class ViewportTest : public HeadlessFixture
{
protected:
    void SetUp() override
    {
        HeadlessFixture::SetUp();
        scene_ = new Scene(context_);
        Node* node = scene_->CreateChild("Camera");
        node->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
        camera_ = node->CreateComponent<Camera>();
    }

    SharedPtr<Scene> scene_;
    Camera* camera_ = nullptr;
};

// Compares two rays component by component within 1e-4, allowing for rounding in the
// screen-to-world conversions.
void ExpectRay(const Ray& actual, const Ray& expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-4f);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-4f);
    EXPECT_NEAR(actual.origin.z, expected.origin.z, 1e-4f);
    EXPECT_NEAR(actual.direction.x, expected.direction.x, 1e-4f);
    EXPECT_NEAR(actual.direction.y, expected.direction.y, 1e-4f);
    EXPECT_NEAR(actual.direction.z, expected.direction.z, 1e-4f);
}

}

TEST_F(ViewportTest, StoresWhatItIsGiven)
{
    // A default viewport has no scene, camera or path, an all-zero rectangle, and debug drawing
    // switched on.
    SharedPtr<Viewport> viewport(new Viewport(context_));
    EXPECT_EQ(viewport->GetScene(), nullptr);
    EXPECT_EQ(viewport->GetCamera(), nullptr);
    EXPECT_EQ(viewport->GetRect(), IntRect::ZERO);
    EXPECT_TRUE(viewport->GetDrawDebug());
    // Without a renderer there is no default path.
    EXPECT_EQ(viewport->GetRenderPath(), nullptr);

    SharedPtr<RenderPath> path(new RenderPath());
    // The full constructor keeps the very path object it is given, as the pointer comparison below
    // checks.
    viewport = new Viewport(context_, scene_, camera_, IntRect(1, 2, 3, 4), path);
    EXPECT_EQ(viewport->GetScene(), scene_.Get());
    EXPECT_EQ(viewport->GetCamera(), camera_);
    EXPECT_EQ(viewport->GetRect(), IntRect(1, 2, 3, 4));
    EXPECT_EQ(viewport->GetRenderPath(), path.Get());
    viewport->SetDrawDebug(false);
    EXPECT_FALSE(viewport->GetDrawDebug());

    // A file that loads replaces the path; one that does not keeps it.
    SharedPtr<XMLFile> file(new XMLFile(context_));
    // The empty XML file fails to load, and the viewport keeps the earlier path.
    EXPECT_FALSE(viewport->SetRenderPath(file));
    EXPECT_EQ(viewport->GetRenderPath(), path.Get());
    ASSERT_TRUE(file->FromString("<renderpath><command type=\"clear\" color=\"fog\" /></renderpath>"));
    // A file that loads installs a new path object built from it.
    EXPECT_TRUE(viewport->SetRenderPath(file));
    ASSERT_NE(viewport->GetRenderPath(), path.Get());
    EXPECT_EQ(viewport->GetRenderPath()->GetNumCommands(), 1u);

    // Scene and camera are observed, not owned.
    scene_.Reset();
    // Dropping the only strong reference destroys the scene, and with it the camera's node; the
    // viewport then reports both as null.
    EXPECT_EQ(viewport->GetScene(), nullptr);
    EXPECT_EQ(viewport->GetCamera(), nullptr);
}

TEST_F(ViewportTest, ConversionsUseThePositionInsideTheRectangle)
{
    // The rectangle spans x from 100 to 300 and y from 100 to 200, which is 200 by 100 pixels.
    SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_, IntRect(100, 100, 300, 200)));
    struct Case
    {
        IntVector2 pixel;
        Vector2 normalized;
    };
    // Pixels are normalised as (x - left) / width and (y - top) / height. So (150, 125) gives (50
    // / 200, 25 / 100) = (0.25, 0.25), and (0, 0), outside the rectangle, gives (-0.5, -1).
    const Case cases[] = {{{200, 150}, {0.5f, 0.5f}}, {{100, 100}, {0.0f, 0.0f}}, {{300, 200}, {1.0f, 1.0f}},
        {{150, 125}, {0.25f, 0.25f}}, {{0, 0}, {-0.5f, -1.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pixel.ToString().CString());
        // Each screen ray and world point must equal the camera's own conversion at the normalised
        // position, with depth 5 passed through unchanged.
        ExpectRay(viewport->GetScreenRay(c.pixel.x, c.pixel.y), camera_->GetScreenRay(c.normalized.x, c.normalized.y));
        const Vector3 point = viewport->ScreenToWorldPoint(c.pixel.x, c.pixel.y, 5.0f);
        const Vector3 expected = camera_->ScreenToWorldPoint(Vector3(c.normalized.x, c.normalized.y, 5.0f));
        EXPECT_NEAR((point - expected).Length(), 0.0f, 1e-4f);
    }
    // The centre of the view maps back to the centre of the rectangle.
    EXPECT_EQ(viewport->WorldToScreenPoint(Vector3(0.0f, 0.0f, 10.0f)), IntVector2(200, 150));
    // A point behind the camera lands on the rectangle's edges.
    const IntVector2 behind = viewport->WorldToScreenPoint(Vector3(1.0f, 1.0f, -20.0f));
    // Either edge is accepted on each axis.
    EXPECT_TRUE(behind.x == 100 || behind.x == 300);
    EXPECT_TRUE(behind.y == 100 || behind.y == 200);
    // A point almost in the camera's plane projects far out: the pixel saturates instead of overflowing.
    const IntVector2 far = viewport->WorldToScreenPoint(Vector3(1e9f, -1e9f, -10.0f + 1e-3f));
    // Only the direction of saturation is checked: right of and below the rectangle, for a point
    // at large +x and -y.
    EXPECT_GT(far.x, 300);
    EXPECT_GT(far.y, 200);
}

TEST_F(ViewportTest, WithoutACameraTheConversionsGiveZero)
{
    // With a null camera, every conversion returns zero values instead of projecting.
    SharedPtr<Viewport> viewport(new Viewport(context_, scene_, nullptr, IntRect(100, 100, 300, 200)));
    const Ray ray = viewport->GetScreenRay(200, 150);
    EXPECT_EQ(ray.origin, Vector3::ZERO);
    EXPECT_EQ(ray.direction, Vector3::ZERO);
    EXPECT_EQ(viewport->ScreenToWorldPoint(200, 150, 3.0f), Vector3::ZERO);
    EXPECT_EQ(viewport->WorldToScreenPoint(Vector3(1.0f, 2.0f, 3.0f)), IntVector2::ZERO);
}

TEST_F(ViewportTest, ZeroSizedRectanglesGiveFiniteResults)
{
    struct Case
    {
        IntRect rect;
        Vector2 normalized;
        IntVector2 centre;
    };
    // An axis of zero size reads as 0; without a device a whole-target viewport has no size either.
    const Case cases[] = {{IntRect(10, 20, 10, 220), {0.0f, 0.5f}, {10, 120}},
        {IntRect(10, 20, 210, 20), {0.5f, 0.0f}, {110, 20}}, {IntRect(5, 5, 5, 5), {0.0f, 0.0f}, {5, 5}},
        {IntRect::ZERO, {0.0f, 0.0f}, {0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rect.ToString().CString());
        SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_, c.rect));
        // The test pixel is the rectangle's midpoint. For IntRect(10, 20, 10, 220) that is (10,
        // 120), whose normalised position is (0, 0.5) because the zero-width axis reads 0.
        const int x = c.rect.left + (c.rect.right - c.rect.left) / 2;
        const int y = c.rect.top + (c.rect.bottom - c.rect.top) / 2;
        const Ray ray = viewport->GetScreenRay(x, y);
        // A zero size must not leak NaN or infinity into the ray.
        EXPECT_TRUE(IsFinite(ray.origin) && IsFinite(ray.direction));
        ExpectRay(ray, camera_->GetScreenRay(c.normalized.x, c.normalized.y));
        EXPECT_TRUE(IsFinite(viewport->ScreenToWorldPoint(x, y, 2.0f)));
        // The view centre maps back to the midpoint, which on a zero-sized axis is that axis's
        // single coordinate.
        EXPECT_EQ(viewport->WorldToScreenPoint(Vector3(0.0f, 0.0f, 10.0f)), c.centre);
    }
}
