// Script classes of materials, techniques, passes and models against the real engine classes.
#include "GraphicsContentAPITestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Renderer/Material.h>

using namespace Morvek;
using MorvekTest::GraphicsContentScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using MaterialScriptAPI = GraphicsContentScriptFixture;

// One row of the method table: a script type name and the exact declaration that the registration
// test looks up on that type.
struct Declaration
{
    // Name handed to GetTypeInfoByName; a null result fails the test at once.
    const char* type_;
    // Must match the registered declaration as the script engine parses it, including const, &in,
    // @+ and default arguments, or GetMethodByDecl returns null.
    const char* declaration_;
};

// Every declaration of the step that departs from a plain member binding, and one of each property kind.
const Declaration METHODS[] = {
    {"Pass", "void set_blendMode(BlendMode)"},
    {"Pass", "CompareMode get_depthTestMode() const"},
    {"Pass", "void set_lightingMode(PassLightingMode)"},
    {"Pass", "bool get_sm3() const"},
    {"Pass", "void set_desktop(bool)"},
    {"Pass", "const String& get_pixelShaderDefines() const"},
    {"Pass", "int get_refs() const"},
    {"Technique", "Pass@+ CreatePass(StringHash)"},
    {"Technique", "void RemovePass(StringHash)"},
    {"Technique", "bool HasPass(StringHash) const"},
    {"Technique", "Pass@+ GetPass(StringHash)"},
    {"Technique", "Pass@+ GetSupportedPass(StringHash)"},
    {"Technique", "bool get_supported() const"},
    {"Technique", "uint get_numPasses() const"},
    {"Technique", "Array<StringHash>@ get_passTypes() const"},
    {"Technique", "Array<Pass@>@ get_passes() const"},
    {"Technique", "bool Load(VectorBuffer&)"},
    {"TechniqueEntry", "TechniqueEntry& opAssign(const TechniqueEntry&in)"},
    {"TechniqueEntry", "void set_technique(Technique@+)"},
    {"TechniqueEntry", "Technique@+ get_technique() const"},
    {"Material", "bool Load(const XMLElement&in)"},
    {"Material", "bool Save(XMLElement&in) const"},
    {"Material", "void SetTechnique(uint, Technique@+, uint qualityLevel = 0, float lodDistance = 0.0)"},
    {"Material", "void SetUVTransform(const Vector2&in, float, const Vector2&in)"},
    {"Material", "void SetUVTransform(const Vector2&in, float, float)"},
    {"Material", "Material@ Clone(const String&in cloneName = String()) const"},
    {"Material",
        "void SetShaderParameterAnimation(const String&in, ValueAnimation@+, WrapMode wrapMode = WM_LOOP, "
        "float speed = 1.0f)"},
    {"Material", "Technique@+ get_techniques(uint)"},
    {"Material", "const TechniqueEntry& get_techniqueEntries(uint) const"},
    {"Material", "const Variant& get_shaderParameters(const String&in) const"},
    {"Material", "void set_shaderParameters(const String&in, const Variant&in)"},
    {"Material", "Array<String>@ get_shaderParameterNames() const"},
    {"Material", "Texture@+ get_textures(uint) const"},
    {"Material", "bool get_occlusion()"},
    {"Material", "const BiasParameters& get_depthBias() const"},
    {"Material", "void set_scene(Scene@+)"},
    {"Model", "Model@ Clone(const String&in cloneName = String()) const"},
    {"Model", "const BoundingBox& get_boundingBox() const"},
    {"Model", "Skeleton@+ get_skeleton()"},
    {"Model", "uint get_numGeometryLodLevels(uint) const"},
    {"Model", "bool Load(VectorBuffer&)"},
};

}

namespace MorvekTest
{
// Inline, so the script text below is also reachable as MorvekTest::MATERIAL_DECLARATIONS, the
// name the tests use.
inline namespace ScriptAPISupport
{

// Script source that names every enum value, property, constructor and method of the material
// bindings. Compiling it proves each name resolves; running it calls each binding once. It defines
// only TouchMaterialDeclarations, so callers append their own main. m2.Load reads back the element
// that m.Save just wrote.
const char* const MATERIAL_DECLARATIONS = R"(
void TouchMaterialDeclarations()
{
    BlendMode bm = BLEND_REPLACE; bm = BLEND_ADD; bm = BLEND_MULTIPLY; bm = BLEND_ALPHA; bm = BLEND_ADDALPHA;
    bm = BLEND_PREMULALPHA; bm = BLEND_INVDESTALPHA; bm = BLEND_SUBTRACT; bm = BLEND_SUBTRACTALPHA;
    CompareMode cm = CMP_ALWAYS; cm = CMP_EQUAL; cm = CMP_NOTEQUAL; cm = CMP_LESS; cm = CMP_LESSEQUAL;
    cm = CMP_GREATER; cm = CMP_GREATEREQUAL;
    CullMode cull = CULL_NONE; cull = CULL_CCW; cull = CULL_CW;
    PassLightingMode lm = LIGHTING_UNLIT; lm = LIGHTING_PERVERTEX; lm = LIGHTING_PERPIXEL;

    Technique@ t = Technique();
    Technique@ named = Technique("Techniques/Mine.xml");
    Pass@ p = t.CreatePass(StringHash("base"));
    p.blendMode = bm; bm = p.blendMode;
    p.depthTestMode = cm; cm = p.depthTestMode;
    p.lightingMode = lm; lm = p.lightingMode;
    p.depthWrite = false; bool b = p.depthWrite;
    p.alphaMask = true; b = p.alphaMask;
    p.sm3 = true; b = p.sm3;
    p.desktop = true; b = p.desktop;
    p.vertexShader = "LitSolid"; String s = p.vertexShader;
    p.pixelShader = "LitSolid"; s = p.pixelShader;
    p.vertexShaderDefines = "A"; s = p.vertexShaderDefines;
    p.pixelShaderDefines = "B"; s = p.pixelShaderDefines;
    int refs = p.refs + p.weakRefs;
    b = t.HasPass(StringHash("base"));
    @p = t.GetPass(StringHash("base"));
    @p = t.GetSupportedPass(StringHash("base"));
    b = t.supported;
    t.sm3 = false; b = t.sm3;
    t.desktop = false; b = t.desktop;
    uint n = t.numPasses;
    Array<StringHash>@ types = t.passTypes;
    Array<Pass@>@ passes = t.passes;
    t.RemovePass(StringHash("base"));

    TechniqueEntry e;
    TechniqueEntry e2(e);
    @e.technique = t;
    @t = e.technique;
    e.qualityLevel = 1;
    e.lodDistance = 2.0f;
    e2 = e;

    Material@ m = Material();
    Material@ m2 = Material("Materials/Mine.xml");
    m.SetTechnique(0, t, 1, 5.0f);
    m.SetUVTransform(Vector2(0.5f, 0.5f), 30.0f, Vector2(2, 2));
    m.SetUVTransform(Vector2(0.5f, 0.5f), 30.0f, 2.0f);
    m.shaderParameters["MatDiffColor"] = Variant(Vector4(1, 0, 0, 1));
    Variant v = m.shaderParameters["MatDiffColor"];
    m.RemoveShaderParameter("UOffset");
    m.SortTechniques();
    Material@ c = m.Clone();
    @c = m.Clone("Copy");
    ValueAnimation@ anim = ValueAnimation();
    m.SetShaderParameterAnimation("MatDiffColor", anim, WM_ONCE, 2.0f);
    @anim = m.GetShaderParameterAnimation("MatDiffColor");
    m.SetShaderParameterAnimationWrapMode("MatDiffColor", WM_CLAMP);
    WrapMode wm = m.GetShaderParameterAnimationWrapMode("MatDiffColor");
    m.SetShaderParameterAnimationSpeed("MatDiffColor", 3.0f);
    float f = m.GetShaderParameterAnimationSpeed("MatDiffColor");
    m.numTechniques = 2; n = m.numTechniques;
    @t = m.techniques[0];
    e = m.techniqueEntries[0];
    Array<String>@ names = m.shaderParameterNames;
    @m.textures[0] = Texture2D();
    Texture@ tex = m.textures[0];
    b = m.occlusion;
    m.cullMode = CULL_NONE; cull = m.cullMode;
    m.shadowCullMode = CULL_CW; cull = m.shadowCullMode;
    m.depthBias = BiasParameters(0.1f, 0.2f);
    BiasParameters bias = m.depthBias;
    n = m.numUsedTextureUnits;
    Scene@ scene = Scene();
    @m.scene = scene; @scene = m.scene;
    XMLFile@ xml = XMLFile();
    XMLElement root = xml.CreateRoot("material");
    b = m.Save(root);
    b = m2.Load(root);
    s = GetTextureUnitName(TU_DIFFUSE);

    Model@ model = Model();
    Model@ named2 = Model("Models/Mine.mdl");
    Model@ copy = model.Clone();
    @copy = model.Clone("Copy");
    BoundingBox box = model.boundingBox;
    Skeleton@ skeleton = model.skeleton;
    n = model.numGeometries;
    n = model.numGeometryLodLevels[0];
    n = model.numMorphs;
}
)";

}
}

// Checks registration in three layers: the fixture recorded no registration message, every METHODS
// entry resolves on its type, and the declaration script compiles and runs to its end.
TEST_F(MaterialScriptAPI, RegistersEveryDeclarationWithoutError)
{
    EXPECT_EQ(registrationMessage_, "");
    asIScriptEngine* engine = Engine();
    for (const Declaration& method : METHODS)
    {
        // ASSERT_NE inside the loop ends the test at the first missing type, so later rows go
        // unchecked.
        asITypeInfo* type = engine->GetTypeInfoByName(method.type_);
        ASSERT_NE(type, nullptr) << method.type_;
        // The streamed type and declaration name the failing row in the output.
        EXPECT_NE(type->GetMethodByDecl(method.declaration_), nullptr) << method.type_ << " " << method.declaration_;
    }
    // The global function is checked apart from METHODS because it belongs to no type.
    EXPECT_NE(engine->GetGlobalFunctionByDecl("String GetTextureUnitName(TextureUnit)"), nullptr);
    // TechniqueEntry owns a reference: it is a value type of the engine record's size with a destructor.
    asITypeInfo* entry = engine->GetTypeInfoByName("TechniqueEntry");
    ASSERT_NE(entry, nullptr);
    // The script allocates TechniqueEntry values of this size and native code constructs into
    // them, so the two sizes must agree exactly.
    EXPECT_EQ(entry->GetSize(), sizeof(TechniqueEntry));
    // asOBJ_VALUE means scripts hold the entry by value, not by handle.
    EXPECT_TRUE(entry->GetFlags() & asOBJ_VALUE);
    // asOBJ_APP_CLASS_D tells the script engine the C++ class has a destructor, which changes how
    // values of it are passed to and returned from native calls.
    EXPECT_TRUE(entry->GetFlags() & asOBJ_APP_CLASS_D);

    // Report("done") runs only if every call in TouchMaterialDeclarations returned without an
    // exception.
    const RunResult run = Run(std::string(MorvekTest::MATERIAL_DECLARATIONS) +
        "void main() { TouchMaterialDeclarations(); Report(\"done\"); }");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("done"));
}

// The reported integers are positions in the order the enums are listed in MATERIAL_DECLARATIONS:
// BLEND_SUBTRACTALPHA is ninth there, so 8, and CMP_GREATEREQUAL seventh, so 6.
TEST_F(MaterialScriptAPI, EnumValuesAndTextureUnitNames)
{
    // Units 0 to 13 each yield a name followed by a space; unit 14 is past the named units and
    // gives an empty name, so its length reports 0 with no exception.
    const RunResult run = Run(R"(
void main()
{
    Report(int(BLEND_SUBTRACTALPHA));
    Report(int(CMP_GREATEREQUAL));
    Report(int(CULL_CW));
    Report(int(LIGHTING_PERPIXEL));
    String names;
    for (int unit = 0; unit < 14; ++unit)
        names += GetTextureUnitName(TextureUnit(unit)) + " ";
    Report(names);
    Report(GetTextureUnitName(TextureUnit(14)).length);
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_,
        Split("8|6|2|2|diffuse normal specular emissive environment lightramp lightshape shadowmap faceselect "
              "indirection depth light volume zone |0"));
}

// The script first removes every parameter a new Material starts with, so only the three it sets
// remain. UOffset is set first but listed last, so the listing is ordered by name, not by
// insertion.
TEST_F(MaterialScriptAPI, ShaderParametersAreListedSortedByName)
{
    const RunResult run = Run(R"(
void main()
{
    Material@ m = Material();
    Array<String>@ names = m.shaderParameterNames;
    for (uint i = 0; i < names.length; ++i)
        m.RemoveShaderParameter(names[i]);
    m.shaderParameters["UOffset"] = Variant(Vector4(1, 0, 0, 0));
    m.shaderParameters["MatDiffColor"] = Variant(Vector4(1, 0, 0, 1));
    m.shaderParameters["MatSpecColor"] = Variant(Vector4(0, 0, 0, 1));
    @names = m.shaderParameterNames;
    String list;
    for (uint i = 0; i < names.length; ++i)
        list += names[i] + " ";
    Report(list);
    Report(m.shaderParameters["MatDiffColor"].GetVector4().x);
    Report(m.shaderParameters["Missing"].empty);
}
)");
    EXPECT_RUN(run);
    // The 1 is x of MatDiffColor; reading the unset "Missing" parameter yields an empty Variant
    // instead of raising.
    EXPECT_EQ(run.reports_, Split("MatDiffColor MatSpecColor UOffset |1|true"));
}

// Setting numTechniques to 0 still leaves one entry, so the count reports 1. techniques[1] past
// the end returns null, while techniqueEntries past the end raises and ends the script before
// "after".
TEST_F(MaterialScriptAPI, TechniqueEntriesOutOfRangeRaiseAndStopTheScript)
{
    const RunResult run = Run(R"(
void main()
{
    Material@ m = Material();
    Technique@ t = Technique("T");
    m.SetTechnique(0, t, 2, 7.0f);
    m.numTechniques = 0;
    Report(m.numTechniques);
    Report(m.techniqueEntries[0].technique is t);
    Report(m.techniqueEntries[0].qualityLevel);
    Report(m.techniques[1] is null);
    Report("before");
    TechniqueEntry e = m.techniqueEntries[m.numTechniques];
    Report("after");
}
)");
    // The exception text is compared exactly, so it must not change.
    EXPECT_EQ(run.exception_, "Index out of bounds");
    EXPECT_EQ(run.reports_, Split("1|true|2|true|before"));
}

// The technique is created inline and handed to the material. After SetTechnique(0, null) only the
// TechniqueEntry values refer to it, so its survival shows that each copy holds its own reference.
TEST_F(MaterialScriptAPI, TechniqueEntryCopiesKeepTheirTechniqueAlive)
{
    const RunResult run = Run(R"(
void main()
{
    Material@ m = Material();
    m.SetTechnique(0, Technique("Kept"));
    TechniqueEntry copy = m.techniqueEntries[0];
    TechniqueEntry assigned;
    assigned = copy;
    m.SetTechnique(0, null);
    Report(m.techniques[0] is null);
    Report(copy.technique.name);
    Report(copy.technique.refs);
    TechniqueEntry third(assigned);
    @third.technique = null;
    Report(assigned.technique.name);
    Report(assigned.technique.refs);
}
)");
    // Of each count of 3, one reference belongs to copy and one to assigned. Clearing third's
    // handle releases only third's reference, so assigned still reads 3.
    EXPECT_RUN(run);
    // Each count includes the reference of the temporary handle that reads it.
    EXPECT_EQ(run.reports_, Split("true|Kept|3|Kept|3"));
}

// The clone is kept in a global handle so it can be read after the original is released.
TEST_F(MaterialScriptAPI, CloneIsAnIndependentCopyOwnedByTheScript)
{
    const RunResult run = Run(R"(
Material@ clone;
void main()
{
    Material@ m = Material("Original");
    m.shaderParameters["MatDiffColor"] = Variant(Vector4(1, 0, 0, 1));
    @clone = m.Clone("Copy");
    Report(clone.refs);
    Report(clone.name);
    Report(m.Clone().name.length);
    clone.shaderParameters["MatDiffColor"] = Variant(Vector4(0, 1, 0, 1));
    Report(m.shaderParameters["MatDiffColor"].GetVector4().x);
    Report(clone.shaderParameters["MatDiffColor"].GetVector4().y);
    @m = null;
    Report(clone.name);
}
)");
    // The unnamed clone reports a name length of 0. Writing the clone's MatDiffColor leaves the
    // original's x at 1, so the two hold separate parameter sets.
    EXPECT_RUN(run);
    // The global handle holds the only reference.
    EXPECT_EQ(run.reports_, Split("1|Copy|0|1|1|Copy"));
}

// Passes are keyed by StringHash. Creating an existing type returns the pass already there.
// passTypes and passes are parallel arrays, which the matched loop checks index by index.
TEST_F(MaterialScriptAPI, TechniquePassesByType)
{
    const RunResult run = Run(R"(
void main()
{
    Technique@ t = Technique();
    Pass@ base = t.CreatePass(StringHash("base"));
    Report(t.CreatePass(StringHash("base")) is base);
    t.CreatePass(StringHash("alpha"));
    Report(t.numPasses);
    Report(t.HasPass(StringHash("alpha")));
    Report(t.GetPass(StringHash("shadow")) is null);
    Report(t.GetSupportedPass(StringHash("shadow")) is null);
    Array<StringHash>@ types = t.passTypes;
    Array<Pass@>@ passes = t.passes;
    Report(types.length);
    Report(passes.length);
    Report(passes.FindByRef(base) >= 0);
    bool matched = true;
    for (uint i = 0; i < passes.length; ++i)
        matched = matched && t.GetPass(types[i]) is passes[i];
    Report(matched);
    base.pixelShader = "LitSolid";
    base.sm3 = true;
    Report(base.pixelShader);
    // This device has shader model 3 class hardware: the pass stays supported.
    Report(t.GetSupportedPass(StringHash("base")) is base);
    Report(t.supported);
    t.RemovePass(StringHash("alpha"));
    Report(t.HasPass(StringHash("alpha")));
    Report(t.numPasses);
    // The technique's, the handle's and the passes array's.
    Report(base.refs);
}
)");
    EXPECT_RUN(run);
    // After removing alpha one pass remains, and base has 3 references.
    EXPECT_EQ(run.reports_, Split("true|2|true|true|true|2|2|true|true|LitSolid|true|true|false|1|3"));
}

// Assigning unit 2 makes numUsedTextureUnits 3, so the count runs to the highest used unit plus
// one. Units 16 and 0xffffffff are dropped without an exception, read back as null and leave the
// count at 3.
TEST_F(MaterialScriptAPI, TexturesByUnitIgnoreUnitsOutOfRange)
{
    const RunResult run = Run(R"(
void main()
{
    Material@ m = Material();
    Texture2D@ tex = Texture2D("Diffuse");
    @m.textures[2] = tex;
    Report(m.textures[2] is tex);
    Report(m.numUsedTextureUnits);
    @m.textures[16] = tex;
    @m.textures[0xffffffff] = tex;
    Report(m.textures[16] is null);
    Report(m.textures[0xffffffff] is null);
    Report(m.numUsedTextureUnits);
    m.depthBias = BiasParameters(2.0f, -20.0f);
    Report(m.depthBias.constantBias);
    Report(m.depthBias.slopeScaledBias);
}
)");
    EXPECT_RUN(run);
    // The bias is assigned as (2, -20) and read back as 1 and -16, so the stored values are
    // limited on assignment.
    EXPECT_EQ(run.reports_, Split("true|3|true|true|3|1|-16"));
}

// Save writes into the root created by CreateRoot and Load reads the same element back through
// GetRoot, so the file never leaves memory.
TEST_F(MaterialScriptAPI, MaterialsRoundTripThroughXMLElements)
{
    const RunResult run = Run(R"(
void main()
{
    Material@ m = Material();
    m.cullMode = CULL_NONE;
    m.shaderParameters["MatDiffColor"] = Variant(Vector4(0.5f, 0, 0, 1));
    XMLFile@ xml = XMLFile();
    XMLElement root = xml.CreateRoot("material");
    Report(m.Save(root));
    Material@ loaded = Material();
    Report(loaded.Load(xml.GetRoot()));
    Report(loaded.cullMode == CULL_NONE);
    Report(loaded.shaderParameters["MatDiffColor"].GetVector4().x);
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("true|true|true|0.5"));
}

// BOX_MODEL_SCRIPT supplies LoadBox and WriteBox. The box of half-size 0.5 has one geometry with
// one LOD level. Asking for the LOD count of geometry 1 gives 0 instead of raising, and the
// skeleton exists but holds no bones.
TEST_F(MaterialScriptAPI, ScriptWrittenBoxModelLoads)
{
    const RunResult run = Run(std::string(MorvekTest::BOX_MODEL_SCRIPT) + R"(
void main()
{
    Model@ model = LoadBox(0.5f);
    Report(model !is null);
    Report(model.name);
    Report(model.numGeometries);
    Report(model.numGeometryLodLevels[0]);
    Report(model.numGeometryLodLevels[1]);
    Report(model.numMorphs);
    Report(model.boundingBox.max.x);
    Report(model.skeleton !is null);
    Report(model.skeleton.numBones);
    Model@ copy = model.Clone("Copy");
    Report(copy.refs);
    @model = null;
    Report(copy.numGeometries);
    Report(copy.boundingBox.min.y);
}
)");
    EXPECT_RUN(run);
    // The clone holds one reference and keeps its geometry and bounds, min.y -0.5, after the
    // original handle is dropped.
    EXPECT_EQ(run.reports_, Split("true|Box|1|1|0|0|0.5|true|0|1|1|-0.5"));
}

TEST_F(MaterialScriptAPI, HostileModelFilesFailToLoad)
{
    // Every truncation of a valid file before the end of its bounding box, counts far beyond the data and index
    // sizes other than 2 or 4.
    const RunResult run = Run(std::string(MorvekTest::BOX_MODEL_SCRIPT) + R"(
bool LoadBytes(VectorBuffer& source, uint size)
{
    VectorBuffer buf;
    source.Seek(0);
    for (uint i = 0; i < size; ++i)
        buf.WriteUByte(source.ReadUByte());
    buf.Seek(0);
    Model@ model = Model();
    return model.Load(buf);
}

bool LoadPatched(VectorBuffer& source, uint offset, uint value)
{
    VectorBuffer buf;
    source.Seek(0);
    for (uint i = 0; i < source.size; ++i)
        buf.WriteUByte(source.ReadUByte());
    buf.Seek(offset);
    buf.WriteUInt(value);
    buf.Seek(0);
    Model@ model = Model();
    return model.Load(buf);
}

void main()
{
    VectorBuffer box;
    WriteBox(box, 1.0f);
    // Identifier, buffer count, vertex buffer header (16 bytes), 24 vertices of 24 bytes, index buffer count.
    uint indexCount = 4 + 4 + 16 + 24 * 24 + 4;
    uint indexSize = indexCount + 4;
    Report(LoadBytes(box, box.size));
    uint truncatedLoads = 0;
    for (uint size = 0; size < box.size - 12; ++size)
        if (LoadBytes(box, size))
            ++truncatedLoads;
    Report(truncatedLoads);
    // Without the geometry centre the box still loads, its centre zero.
    Report(LoadBytes(box, box.size - 12));
    Report(LoadPatched(box, 4, 0xffffffff));
    Report(LoadPatched(box, 8, 0x7fffffff));
    Report(LoadPatched(box, 12, 0xffffffff));
    Report(LoadPatched(box, indexCount, 0xfffffff0));
    Report(LoadPatched(box, indexSize, 0x40000000));
    Report(LoadPatched(box, indexSize, 3));
    Report(LoadPatched(box, indexSize, 0xffffffff));
}
)");
    EXPECT_RUN(run);
    // The full file and the file without its last 12 bytes load; all seven patched files fail.
    EXPECT_EQ(run.reports_, Split("true|0|true|false|false|false|false|false|false|false"));
}
