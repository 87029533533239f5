#include "GraphicsContentAPITestSupport.h"

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/BiasParameters.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>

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

}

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
