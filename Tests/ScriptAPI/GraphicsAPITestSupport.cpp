/*
 * Builds the script environment the graphics script tests share, and the two fixtures that own
 * one. HeadlessScriptTest makes a bare context. DeviceScriptTest builds on the graphics fixture
 * and adds the core data directory and a renderer. ScriptEnvironment::Create needs a live context
 * and registers the file system, cache, libraries and script subsystem in that order. Destroy only
 * drops the raw pointers, because the context owns the subsystems.
 */
#include "GraphicsAPITestSupport.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

// Collects the names of the types that the type's opImplCast methods return, so a test can compare
// them as a set; two casts to the same type fold into one entry.
std::set<std::string> ImplicitCastTargets(asIScriptEngine* engine, asITypeInfo* type)
{
    std::set<std::string> targets;
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
    {
        asIScriptFunction* method = type->GetMethodByIndex(i);
        if (std::string(method->GetName()) != "opImplCast")
            continue;
        // Primitive return types have no type info, so the null result here skips them.
        if (asITypeInfo* target = engine->GetTypeInfoById(method->GetReturnTypeId()))
            targets.insert(target->GetName());
    }
    return targets;
}

void ScriptEnvironment::Create(Context* context, const std::string& resourceDir)
{
    // A context that already has a file system keeps it instead of getting a second one.
    if (!context->GetSubsystem<FileSystem>())
        context->RegisterSubsystem(new FileSystem(context));
    cache_ = new ResourceCache(context);
    context->RegisterSubsystem(cache_);
    ASSERT_TRUE(cache_->AddResourceDir(String(resourceDir.c_str())));
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    script_ = new Script(context);
    context->RegisterSubsystem(script_);
    ASSERT_NE(script_->GetScriptEngine(), nullptr);
    // Read before the harness exists, so the text reflects API registration alone.
    registrationMessage_ = script_->GetLastMessage().CString();
    harness_ = std::make_unique<MorvekTest::ScriptHarness>(script_->GetScriptEngine());
    ASSERT_TRUE(harness_->RegistrationOk());
    // From here on the test sees the compiler's messages.
    harness_->CaptureMessages();
}

void ScriptEnvironment::Destroy()
{
    cache_ = nullptr;
    script_ = nullptr;
}

void HeadlessScriptTest::SetUp()
{
    context_ = new Context();
    env_.Create(context_, temp_.Path());
}

void HeadlessScriptTest::TearDown()
{
    env_.Destroy();
    // Destroy runs first, so the environment keeps no pointers into subsystems that the context's
    // release frees.
    context_.Reset();
}

void DeviceScriptTest::SetUp()
{
    MorvekTest::GraphicsTest::SetUp();
    if (HasFatalFailure())
        return;
    env_.Create(context_, temp_.Path());
    // The renderer's default resources.
    ASSERT_TRUE(env_.cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    context_->RegisterSubsystem(new Renderer(context_));
}

void DeviceScriptTest::TearDown()
{
    env_.Destroy();
    // The script engine goes while the harness that receives its messages lives.
    context_->RemoveSubsystem<Script>();
    context_->RemoveSubsystem<Renderer>();
    MorvekTest::GraphicsTest::TearDown();
}

}
}
