// Script objects on nodes: the scene update of 10,000 script instances whose "void Update(float)" moves and
// turns their node or does nothing, against one script function that moves 10,000 plain nodes. The same
// workloads as Benchmarks/peer, without the frame loop around them.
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

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace Morvek;

namespace
{

// Mover moves and turns its node on every update, and Idler's update is empty. MovePlain does the
// same work as Mover, but over the nodes that AddPlain collected into the global plainNodes.
const char* benchmarkScript =
    "class Mover : ScriptObject\n"
    "{\n"
    "    void Update(float timeStep)\n"
    "    {\n"
    "        node.Translate(Vector3(0.0f, 0.0f, timeStep));\n"
    "        node.Yaw(timeStep * 10.0f);\n"
    "    }\n"
    "}\n"
    "class Idler : ScriptObject\n"
    "{\n"
    "    void Update(float timeStep) {}\n"
    "}\n"
    "Array<Node@> plainNodes;\n"
    "void AddPlain(Node@ node) { plainNodes.Push(node); }\n"
    "void MovePlain(float timeStep)\n"
    "{\n"
    "    for (uint i = 0; i < plainNodes.length; ++i)\n"
    "    {\n"
    "        Node@ moved = plainNodes[i];\n"
    "        moved.Translate(Vector3(0.0f, 0.0f, timeStep));\n"
    "        moved.Yaw(timeStep * 10.0f);\n"
    "    }\n"
    "}\n"
    "void Translate(Node@ moved, int n)\n"
    "{ Vector3 step(0.0f, 0.0f, 0.01f); for (int i = 0; i < n; ++i) moved.Translate(step); }\n"
    "void Yaw(Node@ moved, int n) { for (int i = 0; i < n; ++i) moved.Yaw(0.01f); }\n"
    "void Position(Node@ moved, int n)\n"
    "{ for (int i = 0; i < n; ++i) moved.position = moved.position; }\n"
    "void VectorAdd(Node@ moved, int n)\n"
    "{ Vector3 a(1, 2, 3); Vector3 b(3, 2, 1); for (int i = 0; i < n; ++i) a = a + b; }\n"
    "void QuaternionMul(Node@ moved, int n)\n"
    "{ Quaternion a(10, Vector3(0, 1, 0)); Quaternion b = a; for (int i = 0; i < n; ++i) "
    "b = b * a; }\n"
    "void Loop(Node@ moved, int n) { for (int i = 0; i < n; ++i) {} }\n";

// The node count for every benchmark here, and the items counted per iteration.
const int NUM_NODES = 10000;

struct ScriptScene
{
    ScriptScene()
    {
        context_ = new Context();
        // The file system and resource cache are registered before the scene library and the
        // script subsystem are set up.
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterSubsystem(new ResourceCache(context_));
        RegisterSceneLibrary(context_);
        script_ = new Script(context_);
        // Registered as a subsystem and kept here as a plain pointer, which Frame uses to send the
        // update event.
        context_->RegisterSubsystem(script_);
        file_ = new ScriptFile(context_);
        file_->SetName("Benchmark.as");
        // The source is read from memory: strlen bytes of benchmarkScript, without its terminator.
        MemoryBuffer source(benchmarkScript, static_cast<unsigned>(strlen(benchmarkScript)));
        file_->Load(source);
        scene_ = new Scene(context_);
    }

    // Creates NUM_NODES scene children, each with a ScriptInstance whose object is of the script
    // class className.
    void AddInstances(const char* className)
    {
        for (int i = 0; i < NUM_NODES; ++i)
        {
            Node* node = scene_->CreateChild("N" + String(i));
            node->CreateComponent<ScriptInstance>()->CreateObject(file_, className);
        }
    }

    // Makes one script call per node, and each call pushes that node onto plainNodes. Calling this
    // again would add another 10,000 nodes to the same array.
    void AddPlainNodes()
    {
        for (int i = 0; i < NUM_NODES; ++i)
        {
            VariantVector parameters;
            parameters.Push(Variant(scene_->CreateChild("N" + String(i))));
            file_->Execute("void AddPlain(Node@)", parameters);
        }
    }

    // Sends E_UPDATE with a 0.016 time step, filled into the context's shared event data map.
    void Frame()
    {
        VariantMap& data = context_->GetEventDataMap();
        data[Update::P_TIMESTEP] = 0.016f;
        script_->SendEvent(E_UPDATE, data);
    }

    SharedPtr<Context> context_;
    Script* script_;
    SharedPtr<ScriptFile> file_;
    SharedPtr<Scene> scene_;
};

void BM_ScriptInstanceUpdate(benchmark::State& state)
{
    ScriptScene setUp;
    setUp.AddInstances("Mover");
    // One untimed frame first, so that anything done only on the first update falls outside the
    // measurement.
    setUp.Frame();
    for (auto _ : state)
        setUp.Frame();
    state.SetItemsProcessed(state.iterations() * NUM_NODES);
}
BENCHMARK(BM_ScriptInstanceUpdate)->Unit(benchmark::kMillisecond);

void BM_ScriptInstanceEmptyUpdate(benchmark::State& state)
{
    ScriptScene setUp;
    setUp.AddInstances("Idler");
    setUp.Frame();
    for (auto _ : state)
        setUp.Frame();
    state.SetItemsProcessed(state.iterations() * NUM_NODES);
}
BENCHMARK(BM_ScriptInstanceEmptyUpdate)->Unit(benchmark::kMillisecond);

void BM_ScriptCentralLoop(benchmark::State& state)
{
    ScriptScene setUp;
    setUp.AddPlainNodes();
    VariantVector parameters;
    parameters.Push(Variant(0.016f));
    // Looked up once; every iteration then runs MovePlain over all 10,000 nodes with the same time
    // step that Frame sends.
    asIScriptFunction* function = setUp.file_->GetFunction("void MovePlain(float)");
    for (auto _ : state)
        setUp.file_->Execute(function, parameters);
    state.SetItemsProcessed(state.iterations() * NUM_NODES);
}
BENCHMARK(BM_ScriptCentralLoop)->Unit(benchmark::kMillisecond);

}
