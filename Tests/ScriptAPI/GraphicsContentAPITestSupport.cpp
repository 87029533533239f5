#include "GraphicsContentAPITestSupport.h"

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/BiasParameters.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>

using namespace Morvek;

namespace GraphicsContentAPITest
{

namespace
{

void NoCount(void*) {}

// The classes of the area's earlier steps that the material and model steps name, for engines whose step list
// does not register them yet.
void RegisterEarlierStepsIfMissing(asIScriptEngine* engine)
{
    if (!engine->GetTypeInfoByName("Skeleton"))
    {
        engine->RegisterObjectType("Skeleton", 0, asOBJ_REF);
        engine->RegisterObjectBehaviour("Skeleton", asBEHAVE_ADDREF, "void f()", asFUNCTION(NoCount),
            asCALL_CDECL_OBJLAST);
        engine->RegisterObjectBehaviour("Skeleton", asBEHAVE_RELEASE, "void f()", asFUNCTION(NoCount),
            asCALL_CDECL_OBJLAST);
        engine->RegisterObjectMethod("Skeleton", "uint get_numBones() const", asMETHOD(Skeleton, GetNumBones),
            asCALL_THISCALL);
    }
    if (!engine->GetTypeInfoByName("TextureUnit"))
    {
        engine->RegisterEnum("TextureUnit");
        const char* names[] = {"TU_DIFFUSE", "TU_NORMAL", "TU_SPECULAR", "TU_EMISSIVE", "TU_ENVIRONMENT",
            "TU_LIGHTRAMP", "TU_LIGHTSHAPE", "TU_SHADOWMAP", "TU_FACESELECT", "TU_INDIRECTION", "TU_DEPTHBUFFER",
            "TU_LIGHTBUFFER", "TU_VOLUMEMAP", "TU_ZONE"};
        for (int i = 0; i < 14; ++i)
            engine->RegisterEnumValue("TextureUnit", names[i], i);
    }
    if (!engine->GetTypeInfoByName("Texture"))
    {
        BindResourceMembers<Texture>(engine, "Texture");
        BindResourceMembers<Texture2D>(engine, "Texture2D");
        BindSubclassCasts<Texture, Texture2D>(engine, "Texture", "Texture2D");
    }
    if (!engine->GetTypeInfoByName("BiasParameters"))
    {
        engine->RegisterObjectType("BiasParameters", sizeof(BiasParameters),
            ValueTypeFlags<BiasParameters>(asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS));
        engine->RegisterObjectBehaviour("BiasParameters", asBEHAVE_CONSTRUCT, "void f()",
            asFUNCTION(ValueConstructor<BiasParameters>::Construct), asCALL_CDECL_OBJLAST);
        engine->RegisterObjectBehaviour("BiasParameters", asBEHAVE_CONSTRUCT, "void f(float, float)",
            asFUNCTION((ValueConstructor<BiasParameters, float, float>::Construct)), asCALL_CDECL_OBJLAST);
        engine->RegisterObjectProperty("BiasParameters", "float constantBias", asOFFSET(BiasParameters, constantBias));
        engine->RegisterObjectProperty("BiasParameters", "float slopeScaledBias",
            asOFFSET(BiasParameters, slopeScaledBias));
    }
}

// The drawable classes of the steps between models and the octree, with the members the tests use.
const unsigned DRAWABLE_CONSTANTS[] = {DRAWABLE_GEOMETRY, DRAWABLE_LIGHT, DRAWABLE_ZONE, DRAWABLE_GEOMETRY2D,
    DRAWABLE_ANY, 0xffffffff, 0xffffffff};

void RegisterDrawableAndLight(asIScriptEngine* engine)
{
    const char* names[] = {"const uint DRAWABLE_GEOMETRY", "const uint DRAWABLE_LIGHT", "const uint DRAWABLE_ZONE",
        "const uint DRAWABLE_GEOMETRY2D", "const uint DRAWABLE_ANY", "const uint DEFAULT_VIEWMASK",
        "const uint DEFAULT_LIGHTMASK"};
    for (unsigned i = 0; i < 7; ++i)
        engine->RegisterGlobalProperty(names[i], const_cast<unsigned*>(&DRAWABLE_CONSTANTS[i]));
    BindComponentMembers<Drawable>(engine, "Drawable", true, true);
    engine->RegisterObjectMethod("Drawable", "void set_viewMask(uint)", asMETHOD(Drawable, SetViewMask),
        asCALL_THISCALL);
    BindComponentMembers<Light>(engine, "Light", true, true);
    BindSubclassCasts<Drawable, Light>(engine, "Drawable", "Light");
}

// Each class only when the step list does not register it yet.
void RegisterDrawableStepsIfMissing(asIScriptEngine* engine)
{
    if (!engine->GetTypeInfoByName("Drawable"))
        RegisterDrawableAndLight(engine);
    if (engine->GetTypeInfoByName("StaticModel"))
        return;
    BindComponentMembers<StaticModel>(engine, "StaticModel", true, true);
    BindSubclassCasts<Drawable, StaticModel>(engine, "Drawable", "StaticModel");
    engine->RegisterObjectMethod("StaticModel", "void set_model(Model@+)", asMETHOD(StaticModel, SetModel),
        asCALL_THISCALL);
}

}

// A script that writes a box model file of its own: 24 vertices with positions and normals, 36 16-bit indices,
// one geometry of one level, no morphs or bones, the bounding box and the one geometry centre.
const char* const BOX_MODEL_SCRIPT = R"(
void WriteBox(VectorBuffer& buf, float h)
{
    Array<Vector3> normals = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0),
        Vector3(0, 0, 1), Vector3(0, 0, -1)};
    buf.WriteFileID("KMDL");
    buf.WriteUInt(1);
    buf.WriteUInt(24);
    buf.WriteUInt(3);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    Array<uint16> indices;
    for (uint face = 0; face < 6; ++face)
    {
        Vector3 n = normals[face];
        Vector3 u(n.y, n.z, n.x);
        Vector3 v = n.CrossProduct(u);
        Array<Vector3> corners = {(n + u + v) * h, (n - u + v) * h, (n - u - v) * h, (n + u - v) * h};
        for (uint i = 0; i < 4; ++i)
        {
            buf.WriteVector3(corners[i]);
            buf.WriteVector3(n);
        }
        uint16 base = face * 4;
        // Front faces wind so that (b - a) x (c - a) points outwards.
        bool outwards = (corners[1] - corners[0]).CrossProduct(corners[2] - corners[0]).DotProduct(n) > 0;
        Array<uint16> order = outwards ? Array<uint16> = {0, 1, 2, 0, 2, 3} : Array<uint16> = {0, 2, 1, 0, 3, 2};
        for (uint i = 0; i < 6; ++i)
            indices.Push(base + order[i]);
    }
    buf.WriteUInt(1);
    buf.WriteUInt(36);
    buf.WriteUInt(2);
    for (uint i = 0; i < 36; ++i)
        buf.WriteUShort(indices[i]);
    buf.WriteUInt(1);
    buf.WriteUInt(0);
    buf.WriteUInt(1);
    buf.WriteFloat(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(36);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteBoundingBox(BoundingBox(Vector3(-h, -h, -h), Vector3(h, h, h)));
    buf.WriteVector3(Vector3(0, 0, 0));
}

Model@ LoadBox(float h)
{
    VectorBuffer buf;
    WriteBox(buf, h);
    buf.Seek(0);
    Model@ model = Model("Box");
    return model.Load(buf) ? model : null;
}
)";

void GraphicsContentScriptFixture::SetUp()
{
    context_ = new Context();
    context_->RegisterSubsystem(new FileSystem(context_));
    cache_ = new ResourceCache(context_);
    context_->RegisterSubsystem(cache_);
    RegisterSceneLibrary(context_);
    RegisterGraphicsLibrary(context_);
    script_ = new Script(context_);
    context_->RegisterSubsystem(script_);
    ASSERT_TRUE(cache_->AddResourceDir(String(temp_.Path().c_str())));
    // The default technique of new materials.
    temp_.WriteFile("Techniques/NoTexture.xml", "<technique><pass name=\"base\"/><pass name=\"light\"/></technique>");

    asIScriptEngine* engine = script_->GetScriptEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(std::string(script_->GetLastMessage().CString()), "");
    harness_ = std::make_unique<MorvekTest::ScriptHarness>(engine);
    ASSERT_TRUE(harness_->RegistrationOk());
    // From here on every engine message reaches the harness: a refused registration leaves one.
    harness_->CaptureMessages();
    if (!engine->GetTypeInfoByName("Material"))
    {
        RegisterEarlierStepsIfMissing(engine);
        BindMaterialScriptApi(engine);
        BindModelScriptApi(engine);
    }
    if (!engine->GetTypeInfoByName("Octree"))
    {
        BindDebugRendererScriptApi(engine);
        RegisterDrawableStepsIfMissing(engine);
        BindOctreeScriptApi(engine);
    }
    else
        RegisterDrawableStepsIfMissing(engine);
    registrationMessages_ = harness_->GetMessages();
}

void GraphicsContentScriptFixture::TearDown()
{
    cache_ = nullptr;
    script_ = nullptr;
    context_.Reset();
    // Last: the engine sends its messages to the harness until it is gone.
    harness_.reset();
}

}
