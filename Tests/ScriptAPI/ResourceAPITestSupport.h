// A real engine context with the file system, the resource cache and the script subsystem, a resource
// directory on disk, and scripts that hand values back through Report.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>

#include <Common/TempDirectory.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ResourceAPITest
{

struct RunResult
{
    bool compiled_ = false;
    int state_ = -1;
    std::string exception_;
    std::vector<std::string> reports_;
    std::vector<std::string> messages_;

    bool Finished() const { return state_ == asEXECUTION_FINISHED; }
};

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
    void MessageCallback(const asSMessageInfo* msg);

    std::vector<std::string> messages_;
    unsigned moduleCounter_ = 0;
};

/// "a|b|c" as a vector, for comparing reports.
std::vector<std::string> Split(const std::string& text);
/// Lines joined with newlines, for failure messages.
std::string Join(const std::vector<std::string>& lines);

}
