#include "GraphicsContentAPITestSupport.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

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
    // A refused registration leaves its message and invalidates the whole configuration.
    registrationMessage_ = script_->GetLastMessage().CString();
    harness_ = std::make_unique<MorvekTest::ScriptHarness>(engine);
    ASSERT_TRUE(harness_->RegistrationOk());
    // From here on the test sees the compiler's messages.
    harness_->CaptureMessages();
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
}
