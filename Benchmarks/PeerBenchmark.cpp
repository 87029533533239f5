// Side-by-side comparison with Godot 3.2.3 (Debian's godot3-runner, run as a separate program) on the same
// workloads: per-node script updates, a central script loop, loading and saving a 101,000-node scene, and
// the frame of an empty 640 x 480 window (clear and swap, no frame limit, Mesa's software OpenGL). Every repetition
// starts a fresh process of either engine (bin/MorvekPlayer with peer/morvek/Peer.as, or godot3-runner under Xvfb with
// peer/godot); the program times its own workload and writes the figure to a file, which becomes the repetition's
// manual time. Run through Benchmarks/peer/run.sh, which installs the peer, turns these on (MORVEK_PEER=1) and
// interleaves the repetitions of both engines at random; at exit the medians and their ratios are printed as a table.
// The single-threaded workloads also run as pinned pairs (BM_PeerPair): both engines back to back on the same vCPU,
// the engines taking turns going first, so that each pair sees one state of that CPU; on a virtual machine a vCPU can
// run at half speed for seconds at a time, which splits unpaired fresh processes into a fast and a slow group. The
// ratio of each pair is kept, and their median printed. Not registered without MORVEK_PEER.
// With MORVEK_PEER_COUNT (run.sh cachegrind) the BM_PeerCount ones run both engines under Cachegrind instead, with
// the caches of a common server core, and print instructions, level-1 data misses and last-level misses per unit of
// work: the difference of two runs that differ only in the work (5 or 25 timed frames; loading the scene or not;
// building the scene and saving it or not), divided by the units (node frames, nodes). Counts do not depend on the
// machine's load or speed.
#include "PeerProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace MorvekPeer;

/// Nodes of the frame workloads, and of the big scene (its root not counted).
const int nodeCount = 10000;
const double sceneNodes = 101000.0;

const char* const workloads[] = {"scripted", "empty", "central", "loadbin", "loadxml", "savexml", "emptyframe", "cubes",
    "litcubes", "shadowcubes1", "shadowcubes4"};

/// The 1,000-cube scene, ambient-lit or with one per-pixel directional light (Godot's has the light either way),
/// which may cast the cubes' shadows in one or four splits.
bool IsCubes(const std::string& workload)
{
    return workload == "cubes" || workload == "litcubes" || workload == "shadowcubes1" || workload == "shadowcubes4";
}

const char* Description(const std::string& workload)
{
    if (workload == "scripted")
        return "script per node, N = 10,000 (ns per node per frame)";
    if (workload == "empty")
        return "empty script Update, N = 10,000 (ns per node)";
    if (workload == "central")
        return "central script loop over 10,000 plain nodes (ns per node)";
    if (workload == "loadbin")
        return "binary scene load, 101k nodes (ms)";
    if (workload == "loadxml")
        return "XML scene load, 101k nodes (ms)";
    if (workload == "emptyframe")
        return "empty 640 x 480 window frame (us per frame)";
    if (workload == "cubes")
        return "1,000 cubes, 640 x 480, 300 frames after 30 (us per frame)";
    if (workload == "litcubes")
        return "1,000 cubes lit by a directional light, 640 x 480, 300 frames after 30 (us per frame)";
    if (workload == "shadowcubes1")
        return "1,000 cubes, directional light casting shadows, 1 split, 640 x 480, 300 frames after 30 (us per frame)";
    if (workload == "shadowcubes4")
        return "1,000 cubes, directional light casting shadows, 4 splits, 640 x 480, 300 frames after 30 (us per frame)";
    return "XML scene save (ms)";
}

bool IsFrameWorkload(const std::string& workload)
{
    return workload == "scripted" || workload == "empty" || workload == "central";
}

/// Workloads whose timed part runs on one thread in both engines: pinning them to one vCPU takes nothing away.
bool IsPairable(const std::string& workload)
{
    return IsFrameWorkload(workload) || workload == "loadbin" || workload == "loadxml" || workload == "savexml";
}

/// Seconds per unit of a workload's figure: nanoseconds per node, microseconds per frame or milliseconds.
double FigureUnit(const std::string& workload)
{
    if (IsFrameWorkload(workload))
        return 1e-9;
    return workload == "emptyframe" || IsCubes(workload) ? 1e-6 : 1e-3;
}

/// Workloads counted under Cachegrind, and the run each one is taken against.
const char* const countedWorkloads[] = {"empty", "scripted", "loadbin", "loadxml", "savexml"};

const char* CountDescription(const std::string& workload)
{
    if (workload == "empty")
        return "empty script Update, per node and frame";
    if (workload == "scripted")
        return "script per node (translate + yaw), per node and frame";
    if (workload == "loadbin")
        return "binary scene load, per node";
    if (workload == "loadxml")
        return "XML scene load, per node";
    return "XML scene save, per node";
}

/// Events of a program's run as Cachegrind counts them (with its cache simulation).
struct Counts
{
    double instructions = 0.0;
    double d1Misses = 0.0;
    double llMisses = 0.0;

    /// Cycles as a core of that kind would roughly spend them: a level-1 miss served by the last level costs about
    /// ten instructions' time, a miss to memory about a hundred.
    double Cost() const { return instructions + 10.0 * d1Misses + 100.0 * llMisses; }
};

/// Reads the totals of a Cachegrind output file; false when it has none.
bool ReadCounts(const std::string& path, Counts& counts)
{
    std::ifstream file(path);
    std::string line;
    std::vector<std::string> names;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "events:")
        {
            names.clear();
            for (std::string name; words >> name;)
                names.push_back(name);
        }
        else if (head == "summary:")
        {
            counts = Counts();
            std::map<std::string, double> values;
            double value = 0.0;
            for (size_t i = 0; i < names.size() && words >> value; ++i)
                values[names[i]] = value;
            if (!values.count("Ir") || !values.count("D1mr"))
                return false;
            counts.instructions = values["Ir"];
            counts.d1Misses = values["D1mr"] + values["D1mw"];
            counts.llMisses = values["ILmr"] + values["DLmr"] + values["DLmw"];
            return true;
        }
    }
    return false;
}

/// Both engines' programs, a shared Xvfb for the peer, the work folder with the scenes, and the figures.
class Peers
{
public:
    static Peers& Get()
    {
        static Peers peers;
        return peers;
    }

    ~Peers()
    {
        PrintTable();
        if (xvfb_ > 0)
        {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        std::error_code error;
        if (!work_.empty())
            fs::remove_all(work_, error);
    }

    /// Why the comparison cannot run, or empty.
    const std::string& Problem() const { return problem_; }

    /// Runs one workload in a fresh process of the engine; the figure it reported, or a negative number.
    double Measure(const std::string& engine, const std::string& workload)
    {
        if (!problem_.empty() || !ScenesReady(workload))
            return -1.0;
        const double figure = RunWorkload(engine, workload);
        if (figure >= 0.0)
            figures_[workload][engine].push_back(figure);
        return figure;
    }

    /// Runs one workload in fresh processes of both engines back to back, pinned to the same CPU (each pair takes
    /// the next allowed CPU); false when either failed. The second of two runs tends to be the faster, so the
    /// engines take turns going first.
    bool MeasurePair(const std::string& workload, double& morvek, double& godot)
    {
        if (!problem_.empty() || cpus_.empty() || !ScenesReady(workload))
            return false;
        const size_t turn = pairsRun_[workload]++;
        const int cpu = cpus_[nextCpu_++ % cpus_.size()];
        const bool morvekFirst = turn % 2 == 0;
        morvek = godot = -1.0;
        for (int turn = 0; turn < 2; ++turn)
        {
            if ((turn == 0) == morvekFirst)
                morvek = RunWorkload("morvek", workload, cpu);
            else
                godot = RunWorkload("godot", workload, cpu);
        }
        if (morvek <= 0.0 || godot <= 0.0)
            return false;
        pairs_[workload].push_back({morvek, godot, cpu});
        return true;
    }

private:
    /// The load workloads need the engines' scene files, written once by each engine itself: both engines', or
    /// the one named.
    bool ScenesReady(const std::string& workload, const std::string& engine = std::string())
    {
        if (workload != "loadbin" && workload != "loadxml")
            return true;
        for (const char* each : {"morvek", "godot"})
        {
            if (!engine.empty() && engine != each)
                continue;
            int& state = scenesWritten_[each];
            if (state == 0)
                state = RunWorkload(each, "makescene") >= 0 ? 1 : 2;
            if (state != 1)
                return false;
        }
        return true;
    }

    Peers()
    {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            {
                if (CPU_ISSET(cpu, &allowed))
                    cpus_.push_back(cpu);
            }
        }
        std::shuffle(cpus_.begin(), cpus_.end(), random_);

        player_ = MORVEK_SOURCE_DIR "/bin/MorvekPlayer";
        if (const char* player = std::getenv("MORVEK_PLAYER"))
            player_ = player;
        peerDir_ = MORVEK_SOURCE_DIR "/Benchmarks/peer";
        if (!fs::exists(player_))
            problem_ = player_ + " is missing: build the tree";
        else if (Run({"sh", "-c", "command -v godot3-runner && command -v Xvfb"}) != 0)
            problem_ = "godot3-runner or Xvfb is missing (Benchmarks/peer/run.sh installs them)";
        if (!problem_.empty())
            return;

        std::string pattern = (fs::temp_directory_path() / "morvek-peer-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            work_ = pattern;
        display_ = ":" + std::to_string(200 + getpid() % 500);
        xvfb_ = StartScreen(display_);
    }

    /// The command and environment that run one engine's workload, reporting to `out`. `frames` other than 0 replaces
    /// the number of timed frames; a `counts` file runs it under Cachegrind, which writes its totals there.
    void Command(const std::string& engine, const std::string& workload, const std::string& out, int frames,
        const std::string& counts, std::vector<std::string>& command, std::vector<std::string>& environment) const
    {
        // The window workload draws 2000 frames of an empty window on the shared display with Mesa's software
        // OpenGL; the others run without drawing.
        const bool windowed = workload == "emptyframe" || IsCubes(workload);
        if (frames == 0)
            frames = IsCubes(workload) ? 300 : windowed ? 2000 : 200;
        const std::vector<std::string> words = {"workload=" + workload, "scene=" + work_ + "/" + engine,
            "n=" + std::to_string(nodeCount), "frames=" + std::to_string(frames), "out=" + out};
        command.clear();
        if (!counts.empty())
        {
            // The caches of a common server core: 32 KB 8-way level-1 caches, an 8 MB 16-way last level.
            command = {"valgrind", "--tool=cachegrind", "--cache-sim=yes", "--I1=32768,8,64", "--D1=32768,8,64",
                "--LL=8388608,16,64", "--cachegrind-out-file=" + counts};
        }
        environment = {"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1"};
        if (engine == "morvek")
        {
            command.insert(command.end(), {player_, peerDir_ + "/morvek/Peer.as"});
            if (windowed)
                command.insert(command.end(), {"-w", "-x", "640", "-y", "480", "-nosound"});
            else
                command.push_back("-headless");
            environment.push_back("MORVEK_NO_DIALOG=1");
            // A player built elsewhere than bin/ finds the engine's resources there all the same.
            environment.push_back("MORVEK_PREFIX_PATH=" MORVEK_SOURCE_DIR "/bin");
        }
        else
        {
            command.insert(command.end(),
                {"godot3-runner", "--path", peerDir_ + "/godot", "-s", "Main.gd", "--audio-driver", "Dummy"});
            if (windowed)
                command.insert(command.end(), {"--resolution", "640x480"});
            // The figure this scene is known by was measured with the GLES2 renderer, and the runner starts under
            // Cachegrind with it only.
            if (IsCubes(workload) || !counts.empty())
                command.insert(command.end(), {"--video-driver", "GLES2"});
            if (!IsCubes(workload))
                command.push_back("--disable-render-loop");
            command.push_back("--");
        }
        command.insert(command.end(), words.begin(), words.end());
    }

    /// The figure a workload wrote to `out`: 0 for a plain "ok", negative for an error or none.
    static double ReadFigure(const std::string& out)
    {
        std::ifstream file(out);
        std::string tag;
        double value = -1.0;
        if (!(file >> tag))
            return -1.0;
        if (tag == "ok")
            return 0.0;
        if (tag == "error" || !(file >> value))
            return -1.0;
        return value;
    }

    double RunWorkload(const std::string& engine, const std::string& workload, int cpu = -1)
    {
        const std::string out = work_ + "/out";
        std::remove(out.c_str());
        std::vector<std::string> command;
        std::vector<std::string> environment;
        Command(engine, workload, out, 0, "", command, environment);
        Run(command, environment, cpu);
        return ReadFigure(out);
    }

public:
    /// Counts one engine's workload per unit of work under Cachegrind: the run doing the work and the run it is
    /// taken against go side by side, and the difference of their totals is divided by the units (node frames or
    /// nodes). False when either run failed.
    bool Count(const std::string& engine, const std::string& workload, Counts& perUnit)
    {
        if (!problem_.empty() || !ScenesReady(workload, engine))
            return false;
        // Frames: 25 against 5 timed frames (after the same warm-up). Loads: against starting and exiting. The
        // save builds the scene first, so it is taken against building it.
        const bool frameWorkload = IsFrameWorkload(workload);
        const std::string base = frameWorkload ? workload : workload == "savexml" ? "build" : "start";
        const double units = frameWorkload ? 20.0 * nodeCount : sceneNodes;
        struct Side
        {
            std::string workload;
            int frames;
            pid_t pid = -1;
            std::string out;
            std::string counts;
            Counts totals;
        } sides[2];
        for (size_t i = 0; i < 2; ++i)
        {
            Side& side = sides[i];
            side.workload = i == 0 ? workload : base;
            side.frames = !frameWorkload ? 0 : i == 0 ? 25 : 5;
            const std::string name = work_ + "/" + engine + "-" + workload + "-" + std::to_string(i);
            side.out = name + ".out";
            std::remove(side.out.c_str());
            std::vector<std::string> command;
            std::vector<std::string> environment;
            // Processes the program forks are counted too, each into a file of its own: the one of the program
            // is the one named by its process.
            Command(engine, side.workload, side.out, side.frames, name + ".cachegrind.%p", command, environment);
            side.pid = Start(command, environment);
            side.counts = name + ".cachegrind." + std::to_string(side.pid);
        }
        bool ok = true;
        for (Side& side : sides)
        {
            Wait(side.pid);
            ok = ReadFigure(side.out) >= 0.0 && ReadCounts(side.counts, side.totals) && ok;
        }
        if (!ok)
            return false;
        perUnit.instructions = (sides[0].totals.instructions - sides[1].totals.instructions) / units;
        perUnit.d1Misses = (sides[0].totals.d1Misses - sides[1].totals.d1Misses) / units;
        perUnit.llMisses = (sides[0].totals.llMisses - sides[1].totals.llMisses) / units;
        counts_[workload][engine] = perUnit;
        return true;
    }

    void PrintTable() const
    {
        PrintUnpaired();
        PrintPairs();
        PrintCounts();
        std::fflush(stdout);
    }

    void PrintPairs() const
    {
        if (pairs_.empty())
            return;
        std::printf("\nPinned pairs: both engines back to back on one vCPU; medians (range in brackets)\n\n");
        std::printf("| workload | pairs | Morvek | Godot 3 | Godot / Morvek, median of the pairs' ratios |\n"
                    "|---|---|---|---|---|\n");
        for (const char* workload : workloads)
        {
            const auto it = pairs_.find(workload);
            if (it == pairs_.end())
                continue;
            std::vector<double> morvek, godot, ratios;
            for (const Pair& pair : it->second)
            {
                morvek.push_back(pair.morvek);
                godot.push_back(pair.godot);
                ratios.push_back(pair.godot / pair.morvek);
            }
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("| %s | %zu | %s | %s | %.2f (%.2f-%.2f) |\n", Description(workload), ratios.size(),
                MedianAndRange(morvek).c_str(), MedianAndRange(godot).c_str(), Median(ratios), *low, *high);
        }
        std::printf("\nEvery pair (vCPU: Morvek / Godot)\n\n");
        for (const char* workload : workloads)
        {
            const auto it = pairs_.find(workload);
            if (it == pairs_.end())
                continue;
            std::printf("- %s:", workload);
            for (const Pair& pair : it->second)
                std::printf(" [%d: %.1f / %.1f]", pair.cpu, pair.morvek, pair.godot);
            std::printf("\n");
        }
    }

    void PrintCounts() const
    {
        if (counts_.empty())
            return;
        std::printf(
            "\nCachegrind (I1 and D1 32 KB 8-way, LL 8 MB 16-way, 64-byte lines): instructions / D1 misses / LL "
            "misses per unit; cost = I + 10 D1 + 100 LL\n\n");
        std::printf("| workload | Morvek | Morvek cost | Godot 3 | Godot cost | cost Godot / Morvek |\n"
                    "|---|---|---|---|---|---|\n");
        for (const char* workload : countedWorkloads)
        {
            const auto it = counts_.find(workload);
            if (it == counts_.end())
                continue;
            const auto morvek = it->second.find("morvek");
            const auto godot = it->second.find("godot");
            const auto counts = [&](const auto& entry) {
                if (entry == it->second.end())
                    return std::string("- | -");
                char text[96];
                std::snprintf(text, sizeof text, "%.0f / %.1f / %.2f | %.0f", entry->second.instructions,
                    entry->second.d1Misses, entry->second.llMisses, entry->second.Cost());
                return std::string(text);
            };
            double ratio = 0.0;
            if (morvek != it->second.end() && godot != it->second.end() && morvek->second.Cost() > 0.0)
                ratio = godot->second.Cost() / morvek->second.Cost();
            std::printf("| %s | %s | %s | %.2f |\n", CountDescription(workload), counts(morvek).c_str(),
                counts(godot).c_str(), ratio);
        }
    }

    void PrintUnpaired() const
    {
        if (figures_.empty())
            return;
        std::printf("\nMedians of the repetitions (range in brackets)\n\n");
        std::printf("| workload | Morvek | Godot 3 | Godot / Morvek |\n|---|---|---|---|\n");
        for (const char* workload : workloads)
        {
            auto it = figures_.find(workload);
            if (it == figures_.end())
                continue;
            const auto morvek = it->second.find("morvek");
            const auto godot = it->second.find("godot");
            const auto range = [&](const auto& entry) {
                return entry == it->second.end() ? std::string("-") : MedianAndRange(entry->second);
            };
            double ratio = 0.0;
            if (morvek != it->second.end() && godot != it->second.end() && Median(morvek->second) > 0.0)
                ratio = Median(godot->second) / Median(morvek->second);
            std::printf("| %s | %s | %s | %.2f |\n", Description(workload), range(morvek).c_str(), range(godot).c_str(),
                ratio);
        }
    }

    std::string problem_;
    std::string player_;
    std::string peerDir_;
    std::string work_;
    std::string display_;
    pid_t xvfb_ = -1;
    /// Per engine: 0 before its scene files are written, 1 once written, 2 when writing them failed.
    std::map<std::string, int> scenesWritten_;
    std::map<std::string, std::map<std::string, std::vector<double>>> figures_;

    struct Pair
    {
        double morvek;
        double godot;
        int cpu;
    };
    std::map<std::string, std::vector<Pair>> pairs_;
    std::map<std::string, std::map<std::string, Counts>> counts_;
    std::vector<int> cpus_;
    size_t nextCpu_ = 0;
    std::map<std::string, size_t> pairsRun_;
    std::mt19937 random_{std::random_device{}()};
};

void BM_Peer(benchmark::State& state, const std::string& engine, const std::string& workload)
{
    Peers& peers = Peers::Get();
    for (auto _ : state)
    {
        const double figure = peers.Measure(engine, workload);
        if (figure < 0.0)
        {
            state.SkipWithError(
                peers.Problem().empty() ? "the workload failed (or writing its scene)" : peers.Problem().c_str());
            break;
        }
        // Nanoseconds per node, microseconds per frame or milliseconds, as the time of the repetition.
        state.SetIterationTime(figure * FigureUnit(workload));
    }
}

void BM_PeerCount(benchmark::State& state, const std::string& engine, const std::string& workload)
{
    Peers& peers = Peers::Get();
    for (auto _ : state)
    {
        Counts perUnit;
        if (!peers.Count(engine, workload, perUnit))
        {
            state.SkipWithError(
                peers.Problem().empty() ? "a counted run failed (or writing the scene)" : peers.Problem().c_str());
            break;
        }
        state.counters["instructions"] = perUnit.instructions;
        state.counters["D1_misses"] = perUnit.d1Misses;
        state.counters["LL_misses"] = perUnit.llMisses;
        state.counters["cost"] = perUnit.Cost();
    }
}

void BM_PeerPair(benchmark::State& state, const std::string& workload)
{
    Peers& peers = Peers::Get();
    for (auto _ : state)
    {
        double morvek = 0.0;
        double godot = 0.0;
        if (!peers.MeasurePair(workload, morvek, godot))
        {
            state.SkipWithError(
                peers.Problem().empty() ? "the workload failed (or writing its scene)" : peers.Problem().c_str());
            break;
        }
        // Morvek's figure is the repetition's time; the peer's and the pair's ratio go alongside.
        state.SetIterationTime(morvek * FigureUnit(workload));
        state.counters["godot"] = godot;
        state.counters["ratio"] = godot / morvek;
    }
}

int RegisterPeerBenchmarks()
{
    // They start programs for minutes: only when asked for.
    if (!std::getenv("MORVEK_PEER"))
        return 0;
    if (std::getenv("MORVEK_PEER_COUNT"))
    {
        for (const char* workload : countedWorkloads)
        {
            for (const char* engine : {"morvek", "godot"})
            {
                const std::string name = std::string("BM_PeerCount/") + workload + "/" + engine;
                benchmark::RegisterBenchmark(name.c_str(), BM_PeerCount, std::string(engine), std::string(workload))
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
        }
        return 0;
    }
    for (const char* workload : workloads)
    {
        for (const char* engine : {"morvek", "godot"})
        {
            const std::string name = std::string("BM_Peer/") + workload + "/" + engine;
            benchmark::RegisterBenchmark(name.c_str(), BM_Peer, std::string(engine), std::string(workload))
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(IsFrameWorkload(workload)                                     ? benchmark::kNanosecond
                        : workload == std::string("emptyframe") || IsCubes(workload) ? benchmark::kMicrosecond
                                                                                     : benchmark::kMillisecond);
        }
        if (IsPairable(workload))
        {
            const std::string name = std::string("BM_PeerPair/") + workload;
            benchmark::RegisterBenchmark(name.c_str(), BM_PeerPair, std::string(workload))
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(IsFrameWorkload(workload) ? benchmark::kNanosecond : benchmark::kMillisecond);
        }
    }
    return 0;
}

[[maybe_unused]] const int registered = RegisterPeerBenchmarks();

}
