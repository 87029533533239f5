// A real engine context with the file system, the resource cache and the script subsystem, a resource
// directory on disk, and scripts that hand values back through Report.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>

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

class ResourceScriptFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Build the code as a module and run its "void main()".
    RunResult Run(const std::string& code);
    /// Only build; true when the code compiled.
    bool Compiles(const std::string& code);
    /// Path of a name in the resource directory.
    std::string PathOf(const std::string& name) const { return temp_ / name; }
    /// Text of the resource directory's path, for embedding in scripts.
    std::string Dir() const { return temp_.Path(); }

    MorvekTest::TempDirectory temp_;
    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::ResourceCache* cache_ = nullptr;
    Morvek::Script* script_ = nullptr;

private:
    std::unique_ptr<MorvekTest::ScriptHarness> harness_;
};

/// Stop the test unless the run finished; shows the exception and the compiler's messages.
#define EXPECT_RUN(run) ASSERT_TRUE((run).Finished()) << (run).exception_ << MorvekTest::Join((run).messages_)

using MorvekTest::Join;
using MorvekTest::Split;

}
}
