// A material loaded in the background: its file is parsed on the loader thread, which also loads the techniques
// and textures it names, and the material is finished on the main thread once they are.
#include "RendererTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

using namespace MorvekTest;

TEST(MaterialThreaded, BackgroundLoadBringsItsTechniques)
{
    Thread::SetMainThread();
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    // A device object is enough for materials to read their files; no window is needed.
    context->RegisterSubsystem(new Graphics(context));
    context->RegisterSubsystem(new FileSystem(context));
    SharedPtr<ResourceCache> cache(new ResourceCache(context));
    context->RegisterSubsystem(cache);
    MorvekTest::TempDirectory dir;
    ASSERT_TRUE(cache->AddResourceDir(String(dir.Path().c_str())));
    ASSERT_TRUE(cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    dir.WriteFile("Materials/Far.xml", R"(<material>
        <technique name="Techniques/Unlit.xml" loddistance="0" />
        <technique name="Techniques/NoTextureAlpha.xml" loddistance="100" />
        <texture unit="normal" name="Textures/Missing.png" />
        <parameter name="MatDiffColor" value="0 1 0 1" />
        <cull value="cw" />
        </material>)");

    ASSERT_TRUE(cache->BackgroundLoadResource<Material>("Materials/Far.xml"));
    unsigned frame = 0;
    for (int i = 0; i < 5000 && cache->GetNumBackgroundLoadResources(); ++i)
    {
        VariantMap& eventData = context->GetEventDataMap();
        eventData[BeginFrame::P_FRAMENUMBER] = ++frame;
        eventData[BeginFrame::P_TIMESTEP] = 0.016f;
        cache->SendEvent(E_BEGINFRAME, eventData);
        Platform::Sleep(1);
    }
    ASSERT_EQ(cache->GetNumBackgroundLoadResources(), 0u);

    // The techniques were loaded in the background, before the material was finished.
    EXPECT_NE(cache->FindResource(Technique::GetTypeStatic(), StringHash("Techniques/Unlit.xml")), nullptr);
    EXPECT_NE(cache->FindResource(Technique::GetTypeStatic(), StringHash("Techniques/NoTextureAlpha.xml")), nullptr);
    auto* material =
        static_cast<Material*>(cache->FindResource(Material::GetTypeStatic(), StringHash("Materials/Far.xml")));
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->GetNumTechniques(), 2u);
    EXPECT_EQ(material->GetTechnique(0)->GetName(), "Techniques/NoTextureAlpha.xml");
    EXPECT_EQ(material->GetTechnique(1)->GetName(), "Techniques/Unlit.xml");
    EXPECT_EQ(material->GetTexture(TU_NORMAL), nullptr);
    EXPECT_EQ(material->GetShaderParameter("MatDiffColor"), Vector4(0, 1, 0, 1));
    EXPECT_EQ(material->GetShaderParameters().Size(), 6u);
    EXPECT_EQ(material->GetCullMode(), CULL_CW);
}
