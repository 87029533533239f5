/*
 * Measures the costs of AngelScript calls and array growth. Each benchmark builds its own
 * ScriptSetUp, which creates an engine context and a Script subsystem and registers two native
 * increment functions. It then builds a module "bench" from five small script functions and
 * creates one script context that is reused for every call. Run looks a function up by
 * declaration, passes n as its only argument and executes it. The benchmarks compare native array
 * insertion, a script-side Push and std::vector, and script-to-native calls through the native and
 * generic conventions. An empty script loop serves as the baseline, and the last benchmark
 * measures one native-to-script call.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptArray.h>

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <vector>

using namespace Morvek;

namespace
{

// Shared by both increment functions, so each script call has a side effect.
int nativeCounter = 0;
void NativeIncrement() { ++nativeCounter; }
// The generic convention hands the function an asIScriptGeneric instead of its arguments; this one
// has none to read.
void GenericIncrement(asIScriptGeneric*) { ++nativeCounter; }

struct ScriptSetUp
{
    // context_ is declared before script_, so it is already built when script_ receives it.
    ScriptSetUp() : context_(new Context()), script_(new Script(context_))
    {
        asIScriptEngine* engine = script_->GetScriptEngine();
        engine->RegisterGlobalFunction("void NativeIncrement()", asFUNCTION(NativeIncrement), asCALL_CDECL);
        engine->RegisterGlobalFunction("void GenericIncrement()", asFUNCTION(GenericIncrement), asCALL_GENERIC);
        // asGM_ALWAYS_CREATE discards any earlier module named "bench", so each set-up starts from
        // a fresh build.
        module_ = engine->GetModule("bench", asGM_ALWAYS_CREATE);
        module_->AddScriptSection("bench",
            "int counter;\n"
            "void Empty() { ++counter; }\n"
            "void CallNative(int n) { for (int i = 0; i < n; ++i) NativeIncrement(); }\n"
            "void CallGeneric(int n) { for (int i = 0; i < n; ++i) GenericIncrement(); }\n"
            "void Loop(int n) { for (int i = 0; i < n; ++i) {} }\n"
            "void Push(int n) { Array<int> a; for (int i = 0; i < n; ++i) a.Push(i); }\n");
        module_->Build();
        // A single script context, prepared again on every Run, so creating contexts stays out of
        // the timed loops.
        scriptContext_ = engine->CreateContext();
    }
    ~ScriptSetUp() { scriptContext_->Release(); }

    // The function lookup by declaration happens on every call and so counts in the timing. Every
    // function run this way takes the int n as argument 0.
    void Run(const char* decl, int n)
    {
        scriptContext_->Prepare(module_->GetFunctionByDecl(decl));
        scriptContext_->SetArgDWord(0, n);
        scriptContext_->Execute();
    }

    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
    asIScriptModule* module_;
    asIScriptContext* scriptContext_;
};

void BM_ArrayPush100k(benchmark::State& state)
{
    ScriptSetUp setUp;
    // The engine's registered type for Array<int>, which CScriptArray::Create needs in order to
    // build the same array the script uses.
    asITypeInfo* type = setUp.script_->GetScriptEngine()->GetTypeInfoByDecl("Array<int>");
    for (auto _ : state)
    {
        CScriptArray* array = CScriptArray::Create(type);
        for (int i = 0; i < 100000; ++i)
            array->InsertLast(&i);
        benchmark::DoNotOptimize(array->At(99999));
        // Released within the iteration, so each pass starts from an empty array and pays for
        // every growth step again.
        array->Release();
    }
}
BENCHMARK(BM_ArrayPush100k);

void BM_ScriptArrayPush100k(benchmark::State& state)
{
    ScriptSetUp setUp;
    for (auto _ : state)
        setUp.Run("void Push(int)", 100000);
}
BENCHMARK(BM_ScriptArrayPush100k);

void BM_StdVectorPush100k(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> vector;
        for (int i = 0; i < 100000; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(BM_StdVectorPush100k);

// Script to native: a script loop of 10,000 native calls (minus the empty loop, see BM_ScriptLoop).
void BM_ScriptToNativeCall(benchmark::State& state)
{
    ScriptSetUp setUp;
    for (auto _ : state)
        setUp.Run("void CallNative(int)", 10000);
    // Each iteration makes 10,000 native calls, so items per second is counted as calls per
    // second.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ScriptToNativeCall);

// The same empty function through the script library's generic calling convention.
void BM_ScriptToGenericCall(benchmark::State& state)
{
    ScriptSetUp setUp;
    for (auto _ : state)
        setUp.Run("void CallGeneric(int)", 10000);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ScriptToGenericCall);

void BM_ScriptLoop(benchmark::State& state)
{
    ScriptSetUp setUp;
    for (auto _ : state)
        setUp.Run("void Loop(int)", 10000);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ScriptLoop);

// Native to script: prepare and execute one script function.
void BM_NativeToScriptCall(benchmark::State& state)
{
    ScriptSetUp setUp;
    // Looked up once before the loop, so only Prepare and Execute are timed.
    asIScriptFunction* function = setUp.module_->GetFunctionByDecl("void Empty()");
    for (auto _ : state)
    {
        setUp.scriptContext_->Prepare(function);
        setUp.scriptContext_->Execute();
    }
}
BENCHMARK(BM_NativeToScriptCall);

}
