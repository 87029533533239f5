// Scripts run against the graphics script API on a real context: the file system, the resource cache, the scene
// and graphics libraries and the script subsystem, with or without a graphics device.
#pragma once

#include <Common/GraphicsHarness.h>
#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

using MorvekTest::Join;
using MorvekTest::ScriptRun;
using MorvekTest::Split;

/// The subsystems and libraries scripts of the graphics area need, on a given context.
class ScriptEnvironment
{
public:
    void Create(Morvek::Context* context, const std::string& resourceDir);
    void Destroy();

    /// Build the code as a module and run its "void main()".
    ScriptRun Run(const std::string& code) { return harness_->Run(code); }
    /// Run the statements as the body of "void main()".
    ScriptRun RunBody(const std::string& body) { return Run("void main()\n{\n" + body + "\n}\n"); }
    /// Only build; true when the code compiled.
    bool Compiles(const std::string& code) { return harness_->Compiles(code); }
    bool BodyCompiles(const std::string& body) { return Compiles("void main()\n{\n" + body + "\n}\n"); }
    const std::vector<std::string>& Messages() const { return harness_->GetMessages(); }

    Morvek::ResourceCache* cache_ = nullptr;
    Morvek::Script* script_ = nullptr;
    /// What the script subsystem reported while registering the API.
    std::string registrationMessage_;

private:
    std::unique_ptr<MorvekTest::ScriptHarness> harness_;
};

/// A context without graphics device or renderer, as in a headless run.
class HeadlessScriptTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    MorvekTest::TempDirectory temp_;
    Morvek::SharedPtr<Morvek::Context> context_;
    ScriptEnvironment env_;
};

/// A context with a graphics device on the virtual display (no window until OpenWindow) and a renderer.
class DeviceScriptTest : public MorvekTest::GraphicsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    MorvekTest::TempDirectory temp_;
    ScriptEnvironment env_;
};

/// The script types an implicit cast of the type leads to.
std::set<std::string> ImplicitCastTargets(asIScriptEngine* engine, asITypeInfo* type);

/// Reports as one line, so that a failure shows every value.
inline std::string Bar(const std::vector<std::string>& reports)
{
    std::string text;
    for (size_t i = 0; i < reports.size(); ++i)
        text += (i ? "|" : "") + reports[i];
    return text;
}

/// Stop the test unless the run finished; shows the exception and the compiler's messages.
#define ASSERT_FINISHED(run) ASSERT_TRUE((run).Finished()) << (run).exception_ << "\n" << Join((run).messages_)

}
}
