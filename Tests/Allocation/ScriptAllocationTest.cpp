// Checks that the per-frame calls of script objects on nodes allocate nothing once warm, counting the script
// library's own allocations too.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/Script/ScriptInstance.h>

#include "AllocationTestSupport.h"

#include <angelscript.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace Morvek;

namespace
{

// Counts every allocation the script library makes through CountedAlloc; frees are not counted.
std::atomic<unsigned long> scriptAllocations{0};

void* CountedAlloc(size_t size)
{
    ++scriptAllocations;
    return std::malloc(size);
}

void CountedFree(void* p) { std::free(p); }

// Total allocations, that is, the engine-level count plus the script library's own.
unsigned long Allocations() { return MorvekTest::AllocationCount() + scriptAllocations.load(); }

// Mover travels along z and yaws in Update and shifts along x in PostUpdate; Idler's Update does
// nothing.
const char* moverScript =
    "class Mover : ScriptObject {\n"
    "  float travelled = 0.0f;\n"
    "  void Update(float timeStep) {\n"
    "    node.Translate(Vector3(0.0f, 0.0f, timeStep));\n"
    "    node.Yaw(timeStep * 10.0f);\n"
    "    travelled += timeStep;\n"
    "  }\n"
    "  void PostUpdate(float timeStep) { node.position = node.position + Vector3(timeStep, 0, 0); }\n"
    "}\n"
    "class Idler : ScriptObject { void Update(float timeStep) {} }\n";

}

TEST(ScriptAllocation, FramesOfScriptedNodesAllocateNothingOnceWarm)
{
    // Installed before any script engine exists, so every script allocation is counted. It is
    // reset only after the inner scope, once the context and script engine are gone.
    asSetGlobalMemoryFunctions(CountedAlloc, CountedFree);
    {
        SharedPtr<Context> context(new Context());
        context->RegisterSubsystem(new FileSystem(context));
        context->RegisterSubsystem(new ResourceCache(context));
        RegisterSceneLibrary(context);
        auto* script = new Script(context);
        context->RegisterSubsystem(script);
        SharedPtr<ScriptFile> file(new ScriptFile(context));
        file->SetName("Movers.as");
        MemoryBuffer source(moverScript, static_cast<unsigned>(strlen(moverScript)));
        ASSERT_TRUE(file->Load(source));
        SharedPtr<Scene> scene(new Scene(context));
        for (int i = 0; i < 200; ++i)
        {
            Node* node = scene->CreateChild("N" + String(i));
            // Nodes with i % 4 nonzero get a Mover, so 150 Movers run; N0, N4 and the other
            // multiples of four get Idlers.
            ASSERT_TRUE(node->CreateComponent<ScriptInstance>()->CreateObject(file, i % 4 ? "Mover" : "Idler"));
        }

        const auto frames = [&](int count) {
            const unsigned long before = Allocations();
            for (int i = 0; i < count; ++i)
            {
                VariantMap& data = script->GetEventDataMap();
                data[Update::P_TIMESTEP] = 0.016f;
                script->SendEvent(E_UPDATE, data);
            }
            return Allocations() - before;
        };
        // Two unmeasured frames let the script calls warm up.
        frames(2);
        EXPECT_EQ(0u, frames(50));
        // Fifty-two updates of 0.016 add 0.832 of translation to N1, and the yaw stays small, so
        // its distance exceeds 0.5.
        EXPECT_GT(scene->GetChild("N1")->GetPosition().Length(), 0.5f);
        // N0 holds an Idler, so it never leaves the origin.
        EXPECT_EQ(scene->GetChild("N0")->GetPosition(), Vector3::ZERO);
    }
    asResetGlobalMemoryFunctions();
}
