// A real engine context with the graphics classes, a resource directory and the script subsystem, for the
// script classes of materials, techniques, models, static models, the octree and debug drawing.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>

#include <Common/BoxModelScript.h>
#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

using RunResult = MorvekTest::ScriptRun;

class GraphicsContentScriptFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Build the code as a module and run its "void main()".
    RunResult Run(const std::string& code) { return harness_->Run(code); }
    bool Compiles(const std::string& code) { return harness_->Compiles(code); }
    /// Compiler messages of the last Run or Compiles.
    std::string Messages() const { return MorvekTest::Join(harness_->GetMessages()); }
    asIScriptEngine* Engine() const { return script_->GetScriptEngine(); }

    MorvekTest::TempDirectory temp_;
    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::ResourceCache* cache_ = nullptr;
    Morvek::Script* script_ = nullptr;
    /// The engine's last message after the script API was registered; empty when every registration succeeded.
    std::string registrationMessage_;

private:
    std::unique_ptr<MorvekTest::ScriptHarness> harness_;
};

using MorvekTest::BOX_MODEL_SCRIPT;

/// Script functions that touch every declaration of one group of classes once: "void TouchMaterialDeclarations()"
/// (materials, techniques, passes, models), "void TouchOctreeDeclarations()" (octree, ray query results, debug
/// drawing) and "void TouchStaticModelDeclarations()" (static models; needs BOX_MODEL_SCRIPT).
extern const char* const MATERIAL_DECLARATIONS;
extern const char* const OCTREE_DECLARATIONS;
extern const char* const STATIC_MODEL_DECLARATIONS;

/// Stop the test unless the run finished; shows the exception and the compiler's messages.
#define EXPECT_RUN(run) ASSERT_TRUE((run).Finished()) << (run).exception_ << MorvekTest::Join((run).messages_)

using MorvekTest::Join;
using MorvekTest::Split;

}
}
