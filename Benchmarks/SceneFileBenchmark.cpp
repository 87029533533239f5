// Scene files of 100,000 nodes: binary and XML loading and saving, against the raw read of the same
// file and pugixml's parse of the same text; and the worst case of naming an unknown type hash.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/UnknownComponent.h>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <filesystem>
#include <string>

using namespace Morvek;

namespace
{

// A component with a handful of typical attributes.
class Marker : public Component
{
    // Declares the type with Component as its base class for the engine's object system.
    MORVEK_OBJECT(Marker, Component);

public:
    explicit Marker(Context* context) : Component(context) {}
    // Registers the factory and the four attributes with their defaults. This must run before the
    // scene is built and saved, so that markers can be created and their attributes are written
    // and read back.
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Marker>();
        MORVEK_ATTRIBUTE("Radius", float, radius_, 1.0f, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Color", Color, color_, Color::WHITE, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Label", String, label_, String::EMPTY, AM_DEFAULT);
        // The value stored here is a group node's ID, set in SceneFiles, so each marker's
        // attribute refers to another node in the same scene.
        MORVEK_ATTRIBUTE("Target", int, target_, 0, AM_DEFAULT | AM_NODEID);
    }

    float radius_ = 1.0f;
    Color color_;
    String label_;
    int target_ = 0;
};

// Each group is one node plus children numbered 1 to 99, so 1,000 x 100 = 100,000 nodes in all.
const int NUM_GROUPS = 1000;
const int NODES_PER_GROUP = 100;

// 1,000 groups of a node with 99 children (100,000 nodes); every tenth node carries a marker that
// points at its group.
struct SceneFiles
{
    // Builds the scene once, serialises it to binary and to XML, and writes both forms to
    // temporary files. The load benchmarks read those files, and the save benchmarks report the
    // same byte counts.
    SceneFiles()
    {
        context_ = new Context();
        RegisterSceneLibrary(context_);
        Marker::RegisterObject(context_);
        scene_ = new Scene(context_);
        for (int g = 0; g < NUM_GROUPS; ++g)
        {
            Node* group = scene_->CreateChild("Group " + String(g));
            // Groups are spread along x by their index, e.g. group 7 sits at x = 7.
            group->SetPosition(Vector3(static_cast<float>(g), 0.0f, 0.0f));
            for (int i = 1; i < NODES_PER_GROUP; ++i)
            {
                Node* node = group->CreateChild("Item " + String(i));
                // Child i sits at y = i, z = 1.5 and is turned by i about the up axis, so no two
                // children in a group share a transform.
                node->SetTransform(Vector3(0.0f, static_cast<float>(i), 1.5f),
                    Quaternion(static_cast<float>(i), Vector3::UP));
                // Only i = 10, 20, ..., 90 qualify: 9 markers per group, 9,000 in the scene.
                if (i % 10 == 0)
                {
                    auto* marker = node->CreateComponent<Marker>();
                    marker->radius_ = 0.5f * static_cast<float>(i);
                    marker->label_ = "marker";
                    marker->target_ = static_cast<int>(group->GetID());
                }
            }
        }

        VectorBuffer binary;
        scene_->Save(binary);
        // Kept to report file sizes and as the bytes written to disk below.
        binary_ = binary.GetBuffer();
        VectorBuffer xml;
        scene_->SaveXML(xml);
        xml_ = xml.GetBuffer();

        // Fixed names in the temporary directory, so every run writes over the files of the one
        // before.
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        binaryPath_ = (dir / "MorvekSceneFileBenchmark.bin").string().c_str();
        xmlPath_ = (dir / "MorvekSceneFileBenchmark.xml").string().c_str();
        File(context_, binaryPath_, FILE_WRITE).Write(binary_.Buffer(), binary_.Size());
        File(context_, xmlPath_, FILE_WRITE).Write(xml_.Buffer(), xml_.Size());
    }

    // Runs at static destruction, because the only instance is the function-local static in
    // Files().
    ~SceneFiles()
    {
        std::filesystem::remove(binaryPath_.CString());
        std::filesystem::remove(xmlPath_.CString());
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    PODVector<unsigned char> binary_;
    PODVector<unsigned char> xml_;
    String binaryPath_;
    String xmlPath_;
};

// The first benchmark to call this pays for building the 100,000-node scene, outside its timed
// loop; every later benchmark reuses the same scene and files.
SceneFiles& Files()
{
    static SceneFiles files;
    return files;
}

// The whole file into memory, as any loader must do first.
PODVector<unsigned char> ReadWholeFile(Context* context, const String& path)
{
    File file(context, path, FILE_READ);
    // Sized from the file's length so that one Read fills it.
    PODVector<unsigned char> bytes(file.GetSize());
    file.Read(bytes.Buffer(), bytes.Size());
    return bytes;
}

}

static void SceneFileSaveBinary100k(benchmark::State& state)
{
    SceneFiles& files = Files();
    VectorBuffer dest;
    for (auto _ : state)
    {
        // Emptied each iteration, so every pass writes one scene instead of appending to the last.
        dest.Clear();
        files.scene_->Save(dest);
    }
    // The size of the save made during set-up, which is the same scene this loop saves.
    state.counters["bytes"] = static_cast<double>(files.binary_.Size());
}
BENCHMARK(SceneFileSaveBinary100k)->Unit(benchmark::kMillisecond);

static void SceneFileLoadBinary100k(benchmark::State& state)
{
    SceneFiles& files = Files();
    // A scene of its own, so loading never touches files.scene_, which the save benchmarks use.
    SharedPtr<Scene> scene(new Scene(files.context_));
    for (auto _ : state)
    {
        // The file is opened inside the loop, so the timing includes the same read that
        // SceneFileRawReadBinary100k measures alone.
        File file(files.context_, files.binaryPath_, FILE_READ);
        if (!scene->Load(file))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(SceneFileLoadBinary100k)->Unit(benchmark::kMillisecond);

static void SceneFileRawReadBinary100k(benchmark::State& state)
{
    SceneFiles& files = Files();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWholeFile(files.context_, files.binaryPath_).Size());
}
BENCHMARK(SceneFileRawReadBinary100k)->Unit(benchmark::kMillisecond);

static void SceneFileSaveXML100k(benchmark::State& state)
{
    SceneFiles& files = Files();
    VectorBuffer dest;
    for (auto _ : state)
    {
        dest.Clear();
        files.scene_->SaveXML(dest);
    }
    state.counters["bytes"] = static_cast<double>(files.xml_.Size());
}
BENCHMARK(SceneFileSaveXML100k)->Unit(benchmark::kMillisecond);

static void SceneFileLoadXML100k(benchmark::State& state)
{
    SceneFiles& files = Files();
    SharedPtr<Scene> scene(new Scene(files.context_));
    for (auto _ : state)
    {
        File file(files.context_, files.xmlPath_, FILE_READ);
        if (!scene->LoadXML(file))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(SceneFileLoadXML100k)->Unit(benchmark::kMillisecond);

// The floor of an XML load: reading the file and letting pugixml parse it, building no scene.
static void SceneFileRawReadAndPugixmlParse100k(benchmark::State& state)
{
    SceneFiles& files = Files();
    for (auto _ : state)
    {
        PODVector<unsigned char> bytes = ReadWholeFile(files.context_, files.xmlPath_);
        pugi::xml_document document;
        // DoNotOptimize on the parse status keeps the parse from being removed, since nothing else
        // reads the document.
        benchmark::DoNotOptimize(document.load_buffer(bytes.Buffer(), bytes.Size()).status);
    }
}
BENCHMARK(SceneFileRawReadAndPugixmlParse100k)->Unit(benchmark::kMillisecond);

// A hash that no name of up to five letters has: the whole search runs. Every iteration takes a
// new hash, as the results are cached.
static void SceneFileUnknownTypeNameWorstCase(benchmark::State& state)
{
    // Wrapping unsigned addition of a fixed step gives a new hash on each of the iterations.
    unsigned hash = 0x9e3779b9u;
    unsigned misses = 0;
    for (auto _ : state)
    {
        hash += 0x6d2b79f5u;
        // The comparison uses the derived name, so the search cannot be skipped; misses is then
        // reported so the result is used.
        if (UnknownComponent::DeriveTypeName(StringHash(hash)) == "ZZZZZ")
            ++misses;
    }
    state.counters["misses"] = static_cast<double>(misses);
}
BENCHMARK(SceneFileUnknownTypeNameWorstCase)->Unit(benchmark::kMillisecond);
