/*
 * Builds and tears down the fixture's engine: a context with the file system, resource cache and
 * script subsystem, the temporary directory registered as a resource directory, and a script
 * harness on the script engine, to which Run and Compiles forward.
 */
#include "ResourceAPITestSupport.h"

using namespace Morvek;

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

void ResourceScriptFixture::SetUp()
{
    context_ = new Context();
    context_->RegisterSubsystem(new FileSystem(context_));
    cache_ = new ResourceCache(context_);
    context_->RegisterSubsystem(cache_);
    script_ = new Script(context_);
    context_->RegisterSubsystem(script_);
    ASSERT_TRUE(cache_->AddResourceDir(String(temp_.Path().c_str())));

    ASSERT_NE(script_->GetScriptEngine(), nullptr);
    harness_ = std::make_unique<MorvekTest::ScriptHarness>(script_->GetScriptEngine());
    ASSERT_TRUE(harness_->RegistrationOk());
    // From here on the test sees the compiler's messages.
    harness_->CaptureMessages();
}

void ResourceScriptFixture::TearDown()
{
    // The raw pointers are cleared before releasing the context that the subsystems were
    // registered with.
    cache_ = nullptr;
    script_ = nullptr;
    context_.Reset();
    // Last: the engine sends its messages here until it is gone.
    harness_.reset();
}

bool ResourceScriptFixture::Compiles(const std::string& code) { return harness_->Compiles(code); }

RunResult ResourceScriptFixture::Run(const std::string& code) { return harness_->Run(code); }

}
}
