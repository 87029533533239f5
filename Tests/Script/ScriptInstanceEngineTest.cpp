#include "ScriptHarness.h"
#include <Common/TempDirectory.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/Script/ScriptInstance.h>

#include <gtest/gtest.h>

#include <angelscript.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace Morvek;
using MorvekTest::TempDirectory;

namespace
{

const char* walkerScript =
    "class Walker : ScriptObject {\n"
    "  Vector3 velocity;\n"
    "  int updates = 0;\n"
    "  float travelled = 0.0f;\n"
    "  void Update(float timeStep) { node.Translate(velocity * timeStep); ++updates; travelled += timeStep; }\n"
    "}\n";

}

TEST(ScriptInstanceEngine, HundredScriptObjectsMoveTheirNodesOverSixtyFrames)
{
    TempDirectory dir;
    std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "Data");
    std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "CoreData");
    dir.WriteFile("Data/Walker.as", walkerScript);

    SharedPtr<Context> context(new Context());
    SharedPtr<Engine> engine(new Engine(context));
    VariantMap parameters;
    parameters["Headless"] = true;
    parameters["WorkerThreads"] = false;
    parameters["ResourcePrefixPath"] = String(dir.Path().c_str());
    ASSERT_TRUE(engine->Initialize(parameters));
    engine->SetMaxFps(0);

    auto* script = new Script(context);
    context->RegisterSubsystem(script);
    auto* file = context->GetSubsystem<ResourceCache>()->GetResource<ScriptFile>("Walker.as");
    ASSERT_NE(file, nullptr);

    SharedPtr<Scene> scene(new Scene(context));
    const unsigned count = 100;
    PODVector<Node*> nodes;
    for (unsigned i = 0; i < count; ++i)
    {
        Node* node = scene->CreateChild("Walker");
        node->SetPosition(Vector3(0.0f, static_cast<float>(i), 0.0f));
        auto* instance = node->CreateComponent<ScriptInstance>();
        ASSERT_TRUE(instance->CreateObject(file, "Walker"));
        ASSERT_TRUE(instance->SetAttribute("velocity", Variant(Vector3(1.0f + i, -0.5f * i, 2.0f))));
        nodes.Push(node);
    }

    const unsigned frames = 60;
    for (unsigned frame = 0; frame < frames; ++frame)
        engine->RunFrame();

    const float elapsed = scene->GetElapsedTime();
    EXPECT_GT(elapsed, 0.0f);
    for (unsigned i = 0; i < count; ++i)
    {
        auto* instance = nodes[i]->GetComponent<ScriptInstance>();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetAttribute("updates"), Variant(static_cast<int>(frames))) << i;
        // Every step the scene took reached the object.
        const float travelled = instance->GetAttribute("travelled").GetFloat();
        EXPECT_NEAR(travelled, elapsed, 1e-5f * frames) << i;
        const Vector3 expected = Vector3(0.0f, static_cast<float>(i), 0.0f) + Vector3(1.0f + i, -0.5f * i, 2.0f) * travelled;
        const Vector3 position = nodes[i]->GetPosition();
        EXPECT_NEAR(position.x, expected.x, 1e-4f * (1.0f + std::fabs(expected.x))) << i;
        EXPECT_NEAR(position.y, expected.y, 1e-4f * (1.0f + std::fabs(expected.y))) << i;
        EXPECT_NEAR(position.z, expected.z, 1e-4f * (1.0f + std::fabs(expected.z))) << i;
    }

    // The objects go before the engine and the context.
    scene.Reset();
    engine.Reset();
}
