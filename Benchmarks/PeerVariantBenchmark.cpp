// Variants of the side-by-side comparison with Godot 3.2.3 (see PeerBenchmark.cpp and peer/run.sh) whose Morvek
// side is one of this program's own benchmarks, run in a fresh process of this program for every repetition:
// - "groupcubes": the lit 1,000-cube scene of "litcubes" with the cubes as the instance nodes of one
//   StaticModelGroup (BM_GroupLitCubesFrame/1, 640 x 480, frames for one second after 30), against Godot's 1,000
//   separate cube MeshInstances of "litcubes" (GLES2, 300 frames after 30);
// - "animation": 1,000 animated models of 20 chained bones, each playing one looping 3-key animation through its
//   own state (AnimatedModelFrame: state time, the animation applied on the work queue of the main thread and 7
//   workers, the skin matrices), against 1,000 Godot Skeletons of 20 chained bones, each skinning a tube of 2,412
//   vertices and played by its own AnimationPlayer (peer/godot/animation, --disable-render-loop --fixed-fps 60,
//   300 frames after 30);
// - "controller": the same models, each driven by an AnimationController playing the animation
//   (AnimationControllerFrame), against the same Godot figures.
// The repetitions of both engines interleave at random (run.sh's flags); at exit the medians, their ranges and the
// ratios are printed as a table. Not registered without MORVEK_PEER; MORVEK_PEER_FILTER=BM_PeerVariant runs just
// these.
#include "PeerProcess.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace MorvekPeer;

struct Variant
{
    /// The workload's name in the benchmark names and the table.
    const char* name;
    /// What the table says of it.
    const char* description;
    /// The benchmark of this program that is Morvek's side.
    const char* morvekBenchmark;
    /// Seconds that benchmark runs for (after its own warm-up, if it has one).
    const char* minTime;
    /// The variant whose Godot figures this one is compared with (itself when it runs Godot).
    const char* godotOf;
    /// Seconds per unit of the figures.
    double unit;
};

const Variant variants[] = {
    {"groupcubes", "1,000 lit cubes, 640 x 480: Morvek one StaticModelGroup, Godot 1,000 MeshInstances (us per frame)",
        "BM_GroupLitCubesFrame/1", "1", "groupcubes", 1e-6},
    {"animation", "1,000 animated models x 20 bones, one AnimationState each (ms per frame)", "AnimatedModelFrame", "2",
        "animation", 1e-3},
    {"controller", "1,000 animated models x 20 bones, one AnimationController each (ms per frame)",
        "AnimationControllerFrame", "2", "animation", 1e-3},
};

/// The number following "key": in Google Benchmark's JSON output of one benchmark, or a negative number.
double JsonNumber(const std::string& text, const std::string& key)
{
    const std::string quoted = "\"" + key + "\": ";
    const size_t at = text.find(quoted);
    if (at == std::string::npos)
        return -1.0;
    return std::strtod(text.c_str() + at + quoted.size(), nullptr);
}

/// Seconds per unit of the JSON output's "time_unit".
double JsonTimeUnit(const std::string& text)
{
    for (const auto& [name, seconds] : {std::pair<const char*, double>{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}})
    {
        if (text.find(std::string("\"time_unit\": \"") + name + "\"") != std::string::npos)
            return seconds;
    }
    return 1.0;
}

/// Godot's runner, the shared screen, the output files and the figures of the variants.
class Variants
{
public:
    static Variants& Get()
    {
        static Variants variants;
        return variants;
    }

    ~Variants()
    {
        PrintTable();
        if (xvfb_ > 0)
        {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        std::error_code error;
        fs::remove(out_, error);
    }

    /// Why the comparison cannot run, or empty.
    const std::string& Problem() const { return problem_; }

    /// Runs one variant in a fresh process of the engine; the figure in the variant's unit, or a negative number.
    double Measure(const Variant& variant, const std::string& engine)
    {
        if (!problem_.empty())
            return -1.0;
        std::remove(out_.c_str());
        const double figure = engine == "morvek" ? RunMorvek(variant) : RunGodot(variant);
        if (figure > 0.0)
            figures_[variant.name][engine].push_back(figure);
        return figure;
    }

private:
    Variants()
    {
        peerDir_ = MORVEK_SOURCE_DIR "/Benchmarks/peer";
        out_ = (fs::temp_directory_path() / ("morvek-peer-variant-" + std::to_string(getpid()))).string();
        if (Run({"sh", "-c", "command -v godot3-runner && command -v Xvfb"}) != 0)
        {
            problem_ = "godot3-runner or Xvfb is missing (Benchmarks/peer/run.sh installs them)";
            return;
        }
        // Other displays than the ones PeerBenchmark.cpp takes, so that both screens can run in one process.
        display_ = ":" + std::to_string(700 + getpid() % 200);
        xvfb_ = StartScreen(display_);
    }

    std::vector<std::string> Environment() const { return {"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1"}; }

    /// This program running the variant's benchmark alone, its figure read from the JSON file it writes.
    double RunMorvek(const Variant& variant)
    {
        Run({"/proc/self/exe", std::string("--benchmark_filter=^") + variant.morvekBenchmark + "(/|$)",
                std::string("--benchmark_min_time=") + variant.minTime, "--benchmark_out=" + out_,
                "--benchmark_out_format=json"},
            Environment());
        std::ifstream file(out_);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.find(variant.morvekBenchmark) == std::string::npos ||
            text.find("\"error_occurred\"") != std::string::npos)
            return -1.0;
        const double batches = JsonNumber(text, "batches");
        if (batches >= 0.0)
            batches_[variant.name].push_back(batches);
        const double time = JsonNumber(text, "real_time");
        return time > 0.0 ? time * JsonTimeUnit(text) / variant.unit : -1.0;
    }

    /// Godot's runner on the variant's project, the figure read from the "tag value" line it writes.
    double RunGodot(const Variant& variant)
    {
        std::vector<std::string> command = {"godot3-runner", "--audio-driver", "Dummy", "--path"};
        if (std::string(variant.name) == "groupcubes")
        {
            // Godot's side of "litcubes", as PeerBenchmark.cpp runs it.
            command.insert(command.end(),
                {peerDir_ + "/godot", "-s", "Main.gd", "--resolution", "640x480", "--video-driver", "GLES2", "--",
                    "workload=litcubes"});
        }
        else
        {
            command.insert(command.end(),
                {peerDir_ + "/godot/animation", "-s", "Main.gd", "--disable-render-loop", "--fixed-fps", "60", "--"});
        }
        command.insert(command.end(), {"frames=300", "out=" + out_});
        Run(command, Environment());
        std::ifstream file(out_);
        std::string tag;
        double value = -1.0;
        if (!(file >> tag >> value) || (tag != "us_per_frame" && tag != "ms_per_frame"))
            return -1.0;
        return value * (tag == "us_per_frame" ? 1e-6 : 1e-3) / variant.unit;
    }

    const std::vector<double>& Figures(const std::string& variant, const std::string& engine) const
    {
        static const std::vector<double> none;
        const auto it = figures_.find(variant);
        if (it == figures_.end())
            return none;
        const auto figures = it->second.find(engine);
        return figures == it->second.end() ? none : figures->second;
    }

    void PrintTable() const
    {
        if (figures_.empty())
            return;
        std::printf("\nVariants: medians of the repetitions (range in brackets)\n\n");
        std::printf("| workload | Morvek | Godot 3 | Godot / Morvek | notes |\n|---|---|---|---|---|\n");
        for (const Variant& variant : variants)
        {
            const std::vector<double>& morvek = Figures(variant.name, "morvek");
            const std::vector<double>& godot = Figures(variant.godotOf, "godot");
            if (morvek.empty() && godot.empty())
                continue;
            const double ratio = Median(morvek) > 0.0 ? Median(godot) / Median(morvek) : 0.0;
            std::string notes;
            char text[128];
            if (std::string(variant.name) == "groupcubes")
            {
                const auto batches = batches_.find(variant.name);
                std::snprintf(text, sizeof text, "Morvek %.0f fps, Godot %.0f fps, Morvek batches %s",
                    Median(morvek) > 0.0 ? 1e6 / Median(morvek) : 0.0, Median(godot) > 0.0 ? 1e6 / Median(godot) : 0.0,
                    batches == batches_.end() ? "-" : MedianAndRange(batches->second).c_str());
                notes = text;
            }
            else if (std::string(variant.name) == "controller")
            {
                const std::vector<double>& states = Figures("animation", "morvek");
                std::snprintf(text, sizeof text, "controller / states %.2f",
                    Median(states) > 0.0 ? Median(morvek) / Median(states) : 0.0);
                notes = text;
            }
            std::printf("| %s | %s | %s | %.2f | %s |\n", variant.description, MedianAndRange(morvek).c_str(),
                MedianAndRange(godot).c_str(), ratio, notes.c_str());
        }
        std::printf("\nEvery repetition\n\n");
        for (const auto& [variant, engines] : figures_)
        {
            for (const auto& [engine, figures] : engines)
            {
                std::printf("- %s, %s:", variant.c_str(), engine.c_str());
                for (double figure : figures)
                    std::printf(" %.1f", figure);
                std::printf("\n");
            }
        }
        std::fflush(stdout);
    }

    std::string problem_;
    std::string peerDir_;
    std::string out_;
    std::string display_;
    pid_t xvfb_ = -1;
    std::map<std::string, std::map<std::string, std::vector<double>>> figures_;
    std::map<std::string, std::vector<double>> batches_;
};

void BM_PeerVariant(benchmark::State& state, const Variant& variant, const std::string& engine)
{
    Variants& runs = Variants::Get();
    for (auto _ : state)
    {
        const double figure = runs.Measure(variant, engine);
        if (figure <= 0.0)
        {
            state.SkipWithError(runs.Problem().empty() ? "the workload failed" : runs.Problem().c_str());
            break;
        }
        state.SetIterationTime(figure * variant.unit);
    }
}

int RegisterPeerVariantBenchmarks()
{
    // They start programs for minutes: only when asked for.
    if (!std::getenv("MORVEK_PEER"))
        return 0;
    for (const Variant& variant : variants)
    {
        for (const char* engine : {"morvek", "godot"})
        {
            // A variant compared with another one's Godot figures does not run Godot again.
            if (std::string(engine) == "godot" && std::string(variant.godotOf) != variant.name)
                continue;
            const std::string name = std::string("BM_PeerVariant/") + variant.name + "/" + engine;
            benchmark::RegisterBenchmark(name.c_str(), BM_PeerVariant, variant, std::string(engine))
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(variant.unit < 1e-3 ? benchmark::kMicrosecond : benchmark::kMillisecond);
        }
    }
    return 0;
}

[[maybe_unused]] const int registered = RegisterPeerVariantBenchmarks();

}
