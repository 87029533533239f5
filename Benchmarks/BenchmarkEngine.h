// An engine over an empty "Data" directory in a private temporary folder, shared by the benchmarks that run
// whole frames. Callers add what their engine needs (headless, window size...) to the parameters.
#pragma once

#include <Morvek/Engine/Engine.h>
#include <Morvek/Engine/EngineParameters.h>
#include <Morvek/Foundation/Context.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Morvek
{

struct BenchmarkEngine
{
    explicit BenchmarkEngine(VariantMap parameters)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvek-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            dir_ = pattern + "/";
        std::filesystem::create_directories(dir_ + "Data");
        context_ = new Context();
        engine_ = new Engine(context_);
        // Worker threads would add their own noise to single-frame timings.
        parameters[EP_WORKER_THREADS] = false;
        parameters[EP_RESOURCE_PREFIX_PATH] = String(dir_.c_str());
        parameters[EP_RESOURCE_PATHS] = "Data";
        initialized_ = engine_->Initialize(parameters);
    }

    ~BenchmarkEngine()
    {
        engine_.Reset();
        context_.Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    BenchmarkEngine(const BenchmarkEngine&) = delete;
    BenchmarkEngine& operator=(const BenchmarkEngine&) = delete;

    std::string dir_;
    SharedPtr<Context> context_;
    SharedPtr<Engine> engine_;
    bool initialized_ = false;
};

}
