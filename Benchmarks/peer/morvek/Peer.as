// Workloads of the side-by-side comparison with another engine (see run.sh). The workload and its
// parameters come from the command line as name=value words; the figure goes to the file named by "out".

const int WARMUP_FRAMES = 20;

String workload;
String outName;
String scenePath;
int count = 10000;
int frames = 200;

Scene@ benchScene;
Array<Node@> plainNodes;
Timer frameTimer;
int frameNumber = 0;

class Mover : ScriptObject
{
    void Update(float timeStep)
    {
        node.Translate(Vector3(0.0f, 0.0f, timeStep));
        node.Yaw(timeStep * 10.0f);
    }
}

class Idler : ScriptObject
{
    void Update(float timeStep)
    {
    }
}

void Start()
{
    Array<String>@ arguments = GetArguments();
    for (uint i = 0; i < arguments.length; ++i)
    {
        Array<String>@ parts = arguments[i].Split('=');
        if (parts.length != 2)
            continue;
        if (parts[0] == "workload")
            workload = parts[1];
        else if (parts[0] == "out")
            outName = parts[1];
        else if (parts[0] == "scene")
            scenePath = parts[1];
        else if (parts[0] == "n")
            count = parts[1].ToInt();
        else if (parts[0] == "frames")
            frames = parts[1].ToInt();
    }

    engine.maxFps = 0;
    engine.maxInactiveFps = 0;

    if (workload == "scripted" || workload == "empty" || workload == "central")
        StartFrameWorkload();
    else if (workload == "emptyframe")
        SubscribeToEvent("Update", "HandleEmptyFrame");
    else if (workload == "cubes" || workload == "litcubes")
        BuildCubes(workload == "litcubes", 0);
    else if (workload == "shadowcubes1" || workload == "shadowcubes4")
        BuildCubes(true, workload == "shadowcubes1" ? 1 : 4);
    else if (workload == "makescene")
        MakeScene();
    else if (workload == "loadbin" || workload == "loadxml")
        LoadScene();
    else if (workload == "savexml")
        SaveScene();
    else if (workload == "build")
        BuildOnly();
    else if (workload == "start")
        Report("ok");
    else
        Fail("unknown workload " + workload);
}

void Report(const String&in line)
{
    File@ file = File(outName, FILE_WRITE);
    file.WriteLine(line);
    file.Close();
    engine.Exit();
}

void Fail(const String&in reason)
{
    Report("error " + reason);
}

void StartFrameWorkload()
{
    @benchScene = Scene();
    String className = workload == "scripted" ? "Mover" : "Idler";
    for (int i = 0; i < count; ++i)
    {
        Node@ child = benchScene.CreateChild("N" + i);
        child.position = Vector3(i % 100, 0.0f, i / 100);
        if (workload == "central")
            plainNodes.Push(child);
        else
            child.CreateScriptObject(scriptFile, className);
    }
    SubscribeToEvent("Update", "HandleUpdate");
}

void HandleUpdate(StringHash eventType, VariantMap& eventData)
{
    if (workload == "central")
    {
        float timeStep = eventData["TimeStep"].GetFloat();
        for (uint i = 0; i < plainNodes.length; ++i)
        {
            Node@ moved = plainNodes[i];
            moved.Translate(Vector3(0.0f, 0.0f, timeStep));
            moved.Yaw(timeStep * 10.0f);
        }
    }

    ++frameNumber;
    if (frameNumber == WARMUP_FRAMES)
        frameTimer.Reset();
    else if (frameNumber == WARMUP_FRAMES + frames)
    {
        uint elapsed = frameTimer.GetMSec(false);
        Report("ns_per_node " + String(elapsed * 1000000.0f / (float(frames) * float(count))));
    }
}

// Frames of the empty window: the engine clears it to the default fog colour and swaps.
void HandleEmptyFrame(StringHash eventType, VariantMap& eventData)
{
    ++frameNumber;
    if (frameNumber == WARMUP_FRAMES)
        frameTimer.Reset();
    else if (frameNumber == WARMUP_FRAMES + frames)
    {
        uint elapsed = frameTimer.GetMSec(false);
        Report("us_per_frame " + String(elapsed * 1000.0f / float(frames)));
    }
}

// 1,000 cubes of size 0.5 in a 10 x 10 x 10 grid at spacing 1, one ambient-lit material, the camera at
// (11, 9, 13) looking at the origin; frames are timed after 30 warm-up frames. With shadow splits the light
// casts shadows of every cube in that many cascades over 100 units, as Godot's is set to: one split drawn into
// a 4096 x 4096 map, or four into 2048 x 2048 quarters of one (Godot's 4096 atlas).
void BuildCubes(bool lit, int shadowSplits)
{
    @benchScene = Scene();
    benchScene.CreateComponent("Octree");
    Zone@ zone = benchScene.CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-100.0f, 100.0f);
    zone.ambientColor = Color(0.6f, 0.6f, 0.6f);
    zone.fogColor = Color(0.3f, 0.3f, 0.4f);
    Material@ material = cache.GetResource("Material", "Materials/NoTexture.xml");
    Model@ box = cache.GetResource("Model", "Models/Box.mdl");
    for (int x = 0; x < 10; ++x)
    {
        for (int y = 0; y < 10; ++y)
        {
            for (int z = 0; z < 10; ++z)
            {
                Node@ node = benchScene.CreateChild();
                node.position = Vector3(x - 4.5f, y - 4.5f, z - 4.5f);
                node.scale = Vector3(0.5f, 0.5f, 0.5f);
                StaticModel@ model = node.CreateComponent("StaticModel");
                @model.model = box;
                @model.material = material;
                model.castShadows = shadowSplits > 0;
            }
        }
    }
    if (lit)
    {
        // Godot's light of this scene, per pixel: its rotation (-50, 30, 0) points a Godot light, which shines
        // along its -Z, down along (-0.32, -0.77, -0.55), from behind the camera onto the faces it sees. Ours
        // shine along +Z, so the same direction is a pitch of 50 and a yaw of 210 degrees.
        Node@ lightNode = benchScene.CreateChild("Light");
        lightNode.rotation = Quaternion(50.0f, 210.0f, 0.0f);
        Light@ light = lightNode.CreateComponent("Light");
        light.lightType = LIGHT_DIRECTIONAL;
        if (shadowSplits > 0)
        {
            light.castShadows = true;
            // Godot's cascade ends: 0.1, 0.2 and 0.5 of its 100-unit shadow distance.
            if (shadowSplits == 1)
                light.shadowCascade = CascadeParameters(100.0f, 0.0f, 0.0f, 0.0f, 0.8f, 1.0f);
            else
                light.shadowCascade = CascadeParameters(10.0f, 20.0f, 50.0f, 100.0f, 0.8f, 1.0f);
            renderer.shadowMapSize = shadowSplits == 1 ? 4096 : 2048;
        }
    }
    Node@ cameraNode = benchScene.CreateChild("Camera");
    cameraNode.position = Vector3(11.0f, 9.0f, 13.0f);
    cameraNode.LookAt(Vector3(0.0f, 0.0f, 0.0f));
    Camera@ camera = cameraNode.CreateComponent("Camera");
    @renderer.viewports[0] = Viewport(benchScene, camera);
    SubscribeToEvent("Update", "HandleCubesFrame");
}

void HandleCubesFrame(StringHash eventType, VariantMap& eventData)
{
    ++frameNumber;
    if (frameNumber == 30)
        frameTimer.Reset();
    else if (frameNumber == 30 + frames)
    {
        uint elapsed = frameTimer.GetMSec(false);
        Report("us_per_frame " + String(elapsed * 1000.0f / float(frames)) + " batches " + renderer.numBatches);
    }
}

// 1 root, 1,000 children with 100 children each.
void BuildBigScene(Scene@ scene)
{
    for (int i = 0; i < 1000; ++i)
    {
        Node@ group = scene.CreateChild("G" + i);
        group.position = Vector3(i, 0.0f, 0.0f);
        for (int j = 0; j < 100; ++j)
        {
            Node@ leaf = group.CreateChild("L" + j);
            leaf.position = Vector3(0.0f, j, 1.0f);
        }
    }
}

void MakeScene()
{
    Scene@ scene = Scene();
    BuildBigScene(scene);
    File@ binary = File(scenePath + ".bin", FILE_WRITE);
    bool ok = scene.Save(binary);
    binary.Close();
    File@ xml = File(scenePath + ".xml", FILE_WRITE);
    ok = scene.SaveXML(xml) && ok;
    xml.Close();
    Report(ok ? "ok" : "error save");
}

void LoadScene()
{
    Scene@ scene = Scene();
    bool binary = workload == "loadbin";
    File@ file = File(scenePath + (binary ? ".bin" : ".xml"), FILE_READ);
    Timer timer;
    bool ok = binary ? scene.Load(file) : scene.LoadXML(file);
    uint elapsed = timer.GetMSec(false);
    if (!ok || scene.numAllChildren != 101000)
        Fail("load");
    else
        Report("ms " + elapsed);
}

// What the save does before saving: the run its count is taken against.
void BuildOnly()
{
    Scene@ scene = Scene();
    BuildBigScene(scene);
    Report("ok");
}

void SaveScene()
{
    Scene@ scene = Scene();
    BuildBigScene(scene);
    File@ file = File(scenePath + ".saved.xml", FILE_WRITE);
    Timer timer;
    bool ok = scene.SaveXML(file);
    file.Close();
    uint elapsed = timer.GetMSec(false);
    if (!ok)
        Fail("save");
    else
        Report("ms " + elapsed);
}
