// Scene and node files of any content, binary and XML: loaded as a whole scene or instantiated into a scene that
// already has an octree and a static model with the engine's own models and materials, then updated for a few
// frames, queried by frustum, sphere and ray, saved in both forms and loaded again. Nothing may crash, leak, report
// to a sanitizer or run away with time or memory. The first byte picks the form and the way in (bit 0: XML,
// bit 1: instantiate); seed with saved scenes (MORVEK_FUZZ_WRITE_SEEDS=dir writes a few and exits).
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Scene.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace Morvek;

namespace
{

Context* MakeContext()
{
    Thread::SetMainThread();
    auto* context = new Context();
    context->AddRef();
    RegisterSceneLibrary(context);
    RegisterResourceLibrary(context);
    RegisterGraphicsLibrary(context);
    context->RegisterSubsystem(new FileSystem(context));
    auto* cache = new ResourceCache(context);
    context->RegisterSubsystem(cache);
    cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
    return context;
}

/// A scene with an octree and a box model of the engine's data, as a game's would be before it instantiates.
SharedPtr<Scene> MakeScene(Context* context)
{
    SharedPtr<Scene> scene(new Scene(context));
    scene->CreateComponent<Octree>();
    auto* cache = context->GetSubsystem<ResourceCache>();
    Node* node = scene->CreateChild("Box");
    node->SetPosition(Vector3(0.0f, 0.0f, 5.0f));
    auto* model = node->CreateComponent<StaticModel>();
    model->SetModel(cache->GetResource<Model>("Models/Box.mdl"));
    model->SetMaterial(cache->GetResource<Material>("Materials/NoTexture.xml"));
    return scene;
}

/// What a frame asks of the scene: the update, the octree's placement and the view's queries.
void Exercise(Scene* scene)
{
    auto* octree = scene->GetComponent<Octree>();
    for (unsigned frame = 1; frame <= 2; ++frame)
    {
        scene->Update(0.02f);
        if (!octree)
            continue;
        FrameInfo info;
        info.frameNumber = frame;
        info.timeStep = 0.02f;
        octree->Update(info);
    }
    if (!octree)
        return;
    PODVector<Drawable*> found;
    Frustum frustum;
    frustum.Define(60.0f, 1.5f, 1.0f, 0.1f, 1000.0f, Matrix3x4::IDENTITY);
    FrustumOctreeQuery frustumQuery(found, frustum);
    octree->GetDrawables(frustumQuery);
    SphereOctreeQuery sphereQuery(found, Sphere(Vector3::ZERO, 50.0f));
    octree->GetDrawables(sphereQuery);
    PODVector<RayQueryResult> hits;
    RayOctreeQuery all(hits, Ray(Vector3(0.0f, 0.0f, -10.0f), Vector3::FORWARD), RAY_TRIANGLE, 1000.0f);
    octree->Raycast(all);
    RayOctreeQuery nearest(hits, Ray(Vector3(0.0f, 0.0f, -10.0f), Vector3::FORWARD), RAY_TRIANGLE, 1000.0f);
    octree->RaycastSingle(nearest);
}

/// Save in both forms and load each into a fresh scene.
void SaveAndReload(Context* context, Scene* scene)
{
    VectorBuffer binary;
    if (scene->Save(binary))
    {
        binary.Seek(0);
        SharedPtr<Scene> again(new Scene(context));
        if (again->Load(binary))
            Exercise(again);
    }
    VectorBuffer xml;
    if (scene->SaveXML(xml))
    {
        xml.Seek(0);
        SharedPtr<Scene> again(new Scene(context));
        if (again->LoadXML(xml))
            Exercise(again);
    }
}

void WriteSeeds(Context* context, const std::string& directory)
{
    SharedPtr<Scene> scene = MakeScene(context);
    Node* lamp = scene->CreateChild("Lamp");
    lamp->SetPosition(Vector3(1.0f, 5.0f, 0.0f));
    lamp->CreateComponent<Light>()->SetLightType(LIGHT_SPOT);
    Node* eye = scene->CreateChild("Eye");
    eye->CreateComponent<Camera>();
    Node* zone = scene->CreateChild("Zone");
    zone->CreateComponent<Zone>();
    Node* child = scene->GetChild("Box")->CreateChild("Child");
    child->SetScale(0.5f);
    child->SetVar("Key", Variant(3));
    auto write = [&directory](const char* name, bool (*save)(Node*, Serializer&), Node* node, unsigned char first) {
        VectorBuffer buffer;
        buffer.WriteUByte(first);
        if (!save(node, buffer))
            return;
        std::ofstream out(directory + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    };
    auto binary = [](Node* node, Serializer& dest) { return node->Save(dest); };
    auto xml = [](Node* node, Serializer& dest) { return node->SaveXML(dest); };
    write("scene.bin", binary, scene.Get(), 0);
    write("scene.xml", xml, scene.Get(), 1);
    write("node.bin", binary, scene->GetChild("Box"), 2);
    write("node.xml", xml, scene->GetChild("Box"), 3);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = MakeContext();
    static const bool seedsWritten = [] {
        const char* directory = std::getenv("MORVEK_FUZZ_WRITE_SEEDS");
        if (!directory)
            return false;
        WriteSeeds(context, directory);
        std::exit(0);
    }();
    (void)seedsWritten;

    if (!size)
        return 0;
    const bool xml = data[0] & 1;
    const bool instantiate = data[0] & 2;
    MemoryBuffer source(data + 1, static_cast<unsigned>(size - 1));
    SharedPtr<Scene> scene = MakeScene(context);
    if (instantiate)
    {
        const Vector3 position(1.0f, 2.0f, 3.0f);
        if (xml)
            scene->InstantiateXML(source, position, Quaternion::IDENTITY);
        else
            scene->Instantiate(source, position, Quaternion::IDENTITY);
    }
    else
    {
        const bool loaded = xml ? scene->LoadXML(source) : scene->Load(source);
        if (!loaded)
            return 0;
        // A loaded scene is the file's alone: give it what a game adds before it plays, if it lacks it.
        if (!scene->GetComponent<Octree>())
            scene->CreateComponent<Octree>();
    }
    Exercise(scene);
    SaveAndReload(context, scene);
    // Removing the nodes while the octree still stands, as a game's scene change does.
    scene->RemoveAllChildren();
    return 0;
}
