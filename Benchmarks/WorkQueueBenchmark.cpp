#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>

#include <benchmark/benchmark.h>

#include <vector>

#include <sys/resource.h>

using namespace Morvek;

namespace
{

// One worker per physical core beyond the main thread's, as the engine asks for.
unsigned EngineWorkerCount()
{
    const unsigned cores = GetNumPhysicalCPUs();
    return cores > 1 ? cores - 1 : 0;
}

void EmptyWork(const WorkItem*, unsigned) {}

// Per-item cost of queueing, running and retiring: 10,000 empty items through Complete.
void BM_CompleteEmptyItems(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<WorkQueue> queue(new WorkQueue(context));
    const unsigned workers = (unsigned)state.range(0);
    if (workers)
        queue->CreateThreads(workers);

    const int count = 10000;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            SharedPtr<WorkItem> item = queue->GetFreeItem();
            item->workFunction_ = EmptyWork;
            item->priority_ = 0;
            queue->AddWorkItem(item);
        }
        queue->Complete(0);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["workers"] = workers;
}
BENCHMARK(BM_CompleteEmptyItems)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

struct SumRange
{
    const double* begin;
    const double* end;
    double sum;
};

void SumWork(const WorkItem* item, unsigned)
{
    SumRange* range = static_cast<SumRange*>(item->aux_);
    double sum = 0.0;
    for (const double* value = range->begin; value != range->end; ++value)
        sum += *value * *value;
    range->sum = sum;
}

// Array sizes: 1M doubles (8 MB, about the size of a last-level cache) and 16M doubles (128 MB, memory bound).
const std::vector<double>& SumData(int64_t megaValues)
{
    static std::vector<double> small;
    static std::vector<double> large;
    std::vector<double>& values = megaValues > 1 ? large : small;
    if (values.empty())
    {
        values.resize((size_t)megaValues * 1024 * 1024);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (double)(i % 977) * 0.25;
    }
    return values;
}

// The same sum in one loop on the calling thread.
void BM_SumSingleThreaded(benchmark::State& state)
{
    const std::vector<double>& values = SumData(state.range(0));
    for (auto _ : state)
    {
        SumRange range{values.data(), values.data() + values.size(), 0.0};
        WorkItem item;
        item.aux_ = &range;
        SumWork(&item, 0);
        benchmark::DoNotOptimize(range.sum);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(values.size() * sizeof(double)));
}
BENCHMARK(BM_SumSingleThreaded)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sum split into one slice per thread (workers plus the helping main thread) through Complete.
void BM_SumParallel(benchmark::State& state)
{
    const std::vector<double>& values = SumData(state.range(0));
    SharedPtr<Context> context(new Context());
    SharedPtr<WorkQueue> queue(new WorkQueue(context));
    const unsigned workers = state.range(1) >= 0 ? (unsigned)state.range(1) : EngineWorkerCount();
    if (workers)
        queue->CreateThreads(workers);

    const unsigned slices = (workers + 1) * 4;
    std::vector<SumRange> ranges(slices);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < slices; ++i)
        {
            ranges[i].begin = values.data() + values.size() * i / slices;
            ranges[i].end = values.data() + values.size() * (i + 1) / slices;
            SharedPtr<WorkItem> item = queue->GetFreeItem();
            item->workFunction_ = SumWork;
            item->aux_ = &ranges[i];
            item->priority_ = 0;
            queue->AddWorkItem(item);
        }
        queue->Complete(0);
        double sum = 0.0;
        for (const SumRange& range : ranges)
            sum += range.sum;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(values.size() * sizeof(double)));
    state.counters["workers"] = workers;
}
// Arguments: millions of values; workers, -1 for the engine's count on this machine.
BENCHMARK(BM_SumParallel)->ArgsProduct({{1, 16}, {1, 3, -1}})->Unit(benchmark::kMillisecond)->UseRealTime();

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
        (double)usage.ru_stime.tv_usec / 1e6;
}

// CPU burnt by the workers of a queue with nothing to do, as cores busy over one second of wall time.
// First argument 0: running (unpaused) after items were added and finished without Complete; 1: paused after
// Complete. Second argument: workers, 0 for the engine's count.
void BM_IdleQueueCpu(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<WorkQueue> queue(new WorkQueue(context));
    const unsigned workers =
        state.range(1) > 0 ? (unsigned)state.range(1) : (EngineWorkerCount() ? EngineWorkerCount() : 1);
    queue->CreateThreads(workers);
    const bool paused = state.range(0) != 0;

    SharedPtr<WorkItem> item = queue->GetFreeItem();
    item->workFunction_ = EmptyWork;
    queue->AddWorkItem(item);
    item.Reset();
    if (paused)
        queue->Complete(0);
    else
    {
        while (!queue->IsCompleted(0))
            Time::Sleep(0);
    }

    double coresBusy = 0.0;
    for (auto _ : state)
    {
        const double cpuBefore = ProcessCpuSeconds();
        const unsigned wallBefore = Time::GetSystemTime();
        Time::Sleep(1000);
        const double wall = (double)(Time::GetSystemTime() - wallBefore) / 1000.0;
        coresBusy = (ProcessCpuSeconds() - cpuBefore) / wall;
    }
    state.counters["workers"] = workers;
    state.counters["cores_busy"] = coresBusy;
    queue->Complete(0);
}
BENCHMARK(BM_IdleQueueCpu)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
