/*
 * Runs a headless engine over a temporary resource directory that holds one script, and gives each
 * of 100 scene nodes a Walker object. After 60 frames it checks each object's update count, summed
 * time and node position against the scene's elapsed time. It then sets a tag and a leader handle
 * on every object, queues one delayed call, and saves the scene in binary and then XML form. Each
 * form is loaded into a fresh scene, where fields, positions, the handle and the queued call are
 * compared. Report output reaches the test only while ScriptHarness::currentReports_ points at a
 * live vector.
 */
#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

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

// Walker moves its node by velocity times the step on each update and counts both calls and summed
// time. Its leader handle is set from a component ID, and ReportLeader reports 0 while that handle
// is null.
const char* walkerScript =
    "class Walker : ScriptObject {\n"
    "  Vector3 velocity;\n"
    "  int updates = 0;\n"
    "  float travelled = 0.0f;\n"
    "  String tag;\n"
    "  ScriptInstance@ leader;\n"
    "  void Update(float timeStep) { node.Translate(velocity * timeStep); ++updates; travelled += timeStep; }\n"
    "  void ReportLeader() { uint id = 0; if (leader !is null) id = leader.id; Report(id); }\n"
    "  void Later() { Report(\"later \" + tag); }\n"
    "}\n";

}

TEST(ScriptInstanceEngine, HundredScriptObjectsMoveTheirNodesOverSixtyFrames)
{
    TempDirectory dir;
    std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "Data");
    std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "CoreData");
    // The script goes under Data and is then requested as plain "Walker.as", with the temporary
    // directory given as the resource prefix path.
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
    // Report is registered before the file is loaded, because the Walker script calls Report and
    // would not compile without it.
    ASSERT_TRUE(MorvekTest::ScriptHarness::RegisterReport(script->GetScriptEngine()));
    auto* file = context->GetSubsystem<ResourceCache>()->GetResource<ScriptFile>("Walker.as");
    ASSERT_NE(file, nullptr);

    SharedPtr<Scene> scene(new Scene(context));
    const unsigned count = 100;
    PODVector<Node*> nodes;
    for (unsigned i = 0; i < count; ++i)
    {
        Node* node = scene->CreateChild("Walker");
        // Node i starts at (0, i, 0) with velocity (1 + i, -0.5 i, 2). Node 2, for example, moves
        // at (3, -1, 2) units per second.
        node->SetPosition(Vector3(0.0f, static_cast<float>(i), 0.0f));
        auto* instance = node->CreateComponent<ScriptInstance>();
        ASSERT_TRUE(instance->CreateObject(file, "Walker"));
        // Script fields are set by name as attributes. A failed set, such as a misspelt field,
        // stops the test here.
        ASSERT_TRUE(instance->SetAttribute("velocity", Variant(Vector3(1.0f + i, -0.5f * i, 2.0f))));
        nodes.Push(node);
    }

    const unsigned frames = 60;
    for (unsigned frame = 0; frame < frames; ++frame)
        engine->RunFrame();

    // The checks compare against the scene's own elapsed time, not a fixed frame length.
    const float elapsed = scene->GetElapsedTime();
    EXPECT_GT(elapsed, 0.0f);
    for (unsigned i = 0; i < count; ++i)
    {
        auto* instance = nodes[i]->GetComponent<ScriptInstance>();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetAttribute("updates"), Variant(static_cast<int>(frames))) << i;
        // Every step the scene took reached the object.
        const float travelled = instance->GetAttribute("travelled").GetFloat();
        // Allows 1e-5 of float rounding for each of the 60 summed steps.
        EXPECT_NEAR(travelled, elapsed, 1e-5f * frames) << i;
        // Uses the object's own summed time, so a position error is not mixed with a timing error.
        // Each tolerance scales with 1 + |expected|.
        const Vector3 expected =
            Vector3(0.0f, static_cast<float>(i), 0.0f) + Vector3(1.0f + i, -0.5f * i, 2.0f) * travelled;
        const Vector3 position = nodes[i]->GetPosition();
        EXPECT_NEAR(position.x, expected.x, 1e-4f * (1.0f + std::fabs(expected.x))) << i;
        EXPECT_NEAR(position.y, expected.y, 1e-4f * (1.0f + std::fabs(expected.y))) << i;
        EXPECT_NEAR(position.z, expected.z, 1e-4f * (1.0f + std::fabs(expected.z))) << i;
    }

    // Saved and loaded in both forms, the scene keeps every object with its fields, handles and calls.
    PODVector<ScriptInstance*> instances;
    for (Node* node : nodes)
        instances.Push(node->GetComponent<ScriptInstance>());
    for (unsigned i = 0; i < count; ++i)
    {
        // Tags run "w0" to "w99". Every other object gets instance 0's component ID as its leader,
        // and ApplyAttributes follows the sets for each instance.
        ASSERT_TRUE(instances[i]->SetAttribute("tag", Variant(String("w") + String(i))));
        // The leader holds no handle to itself: that would keep it alive for ever.
        if (i > 0)
        {
            ASSERT_TRUE(instances[i]->SetAttribute("leader", Variant(static_cast<int>(instances[0]->GetID()))));
        }
        instances[i]->ApplyAttributes();
    }
    // Instance 7 gets a one-shot call after 0.25 s. It must survive saving, which is checked on
    // loaded child 7.
    instances[7]->DelayedExecute(0.25f, false, "void Later()");

    for (bool xml : {false, true})
    {
        SCOPED_TRACE(xml ? "XML" : "binary");
        VectorBuffer saved;
        // Each pass writes a fresh buffer and loads it into a new scene from a read view of that
        // buffer.
        ASSERT_TRUE(xml ? scene->SaveXML(saved) : scene->Save(saved));
        SharedPtr<Scene> loaded(new Scene(context));
        MemoryBuffer source(saved.GetBuffer());
        ASSERT_TRUE(xml ? loaded->LoadXML(source) : loaded->Load(source));
        // Loaded children are compared by index, so child i is taken to match nodes[i].
        ASSERT_EQ(loaded->GetNumChildren(), count);
        for (unsigned i = 0; i < count; ++i)
        {
            Node* node = loaded->GetChild(i);
            auto* instance = node->GetComponent<ScriptInstance>();
            ASSERT_NE(instance, nullptr) << i;
            ASSERT_NE(instance->GetScriptObject(), nullptr) << i;
            EXPECT_EQ(instance->GetClassName(), "Walker");
            EXPECT_EQ(instance->GetScriptFile(), file);
            // These fields must match exactly in both forms; only float-based values get a
            // tolerance.
            for (const char* name : {"updates", "tag", "leader"})
                EXPECT_EQ(instance->GetAttribute(name), instances[i]->GetAttribute(name)) << i << " " << name;
            // XML keeps six significant digits of a float.
            const float tolerance = xml ? 1e-5f : 0.0f;
            auto near = [&](const Vector3& a, const Vector3& b) {
                return std::fabs(a.x - b.x) <= tolerance * (1.0f + std::fabs(b.x)) &&
                    std::fabs(a.y - b.y) <= tolerance * (1.0f + std::fabs(b.y)) &&
                    std::fabs(a.z - b.z) <= tolerance * (1.0f + std::fabs(b.z));
            };
            EXPECT_TRUE(near(instance->GetAttribute("velocity").GetVector3(),
                instances[i]->GetAttribute("velocity").GetVector3()))
                << i;
            const float travelled = instances[i]->GetAttribute("travelled").GetFloat();
            // For binary the tolerance is 0, so summed time must come back bit for bit.
            EXPECT_NEAR(instance->GetAttribute("travelled").GetFloat(), travelled, tolerance * (1.0f + travelled)) << i;
            EXPECT_TRUE(near(node->GetPosition(), nodes[i]->GetPosition())) << i;
        }

        // The handle points at the loaded leader, and the queued call runs in the loaded scene.
        auto* loadedLeader = loaded->GetChild(0u)->GetComponent<ScriptInstance>();
        auto* follower = loaded->GetChild(5u)->GetComponent<ScriptInstance>();
        std::vector<std::string> reports;
        // Set before Execute so Report output lands in this vector. It is reset to nullptr before
        // the vector leaves scope.
        MorvekTest::ScriptHarness::currentReports_ = &reports;
        ASSERT_TRUE(follower->Execute("void ReportLeader()"));
        EXPECT_EQ(reports, std::vector<std::string>{std::to_string(loadedLeader->GetID())});
        reports.clear();
        ASSERT_EQ(loaded->GetChild(7u)->GetComponent<ScriptInstance>()->GetDelayedCalls().Size(), 1u);
        // A 0.5 s step passes the 0.25 s delay, so Later runs once and reports instance 7's tag,
        // "w7".
        loaded->Update(0.5f);
        EXPECT_EQ(reports, std::vector<std::string>{"later w7"});
        MorvekTest::ScriptHarness::currentReports_ = nullptr;
    }

    // The objects go before the engine and the context.
    scene.Reset();
    engine.Reset();
}
