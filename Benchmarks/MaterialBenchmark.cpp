// Loading a material file of 16 parameters and 4 cached textures against pugixml's parse of the same text, and
// setting a shader parameter, which refreshes the parameter hash over the whole set.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

using namespace Morvek;

namespace
{

// A device object without a window is enough: materials read their files only when one exists.
struct MaterialSetup
{
    MaterialSetup()
    {
        Thread::SetMainThread();
        context_ = new Context();
        RegisterSceneLibrary(context_);
        context_->RegisterSubsystem(new Graphics(context_));
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        for (int i = 0; i < 4; ++i)
        {
            SharedPtr<Texture2D> texture(new Texture2D(context_));
            texture->SetName("Textures/Bench" + String(i) + ".png");
            cache_->AddManualResource(texture);
        }

        text_ = "<material>\n    <technique name=\"Techniques/Textured.xml\" />\n";
        const char* units[] = {"diffuse", "normal", "specular", "emissive"};
        for (int i = 0; i < 4; ++i)
            text_ += String("    <texture unit=\"") + units[i] + "\" name=\"Textures/Bench" + String(i) + ".png\" />\n";
        const char* values[] = {"1 0.5 0.25 1", "0.5 0.5 0.5", "0.25", "1 2"};
        for (int i = 0; i < 16; ++i)
            text_ += "    <parameter name=\"Parameter" + String(i) + "\" value=\"" + values[i % 4] + "\" />\n";
        text_ += "    <cull value=\"ccw\" />\n    <shadowcull value=\"ccw\" />\n";
        text_ += "    <depthbias constant=\"0\" slopescaled=\"0\" />\n</material>\n";
    }

    SharedPtr<Context> context_;
    SharedPtr<ResourceCache> cache_;
    String text_;
};

MaterialSetup& Setup()
{
    static MaterialSetup setup;
    return setup;
}

void BM_MaterialLoadFile(benchmark::State& state)
{
    MaterialSetup& setup = Setup();
    for (auto _ : state)
    {
        SharedPtr<Material> material(new Material(setup.context_));
        MemoryBuffer source(setup.text_.CString(), setup.text_.Length());
        if (!material->Load(source) || material->GetNumUsedTextureUnits() != 4 ||
            material->GetShaderParameters().Size() != 22)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(material.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * setup.text_.Length());
}
BENCHMARK(BM_MaterialLoadFile)->Unit(benchmark::kMicrosecond);

// The floor: the same text parsed by pugixml into a document, nothing built from it.
void BM_MaterialPugixmlParse(benchmark::State& state)
{
    MaterialSetup& setup = Setup();
    for (auto _ : state)
    {
        pugi::xml_document document;
        if (!document.load_buffer(setup.text_.CString(), setup.text_.Length()))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.first_child().internal_object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * setup.text_.Length());
}
BENCHMARK(BM_MaterialPugixmlParse)->Unit(benchmark::kMicrosecond);

// The material's own share: the parsed document applied to a material (techniques, textures, parameters).
void BM_MaterialLoadElement(benchmark::State& state)
{
    MaterialSetup& setup = Setup();
    SharedPtr<XMLFile> xml(new XMLFile(setup.context_));
    if (!xml->FromString(setup.text_))
        state.SkipWithError("parse failed");
    SharedPtr<Material> material(new Material(setup.context_));
    for (auto _ : state)
    {
        if (!material->Load(xml->GetRoot()))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_MaterialLoadElement)->Unit(benchmark::kMicrosecond);

// One parameter changed in a set of 6 defaults and 16 more: stores the value and hashes all 22.
void BM_MaterialSetShaderParameter(benchmark::State& state)
{
    MaterialSetup& setup = Setup();
    SharedPtr<Material> material(new Material(setup.context_));
    for (int i = 0; i < 16; ++i)
        material->SetShaderParameter("Parameter" + String(i), Vector4(1.0f, 0.5f, 0.25f, 1.0f));
    const String name("MatDiffColor");
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        material->SetShaderParameter(name, Vector4(value, 1.0f, 1.0f, 1.0f));
        benchmark::DoNotOptimize(material->GetParameterHash());
    }
}
BENCHMARK(BM_MaterialSetShaderParameter)->Unit(benchmark::kNanosecond);

}
