// The graphics script API without a graphics device: registration, casts, value types, render paths,
// cameras, lights and zones.
#include "GraphicsAPITestSupport.h"

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Renderer/BiasParameters.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/ScriptAPI/APITemplates.h>

#include <angelscript.h>

#include <map>
#include <set>
#include <utility>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// Each class of the area with the bases whose handles convert to and from it.
const std::vector<std::pair<const char*, std::vector<const char*>>> castTable = {
    {"AnimatedModel", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable", "StaticModel"}},
    {"Animation", {"RefCounted", "Object", "Resource"}},
    {"AnimationController", {"RefCounted", "Object", "Serializable", "Animatable", "Component"}},
    {"AnimationState", {"RefCounted"}},
    {"BillboardSet", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
    {"Camera", {"RefCounted", "Object", "Serializable", "Animatable", "Component"}},
    {"CustomGeometry", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
    {"DecalSet", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
    {"Drawable", {"RefCounted", "Object", "Serializable", "Animatable", "Component"}},
    {"Graphics", {"RefCounted", "Object"}},
    {"Light", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
    {"Material", {"RefCounted", "Object", "Resource"}},
    {"Model", {"RefCounted", "Object", "Resource"}},
    {"Octree", {"RefCounted", "Object", "Serializable", "Animatable", "Component"}},
    {"ParticleEffect", {"RefCounted", "Object", "Resource"}},
    {"ParticleEmitter", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
    {"Pass", {"RefCounted"}},
    {"RenderPath", {"RefCounted"}},
    {"Renderer", {"RefCounted", "Object"}},
    {"Skybox", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable", "StaticModel"}},
    {"StaticModel", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
    {"StaticModelGroup",
        {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable", "StaticModel"}},
    {"Technique", {"RefCounted", "Object", "Resource"}},
    {"Terrain", {"RefCounted", "Object", "Serializable", "Animatable", "Component"}},
    {"TerrainPatch", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
    {"Texture", {"RefCounted", "Object", "Resource"}},
    {"Texture2D", {"RefCounted", "Object", "Resource", "Texture"}},
    {"Texture3D", {"RefCounted", "Object", "Resource", "Texture"}},
    {"TextureCube", {"RefCounted", "Object", "Resource", "Texture"}},
    {"Viewport", {"RefCounted", "Object"}},
    {"Zone", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "Drawable"}},
};

/// The classes registered by the time the graphics area is done; later classes come with their own steps.
const char* const registeredClasses[] = {"Bone", "Skeleton", "Camera", "RenderTargetInfo", "RenderPathCommand",
    "RenderPath", "Texture", "Viewport", "RenderSurface", "Texture2D", "Texture3D", "TextureCube", "BiasParameters",
    "Drawable", "CascadeParameters", "FocusParameters", "Light", "Zone", "Graphics", "Renderer", "Pass", "Technique",
    "TechniqueEntry", "Material", "Model", "RayQueryResult", "Octree", "StaticModelGroup", "Skybox",
    "CustomGeometryVertex", "CustomGeometry", "AnimationTriggerPoint", "Animation", "AnimationState", "AnimatedModel",
    "AnimationController", "Billboard", "BillboardSet", "ColorFrame", "TextureFrame", "ParticleEffect",
    "ParticleEmitter", "DecalSet", "TerrainPatch", "Terrain"};

}

// Checks the finished configuration as a whole: no refusal was reported, the engine still counts
// its API as valid, each class in registeredClasses and each enum of the area can be found by
// name, and a body using the main handle types and the two device globals compiles.
TEST_F(HeadlessScriptTest, EveryRegistrationOfTheAreaIsAccepted)
{
    // A refused declaration reaches the message callback and invalidates the whole configuration.
    EXPECT_EQ(env_.registrationMessage_, "");
    EXPECT_TRUE(env_.script_->IsAPIValid());
    // GetTypeInfoByName returns null for a name the engine does not know, so each miss fails on
    // its own and streams the name that was not found.
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    for (const char* name : registeredClasses)
        EXPECT_NE(engine->GetTypeInfoByName(name), nullptr) << name;
    // The enums go through the same lookup, which finds enum types as well as object types.
    for (const char* name : {"FillMode", "RenderCommandType", "RenderCommandSortMode", "RenderTargetSizeMode",
             "TextureUnit", "TextureUsage", "TextureFilterMode", "TextureAddressMode", "TextureCoordinate",
             "CubeMapFace", "RenderSurfaceUpdateMode", "LightType", "FaceCameraMode", "EmitterType"})
        EXPECT_NE(engine->GetTypeInfoByName(name), nullptr) << name;
    // Only compilation is checked here: renderer and graphics are read for their declared handle
    // types. Their values are tested later, where both are null without a device.
    EXPECT_TRUE(env_.BodyCompiles("Camera@ c; Light@ l; Zone@ z; Renderer@ r = renderer; Graphics@ g = graphics;"));
}

// Turns castTable into a set of (base, derived) pairs and requires both directions of implicit
// conversion for each pair whose two types are registered. It then requires that no conversion
// between names of the table exists outside those pairs.
TEST_F(HeadlessScriptTest, CastPairsAreExactlyTheTable)
{
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    // pairs holds (base, derived). classes holds only the left column of castTable, while names
    // holds that column together with every base that appears.
    std::set<std::pair<std::string, std::string>> pairs;
    std::set<std::string> classes;
    std::set<std::string> names;
    for (const auto& row : castTable)
    {
        classes.insert(row.first);
        names.insert(row.first);
        for (const char* base : row.second)
        {
            pairs.insert({base, row.first});
            names.insert(base);
        }
    }
    // 133 is the sum of the row lengths in castTable, so the set reaches it only while no pair is
    // listed twice; a duplicated entry would make the count smaller.
    EXPECT_EQ(pairs.size(), 133u);

    // checked counts only pairs whose two types are registered. The lower bound below then stops
    // the loop from passing when most lookups fail.
    unsigned checked = 0;
    for (const auto& pair : pairs)
    {
        asITypeInfo* base = engine->GetTypeInfoByName(pair.first.c_str());
        asITypeInfo* derived = engine->GetTypeInfoByName(pair.second.c_str());
        // A pair naming a type that no registration step has added yet is skipped rather than
        // failed.
        if (!base || !derived)
            continue;
        ++checked;
        // ImplicitCastTargets lists the names a type's handles convert to. The base must list the
        // derived class, and the derived class must list the base.
        EXPECT_EQ(ImplicitCastTargets(engine, base).count(pair.second), 1u) << pair.first << " to " << pair.second;
        EXPECT_EQ(ImplicitCastTargets(engine, derived).count(pair.first), 1u) << pair.second << " to " << pair.first;
    }
    // Those of the device, renderer, camera, light, zone, material, model and octree classes at least.
    EXPECT_GE(checked, 59u);

    // No conversion of a class of the area beyond its pairs.
    for (const std::string& name : names)
    {
        // Bases are inspected as well as derived classes, so a conversion registered on a base
        // type toward a class of the area is caught too.
        asITypeInfo* type = engine->GetTypeInfoByName(name.c_str());
        if (!type)
            continue;
        for (const std::string& target : ImplicitCastTargets(engine, type))
        {
            // A target outside the table is ignored, and so is a conversion between two names that
            // appear only as bases. At least one side must be a class of the area for the
            // conversion to be held against the pairs.
            if (!names.count(target) || (!classes.count(name) && !classes.count(target)))
                continue;
            // Either order is accepted here, since the first loop already demands both directions
            // for each listed pair.
            EXPECT_TRUE(pairs.count({name, target}) || pairs.count({target, name})) << name << " to " << target;
        }
    }
}

// Each Report is a conversion outcome that must be true. A handle converted to its own class gives
// the very same object, checked with is, and a handle of another class gives null rather than
// stopping the script.
TEST_F(HeadlessScriptTest, CastsGiveTheSameObjectOrNull)
{
    const ScriptRun run = env_.RunBody(R"(
    Scene@ scene = Scene();
    Node@ node = scene.CreateChild("Lit");
    Light@ light = node.CreateComponent("Light");
    Zone@ zone = node.CreateComponent("Zone");
    Camera@ camera = node.CreateComponent("Camera");

    // A component handle converts without a cast expression; a null one gives null.
    Light@ fromComponent = node.GetComponent("Light");
    Report(fromComponent is light);
    Component@ noComponent = node.GetComponent("StaticModel");
    Light@ noLight = noComponent;
    Report(noLight is null);
    Drawable@ drawable = light;
    Report(cast<Light>(drawable) is light);
    Zone@ notZone = drawable;
    Report(notZone is null);
    Report(cast<Zone>(drawable) is null);

    // Straight from the serializable and animatable bases.
    Serializable@ serializable = zone;
    Zone@ zoneFromSerializable = serializable;
    Report(zoneFromSerializable is zone);
    Animatable@ animatable = zone;
    Zone@ zoneFromAnimatable = animatable;
    Report(zoneFromAnimatable is zone);
    Object@ object = camera;
    Camera@ cameraFromObject = object;
    Report(cameraFromObject is camera);
    RefCounted@ counted = camera;
    Light@ lightFromCamera = counted;
    Report(lightFromCamera is null);

    // Textures through their resource base.
    Texture2D@ texture = Texture2D();
    Resource@ resource = texture;
    Texture2D@ back = resource;
    Report(back is texture);
    Texture@ asTexture = resource;
    Report(asTexture is texture);
    TextureCube@ cube = resource;
    Report(cube is null);
    Texture3D@ volume = asTexture;
    Report(volume is null);

    // Const handles convert too.
    const Drawable@ constDrawable = zone;
    const Zone@ constZone = constDrawable;
    Report(constZone is zone);

    RenderPath@ path = RenderPath();
    RefCounted@ pathCounted = path;
    RenderPath@ pathBack = pathCounted;
    Report(pathBack is path);
    Viewport@ viewport = Viewport();
    Object@ viewportObject = viewport;
    Viewport@ viewportBack = viewportObject;
    Report(viewportBack is viewport);
)");
    ASSERT_FINISHED(run);
    // Sixteen reports, one for each Report call in the script, in order.
    EXPECT_EQ(Bar(run.reports_), ("true|true|true|true|true|true|true|true|true|true|true|true|true|true|true|true"));
}

namespace
{

/// Data ahead of the Object base, so that the base lies away from the start of the object.
struct LeadingData
{
    // The virtual destructor gives LeadingData a vtable pointer. Together with the three doubles,
    // this puts data before the Object base, so on the usual layouts the Object subobject does not
    // start at the address of the whole OffsetGadget.
    virtual ~LeadingData() = default;
    double values_[3] = {1.0, 2.0, 3.0};
};

/// A class whose Object base does not lie at the start of the object.
class OffsetGadget : public LeadingData, public Object
{
    // Gives the class the type name that the script reads back as typeName, with Object named as
    // its base.
    MORVEK_OBJECT(OffsetGadget, Object);

public:
    // Only the Object base takes the context; LeadingData keeps its default member values.
    explicit OffsetGadget(Context* context) : Object(context) {}
};

}

// Registers OffsetGadget at test time and converts its handles to and from Object and RefCounted
// in a script. Each conversion has to step across the offset of the base, or typeName and the is
// comparisons would read from the wrong address.
TEST_F(HeadlessScriptTest, CastsAdjustHandlesOfBasesAwayFromTheStart)
{
    static_assert(sizeof(LeadingData) > 0);
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    // Registering after the main configuration still reports refusals through the same message,
    // and that message is checked before anything runs.
    BindObjectMembers<OffsetGadget>(engine, "OffsetGadget");
    BindFactory<OffsetGadget>(engine, "OffsetGadget");
    ASSERT_EQ(env_.registrationMessage_, "");
    // refs reads 3 because three script handles, gadget, object and counted, hold the object when
    // it is read.
    const ScriptRun run = env_.RunBody(R"(
    OffsetGadget@ gadget = OffsetGadget();
    Object@ object = gadget;
    Report(object.typeName);
    RefCounted@ counted = gadget;
    Report(counted.refs);
    OffsetGadget@ back = object;
    Report(back is gadget);
    OffsetGadget@ fromCounted = counted;
    Report(fromCounted is gadget);
    Report(back.typeName);
)");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "OffsetGadget|3|true|true|OffsetGadget");
}

// Compiles each declaration alone and compares the outcome with the expected flag. Many refused
// forms sit next to an accepted one using the same members, which shows the refusal comes from the
// rule under test and not from an unrelated error.
TEST_F(HeadlessScriptTest, DeclarationsTheScriptsMustNotUseAreRefused)
{
    struct Refusal
    {
        // Script declarations compiled as one section, usually a function f taking the handle as a
        // parameter.
        const char* body_;
        // Whether compilation is expected to succeed.
        bool compiles_;
    };
    // Handles come in as parameters: components have no factories.
    const Refusal cases[] = {
        // The drawable constants are read-only.
        {"void f() { DRAWABLE_GEOMETRY = 2; }", false},
        {"void f() { uint kinds = DRAWABLE_GEOMETRY | DRAWABLE_LIGHT; }", true},
        {"void f() { VO_NONE = 1; }", false},
        // Through a const camera handle only the two planes may be set.
        {"void f(const Camera@ c) { c.reflectionPlane = Plane(); c.clipPlane = Plane(); }", true},
        {"void f(const Camera@ c) { c.fov = 50.0f; }", false},
        {"void f(const Camera@ c) { float f = c.fov; Frustum fr = c.frustum; }", true},
        // The gradient colours cannot be read through a const zone.
        {"void f(const Zone@ z) { Color c = z.ambientStartColor; }", false},
        {"void f(const Zone@ z) { Color c = z.ambientEndColor; }", false},
        {"void f(Zone@ z) { Color c = z.ambientStartColor; c = z.ambientEndColor; }", true},
        {"void f(const Zone@ z) { Color c = z.fogColor; BoundingBox b = z.boundingBox; }", true},
        // The world bounding box is recomputed when read.
        {"void f(const Light@ l) { BoundingBox b = l.worldBoundingBox; }", false},
        // The zone alone may set its box.
        {"void f(Zone@ z) { z.boundingBox = BoundingBox(-1, 1); }", true},
        {"void f(Light@ l) { l.boundingBox = BoundingBox(-1, 1); }", false},
        // Shadow parameters change only as whole values.
        {"void f(Light@ l) { l.shadowCascade.split1 = 5.0f; }", false},
        {"void f(Light@ l) { CascadeParameters p = l.shadowCascade; p.split1 = 5.0f; l.shadowCascade = p; }", true},
        // No conversions outside the pairs.
        {"void f(Camera@ c) { Drawable@ d = c; }", false},
        {"void f(RenderPath@ p) { Object@ o = p; }", false},
        {"void f(Graphics@ g) { Resource@ r = g; }", false},
        {"void f(Viewport@ v) { Component@ c = v; }", false},
        {"void f(Light@ l) { Zone@ z = l; }", false},
        {"void f(Renderer@ r) { Serializable@ s = r; }", false},
        // Devices, renderers, surfaces and components are not created by scripts.
        {"void f() { RenderSurface@ s = RenderSurface(); }", false},
        {"void f() { Graphics@ g = Graphics(); }", false},
        {"void f() { Renderer@ r = Renderer(); }", false},
        {"void f() { Drawable@ d = Drawable(); }", false},
        {"void f() { Camera@ c = Camera(); }", false},
        // Bones and skeletons belong to models.
        {"void f() { Bone@ b = Bone(); }", false},
        {"void f(Skeleton@ s) { Bone@ b = s.rootBone; b.radius = 1.0f; b.animated = false; }", true},
        {"void f(Skeleton@ s) { s.rootBone.initialPosition = Vector3(); }", false},
        {"void f(Skeleton@ s) { s.rootBone.name = \"x\"; }", false},
        {"void f(const Skeleton@ s) { Bone@ b = s.bones[0]; }", false},
    };
    // On a mismatch the compiler's messages are joined into the failure output, which shows why a
    // body was or was not refused.
    for (const Refusal& c : cases)
        EXPECT_EQ(env_.Compiles(c.body_), c.compiles_) << c.body_ << "\n" << Join(env_.Messages());
}

// For each value record, the script size must equal the C++ sizeof. The engine flags must contain
// the traits asGetTypeTraits derives from the C++ type, any extra flags listed, and asOBJ_VALUE.
TEST_F(HeadlessScriptTest, ValueTypesHaveTheRecordsSizesAndTraits)
{
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    struct Expected
    {
        // Script name of the record.
        const char* name_;
        // Size the engine must report.
        size_t size_;
        // Flags computed from the C++ type's constructors, destructor and assignment.
        asQWORD traits_;
        // Flags required beyond those, 0 where there are none.
        asQWORD extra_;
    };
    const Expected expected[] = {
        {"RenderTargetInfo", sizeof(RenderTargetInfo), asGetTypeTraits<RenderTargetInfo>(), 0},
        {"RenderPathCommand", sizeof(RenderPathCommand), asGetTypeTraits<RenderPathCommand>(), 0},
        {"CascadeParameters", sizeof(CascadeParameters), asGetTypeTraits<CascadeParameters>(),
            asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS},
        {"FocusParameters", sizeof(FocusParameters), asGetTypeTraits<FocusParameters>(), asOBJ_POD},
        {"BiasParameters", sizeof(BiasParameters), asGetTypeTraits<BiasParameters>(),
            asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS},
    };
    for (const Expected& e : expected)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(e.name_);
        // ASSERT rather than EXPECT, because the lines below dereference the type and would crash
        // on an unregistered record.
        ASSERT_NE(type, nullptr) << e.name_;
        EXPECT_EQ(type->GetSize(), e.size_) << e.name_;
        // Masking with the required set and comparing with it demands every required bit while
        // leaving other flags free. For FocusParameters, for example, the required set is its
        // traits, asOBJ_POD and asOBJ_VALUE.
        EXPECT_EQ(type->GetFlags() & (e.traits_ | e.extra_ | asOBJ_VALUE), e.traits_ | e.extra_ | asOBJ_VALUE)
            << e.name_;
    }
    // The records that own strings are copied through their constructors, never bit for bit.
    EXPECT_EQ(engine->GetTypeInfoByName("RenderPathCommand")->GetFlags() & asOBJ_POD, 0u);
    EXPECT_EQ(engine->GetTypeInfoByName("RenderTargetInfo")->GetFlags() & asOBJ_POD, 0u);
    // Bones and skeletons are uncounted references: an empty add-reference and release.
    EXPECT_EQ(engine->GetTypeInfoByName("Bone")->GetFlags() & (asOBJ_REF | asOBJ_NOCOUNT), (asQWORD)asOBJ_REF);
    // The mask keeps both bits, so matching asOBJ_REF alone means the type is a reference type and
    // asOBJ_NOCOUNT is not set.
    EXPECT_EQ(engine->GetTypeInfoByName("Skeleton")->GetFlags() & (asOBJ_REF | asOBJ_NOCOUNT), (asQWORD)asOBJ_REF);
}

// Covers the default, field and copy constructors of the three shadow records, and the copy a
// light takes when one is assigned to it.
TEST_F(HeadlessScriptTest, ShadowParametersConstructCopyAndAssign)
{
    // five omits the last argument and reports biasAutoAdjust 1, the same as the default
    // constructor, while six passes 2 and its copy reads 2. focusCopy reads true, true and 3 from
    // set.
    const ScriptRun run = env_.RunBody(R"(
    CascadeParameters cascade;
    Report(cascade.split1); Report(cascade.split2); Report(cascade.split3); Report(cascade.split4);
    Report(cascade.fadeStart); Report(cascade.biasAutoAdjust);
    CascadeParameters five(10, 20, 30, 40, 0.5f);
    Report(five.split3); Report(five.fadeStart); Report(five.biasAutoAdjust);
    CascadeParameters six(10, 20, 30, 40, 0.5f, 2.0f);
    CascadeParameters copied(six);
    Report(copied.split4); Report(copied.biasAutoAdjust);

    FocusParameters focus;
    Report(focus.focus); Report(focus.nonUniform); Report(focus.autoSize); Report(focus.quantize); Report(focus.minView);
    FocusParameters set(true, false, true, 0.5f, 3.0f);
    FocusParameters focusCopy = set;
    Report(focusCopy.focus); Report(focusCopy.autoSize); Report(focusCopy.minView);

    BiasParameters bias;
    Report(bias.constantBias); Report(bias.slopeScaledBias);
    BiasParameters values(0.001f, 2.0f);
    Report(BiasParameters(values).slopeScaledBias);

    // The light keeps its own copy; the values go through its validation.
    Scene@ scene = Scene();
    Light@ light = scene.CreateComponent("Light");
    light.shadowCascade = six;
    six.split1 = 99;
    Report(light.shadowCascade.split1);
    light.shadowBias = BiasParameters(5.0f, -50.0f);
    Report(light.shadowBias.constantBias); Report(light.shadowBias.slopeScaledBias);
    light.shadowFocus = set;
    Report(light.shadowFocus.autoSize);
)");
    ASSERT_FINISHED(run);
    // In the light part, 10 shows that the light kept split1 from six even though six was changed
    // to 99 after the assignment. 1 and -16 are the bias values read back after 5 and -50 were
    // written, as limited by the light's validation.
    EXPECT_EQ(Bar(run.reports_), ("0|0|0|0|0|1|30|0.5|1|40|2|false|false|false|0|0|true|true|3|0|0|2|10|1|-16|true"));
}

// Indexed command and target records behave as values. A read gives a copy, a write through the
// index replaces the stored record, a write at exactly the count appends, and a write past it is
// dropped.
TEST_F(HeadlessScriptTest, RenderPathRecordsAreCopiesUntilWrittenBack)
{
    const ScriptRun run = env_.RunBody(R"(
    RenderPath@ path = RenderPath();
    RenderPathCommand clear;
    Report(clear.type == CMD_NONE); Report(clear.enabled); Report(clear.useLitBase); Report(clear.clearDepth);
    Report(clear.numOutputs);
    clear.type = CMD_CLEAR;
    clear.tag = "Clear";
    clear.clearColor = Color(1, 0, 0);
    path.AddCommand(clear);

    // A copy changed in a script variable leaves the path alone until it is written back.
    RenderPathCommand copy = path.commands[0];
    copy.tag = "Changed";
    copy.clearFlags = 7;
    Report(path.commands[0].tag);
    path.commands[0] = copy;
    Report(path.commands[0].tag); Report(path.commands[0].clearFlags);

    // At the count the command is appended; beyond it nothing happens.
    RenderPathCommand scene;
    scene.type = CMD_SCENEPASS;
    scene.pass = "base";
    path.commands[1] = scene;
    path.commands[5] = scene;
    Report(path.numCommands);
    path.InsertCommand(0, scene);
    Report(path.numCommands); Report(path.commands[0].pass);
    path.RemoveCommand(0);
    path.RemoveCommands("changed");
    Report(path.numCommands);

    // Outputs are held between one and four, texture names below sixteen units.
    scene.numOutputs = 0;
    Report(scene.numOutputs);
    scene.numOutputs = 7;
    Report(scene.numOutputs);
    scene.outputNames[1] = "second";
    Report(scene.outputNames[1]); Report(scene.outputNames[9]);
    scene.textureNames[TU_DIFFUSE] = "diffuse";
    scene.textureNames[TextureUnit(16)] = "nowhere";
    Report(scene.textureNames[TU_DIFFUSE]); Report(scene.textureNames[TextureUnit(16)]);
    scene.textureNames[TextureUnit(-1)] = "nowhere";
    Report(scene.textureNames[TextureUnit(-1)]);
    scene.shaderParameters["Scale"] = Variant(2.5f);
    Report(scene.shaderParameters["Scale"].GetFloat());
    scene.RemoveShaderParameter("Scale");
    Report(scene.shaderParameters["Scale"].empty);
    scene.depthStencilName = "depth";
    Report(scene.depthStencilName);

    // Render targets: by index, by name and every one of a tag.
    RenderTargetInfo target;
    Report(target.format == GetRGBFormat()); Report(target.enabled); Report(target.sizeMode == SIZE_ABSOLUTE);
    target.name = "a"; target.tag = "blur";
    path.AddRenderTarget(target);
    target.name = "b";
    path.renderTargets[1] = target;
    target.name = "c"; target.tag = "other";
    path.renderTargets[2] = target;
    path.renderTargets[9] = target;
    Report(path.numRenderTargets);
    RenderTargetInfo read = path.renderTargets[1];
    read.name = "changed";
    Report(path.renderTargets[1].name);
    path.RemoveRenderTargts("BLUR");
    Report(path.numRenderTargets); Report(path.renderTargets[0].name);
    path.AddRenderTarget(target);
    path.RemoveRenderTarget("c");
    Report(path.numRenderTargets);
    path.RemoveRenderTarget(0);
    Report(path.numRenderTargets);

    // A clone has lists of its own.
    RenderPath@ clone = path.Clone();
    Report(clone.refs);
    clone.RemoveCommand(0);
    Report(path.numCommands); Report(clone.numCommands);
)");
    // numOutputs written as 0 and 7 reads back 1 and 4. outputNames[9] and textureNames at 16 and
    // -1 read as empty strings, because those writes are dropped. The clone reads refs 1, held by
    // clone alone, and removing its command leaves the path's one command in place.
    ASSERT_FINISHED(run);
    // Commands: after commands[1] appends and commands[5] is dropped there are 2. Inserting gives
    // 3, removing index 0 leaves 2, and RemoveCommands("changed") removes the command tagged
    // Changed despite the case, leaving 1. Targets: a, b and c make 3, removing tag BLUR takes a
    // and b, and after c is added again one removal by name leaves 1.
    EXPECT_EQ(Bar(run.reports_),
        ("true|true|true|1|0|Clear|Changed|7|2|3|base|1|1|4|second||diffuse|||2.5|true|depth|"
         "true|true|true|3|b|1|c|1|0|1|1|0"));
}

// Reads past the end of a command or target list, unlike writes, raise an exception that stops the
// script. Reports made before the read stay, and none after it appear.
TEST_F(HeadlessScriptTest, RecordsPastTheEndStopTheScript)
{
    struct Case
    {
        // Script statements run as one body.
        const char* body_;
        // Reports expected before the exception stops the run.
        std::vector<std::string> reports_;
    };
    // The last case reads at 0xffffffff from an empty list, so the largest unsigned index must
    // raise the same exception, and nothing is reported before it.
    const Case cases[] = {
        {"RenderPath@ p = RenderPath(); Report(1); RenderPathCommand c = p.commands[0]; Report(2);", {"1"}},
        {"RenderPath@ p = RenderPath(); p.AddCommand(RenderPathCommand()); Report(p.commands[0].enabled); "
         "RenderPathCommand c = p.commands[1]; Report(2);",
            {"true"}},
        {"RenderPath@ p = RenderPath(); RenderTargetInfo t = p.renderTargets[0xffffffff]; Report(2);", {}},
    };
    for (const Case& c : cases)
    {
        const ScriptRun run = env_.RunBody(c.body_);
        // compiled_ is checked first so that a body that fails to compile is not taken for one
        // stopped at run time.
        EXPECT_TRUE(run.compiled_) << c.body_;
        EXPECT_EQ(run.exception_, "Index out of bounds") << c.body_;
        EXPECT_EQ(run.reports_, c.reports_) << c.body_;
    }
}

// Sets and reads back the members of a camera, a spot light and a zone on one node at z = -10. It
// then covers the drawable members shared through the zone and light, and the drawable and
// view-override constants.
TEST_F(HeadlessScriptTest, CameraLightAndZoneMembers)
{
    const ScriptRun run = env_.RunBody(R"(
    Scene@ scene = Scene();
    Node@ node = scene.CreateChild("Eye");
    node.position = Vector3(0, 0, -10);
    Camera@ camera = node.CreateComponent("Camera");
    camera.nearClip = 1; camera.farClip = 100; camera.fov = 60; camera.orthoSize = 8; camera.zoom = 1;
    // The ortho size alone resets the aspect ratio.
    camera.aspectRatio = 2; camera.lodBias = 2; camera.autoAspectRatio = false; camera.orthographic = false;
    camera.projectionOffset = Vector2(0, 0);
    camera.useReflection = false; camera.useClipping = false;
    camera.viewMask = 3; camera.viewOverrideFlags = VO_DISABLE_SHADOWS | VO_DISABLE_OCCLUSION;
    camera.fillMode = FILL_WIREFRAME;
    Report(camera.nearClip); Report(camera.farClip); Report(camera.fov); Report(camera.aspectRatio);
    Report(camera.orthoSize); Report(camera.lodBias); Report(camera.viewMask); Report(camera.viewOverrideFlags);
    Report(camera.fillMode == FILL_WIREFRAME); Report(camera.zoom); Report(camera.autoAspectRatio);
    Report(camera.orthographic); Report(camera.useReflection); Report(camera.useClipping);
    Report(camera.projectionOffset.ToString());
    camera.SetOrthoSize(Vector2(8, 2));
    Report(camera.orthoSize); Report(camera.aspectRatio);
    camera.aspectRatio = 2;
    Frustum frustum = camera.frustum;
    Report(frustum.IsInside(Vector3(0, 0, 10)) == INSIDE);
    Report(frustum.IsInside(Vector3(0, 0, -20)) == OUTSIDE);
    Report(camera.GetDistance(Vector3(0, 0, 5))); Report(camera.GetDistanceSquared(Vector3(0, 0, 0)));
    Report(camera.WorldToScreenPoint(Vector3(0, 0, 10)).ToString());
    Ray ray = camera.GetScreenRay(0.5f, 0.5f);
    Report(ray.direction.ToString());
    Report(camera.ScreenToWorldPoint(Vector3(0.5f, 0.5f, 5)).ToString());
    Frustum split = camera.GetSplitFrustum(2, 3);
    Report(split.IsInside(Vector3(0, 0, -7.5f)) == INSIDE);
    Frustum viewSpace = camera.viewSpaceFrustum;
    Report(viewSpace.IsInside(Vector3(0, 0, 20)) == INSIDE);
    Report(camera.view.Translation().ToString());
    Report(camera.effectiveWorldTransform.Translation().ToString());
    Report(camera.projection.m33); Report(camera.halfViewSize > 0);
    camera.reflectionPlane = Plane(Vector3(0, 1, 0), Vector3(0, 0, 0));
    camera.clipPlane = Plane(Vector3(0, 1, 0), Vector3(0, 2, 0));
    Report(camera.reflectionPlane.normal.ToString()); Report(camera.clipPlane.d);

    Light@ light = node.CreateComponent("Light");
    light.lightType = LIGHT_SPOT; light.perVertex = true; light.color = Color(0.5f, 0.25f, 1.0f);
    light.specularIntensity = 2; light.brightness = -2; light.range = 50; light.fov = 40; light.aspectRatio = 1.5f;
    light.fadeDistance = 30; light.shadowFadeDistance = 20; light.shadowIntensity = 0.5f;
    light.shadowResolution = 0.5f; light.shadowNearFarRatio = 0.25f;
    Report(light.lightType == LIGHT_SPOT); Report(light.perVertex); Report(light.color.ToString());
    Report(light.specularIntensity); Report(light.brightness); Report(light.range); Report(light.fov);
    Report(light.aspectRatio); Report(light.fadeDistance); Report(light.shadowFadeDistance);
    Report(light.shadowIntensity); Report(light.shadowResolution); Report(light.shadowNearFarRatio);
    Report(light.negative); Report(light.effectiveColor.ToString()); Report(light.effectiveSpecularIntensity);
    Report(light.numShadowSplits);
    Frustum lightFrustum = light.frustum;
    Report(lightFrustum.IsInside(Vector3(0, 0, 1)) == INSIDE);
    Texture2D@ ramp = Texture2D();
    @light.rampTexture = ramp; @light.shapeTexture = ramp;
    Report(light.rampTexture is ramp); Report(light.shapeTexture is ramp);
    @light.rampTexture = null;
    Report(light.rampTexture is null);

    Zone@ zone = node.CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-5, 5);
    zone.ambientColor = Color(0.1f, 0.2f, 0.3f); zone.fogColor = Color(0.3f, 0.4f, 0.5f);
    zone.fogStart = 10; zone.fogEnd = 90; zone.fogHeight = 2; zone.fogHeightScale = 0.5f; zone.priority = 3;
    zone.heightFog = true; zone.override = true; zone.ambientGradient = false;
    @zone.zoneTexture = ramp;
    Report(zone.boundingBox.max.ToString()); Report(zone.ambientColor.ToString()); Report(zone.fogColor.ToString());
    Report(zone.fogStart); Report(zone.fogEnd); Report(zone.fogHeight); Report(zone.fogHeightScale);
    Report(zone.priority); Report(zone.heightFog); Report(zone.override); Report(zone.ambientGradient);
    Report(zone.zoneTexture is ramp); Report(zone.ambientStartColor.ToString()); Report(zone.ambientEndColor.ToString());
    Report(zone.inverseWorldTransform.Translation().ToString());

    // The drawable members through the zone and the light.
    zone.castShadows = true; zone.occluder = true; zone.occludee = false; zone.drawDistance = 100;
    zone.shadowDistance = 50; zone.lodBias = 2; zone.viewMask = 1; zone.lightMask = 2; zone.shadowMask = 4;
    zone.zoneMask = 8; zone.maxLights = 3;
    Report(zone.castShadows); Report(zone.occluder); Report(zone.occludee); Report(zone.drawDistance);
    Report(zone.shadowDistance); Report(zone.lodBias); Report(zone.viewMask); Report(zone.lightMask);
    Report(zone.shadowMask); Report(zone.zoneMask); Report(zone.maxLights);
    Report(zone.inView); Report(zone.IsInView(camera)); Report(zone.IsInView(null));
    Report(zone.worldBoundingBox.max.ToString());
    Report(light.boundingBox.defined);
    Report(DRAWABLE_GEOMETRY); Report(DRAWABLE_LIGHT); Report(DRAWABLE_ZONE); Report(DRAWABLE_GEOMETRY2D);
    Report(DRAWABLE_ANY); Report(DEFAULT_VIEWMASK); Report(DEFAULT_LIGHTMASK);
    Report(VO_NONE); Report(VO_LOW_MATERIAL_QUALITY); Report(VO_DISABLE_SHADOWS); Report(VO_DISABLE_OCCLUSION);
)");
    // Camera values: SetOrthoSize(Vector2(8, 2)) gives ortho size 2 and aspect ratio 4. The
    // distance from z = -10 to z = 5 is 15, and the squared distance to the origin is 100.
    // GetSplitFrustum(2, 3) holds z = -7.5, which lies 2.5 in front of the camera. The clip plane
    // through (0, 2, 0) with an upward normal has d = -2.
    ASSERT_FINISHED(run);
    // Light and zone values: effectiveColor is the colour times brightness -2, and
    // effectiveSpecularIntensity is 4 from specular intensity 2 and that brightness. The zone box
    // from -5 to 5 moved to z = -10 ends at 5 5 -5 in the world. viewOverrideFlags reads 6, that
    // is VO_DISABLE_SHADOWS 2 plus VO_DISABLE_OCCLUSION 4.
    EXPECT_EQ(Bar(run.reports_),
        ("1|100|60|2|8|2|3|6|true|1|false|false|false|false|0 0|2|4|true|true|15|100|0.5 0.5|0 0 1|0 0 -4|"
         "true|true|-0 -0 10|0 0 -10|0|true|0 1 0|-2|true|true|0.5 0.25 1 1|2|-2|50|40|1.5|30|20|0.5|0.5|0.25|"
         "true|-1 -0.5 -2 1|4|1|true|true|true|true|5 5 5|0.1 0.2 0.3 1|0.3 0.4 0.5 1|10|90|2|0.5|3|true|true|"
         "false|true|0.1 0.2 0.3 1|0.1 0.2 0.3 1|-0 -0 10|true|true|false|100|50|2|1|2|4|8|3|false|false|false|"
         "5 5 -5|false|1|2|4|8|255|4294967295|4294967295|0|1|2|4"));
}

// Without a device, graphics, renderer and the global debugRenderer and octree read null.
// scene.debugRenderer and scene.octree find only a component on the scene node itself, never one
// on a child.
TEST_F(HeadlessScriptTest, GlobalAccessorsAskTheRunningScript)
{
    const ScriptRun run = env_.RunBody(R"(
    Report(graphics is null);
    Report(renderer is null);
    Report(debugRenderer is null);
    Scene@ scene = Scene();
    Node@ child = scene.CreateChild("Child");
    DebugRenderer@ onChild = child.CreateComponent("DebugRenderer");
    // A child's component does not count.
    Report(scene.debugRenderer is null);
    DebugRenderer@ own = scene.CreateComponent("DebugRenderer");
    Report(scene.debugRenderer is own);
    Report(octree is null);
    Octree@ childOctree = child.CreateComponent("Octree");
    Report(scene.octree is null);
    Octree@ sceneOctree = scene.CreateComponent("Octree");
    Report(scene.octree is sceneOctree);
)");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), ("true|true|true|true|true|true|true|true"));

    // The global forms read the running script's scene at call time.
    SharedPtr<Scene> scene(new Scene(context_));
    // The scene is built in C++ with the components only on a child, then set as the script
    // system's default scene, which the global debugRenderer and octree read.
    Node* child = scene->CreateChild("Child");
    child->CreateComponent<DebugRenderer>();
    child->CreateComponent<Octree>();
    env_.script_->SetDefaultScene(scene);
    const ScriptRun childOnly =
        env_.RunBody("Report(debugRenderer is null); Report(scene.debugRenderer is null); Report(octree is null);");
    ASSERT_FINISHED(childOnly);
    EXPECT_EQ(Bar(childOnly.reports_), "true|true|true");
    // Adding the components to the scene itself between runs shows that the globals look up the
    // scene each time they are read rather than keeping an earlier result.
    DebugRenderer* debug = scene->CreateComponent<DebugRenderer>();
    Octree* octree = scene->CreateComponent<Octree>();
    const ScriptRun own = env_.RunBody("Report(debugRenderer.id); Report(octree.id);");
    ASSERT_FINISHED(own);
    // Component IDs are assigned by the scene, so the expected text is built from them instead of
    // written out.
    EXPECT_EQ(Bar(own.reports_), std::to_string(debug->GetID()) + "|" + std::to_string(octree->GetID()));
    env_.script_->SetDefaultScene(nullptr);
}

namespace
{

// Read by GetTestSkeleton, the only way the script reaches the skeleton built on the test's stack;
// it has to be cleared before that skeleton goes away.
Skeleton* testSkeleton = nullptr;
// Registered in the test below as the global script function TestSkeleton returning Skeleton@+.
Skeleton* GetTestSkeleton() { return testSkeleton; }

}

// Builds a two-bone skeleton in C++ and lets the script read its bones by index and name and
// change them. It then checks in C++ that the script's writes reached the skeleton's own bone
// records.
TEST_F(HeadlessScriptTest, BonesAndSkeletonsReadTheirOwnersRecords)
{
    Skeleton skeleton;
    Vector<Bone>& bones = skeleton.GetModifiableBones();
    // Resize to 2 gives bones with default values, and only the fields set below differ; Root, for
    // example, keeps animated true without it being set.
    bones.Resize(2);
    bones[0].name = "Root";
    bones[0].nameHash = StringHash("Root");
    bones[0].initialPosition = Vector3(1, 2, 3);
    bones[0].radius = 0.5f;
    bones[1].name = "Arm";
    bones[1].nameHash = StringHash("Arm");
    bones[1].animated = false;
    testSkeleton = &skeleton;
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    // Registration after setup returns a negative code on refusal, which stops the test before the
    // script runs.
    ASSERT_GE(engine->RegisterGlobalFunction("Skeleton@+ TestSkeleton()", asFUNCTION(GetTestSkeleton), asCALL_CDECL),
        0);

    const ScriptRun run = env_.RunBody(R"(
    Skeleton@ skeleton = TestSkeleton();
    Report(skeleton.numBones);
    Report(skeleton.rootBone is null);
    Bone@ root = skeleton.bones[0];
    Report(root.name); Report(root.initialPosition.ToString()); Report(root.radius); Report(root.animated);
    Report(root.initialScale.ToString()); Report(root.initialRotation.Equals(Quaternion()));
    Report(root.boundingBox.defined);
    Bone@ arm = skeleton.GetBone("Arm");
    Report(arm is skeleton.bones[1]); Report(arm.animated);
    arm.animated = true; arm.radius = 2;
    Report(skeleton.GetBone("Leg") is null); Report(skeleton.bones[2] is null);

    // A bone's node is held weakly.
    Scene@ scene = Scene();
    Node@ node = scene.CreateChild("ArmNode");
    @arm.node = node;
    Report(arm.node is node);
    node.position = Vector3(5, 5, 5);
    skeleton.Reset();
    Report(node.position.ToString());
    node.Remove();
    @node = null;
    Report(arm.node is null);
    @arm.node = null;
    Report(arm.node is null);
)");
    // Cleared before the assertion, so the pointer is reset even when ASSERT_FINISHED returns
    // early.
    testSkeleton = nullptr;
    ASSERT_FINISHED(run);
    // rootBone reads null although bone 0 is named Root, and arm is the same record as bones[1].
    // GetBone("Leg") and bones[2] both give null instead of an exception. After Reset the bound
    // node reads 0 0 0, and once the node is removed and its script handle dropped, arm.node reads
    // null.
    EXPECT_EQ(Bar(run.reports_),
        ("2|true|Root|1 2 3|0.5|true|1 1 1|true|false|true|false|true|true|true|0 0 0|true|true"));
    // The script's writes through arm must show up in the C++ vector, so the script handle refers
    // to the skeleton's record and not to a copy.
    EXPECT_TRUE(bones[1].animated);
    EXPECT_EQ(bones[1].radius, 2.0f);
}

// A viewport reads null for its scene and camera once every other holder has let them go. A new
// Scene() assigned with no other handle reads null right away.
TEST_F(HeadlessScriptTest, ViewportsHoldTheirSceneAndCameraWeakly)
{
    const ScriptRun run = env_.RunBody(R"(
    Viewport@ empty = Viewport();
    Report(empty.scene is null); Report(empty.camera is null); Report(empty.rect == IntRect(0, 0, 0, 0));
    Scene@ scene = Scene();
    Camera@ camera = scene.CreateChild("Eye").CreateComponent("Camera");
    RenderPath@ path = RenderPath();
    Viewport@ whole = Viewport(scene, camera, path);
    Report(whole.scene is scene); Report(whole.camera is camera); Report(whole.renderPath is path);
    Viewport@ left = Viewport(scene, camera, IntRect(0, 0, 320, 480));
    Report(left.rect == IntRect(0, 0, 320, 480)); Report(left.renderPath is null);
    left.rect = IntRect(1, 2, 3, 4);
    left.drawDebug = false;
    Report(left.rect.right); Report(left.drawDebug);
    @left.renderPath = path;
    Report(left.renderPath is path);
    // Without a renderer the default path is none.
    @left.renderPath = null;
    Report(left.renderPath is null);
    left.SetRenderPath(null);
    @camera = null;
    scene.RemoveAllChildren();
    Report(whole.camera is null);
    @scene = null;
    Report(whole.scene is null);
    @whole.scene = Scene();
    Report(whole.scene is null);
)");
    ASSERT_FINISHED(run);
    // 3 is the right edge of IntRect(1, 2, 3, 4), and the false after it is the drawDebug flag set
    // just before.
    EXPECT_EQ(Bar(run.reports_), ("true|true|true|true|true|true|true|true|3|false|true|true|true|true|true"));
}

// Indexed texture members accept only coordinates, quality levels and cube faces within their
// tables. Writes elsewhere are dropped and reads there give the default, and without a graphics
// device the sizing and data calls return false.
TEST_F(HeadlessScriptTest, TextureMembersIgnoreCoordinatesOutsideTheTable)
{
    const ScriptRun run = env_.RunBody(R"(
    Texture2D@ texture = Texture2D("Named");
    Report(texture.name); Report(Texture2D().name == "");
    texture.addressMode[COORD_U] = ADDRESS_CLAMP;
    texture.addressMode[COORD_W] = ADDRESS_BORDER;
    texture.addressMode[TextureCoordinate(3)] = ADDRESS_MIRROR;
    texture.addressMode[TextureCoordinate(-1)] = ADDRESS_MIRROR;
    Report(texture.addressMode[COORD_U] == ADDRESS_CLAMP); Report(texture.addressMode[COORD_V] == ADDRESS_WRAP);
    Report(texture.addressMode[COORD_W] == ADDRESS_BORDER);
    Report(texture.addressMode[TextureCoordinate(3)] == ADDRESS_WRAP);
    Report(texture.addressMode[TextureCoordinate(0x7fffffff)] == ADDRESS_WRAP);
    Report(texture.addressMode[TextureCoordinate(-1)] == ADDRESS_WRAP);
    texture.filterMode = FILTER_NEAREST;
    Report(texture.filterMode == FILTER_NEAREST);
    texture.borderColor = Color(1, 0, 0);
    Report(texture.borderColor.ToString());
    texture.sRGB = true;
    texture.mipsToSkip[QUALITY_LOW] = 2;
    texture.mipsToSkip[7] = 5;
    Report(texture.mipsToSkip[QUALITY_LOW]); Report(texture.mipsToSkip[QUALITY_HIGH]); Report(texture.mipsToSkip[7]);
    Texture@ backup = TextureCube();
    @texture.backupTexture = backup;
    Report(texture.backupTexture is backup);
    @texture.backupTexture = null;
    Report(texture.backupTexture is null);
    Report(texture.width); Report(texture.levels); Report(texture.levelWidth[3]); Report(texture.dataLost);
    texture.ClearDataLost();
    texture.SetNumLevels(1);
    Report(texture.usage == TEXTURE_STATIC); Report(texture.compressed); Report(texture.format);
    // Without a device no storage is made.
    Report(texture.SetSize(4, 4, GetRGBAFormat()));
    TextureCube@ cube = TextureCube();
    Report(cube.renderSurfaces[FACE_NEGATIVE_Z] is null); Report(cube.renderSurfaces[CubeMapFace(6)] is null);
    Report(cube.renderSurfaces[CubeMapFace(-1)] is null);
    Report(cube.SetData(FACE_POSITIVE_X, null)); Report(texture.SetData(null));
    Texture3D@ volume = Texture3D();
    Report(volume.SetData(null)); Report(volume.renderSurface is null);
)");
    ASSERT_FINISHED(run);
    // COORD_V was never written and reads ADDRESS_WRAP, and so do coordinates 3, 0x7fffffff and -1
    // after the writes to 3 and -1. mipsToSkip reads 2 for QUALITY_LOW and 0 for QUALITY_HIGH, and
    // 0 for 7 even after 5 was written there. width, levels and levelWidth[3] all read 0.
    EXPECT_EQ(Bar(run.reports_),
        ("Named|true|true|true|true|true|true|true|true|1 0 0 1|2|0|0|true|true|0|0|0|false|"
         "true|false|0|false|true|true|true|false|false|false|true"));
}
