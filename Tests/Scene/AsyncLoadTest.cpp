/*
 * Tests the scene's asynchronous loading against a real file system and resource cache. The
 * fixture builds scenes of Prop components that refer to data and sound resources, saves them as
 * binary or XML, and loads them back with LoadAsync or LoadAsyncXML while RunFrame drives one
 * frame at a time. LoadRecorder counts the progress, finished and scene-update events the loading
 * scene sends. The tests check those counts, the progress figures, which resources end up in the
 * cache and, where a load completes, that the scene matches a synchronous load of the same file.
 * Prop's Delay attribute sleeps while it is set, so a node can be made to take longer than a
 * one-millisecond budget.
 */
#include "SceneTestSupport.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/SplinePath.h>

#include <Common/TempDirectory.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// A resource that reads its file whole; the contents "fail" fail the load.
class PropData : public Resource
{
    MORVEK_RESOURCE(PropData, Resource);

public:
    explicit PropData(Context* context) : Resource(context) {}

    // The fixture writes each data file with a trailing zero byte, which ReadString takes as the
    // end of the string. A file holding "fail" makes this return false, so that resource's load
    // fails.
    bool BeginLoad(Deserializer& source) override
    {
        contents_ = source.ReadString();
        return contents_ != "fail";
    }

    String contents_;
};

// A second resource type, to share file names with the first.
class PropSound : public Resource
{
    MORVEK_RESOURCE(PropSound, Resource);

public:
    explicit PropSound(Context* context) : Resource(context) {}
    // Ignores the content, so the one-byte sound files load, and so does a data file requested
    // under this type.
    bool BeginLoad(Deserializer& /*source*/) override { return true; }
};

// A component referring to resources. A non-zero "Delay" sleeps that many milliseconds when set,
// so that reading a node takes longer than the smallest time budget.
class Prop : public Component
{
    MORVEK_OBJECT(Prop, Component);

public:
    explicit Prop(Context* context) : Component(context) {}

    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Prop>();
        // Value, Data and Sounds are bound to the fields directly. Delay goes through the
        // accessors below, so its sleep happens whenever a loader sets the attribute.
        MORVEK_ATTRIBUTE("Value", int, value_, 0, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Data", ResourceRef, data_, ResourceRef(PropData::GetTypeStatic()), AM_DEFAULT);
        MORVEK_ATTRIBUTE("Sounds", ResourceRefList, sounds_, ResourceRefList(PropSound::GetTypeStatic()), AM_DEFAULT);
        MORVEK_ACCESSOR_ATTRIBUTE("Delay", GetDelay, SetDelay, int, 0, AM_DEFAULT);
    }

    int GetDelay() const { return delay_; }
    // Loaders set Delay through this accessor and so pay the sleep once per node. BuildScene
    // writes delay_ directly, so building a scene never sleeps. A zero or negative delay does not
    // sleep.
    void SetDelay(int delay)
    {
        delay_ = delay;
        if (delay > 0)
            Platform::Sleep(static_cast<unsigned>(delay));
    }

    int value_ = 0;
    ResourceRef data_;
    ResourceRefList sounds_;
    int delay_ = 0;
};

// Records the asynchronous-load events and the scene's own update events.
class LoadRecorder : public Object
{
    MORVEK_OBJECT(LoadRecorder, Object);

public:
    LoadRecorder(Context* context, Scene* scene) : Object(context)
    {
        // Each subscription names the scene as sender, so events from other scenes in the same
        // context are not counted.
        SubscribeToEvent(scene, E_ASYNCLOADPROGRESS, MORVEK_HANDLER(LoadRecorder, HandleProgress));
        SubscribeToEvent(scene, E_ASYNCLOADFINISHED, MORVEK_HANDLER(LoadRecorder, HandleFinished));
        SubscribeToEvent(scene, E_SCENEUPDATE, MORVEK_HANDLER(LoadRecorder, HandleSceneUpdate));
    }

    // One entry per progress event, copied from its parameters in the order they arrive.
    struct Progress
    {
        float progress;
        int loadedNodes, totalNodes, loadedResources, totalResources;
    };

    void HandleProgress(StringHash, VariantMap& eventData)
    {
        using namespace AsyncLoadProgress;
        // Every progress event must name its scene.
        EXPECT_NE(eventData[P_SCENE].GetPtr(), nullptr);
        progress_.push_back(
            {eventData[P_PROGRESS].GetFloat(), eventData[P_LOADEDNODES].GetInt(), eventData[P_TOTALNODES].GetInt(),
                eventData[P_LOADEDRESOURCES].GetInt(), eventData[P_TOTALRESOURCES].GetInt()});
    }
    // The tests expect exactly one finished event per completed load. They also expect none when a
    // load is stopped.
    void HandleFinished(StringHash, VariantMap& eventData)
    {
        ++finished_;
        finishedScene_ = eventData[AsyncLoadFinished::P_SCENE].GetPtr();
    }
    // Counts ordinary scene updates. The tests use this count to see whether Update ran the scene
    // or only advanced the load.
    void HandleSceneUpdate(StringHash, VariantMap&) { ++sceneUpdates_; }

    std::vector<Progress> progress_;
    int finished_ = 0;
    RefCounted* finishedScene_ = nullptr;
    int sceneUpdates_ = 0;
};

class AsyncLoadThreaded : public SceneFixture
{
protected:
    AsyncLoadThreaded()
    {
        Thread::SetMainThread();
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterFactory<PropData>();
        context_->RegisterFactory<PropSound>();
        Prop::RegisterObject(context_);
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // The trailing zero byte ends the string that PropData reads. Broken.dat holds "fail", so
        // its load fails.
        dir_.WriteFile("Data/Rock.dat", std::string("rock\0", 5));
        dir_.WriteFile("Data/Tree.dat", std::string("tree\0", 5));
        dir_.WriteFile("Data/Broken.dat", std::string("fail\0", 5));
        // Sound files hold a single byte, because PropSound reads nothing.
        dir_.WriteFile("Sounds/Wind.wav", "x");
        dir_.WriteFile("Sounds/Rain.wav", "x");
        // Resource names such as "Data/Rock.dat" are resolved against this temporary directory.
        EXPECT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
    }

    // A scene of root children with components, grandchildren and a spline path whose IDs must
    // be resolved after the load.
    SharedPtr<Scene> BuildScene(int rootChildren, int delayMs)
    {
        SharedPtr<Scene> scene(new Scene(context_));
        scene->SetName("Level");
        scene->SetTimeScale(0.5f);
        SplinePath* path = nullptr;
        for (int i = 0; i < rootChildren; ++i)
        {
            // Every fifth node (i = 4, 9, ...) is created LOCAL and the rest REPLICATED, so the
            // saved file holds nodes of both modes.
            Node* node = scene->CreateChild(("Node" + std::to_string(i)).c_str(), i % 5 == 4 ? LOCAL : REPLICATED);
            node->SetPosition(Vector3(static_cast<float>(i), 1.0f, 2.0f));
            Prop* prop = node->CreateComponent<Prop>();
            prop->value_ = i;
            // Assigned directly, so the sleep happens only later, when a loader sets the
            // attribute.
            prop->delay_ = delayMs;
            // Odd i refers to Rock and even i to Tree. Any scene with two or more children
            // therefore refers to both data files.
            prop->data_ = ResourceRef(PropData::GetTypeStatic(), i % 2 ? "Data/Rock.dat" : "Data/Tree.dat");
            // Every Prop refers to the same two sounds. With the two data files, a scene of two or
            // more children refers to four distinct resources.
            prop->sounds_ = ResourceRefList(PropSound::GetTypeStatic(), {"Sounds/Wind.wav", "Sounds/Rain.wav"});
            Node* child = node->CreateChild("Child");
            child->SetScale(0.5f);
            // The path lives on Node0 and steers Node0's Child. Control points are the children of
            // Node0, Node1 and Node2, so a scene with three or more children has 3 points. These
            // node references are what a load must resolve at its end.
            if (i == 0)
            {
                path = node->CreateComponent<SplinePath>();
                path->SetControlledNode(child);
            }
            if (path && i < 3)
                path->AddControlPoint(child);
        }
        return scene;
    }

    std::string WriteScene(Scene* scene, const std::string& name, bool xml)
    {
        // The File is destroyed when this function returns, before any caller opens the path to
        // read it.
        const std::string path = dir_ / name;
        File file(context_, String(path.c_str()), FILE_WRITE);
        EXPECT_TRUE(xml ? scene->SaveXML(file) : scene->Save(file));
        return path;
    }

    // Opened with File's default mode. Each call returns a new handle, so the same path can be
    // loaded repeatedly.
    SharedPtr<File> Open(const std::string& path) { return SharedPtr<File>(new File(context_, String(path.c_str()))); }

    // Serializes into memory so that two scenes can be compared as text.
    static std::string XMLText(Scene* scene)
    {
        VectorBuffer buffer;
        EXPECT_TRUE(scene->SaveXML(buffer));
        return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    }

    // One engine frame as far as the loader and the scene see it.
    void RunFrame(Scene* scene)
    {
        // The context's shared event map is reused. The frame number counts up from 1 across every
        // RunFrame call in a test.
        VariantMap& eventData = context_->GetEventDataMap();
        eventData[BeginFrame::P_FRAMENUMBER] = ++frame_;
        eventData[BeginFrame::P_TIMESTEP] = 0.016f;
        // The begin-frame event is sent with the cache as sender before the scene update in each
        // frame.
        cache_->SendEvent(E_BEGINFRAME, eventData);
        // While a scene-reading load runs, the tests expect Update to advance the load and send no
        // E_SCENEUPDATE.
        scene->Update(0.016f);
    }

    // Frames until the load ends; the number of frames run, or -1 when it never ended.
    int RunUntilLoaded(Scene* scene, int maxFrames = 3000)
    {
        // Frames are counted from 1, so a load that ends inside the first frame returns 1.
        for (int frames = 1; frames <= maxFrames; ++frames)
        {
            RunFrame(scene);
            if (!scene->IsAsyncLoading())
                return frames;
            // Sleeps between frames to give background resource loading time to progress.
            Platform::Sleep(1);
        }
        return -1;
    }

    MorvekTest::TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
    int frame_ = 0;
};

TEST_F(AsyncLoadThreaded, MatchesASynchronousLoadOverSeveralFrames)
{
    for (bool xml : {false, true})
    {
        SCOPED_TRACE(xml ? "XML" : "binary");
        // Forced release, so the XML pass must load every resource again instead of finding it
        // cached from the binary pass.
        cache_->ReleaseAllResources(true);
        // Eight nodes, each sleeping 2 ms when read, against the 1 ms budget set below.
        SharedPtr<Scene> original = BuildScene(8, 2);
        const std::string path = WriteScene(original, xml ? "level.xml" : "level.bin", xml);

        // A synchronous load of the same file serves as the reference result.
        SharedPtr<Scene> expected(new Scene(context_));
        {
            SharedPtr<File> file = Open(path);
            ASSERT_TRUE(xml ? expected->LoadXML(*file) : expected->Load(*file));
        }

        SharedPtr<Scene> scene(new Scene(context_));
        // The "Old" node shows that starting the load clears existing children.
        scene->CreateChild("Old");
        LoadRecorder recorder(context_, scene);
        scene->SetAsyncLoadingMs(1);
        SharedPtr<File> file = Open(path);
        ASSERT_TRUE(xml ? scene->LoadAsyncXML(file) : scene->LoadAsync(file));
        EXPECT_TRUE(scene->IsAsyncLoading());
        EXPECT_EQ(scene->GetAsyncLoadMode(), LOAD_SCENE_AND_RESOURCES);
        // Cleared at once; the root's own attributes are already read.
        EXPECT_EQ(scene->GetNumChildren(), 0u);
        EXPECT_EQ(scene->GetName(), "Level");
        EXPECT_LT(scene->GetAsyncProgress(), 1.0f);

        const int frames = RunUntilLoaded(scene);
        ASSERT_GT(frames, 0);
        // Every node takes longer than the budget: one node per frame, plus the frames waiting
        // for the resources and the frame that finishes.
        EXPECT_GE(frames, 9);
        EXPECT_EQ(recorder.finished_, 1);
        EXPECT_EQ(recorder.finishedScene_, scene.Get());
        // During a scene load, Update only advances the load and runs no scene update.
        EXPECT_EQ(recorder.sceneUpdates_, 0);
        // One progress event for each of the 8 nodes.
        ASSERT_EQ(recorder.progress_.size(), 8u);

        float lastProgress = 0.0f;
        int lastNodes = 0;
        for (const LoadRecorder::Progress& p : recorder.progress_)
        {
            EXPECT_GE(p.progress, lastProgress);
            // Each event reports exactly one more node than the one before.
            EXPECT_EQ(p.loadedNodes, lastNodes + 1);
            EXPECT_EQ(p.totalNodes, 8);
            // Two data files and two sounds, each queued once.
            EXPECT_EQ(p.totalResources, 4);
            // All four resources already count as loaded by the first node event, so nodes are
            // read only after the resource phase has ended.
            EXPECT_EQ(p.loadedResources, 4);
            lastProgress = p.progress;
            lastNodes = p.loadedNodes;
        }
        EXPECT_EQ(recorder.progress_.back().progress, 1.0f);
        EXPECT_EQ(scene->GetAsyncProgress(), 1.0f);

        // The referenced resources were loaded on the way.
        EXPECT_NE(cache_->FindResource(PropData::GetTypeStatic(), StringHash("Data/Rock.dat")), nullptr);
        EXPECT_NE(cache_->FindResource(PropSound::GetTypeStatic(), StringHash("Sounds/Rain.wav")), nullptr);

        // Comparing the XML text covers names, attributes and component data. The checksum and
        // file name are checked separately.
        EXPECT_EQ(XMLText(scene), XMLText(expected));
        EXPECT_EQ(scene->GetFileName(), expected->GetFileName());
        EXPECT_EQ(scene->GetChecksum(), expected->GetChecksum());
        SplinePath* loadedPath = scene->GetChild("Node0")->GetComponent<SplinePath>();
        ASSERT_NE(loadedPath, nullptr);
        EXPECT_EQ(loadedPath->GetNumControlPoints(), 3u);
        // The spline's stored node IDs were resolved against the loaded nodes when the load
        // finished.
        EXPECT_EQ(loadedPath->GetControlledNode(), scene->GetChild("Node0")->GetChild("Child"));

        // Updating again runs the scene normally and sends nothing more.
        RunFrame(scene);
        EXPECT_EQ(recorder.sceneUpdates_, 1);
        EXPECT_EQ(recorder.finished_, 1);
    }
}

TEST_F(AsyncLoadThreaded, SceneOnlyModeReadsWithoutPreloading)
{
    SharedPtr<Scene> original = BuildScene(3, 0);
    const std::string path = WriteScene(original, "level.bin", false);
    SharedPtr<Scene> scene(new Scene(context_));
    LoadRecorder recorder(context_, scene);
    // A budget no slow (sanitized, loaded) machine can exhaust on three nodes.
    scene->SetAsyncLoadingMs(1000);
    // LOAD_SCENE queues no resources in the background.
    ASSERT_TRUE(scene->LoadAsync(Open(path), LOAD_SCENE));
    EXPECT_EQ(cache_->GetNumBackgroundLoadResources(), 0u);
    // All three fit into the first frame's budget, which then finishes without a progress event.
    EXPECT_EQ(RunUntilLoaded(scene), 1);
    EXPECT_TRUE(recorder.progress_.empty());
    EXPECT_EQ(recorder.finished_, 1);
    EXPECT_EQ(scene->GetNumChildren(), 3u);
    // Prop only stores its ResourceRef, so without preloading Rock never reaches the cache.
    EXPECT_EQ(cache_->FindResource(PropData::GetTypeStatic(), StringHash("Data/Rock.dat")), nullptr);
}

TEST_F(AsyncLoadThreaded, ResourcesOnlyLeavesTheSceneRunning)
{
    SharedPtr<Scene> original = BuildScene(4, 0);
    for (bool xml : {false, true})
    {
        SCOPED_TRACE(xml ? "XML" : "binary");
        cache_->ReleaseAllResources(true);
        const std::string path = WriteScene(original, xml ? "level.xml" : "level.bin", xml);
        SharedPtr<Scene> scene(new Scene(context_));
        scene->CreateChild("Kept");
        LoadRecorder recorder(context_, scene);
        // Resources-only mode reads the file only for its resource references and leaves the
        // scene's content alone.
        ASSERT_TRUE(xml ? scene->LoadAsyncXML(Open(path), LOAD_RESOURCES_ONLY)
                        : scene->LoadAsync(Open(path), LOAD_RESOURCES_ONLY));
        EXPECT_EQ(scene->GetAsyncLoadMode(), LOAD_RESOURCES_ONLY);

        const int frames = RunUntilLoaded(scene);
        ASSERT_GT(frames, 0);
        EXPECT_EQ(recorder.finished_, 1);
        // The scene kept updating every frame and its content is untouched.
        EXPECT_EQ(recorder.sceneUpdates_, frames);
        ASSERT_EQ(scene->GetNumChildren(), 1u);
        EXPECT_EQ(scene->GetChild(0u)->GetName(), "Kept");
        // The scene's file name is not taken from the file.
        EXPECT_TRUE(scene->GetFileName().Empty());
        EXPECT_NE(cache_->FindResource(PropData::GetTypeStatic(), StringHash("Data/Tree.dat")), nullptr);
        EXPECT_NE(cache_->FindResource(PropSound::GetTypeStatic(), StringHash("Sounds/Wind.wav")), nullptr);
    }
}

TEST_F(AsyncLoadThreaded, ResourcesOnlyReadsABareNodeRecord)
{
    SharedPtr<Scene> original = BuildScene(2, 0);
    const std::string path = dir_ / "prefab.bin";
    {
        File file(context_, String(path.c_str()), FILE_WRITE);
        // Node::Save writes a single node record with no scene header. Node1 is odd, so it refers
        // to Rock only.
        ASSERT_TRUE(original->GetChild("Node1")->Save(file));
    }
    SharedPtr<Scene> scene(new Scene(context_));
    // Not a scene file: refused for the scene modes before anything is cleared.
    scene->CreateChild("Kept");
    // Both scene modes refuse the file before clearing anything, so "Kept" survives.
    EXPECT_FALSE(scene->LoadAsync(Open(path), LOAD_SCENE));
    EXPECT_FALSE(scene->LoadAsync(Open(path), LOAD_SCENE_AND_RESOURCES));
    EXPECT_EQ(scene->GetNumChildren(), 1u);
    EXPECT_FALSE(scene->IsAsyncLoading());

    ASSERT_TRUE(scene->LoadAsync(Open(path), LOAD_RESOURCES_ONLY));
    ASSERT_GT(RunUntilLoaded(scene), 0);
    EXPECT_NE(cache_->FindResource(PropData::GetTypeStatic(), StringHash("Data/Rock.dat")), nullptr);
    // Only Node1's references were read, so Tree is never requested.
    EXPECT_EQ(cache_->FindResource(PropData::GetTypeStatic(), StringHash("Data/Tree.dat")), nullptr);
}

// Resources that fail, are missing, or share a name with another type all arrive once.
TEST_F(AsyncLoadThreaded, FailedAndSharedNameResourcesDoNotStallTheLoad)
{
    SharedPtr<Scene> original(new Scene(context_));
    // A data file that fails, one that does not exist, a sound file requested as PropData, and an
    // ordinary data file.
    const char* dataNames[] = {"Data/Broken.dat", "Data/Missing.dat", "Sounds/Wind.wav", "Data/Rock.dat"};
    for (const char* name : dataNames)
    {
        Prop* prop = original->CreateChild(name)->CreateComponent<Prop>();
        prop->data_ = ResourceRef(PropData::GetTypeStatic(), name);
        // The same file under a second type.
        prop->sounds_ = ResourceRefList(PropSound::GetTypeStatic(), {"Sounds/Wind.wav"});
        // The 2 ms delay spreads the nodes over several frames, so progress events are sent.
        prop->delay_ = 2;
    }
    for (bool xml : {false, true})
    {
        SCOPED_TRACE(xml ? "XML" : "binary");
        cache_->ReleaseAllResources(true);
        const std::string path = WriteScene(original, xml ? "odd.xml" : "odd.bin", xml);
        SharedPtr<Scene> scene(new Scene(context_));
        LoadRecorder recorder(context_, scene);
        scene->SetAsyncLoadingMs(1);
        ASSERT_TRUE(xml ? scene->LoadAsyncXML(Open(path)) : scene->LoadAsync(Open(path)));
        // The 500-frame cap turns a stalled load into -1 instead of a hang.
        ASSERT_GT(RunUntilLoaded(scene, 500), 0);
        EXPECT_EQ(recorder.finished_, 1);
        ASSERT_FALSE(recorder.progress_.empty());
        // Four PropData names plus Wind.wav as PropSound make five distinct resources. Failed and
        // missing ones still count as loaded.
        EXPECT_EQ(recorder.progress_.back().totalResources, 5);
        EXPECT_EQ(recorder.progress_.back().loadedResources, 5);
        EXPECT_EQ(scene->GetNumChildren(), 4u);
    }
}

TEST_F(AsyncLoadThreaded, AlreadyLoadedResourcesAreNotAwaited)
{
    SharedPtr<Scene> original = BuildScene(2, 2);
    const std::string path = WriteScene(original, "level.bin", false);
    // Rock is loaded synchronously beforehand, leaving Tree and the two sounds: 3 resources to
    // wait for.
    ASSERT_NE(cache_->GetResource<PropData>("Data/Rock.dat"), nullptr);
    SharedPtr<Scene> scene(new Scene(context_));
    LoadRecorder recorder(context_, scene);
    scene->SetAsyncLoadingMs(1);
    ASSERT_TRUE(scene->LoadAsync(Open(path)));
    ASSERT_GT(RunUntilLoaded(scene), 0);
    ASSERT_FALSE(recorder.progress_.empty());
    EXPECT_EQ(recorder.progress_.back().totalResources, 3);
}

TEST_F(AsyncLoadThreaded, EmptySceneFinishesAtTheFirstUpdate)
{
    SharedPtr<Scene> original(new Scene(context_));
    for (bool xml : {false, true})
    {
        const std::string path = WriteScene(original, xml ? "empty.xml" : "empty.bin", xml);
        SharedPtr<Scene> scene(new Scene(context_));
        LoadRecorder recorder(context_, scene);
        ASSERT_TRUE(xml ? scene->LoadAsyncXML(Open(path)) : scene->LoadAsync(Open(path)));
        // With no nodes to read, progress is already 1.0 right after the load starts.
        EXPECT_EQ(scene->GetAsyncProgress(), 1.0f);
        // One update finishes the load. It sends the finished event, but no progress event and no
        // scene update.
        scene->Update(0.016f);
        EXPECT_FALSE(scene->IsAsyncLoading());
        EXPECT_EQ(recorder.finished_, 1);
        EXPECT_TRUE(recorder.progress_.empty());
        EXPECT_EQ(recorder.sceneUpdates_, 0);
    }
}

// A truncated or hostile file ends the load with the finishing event instead of creating nodes
// frame after frame.
TEST_F(AsyncLoadThreaded, TruncatedAndHostileFilesFinish)
{
    SharedPtr<Scene> original = BuildScene(6, 0);
    VectorBuffer whole;
    ASSERT_TRUE(original->Save(whole));
    const std::string full(reinterpret_cast<const char*>(whole.GetData()), whole.GetSize());

    // The root record alone, then a child count far beyond the data.
    SharedPtr<Scene> empty(new Scene(context_));
    VectorBuffer rootOnly;
    ASSERT_TRUE(empty->Save(rootOnly));
    std::string hostile(reinterpret_cast<const char*>(rootOnly.GetData()), rootOnly.GetSize() - 1);
    hostile += std::string("\xff\xff\xff\x7f", 4);
    hostile += std::string(64, '\x01');

    std::vector<std::pair<std::string, std::string>> cases = {{"hostile child count", hostile}};
    // Cut points: all but the last byte, three quarters, half, and the root record plus six bytes.
    for (size_t keep : {full.size() - 1, full.size() * 3 / 4, full.size() / 2, size_t(rootOnly.GetSize()) + 6})
        cases.push_back({"cut to " + std::to_string(keep), full.substr(0, keep)});

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        const std::string path = dir_.WriteFile("cut.bin", c.second);
        SharedPtr<Scene> scene(new Scene(context_));
        LoadRecorder recorder(context_, scene);
        scene->SetAsyncLoadingMs(1);
        ASSERT_TRUE(scene->LoadAsync(Open(path), LOAD_SCENE));
        // With at most 6 nodes in the data, a load that ends within 50 frames did not loop
        // creating nodes.
        const int frames = RunUntilLoaded(scene, 50);
        EXPECT_GT(frames, 0);
        EXPECT_EQ(recorder.finished_, 1);
        // A cut or inflated file never yields more nodes than the 6 of the original.
        EXPECT_LE(scene->GetNumChildren(), 6u);
        for (const LoadRecorder::Progress& p : recorder.progress_)
            EXPECT_LE(p.progress, 1.0f);
    }
}

TEST_F(AsyncLoadThreaded, CorruptHeadersAreRefused)
{
    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateChild("Kept");
    // A null source is refused by both the binary and XML entry points.
    EXPECT_FALSE(scene->LoadAsync(nullptr));
    EXPECT_FALSE(scene->LoadAsyncXML(nullptr));

    const std::string notXML = dir_.WriteFile("bad.xml", "<scene><node id=");
    // Malformed XML is refused before the scene is cleared.
    EXPECT_FALSE(scene->LoadAsyncXML(Open(notXML)));
    EXPECT_EQ(scene->GetNumChildren(), 1u);

    // A scene file ID with nothing after it: the scene is cleared, but no load is left running.
    const std::string idOnly = dir_.WriteFile("id.bin", "KSCN");
    // The binary load clears the scene on reading the ID, then fails. It leaves no load running.
    EXPECT_FALSE(scene->LoadAsync(Open(idOnly)));
    EXPECT_FALSE(scene->IsAsyncLoading());
    EXPECT_EQ(scene->GetNumChildren(), 0u);
}

TEST_F(AsyncLoadThreaded, StoppingHalfwayKeepsWhatWasRead)
{
    SharedPtr<Scene> original = BuildScene(6, 2);
    const std::string path = WriteScene(original, "level.xml", true);
    SharedPtr<Scene> scene(new Scene(context_));
    LoadRecorder recorder(context_, scene);
    // With a 1 ms budget and 2 ms per node, each frame reads one node, so two frames leave two
    // children.
    scene->SetAsyncLoadingMs(1);
    ASSERT_TRUE(scene->LoadAsyncXML(Open(path), LOAD_SCENE));
    RunFrame(scene);
    RunFrame(scene);
    ASSERT_EQ(scene->GetNumChildren(), 2u);
    // Stopping keeps the nodes read so far and reports progress 1.0. It sends no finished event.
    scene->StopAsyncLoading();
    EXPECT_FALSE(scene->IsAsyncLoading());
    EXPECT_EQ(scene->GetAsyncProgress(), 1.0f);
    RunFrame(scene);
    EXPECT_EQ(scene->GetNumChildren(), 2u);
    EXPECT_EQ(recorder.finished_, 0);
    // The frame after stopping is an ordinary scene update.
    EXPECT_EQ(recorder.sceneUpdates_, 1);
    // The path's IDs were never resolved and applied.
    EXPECT_EQ(scene->GetChild("Node0")->GetComponent<SplinePath>()->GetNumControlPoints(), 0u);

    // A synchronous clear ends a load the same way.
    ASSERT_TRUE(scene->LoadAsyncXML(Open(path), LOAD_SCENE));
    // Clear also ends the running load.
    scene->Clear();
    EXPECT_FALSE(scene->IsAsyncLoading());
}

TEST_F(AsyncLoadThreaded, BudgetIsAtLeastOneMillisecond)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // The default budget is 5 ms. Zero and negative values clamp to 1.
    EXPECT_EQ(scene->GetAsyncLoadingMs(), 5);
    scene->SetAsyncLoadingMs(0);
    EXPECT_EQ(scene->GetAsyncLoadingMs(), 1);
    scene->SetAsyncLoadingMs(-7);
    EXPECT_EQ(scene->GetAsyncLoadingMs(), 1);
    scene->SetAsyncLoadingMs(20);
    EXPECT_EQ(scene->GetAsyncLoadingMs(), 20);
    // With no load running, progress reads 1.0.
    EXPECT_EQ(scene->GetAsyncProgress(), 1.0f);
}

TEST_F(AsyncLoadThreaded, ABigSceneFitsOneFrameOfALargeBudget)
{
    // With a generous budget many nodes fit into one frame.
    SharedPtr<Scene> original = BuildScene(100, 0);
    const std::string path = WriteScene(original, "big.bin", false);
    SharedPtr<Scene> scene(new Scene(context_));
    LoadRecorder recorder(context_, scene);
    // 100 nodes without delay fit one frame of a 1000 ms budget, so no progress event is sent.
    scene->SetAsyncLoadingMs(1000);
    ASSERT_TRUE(scene->LoadAsync(Open(path), LOAD_SCENE));
    EXPECT_EQ(RunUntilLoaded(scene), 1);
    EXPECT_TRUE(recorder.progress_.empty());
    EXPECT_EQ(recorder.finished_, 1);
    EXPECT_EQ(scene->GetNumChildren(), 100u);
}

}
