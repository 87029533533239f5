// A context with the file system, resource cache, scene types and the script subsystem, script files in a
// temporary resource directory, and the Report functions for scripts.
#pragma once

#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

#include <gtest/gtest.h>

#include <angelscript.h>

#include <memory>
#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace ScriptSupport
{

class ScriptHostFixture : public ::testing::Test
{
protected:
    ScriptHostFixture() : context_(new Morvek::Context())
    {
        using namespace Morvek;
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        RegisterSceneLibrary(context_);
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        harness_ = std::make_unique<ScriptHarness>(script_->GetScriptEngine());
        EXPECT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        ScriptHarness::currentReports_ = &reports_;
    }

    ~ScriptHostFixture() override { ScriptHarness::currentReports_ = nullptr; }

    void Write(const std::string& name, const std::string& text) { dir_.WriteFile(name, text); }

    /// Write the text as a script file and load it through the cache.
    Morvek::ScriptFile* LoadScript(const std::string& name, const std::string& text)
    {
        Write(name, text);
        Morvek::ScriptFile* file = cache_->GetResource<Morvek::ScriptFile>(name.c_str());
        EXPECT_NE(file, nullptr) << script_->GetLastMessage().CString();
        return file;
    }

    /// One engine "Update" with the time step, as the frame loop sends it.
    void SendUpdate(float timeStep)
    {
        Morvek::VariantMap data;
        data[Morvek::Update::P_TIMESTEP] = timeStep;
        script_->SendEvent(Morvek::E_UPDATE, data);
    }

    TempDirectory dir_;
    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::ResourceCache* cache_ = nullptr;
    Morvek::Script* script_ = nullptr;
    std::unique_ptr<ScriptHarness> harness_;
    std::vector<std::string> reports_;
};

}
}
