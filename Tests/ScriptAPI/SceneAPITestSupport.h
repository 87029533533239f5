// A real engine context with the file system, the resource cache, the scene library and the script subsystem,
// two test components registered for scripts, and scripts that hand values back through Report.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Script/Script.h>

#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

/// A component with attributes of its own, registered for scripts through the component family as "Mover".
class Mover : public Morvek::Component
{
    MORVEK_OBJECT(Mover, Component);

public:
    explicit Mover(Morvek::Context* context) : Component(context) {}
    static void RegisterObject(Morvek::Context* context);

    float speed_ = 1.0f;
    Morvek::String label_;
};

/// A second component class, known to scripts only as Component.
class Marker : public Morvek::Component
{
    MORVEK_OBJECT(Marker, Component);

public:
    explicit Marker(Morvek::Context* context) : Component(context) {}
    static void RegisterObject(Morvek::Context* context);
};

struct RunResult
{
    bool compiled_ = false;
    int state_ = -1;
    std::string exception_;
    std::vector<std::string> reports_;
    std::vector<std::string> messages_;

    bool Finished() const { return state_ == asEXECUTION_FINISHED; }
};

class SceneScriptFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Build the code as a module and run its "void main()".
    RunResult Run(const std::string& code);
    /// Path of a name in the resource directory.
    std::string PathOf(const std::string& name) const { return temp_ / name; }
    /// Text of the resource directory's path, for embedding in scripts.
    std::string Dir() const { return temp_.Path(); }
    asIScriptEngine* Engine() const { return script_->GetScriptEngine(); }

    MorvekTest::TempDirectory temp_;
    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::ResourceCache* cache_ = nullptr;
    Morvek::Script* script_ = nullptr;

private:
    void MessageCallback(const asSMessageInfo* msg);

    std::vector<std::string> messages_;
    unsigned moduleCounter_ = 0;
};

using MorvekTest::Join;
using MorvekTest::Split;

}
}
