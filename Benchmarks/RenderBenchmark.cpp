// The frame of 1,000 static boxes lit by one per-pixel directional light (the peer comparison's "litcubes" scene,
// 640 x 480, 300 frames timed after 30, no frame limit) built two ways, each in a fresh process: by the script
// Benchmarks/peer/morvek/Peer.as in bin/MorvekPlayer, and by C++ in an application of this program that does what
// the script does, with the player's engine parameters. The script API should add nothing per frame. These open
// windows and start programs: they are registered only with MORVEK_CUBES set, on a display, for example
//   xvfb-run -s "-screen 0 1024x768x24" env MORVEK_CUBES=1 LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=BM_LitCubesBuiltBy --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Engine/Application.h>
#include <Morvek/Engine/Engine.h>
#include <Morvek/Engine/EngineParameters.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Morvek;

namespace
{

constexpr int WARMUP_FRAMES = 30;
constexpr int TIMED_FRAMES = 300;
/// Names the figure file of a child process that builds the scene in C++.
const char* const CHILD_VARIABLE = "MORVEK_CUBES_CHILD";

/// The script's BuildCubes(true) and HandleCubesFrame written against the engine's classes.
class CubesApplication : public Application
{
    MORVEK_OBJECT(CubesApplication, Application);

public:
    CubesApplication(Context* context, std::string out) : Application(context), out_(std::move(out)) {}

    void Setup() override
    {
        // What MorvekPlayer makes of "-w -x 640 -y 480 -nosound" with the engine data of the source tree.
        engineParameters_[EP_FULL_SCREEN] = false;
        engineParameters_[EP_WINDOW_WIDTH] = 640;
        engineParameters_[EP_WINDOW_HEIGHT] = 480;
        engineParameters_[EP_SOUND] = false;
        engineParameters_[EP_RESOURCE_PREFIX_PATH] = MORVEK_SOURCE_DIR "/bin";
    }

    void Start() override
    {
        engine_->SetMaxFps(0);
        engine_->SetMaxInactiveFps(0);
        auto* cache = GetSubsystem<ResourceCache>();

        scene_ = new Scene(context_);
        scene_->CreateComponent<Octree>();
        auto* zone = scene_->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(-100.0f, 100.0f));
        zone->SetAmbientColor(Color(0.6f, 0.6f, 0.6f));
        zone->SetFogColor(Color(0.3f, 0.3f, 0.4f));
        auto* material = cache->GetResource<Material>("Materials/NoTexture.xml");
        auto* box = cache->GetResource<Model>("Models/Box.mdl");
        for (int x = 0; x < 10; ++x)
        {
            for (int y = 0; y < 10; ++y)
            {
                for (int z = 0; z < 10; ++z)
                {
                    Node* node = scene_->CreateChild();
                    node->SetPosition(Vector3(x - 4.5f, y - 4.5f, z - 4.5f));
                    node->SetScale(Vector3(0.5f, 0.5f, 0.5f));
                    auto* model = node->CreateComponent<StaticModel>();
                    model->SetModel(box);
                    model->SetMaterial(material);
                }
            }
        }
        Node* lightNode = scene_->CreateChild("Light");
        // Down along (-0.32, -0.77, -0.55), onto the faces the camera sees, as the peer scene's light.
        lightNode->SetRotation(Quaternion(50.0f, 210.0f, 0.0f));
        lightNode->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
        Node* cameraNode = scene_->CreateChild("Camera");
        cameraNode->SetPosition(Vector3(11.0f, 9.0f, 13.0f));
        cameraNode->LookAt(Vector3(0.0f, 0.0f, 0.0f));
        auto* camera = cameraNode->CreateComponent<Camera>();
        GetSubsystem<Renderer>()->SetViewport(0, new Viewport(context_, scene_, camera));
        SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(CubesApplication, HandleUpdate));
    }

private:
    void HandleUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
    {
        ++frameNumber_;
        if (frameNumber_ == WARMUP_FRAMES)
            frameTimer_.Reset();
        else if (frameNumber_ == WARMUP_FRAMES + TIMED_FRAMES)
        {
            const unsigned elapsed = frameTimer_.GetMSec(false);
            std::ofstream(out_) << "us_per_frame " << elapsed * 1000.0f / (float)TIMED_FRAMES << "\n";
            engine_->Exit();
        }
    }

    std::string out_;
    SharedPtr<Scene> scene_;
    Timer frameTimer_;
    int frameNumber_ = 0;
};

/// Runs a program to its end with more environment variables, without error dialogs and with its output
/// discarded; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& arguments, std::vector<std::string> variables)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry)
        envp.push_back(*entry);
    variables.push_back("MORVEK_NO_DIALOG=1");
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed || waitpid(pid, &status, 0) < 0)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Microseconds per frame from a figure file, or a negative number.
double ReadFigure(const std::string& path)
{
    std::ifstream file(path);
    std::string tag;
    double value = -1.0;
    if (!(file >> tag >> value) || tag != "us_per_frame")
        return -1.0;
    return value;
}

void BM_LitCubesBuiltBy(benchmark::State& state, bool script)
{
    const std::string out = (std::filesystem::temp_directory_path() /
        ("morvek-cubes-" + std::to_string(getpid()) + (script ? "-script" : "-code")))
                                .string();
    for (auto _ : state)
    {
        std::remove(out.c_str());
        bool ran;
        if (script)
            ran =
                RunProgram({MORVEK_SOURCE_DIR "/bin/MorvekPlayer", MORVEK_SOURCE_DIR "/Benchmarks/peer/morvek/Peer.as",
                               "-w", "-x", "640", "-y", "480", "-nosound", "workload=litcubes",
                               "frames=" + std::to_string(TIMED_FRAMES), "out=" + out},
                    {});
        else
            ran = RunProgram({"/proc/self/exe", "--benchmark_filter=^BM_LitCubesChild/"},
                {std::string(CHILD_VARIABLE) + "=" + out});
        const double figure = ReadFigure(out);
        if (!ran || figure < 0.0)
        {
            state.SkipWithError(
                script ? "MorvekPlayer did not report a figure" : "the C++ scene did not report a figure");
            break;
        }
        state.SetIterationTime(figure * 1e-6);
        state.counters["fps"] = 1e6 / figure;
    }
    std::remove(out.c_str());
}

/// The child process's whole work: one application run.
void BM_LitCubesChild(benchmark::State& state)
{
    for (auto _ : state)
    {
        SharedPtr<Context> context(new Context());
        SharedPtr<CubesApplication> application(new CubesApplication(context, std::getenv(CHILD_VARIABLE)));
        if (application->Run() != 0)
            state.SkipWithError("the application failed");
        application.Reset();
        context.Reset();
    }
}

int RegisterCubesBenchmarks()
{
    if (std::getenv(CHILD_VARIABLE))
    {
        benchmark::RegisterBenchmark("BM_LitCubesChild", BM_LitCubesChild)->Iterations(1);
        return 0;
    }
    if (!std::getenv("MORVEK_CUBES"))
        return 0;
    for (const bool script : {true, false})
    {
        benchmark::RegisterBenchmark(script ? "BM_LitCubesBuiltBy/script" : "BM_LitCubesBuiltBy/code",
            BM_LitCubesBuiltBy, script)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}

[[maybe_unused]] const int registered = RegisterCubesBenchmarks();

}
